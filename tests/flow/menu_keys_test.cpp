// Menus by keyboard and gamepad on the real scenes: the keys and pad buttons as the input layer
// reads them, then a focus moved over the real menu's buttons and the pause panel through the
// frame's input, Enter / A pressing it, Escape / B going back.
#include <SDL.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/input_system.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "flow/overlays.h"
#include "flow/scene_catalogue.h"
#include "tests/support/real_game.h"

namespace {

// At 60 frames a second the frame counts below turn into time: 30 frames are half a second, 150
// are two and a half.
constexpr float kDelta = 1.0f / 60.0f;

// One event and the whole frame input expected from it. The same `code` is a key or a pad button,
// depending on `type`. The nav values are steps on the screen: -1 is left or up, 1 is right or
// down.
struct KeyCase {
  const char* name;
  Uint32 type;  // SDL_KEYDOWN or SDL_CONTROLLERBUTTONDOWN
  int code;     // key or pad button
  int navX, navY;
  bool confirm, back, pause;
};

class MenuKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MenuKeys, TheInputLayerReadsThemForTheFrame) {
  const KeyCase& c = GetParam();
  kit::DummySdl sdl;
  engine::ScreenLayout layout;
  engine::InputSystem input(layout);
  SDL_Event e{};
  e.type = c.type;
  if (c.type == SDL_KEYDOWN)
    e.key.keysym.sym = c.code;
  else
    e.cbutton.button = static_cast<Uint8>(c.code);
  input.handleEvent(e);
  const engine::FrameInput in = input.takeFrame();
  EXPECT_EQ(in.navX, c.navX);
  EXPECT_EQ(in.navY, c.navY);
  EXPECT_EQ(in.confirm, c.confirm);
  EXPECT_EQ(in.back, c.back);
  EXPECT_EQ(in.pause, c.pause);
  const engine::FrameInput next = input.takeFrame();  // each counts once
  EXPECT_TRUE(next.navX == 0 && next.navY == 0 && !next.confirm && !next.back && !next.pause);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuKeys,
    testing::Values(
        KeyCase{"Left", SDL_KEYDOWN, SDLK_LEFT, -1, 0, false, false, false},
        KeyCase{"Right", SDL_KEYDOWN, SDLK_RIGHT, 1, 0, false, false, false},
        KeyCase{"Up", SDL_KEYDOWN, SDLK_UP, 0, -1, false, false, false},
        KeyCase{"Down", SDL_KEYDOWN, SDLK_DOWN, 0, 1, false, false, false},
        KeyCase{"Enter", SDL_KEYDOWN, SDLK_RETURN, 0, 0, true, false, false},
        KeyCase{"KeypadEnter", SDL_KEYDOWN, SDLK_KP_ENTER, 0, 0, true, false, false},
        KeyCase{"Escape", SDL_KEYDOWN, SDLK_ESCAPE, 0, 0, false, true, true},
        KeyCase{"Back", SDL_KEYDOWN, SDLK_AC_BACK, 0, 0, false, true, true},
        KeyCase{"P", SDL_KEYDOWN, SDLK_p, 0, 0, false, false, true},
        KeyCase{"PadLeft", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT, -1, 0, false, false, false},
        KeyCase{"PadRight", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 1, 0, false, false, false},
        KeyCase{"PadUp", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_UP, 0, -1, false, false, false},
        KeyCase{"PadDown", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, 1, false, false, false},
        KeyCase{"PadA", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A, 0, 0, true, false, false},
        KeyCase{"PadB", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B, 0, 0, false, true, false},
        KeyCase{"PadStart", SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START, 0, 0, false, false, true}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

struct Screen : kit::RealGame {
  /// `scene` as it starts with `progress` stored.
  Screen(const char* scene, int progress) {
    EXPECT_TRUE(settings.store().setInt(kProgressKey, progress));
    EXPECT_TRUE(game.loadNow(scene));
    game.frame(kDelta);
  }
  /// The name of the focused button's object, "" for none.
  std::string focus() {
    std::string out;
    for (const auto& o : game.scene()->objects())
      if (const auto* b = o->getComponent<engine::Button>(); b && b->focused)
        out += (out.empty() ? "" : "+") + o->name();
    return out;
  }
  /// One frame with `in`, and one more for a requested scene to load.
  void send(const engine::FrameInput& in) {
    game.frame(kDelta, in);
    game.frame(kDelta);
  }
  void key(char k) {
    engine::FrameInput in;
    switch (k) {
      case 'L':
        in.navX = -1;
        break;
      case 'R':
        in.navX = 1;
        break;
      case 'U':
        in.navY = -1;
        break;
      case 'D':
        in.navY = 1;
        break;
      case 'E':
        in.confirm = true;
        break;
      case 'B':
        in.back = true;
        break;  // the pad's B
      case 'X':
        in.back = in.pause = true;
        break;  // Escape
      default:
        FAIL() << k;
    }
    send(in);
  }
  void keys(const std::string& ks) {
    for (char k : ks) key(k);
  }
};

// One walk from a fresh menu. With "RR" the first R shows the focus on Level1 and the second moves
// it to Level2.
struct MoveCase {
  const char* keys;   // L R U D: arrows; the first key only shows the focus
  const char* focus;  // where it ends
};

class MenuFocus : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MenuFocus, ArrowsMoveItToTheNeighbourThatWay) {
  const MoveCase& c = GetParam();
  // A progress of 11 lies past the last level, so all level buttons are open.
  Screen s("Menu", 11);
  EXPECT_EQ(s.focus(), "") << "no focus before a key";
  s.keys(c.keys);
  EXPECT_EQ(s.focus(), c.focus) << c.keys;
  EXPECT_EQ(s.scene(), "Menu");
}

INSTANTIATE_TEST_SUITE_P(Table, MenuFocus,
                         testing::Values(MoveCase{"R", "Level1"}, MoveCase{"RR", "Level2"},
                                         MoveCase{"RRRRRR", "Level5"},  // the row's end holds it
                                         MoveCase{"RL", "Level1"}, MoveCase{"RD", "Level6"}, MoveCase{"RRRD", "Level8"},
                                         MoveCase{"RDU", "Level1"},
                                         MoveCase{"RDD", "SoundToggle"},  // the bottom-left corner
                                         MoveCase{"RRRRRDD", "ResetProgress"}, MoveCase{"RDDU", "Level6"},
                                         // from the middle of the bottom row Down reaches a corner
                                         MoveCase{"RRDD", "SoundToggle"}, MoveCase{"RRRDD", "ResetProgress"},
                                         MoveCase{"RRRRDD", "ResetProgress"}, MoveCase{"RRRRDDU", "Level10"}),
                         [](const testing::TestParamInfo<MoveCase>& info) {
                           return std::string(info.param.keys) + "_" + info.param.focus;
                         });

TEST(MenuFocus, EnterLoadsTheFocusedLevel) {
  Screen s("Menu", 11);
  s.keys("RRRD");  // level 8
  // The scene can be read right after this because key() already runs the extra frame in which a
  // requested scene loads.
  s.key('E');
  EXPECT_EQ(s.scene(), "level8");
}

TEST(MenuFocus, ALockedLevelAnswersWithAShakeAndAHintAndLoadsNothing) {
  // With a progress of 1 only Level1 is open, yet the focus must still reach Level2, or the keys
  // could never bring up the hint.
  Screen s("Menu", 1);
  s.keys("RR");
  ASSERT_EQ(s.focus(), "Level2");
  EXPECT_EQ(s.button("Level2").shakeOffset(), 0.0f);
  // A reference, so each later check reads the text as it is by then. It holds only while the menu
  // scene stays loaded.
  const std::string& hint = s.object("LockedHint").getComponent<engine::Text>()->text;
  EXPECT_EQ(hint, "");
  s.key('E');
  EXPECT_EQ(s.scene(), "Menu");
  EXPECT_EQ(hint, "Finish level 1 first");
  // The offset can be of either sign and small in a given frame, so the largest size over ten
  // frames is taken instead of one sample.
  float most = 0;
  for (int k = 0; k < 10; ++k) {
    most = std::max(most, std::abs(s.button("Level2").shakeOffset()));
    s.game.frame(kDelta);
  }
  EXPECT_GT(most, 3.0f) << "the locked button did not shake";
  // About 0.7 seconds after the press the shake must be over and the hint still there. The 150
  // frames further down bring it to about 3.2 seconds, by when the hint must be gone.
  for (int k = 0; k < 30; ++k) s.game.frame(kDelta);
  EXPECT_EQ(s.button("Level2").shakeOffset(), 0.0f) << "the shake is short";
  EXPECT_EQ(s.button("Level1").shakeOffset(), 0.0f) << "an open level never shakes";
  EXPECT_EQ(hint, "Finish level 1 first") << "the hint stays long enough to read";
  for (int k = 0; k < 150; ++k) s.game.frame(kDelta);
  EXPECT_EQ(hint, "") << "the hint goes";
}

// By touch too: the hint names the level to finish next, which is the one before the level
// pressed only when that is the next to finish.
struct HintCase {
  int progress;  // stored
  const char* pressed;
  const char* hint;
};

class LockedHintByTouch : public ::testing::TestWithParam<HintCase> {};

TEST_P(LockedHintByTouch, NamesTheLevelToFinishNext) {
  const HintCase& c = GetParam();
  Screen s("Menu", c.progress);
  const engine::ScreenRect r = s.runner.layout().place(s.button(c.pressed).rect);
  engine::FrameInput in;
  in.pointerCount = 1;
  const engine::Vec2 p{r.x + r.w / 2, r.y + r.h / 2};
  in.pointers[0] = {.finger = 1, .pos = p, .downPos = p, .down = true};
  s.send(in);
  EXPECT_EQ(s.scene(), "Menu");
  EXPECT_EQ(s.object("LockedHint").getComponent<engine::Text>()->text, c.hint);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LockedHintByTouch,
    testing::Values(HintCase{1, "Level7", "Locked: finish level 1 next"},  // nothing finished
                    HintCase{3, "Level7", "Locked: finish level 3 next"}, HintCase{6, "Level7", "Finish level 6 first"},
                    HintCase{1, "Level2", "Finish level 1 first"}, HintCase{9, "Level10", "Finish level 9 first"},
                    HintCase{0, "Level3", "Locked: finish level 1 next"},  // nothing open
                    HintCase{0, "Level1", ""}),                            // level 1 is where to start
    [](const testing::TestParamInfo<HintCase>& info) {
      return std::string(info.param.pressed) + "_with_progress_" + std::to_string(info.param.progress);
    });

TEST(MenuFocus, TheResetDialogTakesTheFocusAndEscapeClosesItThenLeaves) {
  // Each way gets a Screen of its own, so the quit request of the first round cannot satisfy the
  // second.
  for (char way : {'X', 'B'}) {
    SCOPED_TRACE(way == 'X' ? "Escape" : "pad B");
    Screen s("Menu", 11);
    s.keys("RRRRRDDE");  // Reset progress, pressed
    ASSERT_TRUE(s.object("ResetProgress").getComponent<ResetConfirm>()->isOpen());
    // As on the menu, the first arrow after the dialog opens shows the focus and does not move it.
    // It lands on no, and only another left reaches yes.
    s.key('L');
    EXPECT_EQ(s.focus(), "ResetNo") << "the dialog's safe answer takes the focus";
    s.key('R');
    EXPECT_EQ(s.focus(), "ResetNo") << "nothing of the menu behind the dialog takes it";
    s.key('L');
    EXPECT_EQ(s.focus(), "ResetYes");
    // Yes has the focus at this point, so this also shows that going back does not press the
    // focused button.
    s.key(way);
    EXPECT_FALSE(s.object("ResetProgress").getComponent<ResetConfirm>()->isOpen());
    EXPECT_TRUE(s.button("Level10").interactable) << "going back resets nothing";
    EXPECT_FALSE(s.runner.quitRequested());
    s.key(way);  // on the menu itself, the way back leaves the program
    // key() runs frames of the game only; the runner takes a step of its own before its quit
    // request is read.
    s.runner.step(kDelta);
    EXPECT_TRUE(s.runner.quitRequested());
  }
}

TEST(PauseFocus, ThePausePanelByKeys) {
  Screen s("level1", 11);
  s.key('R');
  EXPECT_EQ(s.focus(), "") << "in a running level the arrows belong to the player";
  s.key('E');
  EXPECT_EQ(engine::Time::timeScale(), 1.0f) << "Enter does not press the pause button";
  // Built by hand because key() has no letter for pause alone: 'X' sets back as well.
  engine::FrameInput pause;
  pause.pause = true;
  s.send(pause);
  ASSERT_EQ(engine::Time::timeScale(), 0.0f);
  s.key('D');
  EXPECT_EQ(s.focus(), "ResumeButton");
  s.key('R');
  EXPECT_EQ(s.focus(), "RestartButton");
  s.key('D');
  EXPECT_EQ(s.focus(), "PauseSound");
  // Where U leads is not checked by itself, only that R goes on from there to the menu button.
  s.key('U');
  s.key('R');
  EXPECT_EQ(s.focus(), "MenuButton");
  s.key('B');  // the pad's B resumes, as Escape does
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  s.send(pause);
  // D shows the focus on resume, R moves it to restart, E presses it. The time scale is global, so
  // the restart has to set it back to 1 or the new level would begin frozen.
  s.keys("DRE");  // Restart
  EXPECT_EQ(s.scene(), "level1");
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  EXPECT_EQ(s.focus(), "");
}

}  // namespace
