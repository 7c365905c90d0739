#pragma once
// The components behind the buttons outside play. Their operations are bound to on-screen
// buttons in the scenes (the UI dispatches presses before physics, so they work at time
// scale 0); no game code calls them.
//   LevelManager.LoadLevel(levelIndex)  load the scene at that build index (Menu)
//   Reset.ResetPlayerPrefs()            disable the buttons of levels 2..10, delete the game's settings
//   PauseScript.pauseGame()             toggle the time scale between 0 and 1
//   WinScript.LoadGame()                load "Menu" (Win)
#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/component.h"

namespace engine {
class Button;
class GameObject;
class Registry;
}  // namespace engine

/// The level-select menu: at start enables the buttons of levels 1 up to the stored progress.
class LevelManager : public engine::Component {
 public:
  void start() override;

  /// Requests the scene at build index `levelIndex` (the level number). No progress check:
  /// the interactable flags set at start are the only gate.
  void LoadLevel(int levelIndex);

 private:
  std::int32_t levelIsUnlocked = 0;

 public:
  /// Element k is the button of level k + 1.
  std::vector<engine::Button*> buttons;

 private:
  friend void registerMenus(engine::Registry& registry);
};

/// The progress reset. There is no field for level 1's button: it stays enabled.
class Reset : public engine::Component {
 public:
  engine::Button* Button2 = nullptr;
  engine::Button* Button3 = nullptr;
  engine::Button* Button4 = nullptr;
  engine::Button* Button5 = nullptr;
  engine::Button* Button6 = nullptr;
  engine::Button* Button7 = nullptr;
  engine::Button* Button8 = nullptr;
  engine::Button* Button9 = nullptr;
  engine::Button* Button10 = nullptr;

  /// Disables the buttons of levels 2..10, in order, then deletes every key of the settings store.
  void ResetPlayerPrefs();

 private:
  friend void registerMenus(engine::Registry& registry);
};

/// The pause button. The time scale is global and survives scene loads; isPaused does not,
/// so a scene entered while frozen needs two presses to resume.
class PauseScript : public engine::Component {
 public:
  void pauseGame();

 private:
  bool isPaused = false;
};

/// The win screen's way back.
class WinScript : public engine::Component {
 public:
  void LoadGame();
};

/// Registers LevelManager, Reset, PauseScript and WinScript with their fields and operations.
void registerMenus(engine::Registry& registry);
