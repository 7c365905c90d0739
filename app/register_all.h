#pragma once
namespace engine {
class Registry;
}
/// Registers the engine's components and every game class into `registry` (once; later calls do nothing).
void registerAllComponents(engine::Registry& registry);
