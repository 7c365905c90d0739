#pragma once
// The UI's share of the frame's input: button presses, before physics and with unscaled time,
// so the pause button works while the time scale is 0. Engine-internal: the runner adds it to
// the game as an input listener, after the on-screen controls.
#include "engine/core/game.h"

namespace engine {
struct ScreenLayout;
namespace ui {

class ButtonPresses : public FrameInputListener {
 public:
  /// Buttons are placed on `layout`, which must outlive them.
  explicit ButtonPresses(const ScreenLayout& layout) : layout_(layout) {}

  /// Each finger that went down presses the nearest visible button of `scene` whose touch area
  /// holds it, on the highest layer with one there; the pause request presses the scene's
  /// visible pause button (Button::pauseButton). While a modal image shows, buttons of layers
  /// below it take neither. A way back (FrameInput::back) presses a shown cancel button
  /// (Button::cancelButton) first; where the scene has no pause button it loads the scene at
  /// build index 0 (the menu), and on that scene it asks to leave the app. The arrows and confirm move and press a
  /// focus in menus and while paused. A suspend (FrameInput::suspend) while the time runs presses the pause button too,
  /// so a level left alone pauses.
  void frameInput(Scene& scene, const FrameInput& input) override;
  /// Whether Back asked to leave the app; the runner then ends its run.
  bool leaveRequested() const { return leaveRequested_; }

 private:
  /// The arrows move the focus (Button::focused) to the nearest button that way, confirm
  /// presses it; the first key shows it. Only buttons above any open dialog take it.
  void moveFocus(Scene& scene, const FrameInput& input);
  const ScreenLayout& layout_;
  bool leaveRequested_ = false;
};

}  // namespace ui
}  // namespace engine
