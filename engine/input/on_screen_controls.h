#pragma once
// The on-screen controls' share of the frame's input. Engine-internal: the runner adds it to
// the game as an input listener, ahead of the UI's buttons.
//
// Every frame the fingers are laid over the scene's controls: the nearest AxisButton under each
// finger feeds its axis (through the touch source), and a finger that went down on a joystick
// keeps it until it lifts. The up key or the pad's A push a joystick no finger holds.
#include <array>

#include "engine/core/frame_input.h"
#include "engine/core/game.h"

namespace engine {

struct ScreenLayout;
class Joystick;

class OnScreenControls : public FrameInputListener {
 public:
  /// Controls are placed on `layout`, which must outlive them.
  explicit OnScreenControls(const ScreenLayout& layout) : layout_(layout) {}

  void frameInput(Scene& scene, const FrameInput& input) override;
  /// The scene whose controls the fingers hold is going: fingers still down hold nothing from
  /// now on (the runner calls it on the game's scene-unloading event).
  void sceneUnloading() { grabs_ = {}; }

 private:
  struct Grab {
    std::int64_t finger = 0;
    Joystick* stick = nullptr;
  };
  const ScreenLayout& layout_;
  // The sticks held by fingers still down after the last frame.
  std::array<Grab, FrameInput::kMaxPointers> grabs_{};
};

}  // namespace engine
