#pragma once
// One frame of player input, as the runner gathers it from the platform's events and hands it to
// Game::frame. Plain data: core applies the axes itself and passes the rest on to the frame's
// input listeners (the on-screen controls, the UI's buttons) without knowing either.
#include <array>
#include <cstdint>
#include <span>

#include "engine/core/math.h"
#include "engine/core/virtual_axes.h"

namespace engine {

/// A finger (or the mouse) on the screen during the frame, in logical pixels, y down.
struct Pointer {
  std::int64_t finger = 0;  ///< the platform's finger id; the mouse is one more finger with its own
  Vec2 pos;                 ///< where it is now, or where it lifted
  Vec2 downPos;             ///< where it went down
  bool down = false;        ///< went down since the last frame: a press
  bool up = false;          ///< lifted since the last frame: it counts this frame, then is gone
};

struct FrameInput {
  static constexpr int kMaxPointers = 10;

  /// Axis targets from the keys and from the gamepad, by axis id, -1..1.
  std::array<float, VirtualAxes::kAxes> keys{}, pad{};
  /// The up key or the pad's A is held: it pushes the on-screen joysticks up.
  bool up = false;
  /// The pause key (Escape, P, Android's Back, the pad's Start) went down since the last frame.
  bool pause = false;
  /// A way-back key went down since the last frame: Android's Back and Escape (both pause
  /// requests too) or the pad's B. It presses the shown cancel button of a dialog
  /// (Button::cancelButton); where the scene has no pause button at all, as on the menu, it
  /// leaves the app.
  bool back = false;
  /// Menu navigation: an arrow key or the d-pad went down since the last frame, -1, 0 or 1 on
  /// each axis (y down); Enter or the pad's A went down: `confirm`, which presses the focused button.
  int navX = 0, navY = 0;
  bool confirm = false;
  /// The window lost focus or the app went to the background since the last frame: a level
  /// that is running pauses itself (its pause button is pressed) and stays paused.
  bool suspend = false;
  /// Fingers on the screen this frame, in the order they went down: the first `pointerCount`.
  std::array<Pointer, kMaxPointers> pointers{};
  int pointerCount = 0;

  std::span<const Pointer> fingers() const { return {pointers.data(), static_cast<std::size_t>(pointerCount)}; }
};

}  // namespace engine
