// The real menu scene as a player meets it: the reset dialog over the level buttons, the sound
// switch, the ticks of the finished levels; and the player's hit flash in a real level. Presses
// are fingers through the frame's input, placed on the runner's screen layout.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/runner/runner.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "flow/overlays.h"
#include "flow/scene_catalogue.h"
#include "hazards/pickup.h"
#include "player/sound_manager.h"
#include "tests/support/pixels.h"
#include "tests/support/real_game.h"

namespace {

constexpr float kDelta = 1.0f / 60.0f;

struct Menu : kit::RealGame {
  /// The menu as it starts with `progress` stored (none when negative).
  explicit Menu(int progress) {
    engine::Audio::setMuted(false);
    if (progress >= 0) {
      EXPECT_TRUE(settings.store().setInt(kProgressKey, progress));
    }
    EXPECT_TRUE(game.loadNow("Menu"));
    game.frame(kDelta);
  }
  ~Menu() { engine::Audio::setMuted(false); }

  engine::ScreenRect rectOf(const std::string& name) { return runner.layout().place(button(name).rect); }
  bool dialogOpen() { return object("ResetProgress").getComponent<ResetConfirm>()->isOpen(); }
};

/// Points spread over every part of a rect: a 5 x 3 grid from edge to edge, just inside.
std::vector<engine::Vec2> partsOf(const engine::ScreenRect& r) {
  std::vector<engine::Vec2> out;
  for (float fy : {0.02f, 0.5f, 0.98f})
    for (float fx : {0.02f, 0.25f, 0.5f, 0.75f, 0.98f}) out.push_back({r.x + fx * r.w, r.y + fy * r.h});
  return out;
}

TEST(MenuDialog, TheDialogOverlapsTheLevelButtonsItMustCover) {
  // The fault seen in play: the top half of yes and no lies over levels 7 and 8.
  Menu m(11);
  const engine::ScreenRect yes = m.rectOf("ResetYes"), level7 = m.rectOf("Level7");
  EXPECT_LT(level7.y, yes.y);
  EXPECT_GT(level7.y + level7.h, yes.y) << "no overlap left to test";
}

TEST(MenuDialog, EveryPartOfNoOnlyClosesTheDialog) {
  for (const engine::Vec2 p : partsOf(Menu(11).rectOf("ResetNo"))) {
    Menu m(11);
    m.tap("ResetProgress");
    ASSERT_TRUE(m.dialogOpen());
    m.tap(p);
    EXPECT_EQ(m.scene(), "Menu") << p.x << "," << p.y;
    EXPECT_FALSE(m.dialogOpen()) << p.x << "," << p.y;
    EXPECT_EQ(m.settings.fileValue(kProgressKey, -1), 11) << p.x << "," << p.y;
    EXPECT_TRUE(m.button("Level10").interactable) << p.x << "," << p.y;
  }
}

TEST(MenuDialog, EveryPartOfYesOnlyResets) {
  for (const engine::Vec2 p : partsOf(Menu(11).rectOf("ResetYes"))) {
    Menu m(11);
    m.tap("ResetProgress");
    ASSERT_TRUE(m.dialogOpen());
    m.tap(p);
    EXPECT_EQ(m.scene(), "Menu") << p.x << "," << p.y;
    EXPECT_FALSE(m.dialogOpen()) << p.x << "," << p.y;
    EXPECT_FALSE(m.settings.fileHasKey(kProgressKey)) << p.x << "," << p.y;
    EXPECT_FALSE(m.button("Level2").interactable) << p.x << "," << p.y;
    EXPECT_TRUE(m.button("Level1").interactable) << p.x << "," << p.y;
  }
}

TEST(MenuDialog, WhileOpenAPressBesideItsButtonsDoesNothing) {
  Menu m(11);
  m.tap("ResetProgress");
  ASSERT_TRUE(m.dialogOpen());
  // Level buttons in and out of the panel, the reset and sound buttons, and bare screen.
  for (const char* name : {"Level1", "Level6", "Level8", "Level10", "ResetProgress", "SoundToggle"}) {
    m.tap(name);
    EXPECT_EQ(m.scene(), "Menu") << name;
    EXPECT_TRUE(m.dialogOpen()) << name;
  }
  m.tap(engine::Vec2{640, 700});
  EXPECT_TRUE(m.dialogOpen());
  // Between yes and no: neither, however near.
  const engine::ScreenRect yes = m.rectOf("ResetYes"), no = m.rectOf("ResetNo");
  m.tap(engine::Vec2{(yes.x + yes.w + no.x) / 2, yes.y + yes.h / 2});
  EXPECT_TRUE(m.dialogOpen());
  EXPECT_FALSE(engine::Audio::muted()) << "the sound switch took no press";
  EXPECT_EQ(m.settings.fileValue(kProgressKey, -1), 11);
  // Closed again, the menu takes presses as before.
  m.tap("ResetNo");
  m.tap("Level8");
  EXPECT_EQ(m.scene(), "level8");
}

TEST(MenuDialog, TheOpenDialogIsDrawnOverTheLevelButtons) {
  Menu m(11);
  ASSERT_TRUE(m.runner.openOffscreen(1280, 720));
  auto pixelsAt = [&](const std::vector<engine::Vec2>& points) {
    m.runner.runHeadless(1);
    const std::vector<Uint32> px = render_test::screen(m.runner.renderer()->sdl());
    std::vector<Uint32> out;
    for (engine::Vec2 p : points)
      out.push_back(px.empty() ? 0 : px[static_cast<std::size_t>(p.y) * 1280 + static_cast<std::size_t>(p.x)]);
    return out;
  };
  // Where each button of the second row lies under the dialog's panel.
  const engine::ScreenRect panel = m.runner.layout().place(m.object("ResetPanel").getComponent<engine::Image>()->rect);
  std::vector<engine::Vec2> points;
  for (int n = 6; n <= 10; ++n) {
    const engine::ScreenRect r = m.rectOf("Level" + std::to_string(n));
    ASSERT_GT(r.y + r.h, panel.y + 20);
    points.push_back({r.x + r.w * 0.3f, r.y + r.h - 12});
  }
  const std::vector<Uint32> closed = pixelsAt(points);
  m.object("ResetProgress").getComponent<ResetConfirm>()->Open();
  const std::vector<Uint32> open = pixelsAt(points);
  ASSERT_FALSE(closed.empty());
  for (std::size_t i = 0; i < points.size(); ++i)
    EXPECT_NE(open[i], closed[i]) << "level " << i + 6 << " shows through the dialog";
}

// Opaque, not only darker: nothing behind the open dialog (the second row of levels, the moon of
// the menu's picture) shows through any pixel of its panel.
TEST(MenuDialog, NothingBehindTheOpenDialogShowsThroughItsPanel) {
  Menu m(11);
  ASSERT_TRUE(m.runner.openOffscreen(1280, 720));
  m.object("ResetProgress").getComponent<ResetConfirm>()->Open();
  const engine::ScreenRect panel = m.runner.layout().place(m.object("ResetPanel").getComponent<engine::Image>()->rect);
  auto panelPixels = [&] {
    m.runner.runHeadless(1);
    return render_test::pixelsInside(m.runner.renderer()->sdl(), panel);
  };
  const std::vector<Uint32> before = panelPixels();
  for (const auto& o : m.game.scene()->objects()) {
    if (auto* b = o->getComponent<engine::Button>(); b && b->layer == 0) b->visible = false;
    if (auto* c = o->getComponent<engine::Camera>()) {
      c->backgroundSprite.clear();
      c->background = {1, 0, 0, 1};
    }
  }
  const std::vector<Uint32> after = panelPixels();
  ASSERT_FALSE(before.empty());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
  EXPECT_EQ(differ, 0u) << "of " << before.size() << " pixels of the panel, these show what is behind it";
}

struct MarksCase {
  const char* name;
  int progress;  // negative: none stored
  int finished;  // levels 1..finished wear the tick
};

class MenuMarks : public ::testing::TestWithParam<MarksCase> {};

TEST_P(MenuMarks, TheLevelsBehindTheProgressWearTheTick) {
  const MarksCase& c = GetParam();
  Menu m(c.progress);
  for (int n = 1; n <= kLevelCount; ++n) {
    const engine::Button& b = m.button("Level" + std::to_string(n));
    EXPECT_EQ(b.sprite, n <= c.finished ? "button_done" : "button") << "level " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, MenuMarks,
                         ::testing::Values(MarksCase{"first_start", -1, 0}, MarksCase{"level_one_open", 1, 0},
                                           MarksCase{"three_done", 4, 3}, MarksCase{"nine_done", 10, 9},
                                           MarksCase{"all_done", 11, 10}, MarksCase{"zero", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MenuMarks, AResetTakesTheTicksAway) {
  Menu m(11);
  m.tap("ResetProgress");
  m.tap("ResetYes");
  for (int n = 1; n <= kLevelCount; ++n) EXPECT_EQ(m.button("Level" + std::to_string(n)).sprite, "button") << n;
}

TEST(SoundSwitch, ATapMutesStoresTheKeyAndTheNextStartStaysMuted) {
  {
    Menu m(4);
    EXPECT_EQ(m.button("SoundToggle").label, "Sound: on");
    m.tap("SoundToggle");
    EXPECT_TRUE(engine::Audio::muted());
    EXPECT_EQ(m.button("SoundToggle").label, "Sound: off");
    EXPECT_EQ(m.settings.deviceFileValue(kSoundOnKey, -1), 0);
    EXPECT_FALSE(m.settings.fileHasKey(kSoundOnKey)) << "a device preference, apart from the progress";
    EXPECT_EQ(m.settings.fileValue(kProgressKey, -1), 4) << "the progress is left alone";

    // A new start of the program on that file, in a level: what run() does first.
    engine::Audio::setMuted(false);
    engine::SettingsStore again = m.settings.reopenDevice();
    engine::SettingsStore::setDevice(&again);
    SoundToggle::applyStored();
    EXPECT_TRUE(engine::Audio::muted());
    ASSERT_TRUE(m.game.loadNow("level1"));
    m.game.frame(kDelta);
    ASSERT_TRUE(engine::Audio::open());
    const long long before = engine::Audio::playsStarted();
    SoundManagerScript::PlaySound("pain");
    EXPECT_EQ(engine::Audio::playsStarted(), before + 1) << "the play is made";
    EXPECT_EQ(engine::Audio::playingCount(), 0) << "and not heard";
    // Back on the menu the switch shows it, and a second tap brings the sound back.
    ASSERT_TRUE(m.game.loadNow("Menu"));
    // A person's next tap comes later than a double tap's second half would (engine::PressGate).
    for (int k = 0; k < 30; ++k) m.game.frame(kDelta);
    EXPECT_TRUE(engine::Audio::muted());
    EXPECT_EQ(m.button("SoundToggle").label, "Sound: off");
    m.tap("SoundToggle");
    EXPECT_FALSE(engine::Audio::muted());
    EXPECT_EQ(again.getInt(kSoundOnKey, -1), 1);
    SoundManagerScript::PlaySound("pain");
    EXPECT_EQ(engine::Audio::playingCount(), 1);
    engine::Audio::clearCache();
    engine::SettingsStore::setDevice(&m.settings.device());
  }
}

TEST(SoundSwitch, MutingStopsWhatIsPlaying) {
  Menu m(1);
  ASSERT_TRUE(engine::Audio::open());
  SoundManagerScript::PlaySound("laugh");
  ASSERT_EQ(engine::Audio::playingCount(), 1);
  m.tap("SoundToggle");
  EXPECT_EQ(engine::Audio::playingCount(), 0);
}

// The reset clears what the game stores (the progress); the sound switch and full screen are
// the device's, kept apart, and stay as the player set them.
TEST(SoundSwitch, AResetClearsTheProgressAndKeepsTheDevicesPreferences) {
  Menu m(5);
  ASSERT_TRUE(m.settings.device().setInt(engine::kFullscreenKey, 1));
  m.tap("SoundToggle");
  ASSERT_TRUE(engine::Audio::muted());
  m.tap("ResetProgress");
  m.tap("ResetYes");
  EXPECT_FALSE(m.settings.fileHasKey(kProgressKey));
  EXPECT_EQ(m.settings.deviceFileValue(kSoundOnKey, -1), 0);
  EXPECT_EQ(m.settings.deviceFileValue(engine::kFullscreenKey, -1), 1);
  m.game.frame(kDelta);
  EXPECT_TRUE(engine::Audio::muted());
  EXPECT_EQ(m.button("SoundToggle").label, "Sound: off");
  engine::Audio::setMuted(false);
}

class HitFlash : public ::testing::TestWithParam<int> {};

TEST_P(HitFlash, AnEnemyWalkedIntoFlashesThePlayerRed) {
  // The player of the real level, its run from the start: an enemy walked into turns its
  // sprite red, and the red fades back to white.
  kit::RealGame g;
  const std::string level = std::string(levelSceneName(GetParam()));
  ASSERT_TRUE(g.game.loadNow(level));
  g.game.frame(kDelta);
  engine::GameObject* player = g.game.scene()->find("Player");
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->getComponent<ColourHit>(), nullptr) << "the level's player has no hit flash";
  auto* sprite = player->getComponent<engine::SpriteRenderer>();
  ASSERT_EQ(sprite->color.g, 1.0f);
  // An enemy of this level put where the player stands: the next step brings the contact.
  engine::GameObject* enemy = nullptr;
  for (const auto& o : g.game.scene()->objects())
    if (o->tag() == "Enemy" && !enemy) enemy = o.get();
  ASSERT_NE(enemy, nullptr);
  enemy->setPosition(player->position());
  g.game.frame(kDelta);
  g.game.frame(kDelta);
  EXPECT_GT(sprite->color.r, 1.5f) << level;
  EXPECT_LT(sprite->color.g, 0.2f) << level;
  for (int f = 0; f < 240; ++f) g.game.frame(kDelta);
  EXPECT_GT(sprite->color.g, 0.9f) << "the flash fades";
}

INSTANTIATE_TEST_SUITE_P(Levels, HitFlash, ::testing::Range(1, kLevelCount + 1),
                         [](const auto& info) { return "level" + std::to_string(info.param); });

}  // namespace
