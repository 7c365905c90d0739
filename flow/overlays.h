#pragma once
// Two small screens of our own around the menu components.
//
// ResetConfirm sits next to Reset on the menu's reset object: the reset button opens it
// (Open), and only its "yes" button calls Reset.ResetPlayerPrefs, since a reset cannot be
// undone; "no" closes it. While closed, its prompt and buttons are hidden (label and text
// emptied, tint transparent) and cannot be pressed.
//
// PauseOverlay shows the text "Paused" on its own Text while the time scale is 0, whichever
// pause button froze the game (also in a scene entered frozen).
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {
class Button;
class Image;
class GameObject;
class Registry;
class Text;
}  // namespace engine
class Reset;

class ResetConfirm : public engine::Component {
 public:
  engine::Button* yes = nullptr;   ///< confirms: resets the progress
  engine::Button* no = nullptr;    ///< cancels
  engine::Text* prompt = nullptr;  ///< optional question shown with the buttons
  engine::Image* panel = nullptr;  ///< optional background of the dialog

  void start() override;

  /// Shows the prompt and the yes/no pair.
  void Open();
  /// Resets the progress through the Reset on this object, then closes.
  void Yes();
  /// Closes without resetting.
  void No();

  bool isOpen() const { return open_; }

 private:
  friend void registerOverlays(engine::Registry& registry);
  /// Shows or hides the dialog's widgets; hidden buttons take no presses.
  void show(bool open);

  Reset* reset_ = nullptr;
  bool open_ = true;
};

class PauseOverlay : public engine::Component {
 public:
  static constexpr const char* kPausedText = "Paused";

  void start() override;
  void update() override;

 private:
  void show(bool paused);
  engine::Text* text_ = nullptr;
  bool shown_ = false;
};

/// Registers ResetConfirm and PauseOverlay.
void registerOverlays(engine::Registry& registry);
