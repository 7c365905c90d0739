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
  levelIsUnlocked = engine::Prefs::GetInt(kProgressKey, 1);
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
  engine::Prefs::DeleteAll();
}

void PauseScript::pauseGame() {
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
  using engine::FieldKind;
  using engine::FieldValue;

  registry.add<LevelManager>("LevelManager")
      .doc("Level-select menu: enables the buttons of levels 1 up to the stored progress")
      .custom(
          "buttons", FieldKind::ObjectList,
          [](LevelManager& c, const FieldValue& v) {
            c.buttonObjects_ = v.objects;
            c.buttons.clear();
            for (engine::GameObject* o : v.objects) c.buttons.push_back(engine::componentOf<engine::Button>(o));
          },
          "Level-select buttons in level order (element k is level k + 1)")
      .check([](LevelManager& c, std::vector<std::string>& problems) {
        for (std::size_t k = 0; k < c.buttons.size(); ++k) {
          if (!c.buttons[k]) c.buttons[k] = engine::componentOf<engine::Button>(c.buttonObjects_[k]);
          if (!c.buttons[k])
            problems.push_back("buttons[" + std::to_string(k) + "]: " +
                               (c.buttonObjects_[k] ? "object \"" + c.buttonObjects_[k]->name() + "\" has no Button"
                                                    : std::string("no such object")));
        }
      })
      .methodInt<&LevelManager::LoadLevel>("LoadLevel");

  // Button2 .. Button10, each an object reference resolved to its Button.
  using Member = engine::Button* Reset::*;
  static constexpr std::array<Member, 9> kResetButtons = {&Reset::Button2, &Reset::Button3, &Reset::Button4,
                                                          &Reset::Button5, &Reset::Button6, &Reset::Button7,
                                                          &Reset::Button8, &Reset::Button9, &Reset::Button10};
  auto reset = registry.add<Reset>("Reset").doc("Progress reset: disables levels 2..10 and deletes every setting");
  for (std::size_t k = 0; k < kResetButtons.size(); ++k) {
    const Member m = kResetButtons[k];
    const std::string name = "Button" + std::to_string(k + 2);
    reset.custom(
        name, FieldKind::Object,
        [m, k](Reset& c, const FieldValue& v) {
          c.buttonObjects_[k] = v.object;
          c.*m = engine::componentOf<engine::Button>(v.object);
        },
        "The level-select button of level " + std::to_string(k + 2), true);
  }
  reset.check([](Reset& c, std::vector<std::string>& problems) {
    for (std::size_t k = 0; k < kResetButtons.size(); ++k) {
      Member m = kResetButtons[k];
      if (!(c.*m)) c.*m = engine::componentOf<engine::Button>(c.buttonObjects_[k]);
      if (!(c.*m) && c.buttonObjects_[k])
        problems.push_back("Button" + std::to_string(k + 2) + ": object \"" + c.buttonObjects_[k]->name() +
                           "\" has no Button");
    }
  });
  reset.method<&Reset::ResetPlayerPrefs>("ResetPlayerPrefs");

  registry.add<PauseScript>("PauseScript")
      .doc("Pause button: toggles the time scale between 0 and 1")
      .method<&PauseScript::pauseGame>("pauseGame");

  registry.add<WinScript>("WinScript").doc("Win screen: back to the menu").method<&WinScript::LoadGame>("LoadGame");
}
