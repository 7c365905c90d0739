// On-screen controls, keys and gamepad through real SDL events on the dummy drivers.
#include <gtest/gtest.h>

#include "engine/input/control_components.h"
#include "engine/input/input_system.h"
#include "engine/runner/runner.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/harness.h"

using namespace window_test;

namespace {

// Default layout 1280x720, safe margins 32 left and right: the left arrow spans x 32..172 and
// the right arrow 212..352, both y 580..720; the joystick's centre is at (1048, 560), radius 90.
constexpr float kLeftX = 102, kRightX = 282, kArrowY = 650;
constexpr float kStickX = 1048, kStickY = 560, kRadius = 90;

struct Controls : ::testing::Test {
  testing_support::TestGame t;
  std::unique_ptr<engine::Runner> runner;
  engine::Joystick* stick = nullptr;
  engine::AxisButton* left = nullptr;
  engine::AxisButton* right = nullptr;
  engine::AxisId h = engine::VirtualAxes::axisId("Horizontal");

  void SetUp() override {
    flushEvents();
    t.scene("Test", [this](engine::Scene& s) {
      auto& ui = s.createObject("Controls");
      left = &ui.addComponent<engine::AxisButton>();
      left->value = -1;
      left->rect = {engine::Anchor::BottomLeft, 0, 0, 140, 140};
      right = &ui.addComponent<engine::AxisButton>();
      right->value = 1;
      right->rect = {engine::Anchor::BottomLeft, 180, 0, 140, 140};
      stick = &ui.addComponent<engine::Joystick>();
    });
    ASSERT_TRUE(t.load("Test"));
    runner = std::make_unique<engine::Runner>(t.game());
  }
  void TearDown() override { flushEvents(); }
  void frames(int n = 1) { runner->runHeadless(n); }
  float axis() const { return engine::VirtualAxes::axis(h); }
};

TEST_F(Controls, AxisEasesTowardThePressAndSettlesOnExactlyZeroAfterRelease) {
  EXPECT_EQ(axis(), 0.0f) << "nothing pressed reads 0";
  pushFinger(SDL_FINGERDOWN, 1, kRightX, kArrowY);
  frames();
  const float first = axis();
  EXPECT_GT(first, 0.0f);
  EXPECT_LT(first, 1.0f) << "eased, not a jump";
  frames(30);
  EXPECT_EQ(axis(), 1.0f);

  pushFinger(SDL_FINGERUP, 1, kRightX, kArrowY);
  int settled = -1;
  // settled holds the zero-based index of the first frame that reads exactly 0, and stays -1 if
  // none of the 30 does.
  for (int i = 0; i < 30 && settled < 0; ++i) {
    frames();
    if (axis() == 0.0f) settled = i;
  }
  ASSERT_GE(settled, 0) << "the axis never read exactly 0 after release";
  EXPECT_LE(settled, 15) << "settles within a quarter second";
  // Further frames show that the axis rests at 0 and does not swing past it.
  frames(10);
  EXPECT_EQ(axis(), 0.0f);
}

TEST_F(Controls, TwoFingersOnTwoControlsActTogether) {
  pushFinger(SDL_FINGERDOWN, 1, kLeftX, kArrowY);
  pushFinger(SDL_FINGERDOWN, 2, kStickX, kStickY);
  // Screen y grows downwards, so moving from 560 to 470 is a push of one full radius upwards and
  // reads as +1.
  pushFinger(SDL_FINGERMOTION, 2, kStickX, kStickY - kRadius);  // pushed fully up
  frames(20);
  EXPECT_EQ(axis(), -1.0f);
  EXPECT_FLOAT_EQ(stick->vertical(), 1.0f);
  EXPECT_TRUE(left->pressed());

  // Lifting one finger leaves the other acting.
  pushFinger(SDL_FINGERUP, 2, kStickX, kStickY - kRadius);
  frames(2);
  EXPECT_EQ(stick->vertical(), 0.0f);
  EXPECT_EQ(axis(), -1.0f);
}

TEST_F(Controls, AFingerSlidingFromOneArrowToTheOtherMovesTheAxisWithIt) {
  pushFinger(SDL_FINGERDOWN, 7, kLeftX, kArrowY);
  frames(20);
  EXPECT_EQ(axis(), -1.0f);
  // The finger moves without being lifted, so the same id has to leave one button and take the
  // other. The axis then crosses from -1 to 1, twice the way of a first press.
  pushFinger(SDL_FINGERMOTION, 7, kRightX, kArrowY);
  frames(30);
  EXPECT_EQ(axis(), 1.0f);
  EXPECT_FALSE(left->pressed());
  EXPECT_TRUE(right->pressed());
}

TEST_F(Controls, TouchAreasReachBeyondTheArt) {
  // The finger lands at x 17, outside the art's span of 32 to 172.
  pushFinger(SDL_FINGERDOWN, 3, 32 - 15, kArrowY);  // 15 px left of the left arrow's art
  frames(20);
  EXPECT_EQ(axis(), -1.0f);
}

TEST_F(Controls, JoystickDeadZoneAndSnap) {
  struct Case {
    bool snap;
    float dx, dy;  // finger offset from the centre, in radii, screen y down
    float vertical;
  } cases[] = {
      {false, 0, -0.1f, 0},                              // inside the dead zone: 0
      {false, 0.1f, 0.1f, 0},  {false, 0, -0.5f, 0.5f},  // up is positive
      {false, 0, 0.5f, -0.5f}, {false, 0, -2.0f, 1.0f},  // beyond the rim: held at 1
      {true, 0, -0.3f, 1.0f},                            // snapped
      {true, 0.5f, 0.1f, 0},                             // snapped vertical below the dead zone: 0
      {true, 0, 0.4f, -1.0f},
  };
  for (const Case& c : cases) {
    stick->snapVertical = c.snap;
    pushFinger(SDL_FINGERDOWN, 4, kStickX, kStickY);
    pushFinger(SDL_FINGERMOTION, 4, kStickX + c.dx * kRadius, kStickY + c.dy * kRadius);
    frames();
    EXPECT_NEAR(stick->vertical(), c.vertical, 1e-4f) << "snap " << c.snap << " offset " << c.dx << "," << c.dy;
    pushFinger(SDL_FINGERUP, 4, kStickX, kStickY);
    frames(2);
    EXPECT_EQ(stick->vertical(), 0.0f) << "released reads 0";
  }
}

TEST_F(Controls, MouseIsOneFingerAndTouchSynthesisedClicksAreIgnored) {
  // SDL gives this id to mouse events it makes out of touches. The same press without it, further
  // down, does move the axis.
  pushMouseButton(SDL_MOUSEBUTTONDOWN, static_cast<int>(kRightX), static_cast<int>(kArrowY), SDL_TOUCH_MOUSEID);
  frames(10);
  EXPECT_EQ(axis(), 0.0f) << "a mouse event made from a touch must not act a second time";
  pushMouseButton(SDL_MOUSEBUTTONDOWN, static_cast<int>(kRightX), static_cast<int>(kArrowY));
  frames(20);
  EXPECT_EQ(axis(), 1.0f);
  pushMouseButton(SDL_MOUSEBUTTONUP, static_cast<int>(kRightX), static_cast<int>(kArrowY));
  frames(20);
  EXPECT_EQ(axis(), 0.0f);
}

TEST_F(Controls, KeysAndGamepadFeedTheSameInputsAndHideTheOnScreenControls) {
  struct Case {
    const char* what;
    std::function<void(bool down)> push;
    float axis, vertical;
  } cases[] = {
      {"Right", [](bool d) { pushKey(d ? SDL_KEYDOWN : SDL_KEYUP, SDLK_RIGHT); }, 1, 0},
      {"A", [](bool d) { pushKey(d ? SDL_KEYDOWN : SDL_KEYUP, SDLK_a); }, -1, 0},
      {"D", [](bool d) { pushKey(d ? SDL_KEYDOWN : SDL_KEYUP, SDLK_d); }, 1, 0},
      {"Space", [](bool d) { pushKey(d ? SDL_KEYDOWN : SDL_KEYUP, SDLK_SPACE); }, 0, 1},
      {"W", [](bool d) { pushKey(d ? SDL_KEYDOWN : SDL_KEYUP, SDLK_w); }, 0, 1},
      {"pad left",
       [](bool d) {
         pushPadButton(d ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
       },
       -1, 0},
      {"pad A",
       [](bool d) { pushPadButton(d ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A); }, 0,
       1},
      {"pad stick", [](bool d) { pushPadAxis(SDL_CONTROLLER_AXIS_LEFTX, d ? 32767 : 0); }, 1, 0},
  };
  for (const Case& c : cases) {
    c.push(true);
    frames(20);
    EXPECT_EQ(axis(), c.axis) << c.what;
    EXPECT_EQ(stick->vertical(), c.vertical) << c.what;
    EXPECT_FALSE(runner->input().controlsVisible()) << c.what << " hides the on-screen controls";
    c.push(false);
    frames(20);
    EXPECT_EQ(axis(), 0.0f) << c.what;
    EXPECT_EQ(stick->vertical(), 0.0f) << c.what;
  }
  pushFinger(SDL_FINGERDOWN, 9, 640, 100);
  frames();
  EXPECT_TRUE(runner->input().controlsVisible()) << "a touch brings the controls back";
}

TEST_F(Controls, ValuesSetByScriptsStandWhileNoRealInputDrivesTheStick) {
  // No event follows, so the frames must leave the value alone instead of writing back a resting
  // 0.
  stick->setRaw(0, 1);  // the autopilot pushes up
  frames(3);
  EXPECT_EQ(stick->vertical(), 1.0f);
}

}  // namespace
