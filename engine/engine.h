#pragma once
// Registration of the engine's own components under their names, the same way game classes
// register: each subsystem registers its own, beside its code (physics/register.cpp,
// render/register.cpp, ...), and declares it in its header.
#include "engine/audio/audio.h"
#include "engine/input/control_components.h"
#include "engine/physics/physics.h"
#include "engine/render/sprite.h"
#include "engine/ui/widgets.h"

namespace engine {
class Registry;
/// Rigid bodies and colliders, sprite renderer, animator, camera, audio source, joystick and
/// axis buttons, image, button, text.
inline void registerEngineComponents(Registry& registry) {
  registerPhysicsComponents(registry);
  registerRenderComponents(registry);
  registerAudioComponents(registry);
  registerInputComponents(registry);
  registerUiComponents(registry);
}
}  // namespace engine
