// A press belongs to the scene and the state it began in, on the real scenes as a player meets
// them: nothing pressed while the pause panel is open acts after Resume, nothing held through a
// pause or a scene change acts after it, and the second tap of a double tap on a button that
// changes scene presses nothing on the scene it brought. Fingers and keys go through the frame's
// input (engine::PressGate, the on-screen controls, the UI's buttons); key events and the way
// back go through the runner as SDL delivers them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/control_components.h"
#include "engine/physics/physics.h"
#include "engine/settings/settings.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "flow/health_pool.h"
#include "flow/scene_catalogue.h"
#include "player/player_controller.h"
#include "tests/support/real_game.h"

namespace {

constexpr float kDelta = 1.0f / 60.0f;
constexpr std::int64_t kFinger = 7;

struct Game : kit::RealGame {
  explicit Game(const char* scene = "level1") {
    EXPECT_TRUE(settings.store().setInt(kProgressKey, 11));
    EXPECT_TRUE(game.loadNow(scene));
    frames(scene[0] == 'l' ? 90 : 30);  // in a level, the player has landed
  }
  engine::GameObject& player() { return object("Player"); }
  engine::Vec2 velocity() { return player().getComponent<engine::Rigidbody2D>()->velocity(); }

  /// The centre of a button, a run arrow or the jump button on the screen.
  engine::Vec2 at(const std::string& name) {
    engine::GameObject& o = object(name);
    if (auto* j = o.getComponent<engine::Joystick>()) return j->centre(runner.layout());
    const engine::UiRect rect = o.getComponent<engine::Button>() ? o.getComponent<engine::Button>()->rect
                                                                 : o.getComponent<engine::AxisButton>()->rect;
    const engine::ScreenRect r = runner.layout().place(rect);
    return {r.x + r.w / 2, r.y + r.h / 2};
  }

  /// What the player holds from frame to frame: a finger (down at `fingerAt`), the left key,
  /// the up key (Space).
  struct Held {
    bool finger = false;
    engine::Vec2 fingerAt;
    bool left = false, up = false;
  };
  Held held;
  bool fingerWasDown = false;

  /// One frame with what is held, plus `extra` (the pause key, a tap).
  void frame(engine::FrameInput in = {}) override {
    static const auto horizontal = static_cast<std::size_t>(engine::VirtualAxes::axisId("Horizontal"));
    if (held.left) in.keys[horizontal] = -1;
    in.up = in.up || held.up;
    if (held.finger) {
      in.pointers[static_cast<std::size_t>(in.pointerCount++)] = {
          .finger = kFinger, .pos = held.fingerAt, .downPos = held.fingerAt, .down = !fingerWasDown};
    } else if (fingerWasDown) {
      in.pointers[static_cast<std::size_t>(in.pointerCount++)] = {
          .finger = kFinger, .pos = held.fingerAt, .downPos = held.fingerAt, .up = true};
    }
    fingerWasDown = held.finger;
    game.frame(kFrame, in);
  }
};

/// A press made or held while paused: how it is pressed, and whether it is a jump or a run.
struct PausedCase {
  const char* name;
  bool before;         // held from before the pause (else pressed while paused)
  bool throughResume;  // still held when play resumes (else lifted while paused)
  const char* finger;  // object of the control a finger is on, or null for a key
  bool jump;           // Space or the jump button (else the left run arrow or key)
};

class WhilePaused : public ::testing::TestWithParam<PausedCase> {};

TEST_P(WhilePaused, NothingPressedOrHeldActsAfterResume) {
  const PausedCase& c = GetParam();
  Game g;
  const float ground = g.player().position().y;
  auto hold = [&](bool on) {
    if (c.finger) {
      g.held.finger = on;
      g.held.fingerAt = g.at(c.finger);
    } else if (c.jump) {
      g.held.up = on;
    } else {
      g.held.left = on;
    }
  };
  if (c.before) {
    hold(true);
    g.frames(20);  // running, or jumping (again on every landing while Space is held)
  }
  g.pauseKey();
  ASSERT_TRUE(g.paused());
  const engine::Vec3 frozenAt = g.player().position();
  const engine::Vec3 facing = g.player().localScale();
  if (!c.before) hold(true);
  g.frames(20);
  EXPECT_EQ(g.player().localScale().x, facing.x) << "the frozen player turned";
  EXPECT_EQ(g.player().position().x, frozenAt.x);
  if (!c.throughResume) {
    hold(false);
    g.frames(2);
  }
  g.pauseKey();
  ASSERT_FALSE(g.paused());
  const engine::Vec3 resumedAt = g.player().position();
  // Watched from Resume on; a jump under way at the pause (Space held from before it) from its
  // landing on.
  const auto* controller = g.player().getComponent<PlayerController>();
  bool watching = !(c.before && c.jump);
  float top = watching ? g.player().position().y : -1e9f;
  for (int k = 0; k < 120; ++k) {
    g.frame();
    if (!watching && k > 5 && controller->touchingGround()) watching = true;
    if (watching) top = std::max(top, g.player().position().y);
  }
  EXPECT_TRUE(watching) << "the jump under way never landed";
  EXPECT_NEAR(g.player().position().x, resumedAt.x, 0.05f) << "ran after Resume";
  EXPECT_LE(top, ground + 0.05f) << "jumped after Resume";

  // Lifted and pressed again, it acts: the test would see it.
  hold(false);
  g.frames(c.jump ? 60 : 2);
  hold(true);
  g.frames(6);
  if (c.jump) {
    EXPECT_GT(g.player().position().y, ground + 0.2f) << "a fresh jump did not jump";
  } else {
    EXPECT_LT(g.velocity().x, -1.0f) << "a fresh press did not run";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WhilePaused,
                         testing::Values(PausedCase{"jump_tap_while_paused", false, false, "Joystick", true},
                                         PausedCase{"jump_button_held_through_resume", false, true, "Joystick", true},
                                         PausedCase{"space_while_paused", false, false, nullptr, true},
                                         PausedCase{"space_held_through_resume", false, true, nullptr, true},
                                         PausedCase{"space_held_from_before_the_pause", true, true, nullptr, true},
                                         PausedCase{"arrow_tap_while_paused", false, false, "LeftButton", false},
                                         PausedCase{"finger_on_arrow_through_resume", false, true, "LeftButton", false},
                                         PausedCase{"finger_on_arrow_from_before_the_pause", true, true, "LeftButton",
                                                    false},
                                         PausedCase{"left_key_while_paused", false, false, nullptr, false},
                                         PausedCase{"left_key_held_through_resume", false, true, nullptr, false},
                                         PausedCase{"left_key_from_before_the_pause", true, true, nullptr, false}),
                         [](const testing::TestParamInfo<PausedCase>& info) { return std::string(info.param.name); });

// Held through a level's restart (the pool ran empty), a press does not run in the new level.
class ThroughARestart : public ::testing::TestWithParam<bool> {};

TEST_P(ThroughARestart, AHeldArrowRunsOnlyWhenPressedAgain) {
  const bool finger = GetParam();
  Game g;
  if (finger) {
    g.held.finger = true;
    g.held.fingerAt = g.at("LeftButton");
  } else {
    g.held.left = true;
  }
  g.frames(5);
  ASSERT_LT(g.velocity().x, -1.0f);
  const long long loads = g.game.loadCount();
  HealthPools::pool(1) = 0;
  for (int k = 0; k < 120 && g.game.loadCount() == loads; ++k) g.frame();
  ASSERT_EQ(g.game.loadCount(), loads + 1) << "the level did not restart";
  const float start = g.player().position().x;
  g.frames(60);
  EXPECT_NEAR(g.player().position().x, start, 0.05f) << "ran in the new level";
  g.held = {};
  g.frames(2);
  if (finger) {
    g.held.finger = true;
    g.held.fingerAt = g.at("LeftButton");
  } else {
    g.held.left = true;
  }
  g.frames(6);
  EXPECT_LT(g.velocity().x, -1.0f) << "pressed again, it runs";
}

INSTANTIATE_TEST_SUITE_P(FingerOrKey, ThroughARestart, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "finger" : "key"; });

/// A double tap: the first tap on a button that changes scene, the second a moment later on a
/// button of the scene it brings.
struct DoubleTapCase {
  const char* scene;      // where the first tap lands
  bool pausedFirst;       // the pause panel is open for the first tap
  const char* first;      // its button
  const char* next;       // the scene the first tap brings
  const char* second;     // the button of that scene under the second tap
  const char* pressedTo;  // where the second tap leads when it is a press of its own ("paused": it pauses)
};

class DoubleTap : public ::testing::TestWithParam<DoubleTapCase> {};

TEST_P(DoubleTap, TheSecondTapPressesNothingOnTheNextScene) {
  const DoubleTapCase& c = GetParam();
  Game g(c.scene);
  if (c.pausedFirst) g.pauseKey();
  g.tap(g.at(c.first), 0);
  ASSERT_EQ(g.scene(), c.next);
  const engine::Vec2 second = g.at(c.second);
  g.frames(6);  // 0.13 s between the taps' downs, with the two frames of the first
  g.tap(second, 0);
  g.frames(30);
  EXPECT_EQ(g.scene(), c.next) << "the second tap loaded a scene";
  EXPECT_FALSE(g.paused()) << "the second tap paused the new level";

  // A tap of its own, a moment later, presses it.
  g.tap(second, 0);
  g.frame();
  if (std::string(c.pressedTo) == "paused") {
    EXPECT_TRUE(g.paused());
  } else {
    EXPECT_EQ(g.scene(), c.pressedTo);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DoubleTap,
                         testing::Values(DoubleTapCase{"Win", false, "BackToMenu", "Menu", "Level3", "level3"},
                                         DoubleTapCase{"Menu", false, "Level1", "level1", "PauseButton", "paused"},
                                         DoubleTapCase{"level1", true, "RestartButton", "level1", "PauseButton",
                                                       "paused"},
                                         DoubleTapCase{"level1", true, "MenuButton", "Menu", "Level5", "level5"}),
                         [](const testing::TestParamInfo<DoubleTapCase>& info) {
                           return std::string(info.param.scene) + "_" + info.param.first;
                         });

/// A key event through the runner, then a frame of the runner.
void keyThroughRunner(kit::RealGame& g, SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  g.runner.handleEvent(e);
  e.type = SDL_KEYUP;
  g.runner.handleEvent(e);
  g.runner.step(kDelta);
}

// Back on a scene with no pause button goes to the menu; on the menu it leaves the game.
class BackKey : public ::testing::TestWithParam<SDL_Keycode> {};

TEST_P(BackKey, OnTheWinScreenGoesToTheMenuAndOnTheMenuLeaves) {
  Game g("Win");
  keyThroughRunner(g, GetParam());
  g.runner.step(kDelta);
  EXPECT_EQ(g.scene(), "Menu");
  EXPECT_FALSE(g.runner.quitRequested()) << "the win screen closed the game";
  // Pressed again at once (a double press), it is still the win screen's.
  keyThroughRunner(g, GetParam());
  EXPECT_FALSE(g.runner.quitRequested()) << "the second press of a double press left the game";
  g.runner.runHeadless(30);
  keyThroughRunner(g, GetParam());
  EXPECT_TRUE(g.runner.quitRequested()) << "Back on the menu leaves, as in any app";
}

INSTANTIATE_TEST_SUITE_P(Keys, BackKey, testing::Values(SDLK_ESCAPE, SDLK_AC_BACK),
                         [](const testing::TestParamInfo<SDL_Keycode>& info) {
                           return info.param == SDLK_ESCAPE ? "Escape" : "AndroidBack";
                         });

// A key pressed and released between two frames counts for the frame after it.
struct QuickCase {
  const char* name;
  Uint32 down, up;  // SDL_KEYDOWN/UP or SDL_CONTROLLERBUTTONDOWN/UP
  int code;
  bool jump;  // else a turn to the left
};

class QuickPress : public ::testing::TestWithParam<QuickCase> {};

TEST_P(QuickPress, ShorterThanAFrameStillActs) {
  const QuickCase& c = GetParam();
  Game g;
  const float ground = g.player().position().y;
  ASSERT_GT(g.player().localScale().x, 0.0f) << "the player starts facing right";
  SDL_Event e{};
  for (Uint32 type : {c.down, c.up}) {
    e.type = type;
    if (type == SDL_KEYDOWN || type == SDL_KEYUP)
      e.key.keysym.sym = c.code;
    else
      e.cbutton.button = static_cast<Uint8>(c.code);
    g.runner.handleEvent(e);
  }
  g.runner.step(kDelta);
  g.runner.runHeadless(8);
  if (c.jump) {
    EXPECT_GT(g.player().position().y, ground + 0.2f) << "a quick press did not jump";
  } else {
    EXPECT_LT(g.player().localScale().x, 0.0f) << "a quick press did not turn the player";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, QuickPress,
                         testing::Values(QuickCase{"Space", SDL_KEYDOWN, SDL_KEYUP, SDLK_SPACE, true},
                                         QuickCase{"Up", SDL_KEYDOWN, SDL_KEYUP, SDLK_UP, true},
                                         QuickCase{"W", SDL_KEYDOWN, SDL_KEYUP, SDLK_w, true},
                                         QuickCase{"Left", SDL_KEYDOWN, SDL_KEYUP, SDLK_LEFT, false},
                                         QuickCase{"A", SDL_KEYDOWN, SDL_KEYUP, SDLK_a, false},
                                         QuickCase{"PadA", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP,
                                                   SDL_CONTROLLER_BUTTON_A, true},
                                         QuickCase{"PadLeft", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLERBUTTONUP,
                                                   SDL_CONTROLLER_BUTTON_DPAD_LEFT, false}),
                         [](const testing::TestParamInfo<QuickCase>& info) { return std::string(info.param.name); });

}  // namespace
