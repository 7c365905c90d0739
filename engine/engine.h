#pragma once
// Registration of the engine's own components (physics, rendering, audio, input, UI) under
// their names, the same way game classes register.
namespace engine {
class Registry;
void registerPhysicsComponents(Registry& registry);
/// Sprite renderer, animator, camera, audio source, joystick, image, button, text.
void registerPresentationComponents(Registry& registry);
inline void registerEngineComponents(Registry& registry) {
  registerPhysicsComponents(registry);
  registerPresentationComponents(registry);
}
}  // namespace engine
