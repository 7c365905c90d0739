#pragma once
// MainCamera: stands at the followed object's x every frame, keeping its own y and z.
// No smoothing, offset, dead zone or bound; the view scrolls only sideways.
// `characterPosition` is private (no code assigns it) but set by content: the one private
// field the registry exposes, through the registration function's friend access.
#include "engine/core/component.h"

namespace engine {
class GameObject;
class Registry;
}  // namespace engine

class MainCamera : public engine::Component {
 public:
  void update() override;

 private:
  friend void registerMainCamera(engine::Registry& registry);
  engine::GameObject* characterPosition = nullptr;
};

/// Registers MainCamera with its content-set private field characterPosition.
void registerMainCamera(engine::Registry& registry);
