// The player on level 1's ferry (plank3, a mover at ground level over a pit as long as its path),
// with real Box2D and the real scene: standing still it rides, running it runs on the plank,
// a running jump comes down on the plank again, and at the far end a step leaves it for the
// ground, where the plank no longer moves it. The controls are the phone's: the joystick's raw
// deflection and the "Horizontal" axis.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/control_components.h"
#include "hazards/patrol.h"
#include "player/player_controller.h"
#include "tests/support/real_game.h"

namespace {

struct Ferry : testing::Test {
  void SetUp() override {
    ASSERT_TRUE(g.game.loadNow("level1")) << (g.game.errors().empty() ? "" : g.game.errors()[0].text());
    engine::Scene& s = *g.game.scene();
    plank = s.find("plank3");
    player = s.find("Player");
    ASSERT_TRUE(plank && player);
    mover = plank->getComponent<Mover>();
    pc = player->getComponent<PlayerController>();
    stick = pc ? pc->joystick : nullptr;
    ASSERT_TRUE(mover && pc && stick);
    halfWidth = plank->size().x * std::fabs(plank->localScale().x) / 2;
  }
  void TearDown() override { engine::VirtualAxes::reset(); }

  void frames(int n) { g.frames(n); }
  void run(float axis) { engine::VirtualAxes::setAxisTarget(horizontal, engine::VirtualAxes::kSourceScript, axis); }
  float offset() const { return player->position().x - plank->position().x; }
  float top() const { return plank->position().y + plank->size().y * std::fabs(plank->localScale().y) / 2; }

  kit::RealGame g;
  engine::GameObject* plank = nullptr;
  engine::GameObject* player = nullptr;
  Mover* mover = nullptr;
  PlayerController* pc = nullptr;
  engine::Joystick* stick = nullptr;
  float halfWidth = 0;
  engine::AxisId horizontal = engine::VirtualAxes::axisId("Horizontal");
};

TEST_F(Ferry, CarriesThePlayerAcrossAndLetsItStepOff) {
  const PatrolRow& row = mover->row();
  ASSERT_NEAR(plank->position().x, row.left, 1e-3f) << "the ferry starts at the near end of its path";
  ASSERT_NEAR(top(), 0, 1e-3f) << "level with the ground";
  // The player set down on the plank as it leaves the near end, clear of the bank it docks on.
  player->setPosition({plank->position().x + 1.5f, 1.05f, 0});
  frames(10);
  ASSERT_TRUE(pc->touchingGround());
  const float standingY = player->position().y;

  // Idle: it keeps its place on the plank on every frame (60 Hz frames, 50 Hz steps).
  float start = offset(), worst = 0;
  for (int i = 0; i < 120; ++i) {
    frames(1);
    worst = std::max(worst, std::fabs(offset() - start));
    ASSERT_GT(player->position().y, standingY - 0.05f) << "frame " << i << ": fell off";
  }
  EXPECT_LT(worst, 1e-3f);
  EXPECT_TRUE(pc->touchingGround());

  // Running on it: the plank's speed and its own add up, and it stops where it stopped running.
  run(-1);
  frames(6);
  run(0);
  frames(20);
  EXPECT_LT(offset(), start - 0.5f);
  ASSERT_TRUE(pc->touchingGround());
  start = offset();
  frames(30);
  EXPECT_NEAR(offset(), start, 1e-3f);

  // A running jump: in the air nothing carries it, and running with the plank it comes down on it.
  run(1);
  stick->setRaw(0, 1);
  frames(2);
  stick->setRaw(0, 0);
  float highest = 0;
  for (int i = 0; i < 90 && (i < 10 || !pc->touchingGround()); ++i) {
    frames(1);
    highest = std::max(highest, player->position().y - standingY);
  }
  run(0);
  frames(30);
  EXPECT_GT(highest, 2.0f) << "it jumps off the plank";
  EXPECT_TRUE(pc->touchingGround());
  EXPECT_NEAR(player->position().y, standingY, 0.05f) << "and lands on it again";
  EXPECT_LT(std::fabs(offset()), halfWidth);

  // Towards the far end, it walks to the plank's front, and steps onto the far ground while the
  // plank is docked there; the ground holds it, and the plank slides back from under it.
  ASSERT_TRUE(mover->movingRight());
  for (int i = 0; i < 1200 && plank->position().x < row.right - 6; ++i) frames(1);
  ASSERT_NEAR(player->position().y, standingY, 0.05f) << "it rode the whole way";
  run(1);
  for (int i = 0; i < 60 && player->position().x < plank->position().x + halfWidth + 1; ++i) frames(1);
  run(0);
  frames(40);
  const float landed = player->position().x;
  EXPECT_GT(landed - 0.6f, plank->position().x + halfWidth) << "off the plank";
  EXPECT_NEAR(player->position().y, standingY, 0.05f) << "standing on the far ground";
  frames(60);
  EXPECT_FALSE(mover->movingRight());
  EXPECT_NEAR(player->position().x, landed, 1e-3f) << "the plank going back leaves it where it stands";
}

}  // namespace
