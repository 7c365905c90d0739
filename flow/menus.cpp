#include "flow/menus.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/settings/settings.h"
#include "engine/ui/widgets.h"
#include "flow/scene_catalogue.h"

void LevelManager::start() {
  // Absent reads 1 here (the exits read it as 0): a first start offers level 1.
  levelIsUnlocked = engine::SettingsStore::current().getInt(kProgressKey, 1);
  for (engine::Button* b : buttons) b->interactable = false;
  if (levelIsUnlocked >= 1) {
    // 11 after the last level: never more than the array holds.
    const std::size_t n = std::min(static_cast<std::size_t>(levelIsUnlocked), buttons.size());
    for (std::size_t k = 0; k < n; ++k) buttons[k]->interactable = true;
  }
}

void LevelManager::LoadLevel(int levelIndex) { engine::SceneManager::loadScene(levelIndex); }

void Reset::ResetPlayerPrefs() {
  for (engine::Button* b : {Button2, Button3, Button4, Button5, Button6, Button7, Button8, Button9, Button10})
    b->interactable = false;
  // The game's store only: the sound switch and full screen are the device's, kept apart.
  engine::SettingsStore::current().deleteAll();
}

void PauseScript::pauseGame() {
  // Follows this component's own flag, not the actual time scale: in a scene entered while frozen,
  // the first press writes 0 again and the second writes 1.
  if (isPaused) {
    engine::Time::setTimeScale(1);
    isPaused = false;
  } else {
    engine::Time::setTimeScale(0);
    isPaused = true;
  }
}

void WinScript::LoadGame() { engine::SceneManager::loadScene("Menu"); }

void registerMenus(engine::Registry& registry) {
  registry.add<LevelManager>("LevelManager")
      .doc("Level-select menu: enables the buttons of levels 1 up to the stored progress")
      .references("buttons", &LevelManager::buttons, "Button",
                  "Level-select buttons in level order (element k is level k + 1)")
      .methodInt<&LevelManager::LoadLevel>("LoadLevel");

  // Button2 .. Button10, each the Button of an object of the scene.
  using Member = engine::Button* Reset::*;
  static constexpr std::array<Member, 9> kResetButtons = {&Reset::Button2, &Reset::Button3, &Reset::Button4,
                                                          &Reset::Button5, &Reset::Button6, &Reset::Button7,
                                                          &Reset::Button8, &Reset::Button9, &Reset::Button10};
  auto reset = registry.add<Reset>("Reset").doc(
      "Progress reset: disables levels 2..10 and deletes every stored setting of the game (the progress); the device's "
      "sound and full-screen preferences stay");
  for (std::size_t k = 0; k < kResetButtons.size(); ++k)
    reset.reference("Button" + std::to_string(k + 2), kResetButtons[k], "Button",
                    "The level-select button of level " + std::to_string(k + 2), true);
  reset.method<&Reset::ResetPlayerPrefs>("ResetPlayerPrefs");

  registry.add<PauseScript>("PauseScript")
      .doc("Pause button: toggles the time scale between 0 and 1")
      .method<&PauseScript::pauseGame>("pauseGame");

  registry.add<WinScript>("WinScript").doc("Win screen: back to the menu").method<&WinScript::LoadGame>("LoadGame");
}
