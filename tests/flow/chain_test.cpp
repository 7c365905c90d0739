// The whole chain of scenes: the menu's level 1 button, each level's exit in turn (the
// player placed inside it), the win screen's button, and the menu again.
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/ui/widgets.h"
#include "flow/health_bar.h"
#include "flow/level_exit.h"
#include "flow/scene_catalogue.h"
#include "tests/support/scene_kit.h"

namespace {

TEST(Chain, MenuThroughTenLevelsToWinAndBackStoresElevenAndLogsInOrder) {
  kit::TempSettings settings;
  testing_support::TestGame t;
  t.scene("Menu", [](engine::Scene& s) {
    auto& menu = s.createObject("Menu");
    std::vector<engine::GameObject*> levels;
    for (int n = 1; n <= kLevelCount; ++n)
      levels.push_back(
          &kit::button(s, "Level" + std::to_string(n), &menu, "LevelManager", "LoadLevel", n).gameObject());
    kit::set(kit::add(menu, "LevelManager"), "buttons", kit::objects(levels));
  });
  for (int n = 1; n <= kLevelCount; ++n)
    t.scene(std::string(levelSceneName(n)), [n](engine::Scene& s) {
      engine::PhysicsWorld::of(s).setGravity({0, 0});
      auto& bar = s.createObject("HealthBar");
      bar.addComponent<engine::Image>();
      kit::add(bar, kHealthBars[static_cast<std::size_t>(n - 1)].name);
      auto& exit = s.createObject("Exit");
      exit.setPosition({30, 0, 0});
      kit::trigger(exit, 2);
      kit::add(exit, kLevelExits[static_cast<std::size_t>(n - 1)].name);
      auto& p = s.createObject("Player");
      p.setTag("Player");
      p.addComponent<engine::Rigidbody2D>();
      auto& pb = p.addComponent<engine::BoxCollider2D>();
      pb.width = pb.height = 0.5f;
    });
  t.scene("Win", [](engine::Scene& s) {
    auto& win = s.createObject("Win");
    kit::add(win, "WinScript");
    kit::button(s, "Again", &win, "WinScript", "LoadGame");
  });

  engine::LogCapture log;
  ASSERT_TRUE(t.load("Menu"));
  kit::bindAll(t.active());
  ASSERT_TRUE(t.object("Level1").getComponent<engine::Button>()->press());
  for (int n = 1; n <= kLevelCount; ++n) {
    const std::string level(levelSceneName(n));
    ASSERT_TRUE(t.runUntil([&] { return t.active().name() == level; }, 5)) << "never reached " << level;
    t.frames(3);  // play a little, then walk into the exit
    t.object("Player").setPosition({30, 0, 0});
  }
  ASSERT_TRUE(t.runUntil([&] { return t.active().name() == "Win"; }, 5));
  kit::bindAll(t.active());
  ASSERT_TRUE(t.object("Again").getComponent<engine::Button>()->press());
  t.frames(1);
  ASSERT_EQ(t.active().name(), "Menu");
  kit::bindAll(t.active());

  std::vector<std::string> expected;
  for (int v = 2; v <= 11; ++v) expected.push_back("LEVEL" + std::to_string(v) + " UNLOCKED");
  std::vector<std::string> unlocks;
  for (const auto& l : log.lines())
    if (l.find("UNLOCKED") != std::string::npos) unlocks.push_back(l);
  EXPECT_EQ(unlocks, expected);
  EXPECT_EQ(settings.fileValue(kProgressKey, -1), 11);
  for (int n = 1; n <= kLevelCount; ++n)
    EXPECT_TRUE(t.object("Level" + std::to_string(n)).getComponent<engine::Button>()->interactable) << n;
}

}  // namespace
