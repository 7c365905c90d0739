// On the real level 1, the player's hit flash answers hits only: the player walking into a bone
// heals without flashing red (the bone's trigger is quiet: its own object hears of the entry,
// the player's does not), while a hazard still flashes it. Also the engine's side of it: a quiet
// trigger tells its own object and not the one entering.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/render/sprite.h"
#include "flow/health_pool.h"
#include "hazards/damage_zone.h"
#include "hazards/patrol.h"
#include "hazards/pickup.h"
#include "tests/support/real_game.h"

namespace {

constexpr float kDelta = 1.0f / 60.0f;

/// What the player walks into, found by its component.
enum class Into { Bone, DamageZone, Enemy };

struct FlashCase {
  const char* name;
  Into into;
  float poolChange;  // on entry
  bool flashes;
};

class HitFlash : public ::testing::TestWithParam<FlashCase> {};

TEST_P(HitFlash, AnswersHitsNotBones) {
  const FlashCase& c = GetParam();
  kit::RealGame g;
  ASSERT_TRUE(g.game.loadNow("level1"));
  g.runner.runHeadless(90);
  engine::GameObject* target = nullptr;
  for (const auto& o : g.game.scene()->objects()) {
    const bool match = (c.into == Into::Bone && o->getComponent<HealthPickup>()) ||
                       (c.into == Into::DamageZone && o->getComponent<DamageZone>()) ||
                       (c.into == Into::Enemy && o->getComponent<PatrollingEnemy>());
    if (match && !target) target = o.get();
  }
  ASSERT_NE(target, nullptr) << "level 1 has none";
  engine::GameObject& player = *g.game.scene()->find("Player");
  const auto* sprite = player.getComponent<engine::SpriteRenderer>();
  ASSERT_EQ(sprite->color.r, 1.0f);
  HealthPools::pool(1) = 150;

  player.setPosition(target->position());
  float reddest = sprite->color.r;
  float pool = 150;
  for (int k = 0; k < 6 && pool == 150; ++k) {
    g.game.frame(kDelta);
    pool = HealthPools::pool(1);
    reddest = std::max(reddest, sprite->color.r);
  }
  EXPECT_EQ(pool, 150 + c.poolChange) << "the entry was not made";
  if (c.flashes) {
    EXPECT_GT(reddest, 1.9f) << "a hit did not flash the player";
  } else {
    EXPECT_EQ(reddest, 1.0f) << "a bone flashed the player as a hit does";
    EXPECT_EQ(sprite->color.g, 1.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HitFlash,
                         testing::Values(FlashCase{"bone", Into::Bone, 10, false},
                                         FlashCase{"damage_zone", Into::DamageZone, -50, true},
                                         FlashCase{"enemy", Into::Enemy, -50, true}),
                         [](const testing::TestParamInfo<FlashCase>& info) { return std::string(info.param.name); });

/// Counts the trigger entries its object hears of.
class Ears : public engine::Component {
 public:
  int heard = 0;
  void onTriggerEnter(engine::Collider2D&) override { ++heard; }
};

TEST(QuietTrigger, TellsItsOwnObjectOnly) {
  for (bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "plain");
    testing_support::TestGame t;
    t.scene("Test", [quiet](engine::Scene& s) {
      engine::PhysicsWorld::of(s).setGravity({0, 0});
      auto& volume = s.createObject("Volume");
      auto& vc = volume.addComponent<engine::BoxCollider2D>();
      vc.width = vc.height = 1;
      vc.isTrigger = true;
      vc.quiet = quiet;
      volume.addComponent<Ears>();
      auto& mover = s.createObject("Mover");
      mover.addComponent<engine::Rigidbody2D>();
      auto& mc = mover.addComponent<engine::BoxCollider2D>();
      mc.width = mc.height = 0.5f;
      mover.addComponent<Ears>();
    });
    ASSERT_TRUE(t.load("Test"));
    t.frames(3);
    EXPECT_EQ(t.object("Volume").getComponent<Ears>()->heard, 1);
    EXPECT_EQ(t.object("Mover").getComponent<Ears>()->heard, quiet ? 0 : 1);
  }
}

}  // namespace
