// The death moment on the real level 1: an empty pool stops the player, fades it out and cries
// "pain" before the level starts again, a second after the pool ran empty; meanwhile nothing the
// player presses moves it, a bone does not call the restart off and the exit lets nobody out.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/control_components.h"
#include "engine/physics/physics.h"
#include "engine/render/sprite.h"
#include "engine/settings/settings.h"
#include "flow/health_bar.h"
#include "flow/health_pool.h"
#include "flow/level_exit.h"
#include "flow/scene_catalogue.h"
#include "tests/support/real_game.h"

namespace {

constexpr float kDelta = 1.0f / 60.0f;

struct Level1 : kit::RealGame {
  Level1() {
    EXPECT_TRUE(settings.store().setInt(kProgressKey, 1));
    EXPECT_TRUE(game.loadNow("level1"));
    EXPECT_TRUE(engine::Audio::open());
    runner.runHeadless(90);  // landed
  }
  engine::GameObject& player() { return *game.scene()->find("Player"); }
  float alpha() { return player().getComponent<engine::SpriteRenderer>()->color.a; }
  /// A frame in which the player holds right and Space.
  void pressOn() {
    engine::FrameInput in;
    in.keys[static_cast<std::size_t>(engine::VirtualAxes::axisId("Horizontal"))] = 1;
    in.up = true;
    game.frame(kDelta, in);
  }
  LevelExit* exit() {
    for (const auto& o : game.scene()->objects())
      if (auto* e = o->getComponent<LevelExit>()) return e;
    return nullptr;
  }
};

TEST(DeathMoment, TheLevelStartsAgainASecondLaterWithTheCharacterStoppedAndFaded) {
  Level1 l;
  const float ground = l.player().position().y;
  const float x = l.player().position().x;
  ASSERT_EQ(l.alpha(), 1.0f);
  const long long loads = l.game.loadCount();
  const long long plays = engine::Audio::playsStarted();

  HealthPools::pool(1) -= 200;  // the hit that empties the pool
  l.game.frame(kDelta);         // the bar's tick sees it
  ASSERT_TRUE(HealthPools::losing());
  const double lostAt = HealthPools::lostAt();
  EXPECT_EQ(HealthPools::pool(1), 0.0f) << "the pool is the hazards' to write, as before";

  int frames = 1;
  float lastAlpha = l.alpha();
  long long criedAt = -1;
  while (l.game.loadCount() == loads && frames < 120) {
    const double into = engine::Time::time() - lostAt;
    if (frames == 30) {
      HealthPools::pool(1) += 10;  // a bone taken in the moment: the pool is above 0 again
      l.exit()->onTriggerEnter(*l.player().getComponent<engine::Collider2D>());  // and the exit reached
    }
    if (engine::Audio::playsStarted() > plays && criedAt < 0) criedAt = frames;
    EXPECT_LE(l.alpha(), lastAlpha) << "fading, at " << into << " s";
    lastAlpha = l.alpha();
    EXPECT_NEAR(l.player().position().x, x, 0.05f) << "moved with right held, at " << into << " s";
    EXPECT_LE(l.player().position().y, ground + 0.05f) << "jumped with Space held, at " << into << " s";
    l.pressOn();
    ++frames;
  }
  ASSERT_EQ(l.game.loadCount(), loads + 1) << "the level never started again";
  EXPECT_EQ(l.game.scene()->name(), "level1") << "the exit let the player out";
  EXPECT_NEAR(frames * static_cast<double>(kDelta), HealthPools::kLossSeconds, 1.5 * kDelta);
  EXPECT_LT(lastAlpha, 0.05f) << "the character had faded out";
  EXPECT_NEAR(criedAt * static_cast<double>(kDelta), HealthBar::kCrySeconds, 1.5 * kDelta) << "no cry in the moment";
  EXPECT_EQ(engine::Audio::playsStarted(), plays + 1) << "one cry";
  EXPECT_EQ(engine::SettingsStore::current().getInt(kProgressKey, 0), 1) << "the progress did not change";

  // The level as it starts: a full pool, the character whole, nothing being lost.
  EXPECT_FALSE(HealthPools::losing());
  EXPECT_EQ(HealthPools::pool(1), 200.0f);
  EXPECT_EQ(l.alpha(), 1.0f);
}

TEST(DeathMoment, APauseHoldsIt) {
  Level1 l;
  const long long loads = l.game.loadCount();
  HealthPools::pool(1) = -20;
  l.runner.runHeadless(20);
  engine::Time::setTimeScale(0);
  l.runner.runHeadless(180);
  EXPECT_EQ(l.game.loadCount(), loads) << "restarted while paused";
  EXPECT_TRUE(HealthPools::losing());
  engine::Time::setTimeScale(1);
  l.runner.runHeadless(45);
  EXPECT_EQ(l.game.loadCount(), loads + 1);
}

// Left for the menu in the middle of it, the loss ends with its level: the next level plays.
TEST(DeathMoment, LeavingTheLevelEndsIt) {
  Level1 l;
  HealthPools::pool(1) = -20;
  l.runner.runHeadless(20);
  ASSERT_TRUE(HealthPools::losing());
  ASSERT_TRUE(l.game.loadNow("Menu"));
  EXPECT_FALSE(HealthPools::losing());
}

}  // namespace
