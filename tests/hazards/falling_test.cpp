// Falling hazards, one row per class, and the dropping plank, with real Box2D bodies.
#include "hazards/falling.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/time.h"
#include "tests/hazards/hazard_kit.h"

using engine::GameObject;
using engine::Rigidbody2D;
using engine::Scene;
using engine::Time;
using testing_support::TestGame;

namespace {

constexpr float kStep = Time::kFixedStep;

void addGround(Scene& s) {
  GameObject& g = s.createObject("Ground");
  g.setPosition({0, -0.5f, 0});
  hk::box(g, 40, 1);
}

class EveryFallingHazard : public ::testing::TestWithParam<FallRow> {};

TEST_P(EveryFallingHazard, ReleasedByTheNameAndEveryImpactCostsFifty) {
  const FallRow& r = GetParam();
  hk::openAudio();
  TestGame t;
  const std::string level = hk::otherLevel(r.pool);
  t.scene(level, [&](Scene& s) {
    hk::addSound(s);
    addGround(s);
    // Hangs at y 6: a solid 1 x 1 box, and below it the release volume (y 2 .. 5).
    GameObject& h = s.createObject("Hazard");
    h.setPosition({0, 6, 0});
    auto& rb = h.addComponent<Rigidbody2D>();
    rb.isKinematic = true;
    rb.fixedRotation = true;
    hk::box(h, 1, 1);
    hk::box(h, 1, 3, true, -2.5f);
    hk::add(h, r.name);
    hk::floater(s, "Player", "Player", {10, 3, 0});
    hk::floater(s, "Imp", "Player", {-10, 3, 0});  // the tag without the name
  });
  ASSERT_TRUE(t.load(level));
  t.frames(1);
  hk::hearOnly("pain");
  hk::fillPools(200);
  const auto full = hk::pools();
  GameObject& hazard = t.object("Hazard");
  auto& body = *hazard.getComponent<Rigidbody2D>();
  GameObject& player = t.object("Player");
  GameObject& imp = t.object("Imp");
  auto at = [&](GameObject& o, engine::Vec3 p) {
    hk::teleport(o, p);
    t.frames(1, kStep);
  };

  // Hanging: the solid box touched from the side costs 50; it does not release.
  at(player, {0.9f, 6, 0});
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 150));
  EXPECT_EQ(hk::plays(t), 1);
  at(player, {10, 3, 0});
  // The tag alone neither releases nor hurts.
  at(imp, {0, 3, 0});
  at(imp, {0.9f, 6, 0});
  at(imp, {-10, 3, 0});
  EXPECT_TRUE(body.kinematic()) << "only the name \"Player\" releases";
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 150));
  t.frames(30, kStep);
  EXPECT_EQ(hazard.position().y, 6.0f) << "never entered by the player: still hanging";

  // The player walks under it: released, it falls onto the player.
  at(player, {0, 3, 0});
  EXPECT_FALSE(body.kinematic());
  ASSERT_TRUE(t.runUntil([&] { return hk::pools() != hk::poolsWith(full, r.pool, 150); }, 100, kStep));
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 100));
  EXPECT_EQ(hk::plays(t), 2);
  EXPECT_LT(hazard.position().y, 6.0f);

  // Lying on the ground, it still costs 50 on every new contact.
  at(player, {10, 3, 0});
  t.frames(100, kStep);
  EXPECT_NEAR(hazard.position().y, 0.5f, 0.05f);
  at(player, {0.9f, 0.5f, 0});
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 50));
  EXPECT_EQ(hk::plays(t), 3);
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryFallingHazard, ::testing::ValuesIn(kFallingHazards),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlankFall, FallsHalfASecondAfterTheFirstLandingAndIsGoneAfterTwo) {
  hk::openAudio();
  TestGame t;
  t.scene("level2", [](Scene& s) {
    GameObject& p = s.createObject("Plank");
    p.setPosition({0, 2, 0});
    auto& rb = p.addComponent<Rigidbody2D>();
    rb.isKinematic = true;
    hk::box(p, 4, 0.5f);
    hk::add(p, "PlankFall");
    hk::floater(s, "Player", "Player", {0, 10, 0});
    hk::floater(s, "Imp", "Player", {-10, 10, 0});
  });
  ASSERT_TRUE(t.load("level2"));
  t.frames(1);
  hk::fillPools(200);
  const auto full = hk::pools();
  Scene& scene = t.active();
  GameObject& plank = t.object("Plank");
  auto& body = *plank.getComponent<Rigidbody2D>();
  auto plankExists = [&] {
    for (const auto& o : scene.objects())
      if (o->name() == "Plank") return true;
    return false;
  };

  // The tag without the name is no landing.
  hk::teleport(t.object("Imp"), {-1, 2.7f, 0});
  t.frames(60, kStep);
  EXPECT_EQ(scene.pendingTimers(), 0u);
  EXPECT_TRUE(body.kinematic());
  hk::teleport(t.object("Imp"), {-10, 10, 0});

  // Landing at T.
  hk::teleport(t.object("Player"), {0, 2.7f, 0});
  ASSERT_TRUE(t.runUntil([&] { return scene.pendingTimers() == 2; }, 5, kStep));
  const double T = Time::time();
  // A second landing at T + 0.3 schedules again, and changes neither time.
  t.runUntil([&] { return Time::time() >= T + 0.1; }, 100, kStep);
  hk::teleport(t.object("Player"), {0, 10, 0});
  t.runUntil([&] { return Time::time() >= T + 0.3; }, 100, kStep);
  hk::teleport(t.object("Player"), {0, plank.position().y + 0.7f, 0});
  ASSERT_TRUE(t.runUntil([&] { return scene.pendingTimers() == 4; }, 5, kStep));

  double released = -1, gone = -1;
  while (Time::time() < T + 3) {
    t.frames(1, kStep);
    if (released < 0 && !body.kinematic()) released = Time::time();
    if (!plankExists()) {
      gone = Time::time();
      break;
    }
  }
  EXPECT_NEAR(released, T + 0.5, kStep + 1e-6);
  EXPECT_GE(released, T + 0.5 - 1e-6);
  EXPECT_NEAR(gone, T + 2, kStep + 1e-6);
  EXPECT_GE(gone, T + 2 - 1e-6);
  EXPECT_EQ(scene.pendingTimers(), 0u) << "the second landing's calls die with the plank";
  EXPECT_EQ(hk::pools(), full) << "a plank does no damage";
}

}  // namespace
