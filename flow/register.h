#pragma once
namespace engine {
class Registry;
}
/// Registers every component class of this folder under its class name.
void registerFlowComponents(engine::Registry& registry);
