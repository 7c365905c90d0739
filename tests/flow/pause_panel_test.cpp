// The pause panel in a real level as a player meets it: the pause key and the pause button open
// it, it keeps every press to itself, Resume, Restart and Menu do what they say, and the game
// pauses itself when the window loses focus or the app goes to the background. Presses are
// fingers through the frame's input, placed on the runner's screen layout; window events go
// through the runner as SDL delivers them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ads/ad_layer.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/control_components.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/settings/settings.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "flow/health_pool.h"
#include "flow/overlays.h"
#include "tests/support/pixels.h"
#include "tests/support/real_game.h"

namespace {

constexpr float kDelta = 1.0f / 60.0f;

struct Level : kit::RealGame {
  Level() {
    EXPECT_TRUE(game.loadNow("level1"));
    runner.runHeadless(3);
  }

  PauseMenu& panel() { return *object("PauseMenu").getComponent<PauseMenu>(); }
  /// A window or app event through the runner, then a frame of the runner.
  void event(Uint32 type, Uint8 windowEvent = 0) {
    SDL_Event e{};
    e.type = type;
    e.window.event = windowEvent;
    runner.handleEvent(e);
    runner.step(kDelta);
  }
};

const std::vector<std::string> kPanelButtons = {"ResumeButton", "RestartButton", "MenuButton", "PauseSound"};

bool overlaps(const engine::ScreenRect& a, const engine::ScreenRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST(PausePanel, OpensWithThePauseKeyAndThePauseButtonShowsPlay) {
  Level l;
  EXPECT_FALSE(l.panel().isOpen());
  for (const auto& name : kPanelButtons) EXPECT_FALSE(l.button(name).visible) << name;
  EXPECT_EQ(l.button("PauseButton").sprite, "button_pause");

  l.pauseKey();
  ASSERT_TRUE(l.paused());
  EXPECT_TRUE(l.panel().isOpen());
  for (const auto& name : kPanelButtons) EXPECT_TRUE(l.button(name).visible) << name;
  EXPECT_EQ(l.button("PauseButton").sprite, "button_play");
  EXPECT_EQ(l.object("PausedText").getComponent<engine::Text>()->text, PauseOverlay::kPausedText);

  l.pauseKey();  // the key toggles as before: it closes the panel too
  EXPECT_FALSE(l.paused());
  EXPECT_FALSE(l.panel().isOpen());
  EXPECT_EQ(l.button("PauseButton").sprite, "button_pause");
}

// The centred banner must leave the panel readable and pressable at every landscape shape.
TEST(PausePanel, EveryPartOfThePanelIsClearOfTheCentredBanner) {
  Level l;
  l.pauseKey();
  engine::UiRect bannerRect;
  bannerRect.anchor = engine::Anchor::Center;
  bannerRect.width = static_cast<float>(ads::AdSize::banner().width);
  bannerRect.height = static_cast<float>(ads::AdSize::banner().height);
  for (int width : {960, 1280, 1600, 1680}) {
    engine::ScreenLayout layout;
    layout.setOutputSize(width, 720);
    const engine::ScreenRect banner = layout.place(bannerRect);
    std::vector<std::pair<std::string, engine::ScreenRect>> parts = {
        {"PausePanel", layout.place(l.object("PausePanel").getComponent<engine::Image>()->rect)},
        {"PausedText", layout.place(l.object("PausedText").getComponent<engine::Text>()->rect)}};
    for (const auto& name : kPanelButtons) parts.push_back({name, layout.place(l.button(name).rect)});
    for (const auto& [name, r] : parts) {
      EXPECT_FALSE(overlaps(r, banner)) << name << " at width " << width;
      EXPECT_GE(r.x, 0) << name << " at width " << width;
      EXPECT_LE(r.x + r.w, layout.width) << name << " at width " << width;
    }
  }
}

// At every shape, from 4:3 on, the play icon (the pause button while paused) sits clear of the
// panel, and the panel's title sits inside it above its buttons.
TEST(PausePanel, ThePlayIconSitsClearOfThePanelAtEveryShape) {
  Level l;
  l.pauseKey();
  for (int width : {960, 1280, 1600, 1680}) {
    engine::ScreenLayout layout;
    layout.setOutputSize(width, 720);
    const engine::ScreenRect icon = layout.place(l.button("PauseButton").rect);
    const engine::ScreenRect panel = layout.place(l.object("PausePanel").getComponent<engine::Image>()->rect);
    const engine::ScreenRect title = layout.place(l.object("PausedText").getComponent<engine::Text>()->rect);
    EXPECT_FALSE(overlaps(icon, panel)) << "at width " << width;
    EXPECT_GE(title.y, panel.y) << "at width " << width;
    for (const char* name : {"ResumeButton", "RestartButton", "MenuButton"}) {
      const engine::ScreenRect b = layout.place(l.button(name).rect);
      EXPECT_LE(title.y + title.h, b.y) << name << " at width " << width;
      EXPECT_LE(b.y + b.h, panel.y + panel.h) << name << " at width " << width;
    }
  }
}

// Opaque, not only darker: the level behind the open panel shows through no pixel of it.
TEST(PausePanel, NothingBehindTheOpenPanelShowsThroughIt) {
  Level l;
  ASSERT_TRUE(l.runner.openOffscreen(1280, 720));
  l.pauseKey();
  const engine::ScreenRect panel = l.runner.layout().place(l.object("PausePanel").getComponent<engine::Image>()->rect);
  auto panelPixels = [&] {
    l.runner.runHeadless(1);
    return render_test::pixelsInside(l.runner.renderer()->sdl(), panel);
  };
  const std::vector<Uint32> before = panelPixels();
  for (const auto& o : l.game.scene()->objects())
    if (auto* c = o->getComponent<engine::Camera>()) {
      c->backgroundSprite.clear();
      c->background = {1, 0, 0, 1};
    }
  const std::vector<Uint32> after = panelPixels();
  ASSERT_FALSE(before.empty());
  std::size_t differ = 0;
  for (std::size_t i = 0; i < before.size(); ++i) differ += before[i] != after[i];
  EXPECT_EQ(differ, 0u) << "of " << before.size() << " pixels of the panel, these show the level behind it";
}

TEST(PausePanel, WhileOpenAPressBesideItsButtonsDoesNothing) {
  Level l;
  l.pauseKey();
  const bool soundOn = l.button("PauseSound").label == "Sound: on";
  // Every point of a grid over the screen away from the panel's buttons and the pause button,
  // which resumes: the run arrows, the joystick, the health bar and bare level among them.
  std::vector<engine::ScreenRect> live;
  for (const auto& name : kPanelButtons) live.push_back(l.runner.layout().place(l.button(name).rect));
  live.push_back(l.runner.layout().place(l.button("PauseButton").rect));
  int tried = 0;
  for (float y = 10; y < 720; y += 40)
    for (float x = 10; x < 1280; x += 40) {
      bool near = false;
      for (const auto& r : live) near = near || r.grown(engine::ScreenLayout::kHitSlop + 1).contains({x, y});
      if (near) continue;
      l.tap(engine::Vec2{x, y});
      ++tried;
      ASSERT_TRUE(l.paused()) << x << "," << y;
      ASSERT_EQ(l.scene(), "level1") << x << "," << y;
      ASSERT_EQ(l.button("PauseSound").label == "Sound: on", soundOn) << x << "," << y;
    }
  EXPECT_GT(tried, 400);
}

TEST(PausePanel, ResumeAndThePlayIconResume) {
  for (const char* name : {"ResumeButton", "PauseButton"}) {
    Level l;
    l.pauseKey();
    ASSERT_TRUE(l.paused());
    const long long steps = engine::Time::fixedStepCount();
    l.runner.runHeadless(10);
    EXPECT_EQ(engine::Time::fixedStepCount(), steps) << "the world ran while paused";
    l.tap(name);
    EXPECT_FALSE(l.paused()) << name;
    EXPECT_FALSE(l.panel().isOpen()) << name;
    l.runner.runHeadless(10);
    EXPECT_GT(engine::Time::fixedStepCount(), steps) << name << ": the world did not run again";
  }
}

TEST(PausePanel, RestartStartsTheLevelAgainWithAFullBarAndTimeRunning) {
  Level l;
  HealthPools::pool(1) = 40;
  l.runner.runHeadless(2);
  l.pauseKey();
  const long long loads = l.game.loadCount();
  l.tap("RestartButton");
  EXPECT_EQ(l.game.loadCount(), loads + 1) << "the scene was not loaded again";
  EXPECT_EQ(l.scene(), "level1");
  EXPECT_FALSE(l.paused());
  EXPECT_FALSE(l.panel().isOpen());
  EXPECT_EQ(HealthPools::pool(1), 200.0f);
  // The new scene's pause button pauses at the first press (a person's, later than the second
  // half of a double press would come: engine::PressGate).
  l.runner.runHeadless(20);
  l.pauseKey();
  EXPECT_TRUE(l.paused());
}

TEST(PausePanel, MenuGoesToTheMenuWithTimeRunning) {
  Level l;
  l.pauseKey();
  l.tap("MenuButton");
  EXPECT_EQ(l.scene(), "Menu");
  EXPECT_FALSE(l.paused());
}

TEST(PausePanel, TheSoundSwitchOnThePanelFlipsTheStoredSetting) {
  Level l;
  l.pauseKey();
  l.tap("PauseSound");
  EXPECT_EQ(engine::SettingsStore::device().getInt(kSoundOnKey, 1), 0);
  EXPECT_EQ(l.button("PauseSound").label, "Sound: off");
  EXPECT_TRUE(l.paused());
  l.tap("PauseSound");
  EXPECT_EQ(engine::SettingsStore::device().getInt(kSoundOnKey, 1), 1);
}

struct AwayCase {
  const char* name;
  Uint32 type;
  Uint8 windowEvent;
};

class PauseWhenAway : public ::testing::TestWithParam<AwayCase> {};

TEST_P(PauseWhenAway, ARunningLevelPausesAndStaysPaused) {
  const AwayCase& c = GetParam();
  Level l;
  l.event(c.type, c.windowEvent);
  if (c.type == SDL_APP_WILLENTERBACKGROUND) l.event(SDL_APP_DIDENTERFOREGROUND);
  EXPECT_TRUE(l.paused());
  EXPECT_TRUE(l.panel().isOpen());
  l.runner.runHeadless(30);
  EXPECT_TRUE(l.paused()) << "resumed by itself";
  l.event(c.type, c.windowEvent);  // away again while paused: still paused, not toggled
  EXPECT_TRUE(l.paused());
  l.tap("ResumeButton");
  EXPECT_FALSE(l.paused());
}

INSTANTIATE_TEST_SUITE_P(Table, PauseWhenAway,
                         testing::Values(AwayCase{"FocusLost", SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST},
                                         AwayCase{"Background", SDL_APP_WILLENTERBACKGROUND, 0}),
                         [](const testing::TestParamInfo<AwayCase>& info) { return std::string(info.param.name); });

TEST(PauseWhenAway, TheMenuHasNothingToPauseAndStaysAsItIs) {
  Level l;
  ASSERT_TRUE(l.game.loadNow("Menu"));
  l.event(SDL_WINDOWEVENT, SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_FALSE(l.paused());
  EXPECT_FALSE(l.runner.quitRequested());
  EXPECT_EQ(l.scene(), "Menu");
}

}  // namespace

namespace {

// The panel draws over the level, the veil darkens what is behind it, and the pause button
// stays undimmed above the veil.
TEST(PausePanel, TheOpenPanelIsDrawnOverTheLevel) {
  Level l;
  ASSERT_TRUE(l.runner.openOffscreen(1280, 720));
  auto pixelsAt = [&](const std::vector<engine::Vec2>& points) {
    l.runner.runHeadless(1);
    const std::vector<Uint32> px = render_test::screen(l.runner.renderer()->sdl());
    std::vector<Uint32> out;
    for (engine::Vec2 p : points)
      out.push_back(px.empty() ? 0 : px[static_cast<std::size_t>(p.y) * 1280 + static_cast<std::size_t>(p.x)]);
    return out;
  };
  auto centre = [&](const std::string& name) {
    const engine::ScreenRect r = l.runner.layout().place(l.button(name).rect);
    return engine::Vec2{r.x + r.w / 2, r.y + r.h * 0.2f};
  };
  const std::vector<engine::Vec2> covered = {
      centre("ResumeButton"), centre("MenuButton"), centre("PauseSound"), {40, 400}, {1240, 400}};
  const std::vector<Uint32> running = pixelsAt(covered);
  l.pauseKey();
  const std::vector<Uint32> paused = pixelsAt(covered);
  ASSERT_FALSE(running.empty());
  for (std::size_t i = 0; i < covered.size(); ++i)
    EXPECT_NE(paused[i], running[i]) << covered[i].x << "," << covered[i].y << " looks the same paused";
}

// Paused from a finger (the pause button), the on-screen controls still show; the veil darkens
// them with the level, so they do not look ready to press while the panel has every press.
TEST(PausePanel, TheVeilCoversTheOnScreenControls) {
  Level l;
  ASSERT_TRUE(l.runner.openOffscreen(1280, 720));
  std::vector<std::pair<std::string, engine::Vec2>> controls;
  for (const auto& o : l.game.scene()->objects()) {
    if (auto* a = o->getComponent<engine::AxisButton>()) {
      const engine::ScreenRect r = l.runner.layout().place(a->rect);
      controls.emplace_back(o->name(), engine::Vec2{r.x + r.w / 2, r.y + r.h / 2});
    }
    if (auto* j = o->getComponent<engine::Joystick>()) controls.emplace_back(o->name(), j->centre(l.runner.layout()));
  }
  ASSERT_EQ(controls.size(), 3u) << "two run arrows and the jump button";
  auto brightness = [&] {
    l.runner.runHeadless(1);
    const std::vector<Uint32> px = render_test::screen(l.runner.renderer()->sdl());
    std::vector<int> out;
    for (const auto& [name, p] : controls) {
      // The mean of a 9x9 patch at the control's middle, over the three channels.
      int sum = 0;
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
          const Uint32 c =
              px.empty() ? 0 : px[static_cast<std::size_t>(p.y + dy) * 1280 + static_cast<std::size_t>(p.x + dx)];
          sum += static_cast<int>(((c >> 16) & 0xff) + ((c >> 8) & 0xff) + (c & 0xff));
        }
      out.push_back(sum / (81 * 3));
    }
    return out;
  };
  const std::vector<int> running = brightness();
  l.tap("PauseButton");
  ASSERT_TRUE(l.paused());
  const std::vector<int> paused = brightness();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    EXPECT_GT(running[i], 40) << controls[i].first << " is drawn while the level runs";
    EXPECT_LT(paused[i], running[i] * 3 / 4) << controls[i].first << " is not under the veil: " << paused[i]
                                             << " paused against " << running[i] << " running";
  }
}

}  // namespace
