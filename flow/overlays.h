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
//
// PauseMenu is the panel a level shows while paused: a modal backdrop, the panel, Resume
// (bound to the pause button's own operation), Restart, Menu and the sound switch. It opens
// and closes with the time scale, as PauseOverlay does, and swaps the pause button's sprite
// for a play icon while paused. Restart and Menu let time run again before they leave: the
// time scale outlives the scene, and the next scene must not start frozen.
//
// SoundToggle is the sound on/off switch: its button (bound to SoundToggle.Toggle) flips the
// device preference kSoundOnKey (SettingsStore::device(), apart from the progress, so the
// progress reset leaves it); its label shows the state. The program applies the
// stored setting when it starts, so a muted game starts muted.
//
// LockedHint answers a press on a locked level of its LevelManager with a hint on its own Text
// for a couple of seconds, naming the level to finish next (the stored progress): "Finish level
// N first" when that opens the level pressed, "Locked: finish level N next" when more are to go.
//
// FinishedMarks sits next to LevelManager on the menu and gives the buttons of the finished
// levels (the progress is beyond them) a sprite of their own, e.g. one with a tick.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {
class Button;
class Image;
class GameObject;
class Registry;
class Text;
}  // namespace engine
class LevelManager;
class Reset;

class ResetConfirm : public engine::Component {
 public:
  engine::Button* yes = nullptr;      ///< confirms: resets the progress
  engine::Button* no = nullptr;       ///< cancels
  engine::Text* prompt = nullptr;     ///< optional question shown with the buttons
  engine::Image* panel = nullptr;     ///< optional background of the dialog
  engine::Image* backdrop = nullptr;  ///< optional veil over the screen behind the dialog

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

class PauseMenu : public engine::Component {
 public:
  engine::Button* pauseButton = nullptr;  ///< the HUD's pause button, drawn with `playSprite` while paused
  std::string playSprite;
  engine::Image* backdrop = nullptr;  ///< the modal veil: while shown, only the panel's layer takes presses
  engine::Image* panel = nullptr;
  // The panel's buttons, shown with it. One reference each rather than a list by name: a list
  // names objects scene-wide, and the panel lives in the HUD prefab.
  engine::Button* resume = nullptr;
  engine::Button* restart = nullptr;
  engine::Button* menu = nullptr;
  engine::Button* sound = nullptr;

  void start() override;
  void update() override;

  /// Starts the level again as its scene loads: health bar full, time running.
  void Restart();
  /// Back to the menu, time running.
  void Menu();

  bool isOpen() const { return open_; }

 private:
  void show(bool paused);
  std::string pauseSprite_;  // the pause button's own sprite
  bool open_ = true;
};

/// Device preference key of the sound switch: 1 (or absent) sound on, 0 muted.
inline constexpr std::string_view kSoundOnKey = "soundOn";

class SoundToggle : public engine::Component {
 public:
  std::string onLabel = "Sound: on";
  std::string offLabel = "Sound: off";

  /// Mutes or unmutes the audio as the settings say (the program calls it at start).
  static void applyStored();

  void start() override;
  /// Follows the setting when something else changes it (the device store switched, as a replay does).
  void update() override;

  /// Flips the sound and stores the new state.
  void Toggle();

 private:
  void show(bool on);
  engine::Button* button_ = nullptr;
  bool on_ = true;
  std::uint64_t seen_ = 0;  // SettingsStore::revision() when the setting was last read
};

class FinishedMarks : public engine::Component {
 public:
  std::string sprite;  ///< drawn on the button of each finished level

  void start() override;
  /// Follows the progress when it changes (a reset clears the marks).
  void update() override;

 private:
  void mark(std::int32_t progress);
  std::vector<std::string> plain_;  // each button's own sprite, by level
  std::int32_t shown_ = 0;          // the progress the marks show
  std::uint64_t seen_ = 0;          // SettingsStore::revision() when the progress was last read
};

class LockedHint : public engine::Component {
 public:
  LevelManager* manager = nullptr;  ///< whose level buttons it answers for
  static constexpr double kSeconds = 2.5;
  /// The hint for a press on `level` with `progress` stored; "" for a level that is open.
  static std::string hintFor(int level, std::int32_t progress);

  void start() override;
  void update() override;

 private:
  engine::Text* text_ = nullptr;
  double since_ = -1;  // Time::time() of the press the hint answers
};

/// Registers ResetConfirm, PauseOverlay, PauseMenu, SoundToggle, LockedHint and FinishedMarks.
void registerOverlays(engine::Registry& registry);
