// The menu, the reset with its confirmation, the pause button and the win screen, pressed as
// a player presses them, on the real settings store and a real file.
#include "flow/menus.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/ui/button_presses.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "flow/overlays.h"
#include "flow/scene_catalogue.h"
#include "tests/support/content_errors.h"
#include "tests/support/scene_kit.h"

namespace {

void menuScene(engine::Scene& s) {
  auto& menu = s.createObject("Menu");
  auto& reset = s.createObject("Reset");
  std::vector<engine::GameObject*> levels;
  for (int n = 1; n <= kLevelCount; ++n)
    levels.push_back(&kit::button(s, "Level" + std::to_string(n), &menu, "LevelManager", "LoadLevel", n).gameObject());
  kit::set(kit::add(menu, "LevelManager"), "buttons", kit::objects(levels));
  auto& r = kit::add(reset, "Reset");
  for (int n = 2; n <= kLevelCount; ++n) kit::set(r, "Button" + std::to_string(n), kit::object(levels[n - 1]));
  auto& confirm = kit::add(reset, "ResetConfirm");
  kit::button(s, "ResetButton", &reset, "ResetConfirm", "Open");
  kit::set(confirm, "yes", kit::object(&kit::button(s, "Yes", &reset, "ResetConfirm", "Yes").gameObject()));
  kit::set(confirm, "no", kit::object(&kit::button(s, "No", &reset, "ResetConfirm", "No").gameObject()));
}

// Index 0 stands for Level1, the same order as firstN, so the two vectors compare directly.
std::vector<bool> enabled(testing_support::TestGame& t) {
  std::vector<bool> out;
  for (int n = 1; n <= kLevelCount; ++n)
    out.push_back(t.object("Level" + std::to_string(n)).getComponent<engine::Button>()->interactable);
  return out;
}
// Both ends are bounded: 11 gives ten times true with ten levels, and zero or a negative number
// gives none.
std::vector<bool> firstN(int n) {
  std::vector<bool> v(kLevelCount, false);
  for (int k = 0; k < n && k < kLevelCount; ++k) v[static_cast<std::size_t>(k)] = true;
  return v;
}
// Presses the button directly, without pointer, layout or frame. The result tells whether the
// press was taken; a locked button gives false.
bool press(testing_support::TestGame& t, const std::string& name) {
  return t.object(name).getComponent<engine::Button>()->press();
}

struct MenuGame {
  kit::TempSettings settings;
  testing_support::TestGame t;
  MenuGame() {
    t.scene("Menu", menuScene);
    for (int n = 1; n <= kLevelCount; ++n)
      t.scene(std::string(levelSceneName(n)), [](engine::Scene& s) { s.createObject("L"); });
  }
  void load() {
    ASSERT_TRUE(t.load("Menu"));
    kit::bindAll(t.active());
  }
};

// No value in `stored` means the key is never written, which is not the same as 0: the first
// leaves level 1 open, the second opens nothing.
struct UnlockCase {
  const char* name;
  std::optional<int> stored;
  int enabledCount;
};

class Unlock : public ::testing::TestWithParam<UnlockCase> {};

TEST_P(Unlock, EnablesTheLevelButtonsUpToTheStoredProgress) {
  const UnlockCase& c = GetParam();
  MenuGame g;
  if (c.stored) {
    ASSERT_TRUE(g.settings.store().setInt(kProgressKey, *c.stored));
  }
  g.load();
  EXPECT_EQ(enabled(g.t), firstN(c.enabledCount));
}

// 11 is the progress after the last level and must open ten buttons, not reach for an eleventh.
// The largest int would show a sum that overflows or a loop without a bound, and -3 an index below
// the first button.
INSTANTIATE_TEST_SUITE_P(Table, Unlock,
                         ::testing::Values(UnlockCase{"nothing_stored_level_one_only", std::nullopt, 1},
                                           UnlockCase{"four", 4, 4}, UnlockCase{"ten", 10, 10},
                                           UnlockCase{"eleven_after_the_last_level", 11, 10},
                                           UnlockCase{"huge", 2147483647, 10}, UnlockCase{"zero_none", 0, 0},
                                           UnlockCase{"negative_none", -3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A press only requests the scene, and the next frame loads it. The frame after the locked button
// is there for the same reason: without it a wrongly requested load would go unseen.
TEST(Menu, LevelButtonLoadsItsLevelByBuildIndexAndALockedOneDoesNothing) {
  MenuGame g;
  ASSERT_TRUE(g.settings.store().setInt(kProgressKey, 3));
  g.load();
  EXPECT_FALSE(press(g.t, "Level4"));
  g.t.frames(1);
  EXPECT_EQ(g.t.active().name(), "Menu");
  EXPECT_TRUE(press(g.t, "Level3"));
  g.t.frames(1);
  EXPECT_EQ(g.t.active().name(), "level3");
}

TEST(Menu, ResetOnlyOnYesDisablesTwoToTenKeepsOneAndDeletesEveryKey) {
  MenuGame g;
  // Past the last level, so every button from 2 to 10 is enabled before the reset.
  ASSERT_TRUE(g.settings.store().setInt(kProgressKey, 11));
  // A second key beside the progress, to tell a reset that clears the whole store from one that
  // removes the progress alone.
  ASSERT_TRUE(g.settings.store().setInt("musicVolume", 3));
  g.load();
  ASSERT_EQ(enabled(g.t), firstN(10));
  EXPECT_FALSE(press(g.t, "Yes")) << "the confirmation starts closed";

  EXPECT_TRUE(press(g.t, "ResetButton"));
  EXPECT_TRUE(g.t.object("Reset").getComponent<ResetConfirm>()->isOpen());
  EXPECT_TRUE(press(g.t, "No"));
  // The -1 is the fallback for a missing key, so a deleted progress could not pass for a kept one.
  EXPECT_EQ(g.settings.fileValue(kProgressKey, -1), 11) << "no keeps the progress";
  EXPECT_EQ(enabled(g.t), firstN(10));

  EXPECT_TRUE(press(g.t, "ResetButton"));
  EXPECT_TRUE(press(g.t, "Yes"));
  EXPECT_EQ(enabled(g.t), firstN(1));
  // Read through a reopened store, so the deletion must have reached the file and not just the
  // store in memory.
  EXPECT_FALSE(g.settings.reopen().hasKey(kProgressKey));
  EXPECT_FALSE(g.settings.reopen().hasKey("musicVolume")) << "every key goes";
  EXPECT_FALSE(g.t.object("Reset").getComponent<ResetConfirm>()->isOpen());

  g.load();  // the next start of the menu
  EXPECT_EQ(enabled(g.t), firstN(1));
}

TEST(Menu, LoadCheckNamesAButtonObjectWithoutAButton) {
  // The level list names a button and a sign; each reset button of the Reset names the sign.
  std::string resetButtons;
  for (int n = 2; n <= kLevelCount; ++n) resetButtons += ",\"Button" + std::to_string(n) + "\":3";
  const auto problems = testing_support::loadErrors(R"(
    {"id":1,"name":"Menu","x":0,"y":0,"point":true,"properties":[
      {"name":"LevelManager","type":"class","propertytype":"LevelManager","value":{"buttons":"Level1,Sign"}},
      {"name":"Reset","type":"class","propertytype":"Reset","value":{)" +
                                                    resetButtons.substr(1) + R"(}}]},
    {"id":2,"name":"Level1","x":0,"y":0,"point":true,"properties":[
      {"name":"Button","type":"class","propertytype":"Button",
       "value":{"target":1,"targetComponent":"LevelManager","method":"LoadLevel","argument":1}}]},
    {"id":3,"name":"Sign","x":0,"y":0,"point":true})");
  ASSERT_EQ(problems.size(), 1u + 9) << "one for the list, one per reset button";
  EXPECT_TRUE(
      testing_support::mentions(problems, "object 1 \"Menu\"", "LevelManager.buttons: object \"Sign\" has no Button"));
  for (int n = 2; n <= kLevelCount; ++n)
    EXPECT_TRUE(testing_support::mentions(problems, "object 1 \"Menu\"",
                                          "Reset.Button" + std::to_string(n) + ": object \"Sign\" has no Button"))
        << n;

  const engine::ComponentType& reset = *testing_support::registry().find("Reset");
  EXPECT_TRUE(reset.findField("Button2")->required);
  EXPECT_EQ(reset.findField("Button1"), nullptr) << "level 1's button has no field";
}

struct PauseGame {
  testing_support::TestGame t;
  PauseGame() {
    t.game().addInputListener(buttons);
    for (const char* level : {"level1", "level2"})
      t.scene(level, [](engine::Scene& s) {
        auto& pause = s.createObject("Pause");
        kit::add(pause, "PauseScript");
        kit::button(s, "PauseButton", &pause, "PauseScript", "pauseGame").pauseButton = true;
        auto& overlay = s.createObject("PausedText");
        overlay.addComponent<engine::Text>();
        kit::add(overlay, "PauseOverlay");
        auto& rock = s.createObject("Rock");
        rock.setPosition({0, 10, 0});
        rock.addComponent<engine::Rigidbody2D>();
        rock.addComponent<engine::BoxCollider2D>();
      });
  }
  void load(const char* level) {
    ASSERT_TRUE(t.load(level));
    kit::bindAll(t.active());
  }
  float rockY() { return t.object("Rock").position().y; }
  const std::string& overlay() { return t.object("PausedText").getComponent<engine::Text>()->text; }
  /// The pause key through the frame's UI phase, as the player presses it.
  void pressPause() {
    engine::FrameInput input;
    input.pause = true;
    t.game().frame(1.0f / 60.0f, input);
  }
  engine::ScreenLayout layout;
  engine::ui::ButtonPresses buttons{layout};
};

TEST(Pause, TwoPressesFreezeAndResumeAndTheOverlayShowsIt) {
  PauseGame g;
  g.load("level1");
  g.t.frames(5);
  EXPECT_EQ(g.overlay(), "");
  g.pressPause();
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  // Taken after the frame that paused, so the height can be compared exactly: not one physics step
  // may follow in the next 30 frames.
  const float frozen = g.rockY();
  g.t.frames(30);
  EXPECT_EQ(g.rockY(), frozen);
  EXPECT_EQ(g.overlay(), PauseOverlay::kPausedText);
  g.pressPause();  // the button works at time scale 0
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  g.t.frames(5);
  EXPECT_LT(g.rockY(), frozen);
  EXPECT_EQ(g.overlay(), "");
}

// The time scale is global and outlives the load, while the new scene's PauseScript starts as not
// paused. Its first press therefore pauses, leaving 0 at 0, and only the second resumes.
TEST(Pause, ASceneEnteredFrozenStartsFrozenAndNeedsTwoPresses) {
  PauseGame g;
  g.load("level1");
  EXPECT_TRUE(press(g.t, "PauseButton"));
  ASSERT_EQ(engine::Time::timeScale(), 0.0f);
  g.load("level2");
  const float start = g.rockY();
  g.t.frames(30);
  EXPECT_EQ(g.rockY(), start);
  EXPECT_EQ(g.overlay(), PauseOverlay::kPausedText);
  EXPECT_TRUE(press(g.t, "PauseButton"));
  EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "this scene's pause script was not paused";
  EXPECT_TRUE(press(g.t, "PauseButton"));
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  g.t.frames(5);
  EXPECT_LT(g.rockY(), start);
}

TEST(Win, TheButtonLeadsBackToTheMenu) {
  testing_support::TestGame t;
  t.scene("Menu", [](engine::Scene& s) { s.createObject("Title"); });
  t.scene("Win", [](engine::Scene& s) {
    auto& win = s.createObject("Win");
    kit::add(win, "WinScript");
    kit::button(s, "Again", &win, "WinScript", "LoadGame");
  });
  ASSERT_TRUE(t.load("Win"));
  kit::bindAll(t.active());
  EXPECT_TRUE(press(t, "Again"));
  t.frames(1);
  EXPECT_EQ(t.active().name(), "Menu");
}

}  // namespace
