// Buttons, the pause key and the image fill, through real SDL events on the dummy drivers.
#include <gtest/gtest.h>

#include "engine/base/log.h"
#include "engine/core/time.h"
#include "engine/runner/runner.h"
#include "engine/ui/widgets.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/harness.h"

using namespace window_test;

namespace {

// The fixture loads a scene in which two buttons call one operation, pauseGame on the manager's
// PauseScript. Tests queue SDL events, run one headless frame and read the global time scale,
// where 0 means paused, to learn whether a press got through. The scene builder fills the raw
// pointers, so they are of use after the load in SetUp. The time scale and SDL's event queue
// outlive a test, hence both are reset before and after it. The binding check and the image fill
// are tested by direct calls instead of events.
struct Buttons : ::testing::Test {
  testing_support::TestGame t;
  std::unique_ptr<engine::Runner> runner;
  engine::Button* pause = nullptr;
  engine::Button* level = nullptr;
  engine::GameObject* manager = nullptr;

  void SetUp() override {
    flushEvents();
    engine::Time::setTimeScale(1);
    t.scene("Test", [this](engine::Scene& s) {
      manager = &s.createObject("Manager");
      manager->addComponent(testing_support::registry().create("PauseScript"));
      // Top-right 120x80: x 1128..1248, y 0..80.
      auto& p = s.createObject("PauseButton");
      pause = &p.addComponent<engine::Button>();
      // The right edge is 1280 - 32 = 1248, inside the side safe margin, and the left one 1248 -
      // 120 = 1128; the taps at (1188, 40) hit the centre.
      pause->rect = {engine::Anchor::TopRight, 0, 0, 120, 80};
      pause->target = manager;
      // targetComponent keeps its default here, while the other button names PauseScript, so both
      // forms of binding are set up.
      pause->method = "pauseGame";
      pause->pauseButton = true;
      // Centre 200x80 at x 540..740, y 320..400.
      auto& l = s.createObject("Other");
      level = &l.addComponent<engine::Button>();
      level->rect = {engine::Anchor::Center, 0, 0, 200, 80};
      level->target = manager;
      level->targetComponent = "PauseScript";
      level->method = "pauseGame";
    });
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
    // pointers and the runner unchecked.
    ASSERT_TRUE(t.load("Test"));
    runner = std::make_unique<engine::Runner>(t.game());
  }
  void TearDown() override {
    engine::Time::setTimeScale(1);
    flushEvents();
  }
  void tap(float x, float y) {
    // Both events wait in the queue before the single frame runs, and the shared finger id makes
    // them one tap.
    pushFinger(SDL_FINGERDOWN, 5, x, y);
    pushFinger(SDL_FINGERUP, 5, x, y);
    runner->runHeadless(1);
  }
};

TEST_F(Buttons, APressCallsTheBoundOperationAlsoAtTimeScaleZero) {
  tap(1188, 40);
  EXPECT_EQ(engine::Time::timeScale(), 0.0f) << "the first press pauses";
  tap(1188, 40);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f) << "the pause button resumes while the time scale is 0";
}

TEST_F(Buttons, ADisabledButtonIgnoresAPressAndDoesNotPassItOn) {
  pause->interactable = false;
  tap(1188, 40);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
  // A direct press skips the finger's hit test, so the refusal has to come from the button itself.
  EXPECT_FALSE(pause->press());
  pause->interactable = true;
  EXPECT_TRUE(pause->press());
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
}

TEST_F(Buttons, AHiddenButtonIsNotThereForTheFinger) {
  pause->visible = false;
  tap(1188, 40);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f) << "a hidden button takes no tap";
  EXPECT_FALSE(pause->press());
  pause->visible = true;
  // The same point works once the button shows again, so the first tap did not fail by missing it.
  tap(1188, 40);
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
}

TEST_F(Buttons, ATapBesideNoButtonPressesNothing) {
  // This is 240 pixels left of the centre button and 120 above it, well clear of the slop around a
  // button's edge.
  tap(300, 200);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(Buttons, PauseKeysPressThePauseButton) {
  for (SDL_Keycode key : {SDLK_ESCAPE, SDLK_p, SDLK_AC_BACK}) {
    // Each press flips the scale, 1 to 0 to 1 to 0, so it is compared with the value just before
    // it.
    const float before = engine::Time::timeScale();
    pushKey(SDL_KEYDOWN, key);
    pushKey(SDL_KEYUP, key);
    runner->runHeadless(1);
    EXPECT_NE(engine::Time::timeScale(), before) << SDL_GetKeyName(key);
  }
  pushPadButton(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START);
  runner->runHeadless(1);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f) << "three key presses and the pad's Start: four toggles";
}

TEST_F(Buttons, ThePauseKeyPressesTheVisibleFlaggedButtonNotOneMerelyBoundToPauseGame) {
  // Both buttons are bound to pauseGame; only the flag decides which one the key presses.
  struct Case {
    bool pauseFlagged, pauseVisible, otherFlagged;
    bool toggles;
  } cases[] = {
      {true, true, false, true},
      {true, false, false, false},  // the flagged button is hidden: the other is not pressed instead
      {false, true, false, false},  // nothing flagged: a binding to pauseGame alone is no pause button
      {false, true, true, true},
  };
  for (const Case& c : cases) {
    pause->pauseButton = c.pauseFlagged;
    pause->visible = c.pauseVisible;
    level->pauseButton = c.otherFlagged;
    // The scale carries over between rows: the first leaves it at 0, the next two keep it there
    // and the last brings it back to 1.
    const float before = engine::Time::timeScale();
    // P, the key that only pauses: Escape where nothing is flagged would leave, as on the menu.
    pushKey(SDL_KEYDOWN, SDLK_p);
    pushKey(SDL_KEYUP, SDLK_p);
    runner->runHeadless(1);
    EXPECT_EQ(engine::Time::timeScale() != before, c.toggles)
        << "pause flagged " << c.pauseFlagged << ", visible " << c.pauseVisible << "; other flagged " << c.otherFlagged;
  }
}

TEST_F(Buttons, TheLoadCheckReportsABindingThatDoesNotResolve) {
  const engine::ComponentType* type = testing_support::registry().find("Button");
  ASSERT_TRUE(type && type->check);
  // A null fragment marks a binding that must resolve; otherwise it is text the problem must
  // contain. Case counts in operation names, and an empty component name is accepted.
  struct Case {
    const char* component;
    const char* method;
    bool target;
    const char* fragment;
  } cases[] = {
      {"PauseScript", "pauseGame", true, nullptr},
      {"", "pauseGame", true, nullptr},
      {"PauseScript", "PauseGame", true, "no operation named \"PauseGame\""},
      {"LevelManager", "LoadLevel", true, "no component LevelManager"},
      {"", "pauseGame", false, "no target"},
  };
  for (const Case& c : cases) {
    level->targetComponent = c.component;
    level->method = c.method;
    level->target = c.target ? manager : nullptr;
    std::vector<std::string> problems;
    type->check(*level, problems);
    if (!c.fragment) {
      EXPECT_TRUE(problems.empty()) << c.method;
    } else {
      // One broken binding gives exactly one problem. The assert also guards the index below.
      ASSERT_EQ(problems.size(), 1u) << c.method;
      EXPECT_NE(problems[0].find(c.fragment), std::string::npos) << problems[0];
    }
  }
}

TEST(Image, FillAmountIsHeldWithinZeroToOne) {
  engine::Image img;
  struct Case {
    float set, read;
  } cases[] = {{0.5f, 0.5f}, {-0.25f, 0}, {1.5f, 1}, {0, 0}, {1, 1}, {205.0f / 200.0f, 1}, {-20.0f / 200.0f, 0}};
  for (const Case& c : cases) {
    // One image serves all rows, so each value must replace the last: 205 / 200 = 1.025 reads back
    // as exactly 1.
    img.setFillAmount(c.set);
    EXPECT_EQ(img.fillAmount(), c.read) << c.set;
  }
}

}  // namespace
