// The runner: lifecycle events and real windows at two aspect ratios. Under Xvfb with
// BONEYARD_SCREENSHOT_DIR set, the window tests write the README's screenshots there.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/base/log.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/input/input_system.h"
#include "engine/render/camera.h"
#include "engine/render/sprite.h"
#include "engine/runner/cutout.h"
#include "engine/runner/runner.h"
#include "engine/ui/widgets.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/harness.h"
#include "tests/support/real_game.h"

using namespace window_test;

namespace {

TEST(Runner, ComingBackFromTheBackgroundDoesNotCountTheTimeAway) {
  flushEvents();
  testing_support::TestGame t;
  t.scene("Test", [](engine::Scene& s) { s.createObject("Empty"); });
  ASSERT_TRUE(t.load("Test"));
  engine::Runner runner(t.game());
  pushType(SDL_APP_WILLENTERBACKGROUND);
  pushType(SDL_APP_DIDENTERBACKGROUND);
  runner.runHeadless(1);
  EXPECT_TRUE(runner.inBackground());
  if (engine::Audio::available()) {
    EXPECT_EQ(Mix_Paused(-1), engine::Audio::playingCount());
  }
  runner.nextRealDelta();
  SDL_Delay(300);  // time away
  pushType(SDL_APP_WILLENTERFOREGROUND);
  pushType(SDL_APP_DIDENTERFOREGROUND);
  runner.runHeadless(1);
  EXPECT_FALSE(runner.inBackground());
  EXPECT_LT(runner.nextRealDelta(), 0.05f) << "the first frame back is an ordinary frame";
  SDL_Delay(20);
  EXPECT_GE(runner.nextRealDelta(), 0.015f) << "after that the clock runs again";
}

TEST(Runner, ScriptedFramesRunHeadlessWithAFixedDelta) {
  testing_support::TestGame t;
  t.scene("Test", [](engine::Scene& s) { s.createObject("Empty"); });
  ASSERT_TRUE(t.load("Test"));
  long seen = -1;
  const double before = engine::Time::time();
  EXPECT_EQ(engine::runHeadless(t.game(), 30, [&](long frame) { seen = frame; }), 30);
  EXPECT_EQ(seen, 29);
  EXPECT_NEAR(engine::Time::time() - before, 0.5, 1e-4);
}

// A scene whose frames stall: the first two take 300 ms each, and the second one is where the
// program is told to stop.
struct Stall : engine::Component {
  int frames = 0;
  void update() override {
    if (++frames > 2) return;
    SDL_Delay(300);
    if (frames == 2) std::raise(SIGTERM);
  }
};

TEST(Runner, ASlowFrameIsSaidOnceAndASignalEndsTheRunAfterItsFrame) {
  flushEvents();
  testing_support::TestGame t;
  t.scene("Test", [](engine::Scene& s) { s.createObject("Stall").addComponent<Stall>(); });
  ASSERT_TRUE(t.load("Test"));
  engine::Runner runner(t.game());
  engine::LogCapture log;
  EXPECT_EQ(runner.runHeadless(100), 2) << "the frame in which the signal came ends, then the run";
  ASSERT_EQ(log.lines().size(), 1u) << "two slow frames, one line";
  EXPECT_NE(log.lines()[0].find("Test: a frame took 3"), std::string::npos) << log.lines()[0];
}

// Android's Back and Escape: a pause request in a level, and the way out of the app on the
// menu, which has no pause button. P only pauses: it never quits.
TEST(Runner, BackPausesALevelAndLeavesTheAppFromTheMenu) {
  struct Case {
    const char* scene;
    SDL_Keycode key;
    bool quits, pauses;
  } cases[] = {
      {"Menu", SDLK_AC_BACK, true, false}, {"Menu", SDLK_ESCAPE, true, false},    {"Menu", SDLK_p, false, false},
      {"level1", SDLK_p, false, true},     {"level1", SDLK_AC_BACK, false, true}, {"level1", SDLK_ESCAPE, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + ", " + SDL_GetKeyName(c.key));
    flushEvents();
    kit::RealGame g;
    engine::Time::setTimeScale(1);
    ASSERT_TRUE(g.game.loadNow(c.scene));
    g.runner.runHeadless(2);
    pushKey(SDL_KEYDOWN, c.key);
    pushKey(SDL_KEYUP, c.key);
    const long ran = g.runner.runHeadless(5);
    EXPECT_EQ(g.runner.quitRequested(), c.quits);
    EXPECT_EQ(ran, c.quits ? 1 : 5) << "the run ends with the frame that saw Back";
    EXPECT_EQ(engine::Time::timeScale() == 0, c.pauses);
    ASSERT_TRUE(g.game.scene());
    EXPECT_EQ(g.game.scene()->name(), c.scene) << "Back loads no other scene";
    engine::Time::setTimeScale(1);
  }
}

TEST(Runner, BackBehindAHiddenPauseButtonNeitherPausesNorQuits) {
  flushEvents();
  testing_support::TestGame t;
  t.scene("Test", [](engine::Scene& s) {
    auto& pause = s.createObject("Pause").addComponent<engine::Button>();
    pause.pauseButton = true;
    pause.visible = false;  // a dialog is open over the level
  });
  ASSERT_TRUE(t.load("Test"));
  engine::Runner runner(t.game());
  pushKey(SDL_KEYDOWN, SDLK_AC_BACK);
  EXPECT_EQ(runner.runHeadless(3), 3);
  EXPECT_FALSE(runner.quitRequested());
}

// The cut-out the platform reports (Android: from the UI thread, after the window opened) widens
// the safe margins at the next frame, on both sides of its axis, converted to logical pixels.
TEST(Runner, TheReportedCutoutWidensTheSafeMarginsOnBothSides) {
  struct Case {
    int width, height;  // output pixels
    int left, top, right, bottom;
    engine::SafeMargins expected;
  } cases[] = {
      {1600, 720, 0, 0, 0, 0, {32, 32, 0, 0}},     // no cut-out: the rounded corners' margins
      {3200, 1440, 0, 0, 160, 0, {80, 80, 0, 0}},  // a notch on the right, at 2 pixels a unit
      {3200, 1440, 40, 0, 0, 0, {32, 32, 0, 0}},   // shallower than the margins already kept
      {1280, 720, 0, 0, 0, 48, {32, 32, 48, 48}},  // a cut-out at the bottom edge
      {2400, 1080, 100, 30, 60, 0, {66.6667f, 66.6667f, 20, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " cut " + std::to_string(c.left) + "," +
                 std::to_string(c.top) + "," + std::to_string(c.right) + "," + std::to_string(c.bottom));
    engine::setCutoutInsets(0, 0, 0, 0);
    testing_support::TestGame t;
    t.scene("Test", [](engine::Scene& s) { s.createObject("Empty"); });
    ASSERT_TRUE(t.load("Test"));
    engine::Runner runner(t.game());
    ASSERT_TRUE(runner.openOffscreen(c.width, c.height, engine::SafeMargins{}));
    engine::setCutoutInsets(c.left, c.top, c.right, c.bottom);
    runner.runHeadless(1);
    const engine::SafeMargins& m = runner.layout().safe;
    EXPECT_NEAR(m.left, c.expected.left, 1e-3);
    EXPECT_NEAR(m.right, c.expected.right, 1e-3);
    EXPECT_NEAR(m.top, c.expected.top, 1e-3);
    EXPECT_NEAR(m.bottom, c.expected.bottom, 1e-3);
    // The HUD's corner follows: a top-left rect starts at the widened margin.
    const engine::ScreenRect r = runner.layout().place({engine::Anchor::TopLeft, 0, 0, 10, 10});
    EXPECT_NEAR(r.x, c.expected.left, 1e-3);
    EXPECT_NEAR(r.y, c.expected.top, 1e-3);
  }
  engine::setCutoutInsets(0, 0, 0, 0);
}

// The fixture scene of the screenshots: parallax hills, a row of ground, the hero, a health bar,
// a pause button, a disabled button, the run arrows and the joystick.
void showcase(engine::Scene& s) {
  auto& cam = s.createObject("Camera");
  cam.setPosition({4, 2, -10});
  auto& c = cam.addComponent<engine::Camera>();
  c.size = 5;
  c.background = {0.1f, 0.08f, 0.2f, 1};
  c.backgroundSprite = "hills";
  c.parallax = 0.3f;
  for (int i = -8; i < 18; ++i) {
    auto& g = s.createObject("Ground");
    g.setPosition({static_cast<float>(i), -1.5f, 0});
    auto& r = g.addComponent<engine::SpriteRenderer>();
    r.sprite = "ground";
    r.width = r.height = 1;
  }
  auto& hero = s.createObject("Player");
  hero.setPosition({4, -0.25f, 0});
  hero.setLocalScale({-1.5f, 1.5f, 1});
  auto& hr = hero.addComponent<engine::SpriteRenderer>();
  hr.sprite = "hero";
  hr.width = hr.height = 1;
  auto& hit = s.createObject("Flashing");
  hit.setPosition({7, -0.5f, 0});
  auto& fr = hit.addComponent<engine::SpriteRenderer>();
  fr.sprite = "hero";
  fr.width = fr.height = 1;
  fr.color = {2, 0.4f, 0.4f, 1};

  auto& ui = s.createObject("Canvas");
  auto& frame = ui.addComponent<engine::Image>();
  frame.rect = {engine::Anchor::TopLeft, 20, 20, 320, 36};
  frame.color = {0.2f, 0.2f, 0.25f, 0.9f};
  auto& bar = ui.addComponent<engine::Image>();
  bar.rect = {engine::Anchor::TopLeft, 24, 24, 312, 28};
  bar.color = {0.85f, 0.15f, 0.2f, 1};
  bar.setFillAmount(0.75f);
  auto& title = ui.addComponent<engine::Text>();
  title.rect = {engine::Anchor::Top, 0, 20, 400, 40};
  title.text = "Level 3";
  title.fontSize = 32;
  auto& pause = s.createObject("Pause").addComponent<engine::Button>();
  pause.rect = {engine::Anchor::TopRight, -20, 20, 120, 56};
  pause.label = "Pause";
  auto& locked = s.createObject("Locked").addComponent<engine::Button>();
  locked.rect = {engine::Anchor::TopRight, -160, 20, 120, 56};
  locked.label = "Next";
  locked.interactable = false;
  auto& controls = s.createObject("Controls");
  auto& left = controls.addComponent<engine::AxisButton>();
  left.value = -1;
  left.rect = {engine::Anchor::BottomLeft, 20, -20, 130, 130};
  auto& right = controls.addComponent<engine::AxisButton>();
  right.rect = {engine::Anchor::BottomLeft, 170, -20, 130, 130};
  controls.addComponent<engine::Joystick>();
}

struct WindowShot : ::testing::TestWithParam<std::pair<int, const char*>> {};

TEST_P(WindowShot, AFixtureSceneFillsARealWindowAtItsAspectRatio) {
  flushEvents();
  const auto [width, name] = GetParam();
  FixtureGame t;
  t.scene("Test", showcase);
  ASSERT_TRUE(t.load("Test"));
  engine::Runner runner(t.game());
  engine::WindowConfig config;
  config.width = width;
  config.height = 720;
  config.vsync = false;
  ASSERT_TRUE(runner.openWindow(config));
  runner.runHeadless(3);
  const engine::ScreenLayout& l = runner.layout();
  EXPECT_FLOAT_EQ(l.height, 720);
  EXPECT_NEAR(l.width / l.height, static_cast<float>(width) / 720.0f, 0.01f)
      << "the logical width follows the aspect ratio";

  const char* dir = std::getenv("BONEYARD_SCREENSHOT_DIR");
  const std::string path = dir ? std::string(dir) + "/" + name
                               : (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + name)).string();
  ASSERT_TRUE(runner.savePng(path));
  SDL_Surface* raw = IMG_Load(path.c_str());
  ASSERT_NE(raw, nullptr);
  SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  int pw = 0, ph = 0;
  SDL_GetRendererOutputSize(runner.sdlRenderer(), &pw, &ph);
  EXPECT_EQ(img->w, pw);
  EXPECT_EQ(img->h, ph);
  // The pause button hangs from the right edge at every width: its light frame sits 20 + 32
  // logical pixels (the safe margin) in from the right.
  const float ppu = l.pixelsPerUnit;
  const int fx = static_cast<int>((l.width - 32 - 20 - 2) * ppu), fy = static_cast<int>(48 * ppu);
  const auto* row = static_cast<const Uint8*>(img->pixels) + fy * img->pitch;
  Uint8 r, g, b;
  SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[fx], img->format, &r, &g, &b);
  EXPECT_GT(r + g + b, 500) << "the pause button's frame at the right edge";
  SDL_FreeSurface(img);
  if (!dir) std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(AspectRatios, WindowShot,
                         ::testing::Values(std::pair{1280, "window_16x9.png"}, std::pair{1600, "window_20x9.png"}));

}  // namespace

namespace {

SDL_Event keyDown(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  e.key.state = SDL_PRESSED;
  return e;
}

// F11 and Alt+Enter toggle the desktop's full screen and the settings remember it; Alt+Enter
// is no menu's Enter. Without a window the keys change nothing and store nothing.
TEST(Runner, F11AndAltEnterToggleFullScreenAndTheSettingsRememberIt) {
  flushEvents();
  kit::RealGame g;
  engine::WindowConfig config;
  config.vsync = false;
  ASSERT_TRUE(g.runner.openWindow(config));
  ASSERT_FALSE(g.runner.fullscreen());
  struct Step {
    SDL_Event key;
    bool fullscreen, confirm;
  } steps[] = {
      {keyDown(SDLK_F11), true, false},
      {keyDown(SDLK_RETURN, KMOD_LALT), false, false},
      {keyDown(SDLK_RETURN, KMOD_RALT), true, false},
      {keyDown(SDLK_RETURN), true, true},  // a plain Enter is the menu's
      {keyDown(SDLK_F11), false, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(SDL_GetKeyName(s.key.key.keysym.sym)) + (s.key.key.keysym.mod ? " with Alt" : ""));
    g.runner.handleEvent(s.key);
    EXPECT_EQ(g.runner.fullscreen(), s.fullscreen);
    EXPECT_EQ(g.settings.device().getInt(engine::kFullscreenKey, -1), s.fullscreen ? 1 : 0);
    EXPECT_FALSE(g.settings.store().hasKey(engine::kFullscreenKey)) << "a device preference, apart from the progress";
    EXPECT_EQ(g.runner.input().takeFrame().confirm, s.confirm);
  }
}

TEST(Runner, WithoutAWindowF11ChangesNothing) {
  kit::RealGame g;
  g.runner.handleEvent(keyDown(SDLK_F11));
  EXPECT_FALSE(g.runner.fullscreen());
  EXPECT_EQ(g.settings.device().getInt(engine::kFullscreenKey, -1), -1);
}

}  // namespace
