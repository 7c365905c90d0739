#include "tests/reliability/game_driver.h"

#include <string_view>

#include "engine/content/store.h"
#include "engine/core/scene.h"
#include "engine/loader/tiled_loader.h"
#include "engine/physics/physics.h"
#include "engine/ui/widgets.h"
#include "flow/health_bar.h"
#include "flow/level_exit.h"
#include "flow/scene_catalogue.h"
#include "hazards/pickup.h"
#include "tests/support/harness.h"
#include "tests/support/scene_kit.h"

namespace reliability {
namespace {

void buildMenu(engine::Scene& s) {
  auto& menu = s.createObject("LevelSelect");
  std::vector<engine::GameObject*> levels;
  for (int n = 1; n <= kLevelCount; ++n)
    levels.push_back(&kit::button(s, "Level" + std::to_string(n), &menu, "LevelManager", "LoadLevel", n).gameObject());
  kit::set(kit::add(menu, "LevelManager"), "buttons", kit::objects(levels));
  auto& reset = s.createObject("Reset");
  auto& r = kit::add(reset, "Reset");
  for (int n = 2; n <= kLevelCount; ++n) kit::set(r, "Button" + std::to_string(n), kit::object(levels[n - 1]));
  kit::button(s, "ResetButton", &reset, "Reset", "ResetPlayerPrefs");
}

// The exit stands 30 units right of the start, beyond a short run: the player reaches it only
// when walked in.
void buildLevel(engine::Scene& s, int n) {
  const auto row = static_cast<std::size_t>(n - 1);
  engine::PhysicsWorld::of(s).setGravity({0, 0});
  auto& bar = s.createObject("HealthBar");
  bar.addComponent<engine::Image>();
  kit::add(bar, kHealthBars[row].name);
  auto& pause = s.createObject("Pause");
  kit::add(pause, "PauseScript");
  kit::button(s, "PauseButton", &pause, "PauseScript", "pauseGame");
  auto& bone = s.createObject("Bone");
  bone.setPosition({3, 0, 0});
  kit::trigger(bone, 1);
  kit::add(bone, kHealthPickups[row].name);
  auto& exit = s.createObject("Exit");
  exit.setPosition({30, 0, 0});
  kit::trigger(exit, 2);
  kit::add(exit, kLevelExits[row].name);
  auto& p = s.createObject("Player");
  p.setTag("Player");
  p.addComponent<engine::Rigidbody2D>();
  auto& pb = p.addComponent<engine::BoxCollider2D>();
  pb.width = pb.height = 0.5f;
}

void buildWin(engine::Scene& s) {
  auto& win = s.createObject("Win");
  kit::add(win, "WinScript");
  kit::button(s, "Again", &win, "WinScript", "LoadGame");
}

engine::Game::SceneFactory standInScenes() {
  return [](std::string_view name, int index,
            std::vector<engine::ContentError>& errors) -> std::unique_ptr<engine::Scene> {
    auto s = std::make_unique<engine::Scene>(std::string(name), index, testing_support::gameContent());
    if (name == "Menu") {
      buildMenu(*s);
    } else if (name == "Win") {
      buildWin(*s);
    } else if (index >= 1 && index <= kLevelCount) {
      buildLevel(*s, index);
    } else {
      errors.push_back({std::string(name), 0, {}, "no stand-in scene of this name"});
      return nullptr;
    }
    for (const auto& o : s->objects())
      if (auto* b = o->getComponent<engine::Button>()) {
        std::string problem;
        if (!b->bind(problem)) errors.push_back({std::string(name), o->id(), o->name(), problem});
      }
    return s;
  };
}

}  // namespace

bool shippedScenes() {
  const auto& store = testing_support::gameContent();
  // One missing map is enough for false, so a game never mixes shipped and code-built scenes.
  for (std::string_view name : kSceneCatalogue)
    if (!store->exists(engine::tiledScenePath(name))) return false;
  return true;
}

std::unique_ptr<engine::Game> makeGame(bool standIns) {
  testing_support::ensureSdl();
  engine::Registry& registry = testing_support::registry();
  auto factory = (!standIns && shippedScenes()) ? engine::tiledSceneFactory(testing_support::gameContent(), registry)
                                                : standInScenes();
  return std::make_unique<engine::Game>(sceneCatalogue(), std::move(factory));
}

int levelOf(const engine::Scene& scene) {
  const int i = scene.buildIndex();
  return i >= 1 && i <= kLevelCount ? i : 0;
}

bool walkIntoExit(engine::Scene& scene) {
  engine::GameObject* player = scene.find("Player");
  if (!player) return false;
  for (const auto& o : scene.objects())
    for (const auto& c : o->components())
      for (const auto& row : kLevelExits)
        if (c->typeName() == row.name) {
          player->setPosition(o->position());
          // Leftover speed could otherwise carry the player off the exit during the next physics
          // step.
          if (auto* body = player->getComponent<engine::Rigidbody2D>()) body->setVelocity({0, 0});
          return true;
        }
  return false;
}

// The pointers belong to the scene's objects, so they must not be kept once that scene is gone.
std::vector<engine::Button*> buttons(const engine::Scene& scene) {
  std::vector<engine::Button*> out;
  for (const auto& o : scene.objects())
    if (auto* b = o->getComponent<engine::Button>()) out.push_back(b);
  return out;
}

}  // namespace reliability
