// Damage zones, one row per class, through real trigger volumes.
#include <gtest/gtest.h>

#include <string>

#include "hazards/damage_zone.h"
#include "tests/hazards/hazard_kit.h"

namespace {

// The parameter is a row of kDamageZones, so a row added to the table runs through the same
// sequence of entering, staying and leaving without new test code.
class EveryZone : public ::testing::TestWithParam<ZoneRow> {};

TEST_P(EveryZone, PlayerTagCostsTheAmountFromTheClassPool) {
  const ZoneRow& r = GetParam();
  hk::VolumeRig rig(r.name, hk::otherLevel(r.pool));
  hk::hearOnly("pain");
  // With 200 in the pools, a row of 50 leaves 150 and then 100, while a row of 200 leaves 0 and
  // then -200.
  hk::fillPools(200);
  const auto full = hk::pools();
  const float once = 200 - r.amount;

  rig.enter("Hero");
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, once));
  EXPECT_EQ(rig.plays(), 1);
  rig.enter("Hero");  // staying inside
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, once));
  EXPECT_EQ(rig.plays(), 1);
  rig.leave("Hero");
  rig.enter("Hero");
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, once - r.amount)) << "no clamp: the bar alone acts";
  EXPECT_EQ(rig.plays(), 2);

  // Neither object may cost anything. For riseM1 the two entries still add one play each to the
  // Hero's two, which gives the 4 below; the other rows stay at 2.
  rig.enter("Player");  // the name without the tag
  rig.enter("Rock");
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, once - r.amount));
  EXPECT_EQ(rig.plays(), r.name == "riseM1" ? 4 : 2) << "only riseM1 is heard for anyone";
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryZone, ::testing::ValuesIn(kDamageZones),
                         [](const auto& info) { return std::string(info.param.name); });

// What the rows say, spelled out once more against the table: a typo in the table fails here.
TEST(DamageZones, PoolsAndAmounts) {
  struct Expect {
    const char* name;
    int pool;
    float amount;
  };
  const Expect expected[] = {{"spike", 1, 50},       {"stake", 10, 200},    {"Fire", 2, 100},
                             {"PenHurt", 4, 50},     {"PenHurt2", 6, 50},   {"PenHurt3", 7, 50},
                             {"PenHurt10", 10, 50},  {"SpikeKill", 4, 200}, {"WaterKill", 3, 200},
                             {"WaterKill2", 7, 200}, {"FenceKill", 9, 200}, {"riseM1", 9, 50}};
  ASSERT_EQ(std::size(expected), kDamageZones.size());
  for (std::size_t i = 0; i < kDamageZones.size(); ++i) {
    EXPECT_EQ(kDamageZones[i].name, expected[i].name);
    EXPECT_EQ(kDamageZones[i].pool, expected[i].pool) << expected[i].name;
    EXPECT_EQ(kDamageZones[i].amount, expected[i].amount) << expected[i].name;
  }
}

// The Hero starts 100 units up, outside the three boxes, and is then put among them so that they
// act in the same step. Pool 1 loses 50 (200 to 150), pool 10 loses 200 and 50 (200 to -50), and
// pool 3 shows that unrelated pools keep their value.
TEST(DamageZones, TwoZonesInOneStepSubtractBoth) {
  hk::openAudio();
  testing_support::TestGame t;
  t.scene("level3", [](engine::Scene& s) {
    for (const char* name : {"spike", "PenHurt10", "stake"}) {
      engine::GameObject& z = s.createObject(name);
      hk::box(z, 2, 2, true);
      hk::add(z, name);
    }
    hk::floater(s, "Hero", "Player", {0, 100, 0});
  });
  ASSERT_TRUE(t.load("level3"));
  t.frames(1);
  // Filled after the first frame, so nothing that the load or that frame does to the pools reaches
  // the expected values.
  hk::fillPools(200);
  hk::teleport(t.object("Hero"), {0, 0, 0});
  t.frames(1, engine::Time::kFixedStep);
  EXPECT_EQ(HealthPools::pool(1), 150);
  EXPECT_EQ(HealthPools::pool(10), -50) << "200 and 50 from pool 10 in one step";
  EXPECT_EQ(HealthPools::pool(3), 200);
}

}  // namespace
