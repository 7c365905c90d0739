// A headless run of the test scene (tests/fixtures/player/run_jump.tmj, with the player prefab
// from the game's templates): the player runs right, jumps the gap, lands on the lower ground and
// is stopped by the step; checked by position and by the animation state.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/game.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/loader/tiled_loader.h"
#include "engine/render/animator.h"
#include "player/player_controller.h"
#include "tests/support/harness.h"

namespace {

// A file that cannot be opened gives an empty string and no error here; SetUp turns that into a
// failure.
std::string fixture(const char* name) {
  std::ifstream in(std::string(BONEYARD_TEST_FIXTURES) + "/player/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RunJump : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureSdl();
    engine::Time::reset();
    engine::VirtualAxes::reset();
    ASSERT_FALSE(text_.empty()) << "fixture missing";
    ASSERT_TRUE(game_.loadNow("Test")) << (game_.errors().empty() ? "" : game_.errors()[0].text());
    player_ = game_.scene()->find("Player");
    ASSERT_NE(player_, nullptr);
    pc_ = player_->getComponent<PlayerController>();
    anim_ = player_->getComponent<engine::Animator>();
    stick_ = game_.scene()->find("Joystick")->getComponent<engine::Joystick>();
  }
  void TearDown() override { engine::VirtualAxes::reset(); }

  // Tests the condition before each frame and once more after the last. A condition that already
  // holds runs no frame, and the predicate may do its own sampling, as the flight below does.
  bool runUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
      if (done()) return true;
      game_.frame(1.0f / 60.0f);
    }
    return done();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) game_.frame(1.0f / 60.0f);
  }
  float x() const { return player_->position().x; }
  float y() const { return player_->position().y; }
  std::string state() const { return std::string(anim_->currentState()); }

  std::string text_ = fixture("run_jump.tmj");
  // The loader captures this and reads text_ when a scene is loaded, so text_ has to live as long
  // as the game; being declared first, it is destroyed after it.
  engine::Game game_{testing_support::catalogueWith(),
                     [this](std::string_view name, int index, std::vector<engine::ContentError>& errors) {
                       // Named as a scene of the game's content so its prefab paths resolve there.
                       return engine::loadTiledSceneFromText(testing_support::gameContent(), text_,
                                                             "scenes/RunJump.tmj", name, index,
                                                             testing_support::registry(), errors);
                     }};
  engine::GameObject* player_ = nullptr;
  PlayerController* pc_ = nullptr;
  engine::Animator* anim_ = nullptr;
  engine::Joystick* stick_ = nullptr;
};

TEST_F(RunJump, RunsRightJumpsTheGapAndLands) {
  constexpr float kHalfHeight = 0.75f, kGroundA = 0, kGroundB = -0.5f, kGapStart = 8, kGapEnd = 10, kStep = 24;
  const engine::AxisId h = engine::VirtualAxes::axisId("Horizontal");
  engine::GameObject& camera = *game_.scene()->find("Camera");

  frames(30);
  ASSERT_TRUE(pc_->touchingGround());
  EXPECT_NEAR(y(), kGroundA + kHalfHeight, 0.05f);
  EXPECT_EQ(state(), "idle");

  engine::VirtualAxes::setAxisTarget(h, engine::VirtualAxes::kSourceScript, 1);
  ASSERT_TRUE(runUntil([&] { return x() > 3; }, 120));
  frames(2);
  EXPECT_EQ(state(), "run");
  EXPECT_EQ(player_->localScale(), (engine::Vec3{6, 6, 0}));

  ASSERT_TRUE(runUntil([&] { return x() > kGapStart - 2; }, 120));
  stick_->setRaw(0, 1);
  ASSERT_TRUE(runUntil([&] { return !pc_->touchingGround(); }, 10)) << "the jump never left the ground";
  stick_->setRaw(0, 0);
  frames(2);
  EXPECT_EQ(state(), "jump");
  float peak = y();
  bool overGap = false;
  ASSERT_TRUE(runUntil(
      [&] {
        peak = std::max(peak, y());
        if (x() > kGapStart && x() < kGapEnd) overGap = overGap || y() > kGroundA;
        EXPECT_EQ(camera.position().x, x());
        EXPECT_EQ(camera.position().y, 3.0f) << "the camera keeps its height through the jump";
        return pc_->touchingGround();
      },
      240));
  EXPECT_TRUE(overGap) << "crossed the gap above the ground's height";
  EXPECT_GT(peak, kGroundA + kHalfHeight + 2);
  EXPECT_GT(x(), kGapEnd);
  EXPECT_LT(x(), kStep);
  frames(10);
  EXPECT_NEAR(y(), kGroundB + kHalfHeight, 0.05f) << "landed on the lower ground beyond the gap";
  EXPECT_EQ(state(), "run");

  frames(240);  // runs on into the step, which stops it
  EXPECT_LT(x(), kStep);
  EXPECT_GT(x(), kStep - 1);
  engine::VirtualAxes::setAxisTarget(h, engine::VirtualAxes::kSourceScript, 0);
  frames(20);
  EXPECT_EQ(anim_->getFloat("Speed"), 0.0f);
  EXPECT_EQ(state(), "idle");
  EXPECT_EQ(player_->localScale(), (engine::Vec3{6, 6, 0})) << "still facing right";
}

}  // namespace
