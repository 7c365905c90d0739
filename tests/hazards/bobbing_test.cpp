// Bobbing hazards: the heights on the fixed-step clock and the contacts, one row per class.
#include "hazards/bobbing.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/time.h"
#include "tests/hazards/hazard_kit.h"

using engine::GameObject;
using engine::Scene;
using engine::Time;
using testing_support::TestGame;

namespace {

void setFloat(engine::Component& c, std::string_view field, float value) { c.type()->findField(field)->set(c, value); }

TEST(Bobbing, HeightsOnTheFixedStepClock) {
  TestGame t;
  t.scene("Test", [](Scene& s) {
    GameObject& o = s.createObject("Bob");
    o.setPosition({7, 2, 4});
    auto& b = hk::add(o, "UpDown");
    setFloat(b, "freq", 0.5f);
    setFloat(b, "amp", 3);
    GameObject& still = s.createObject("Still");
    still.setPosition({0, 2, 0});
    setFloat(hk::add(still, "jack"), "freq", 0.5f);  // amp 0: stays put
  });
  ASSERT_TRUE(t.load("Test"));
  GameObject& bob = t.object("Bob");
  // Frames of one fixed step each; the first frame, of delta 0, runs before any step.
  t.frames(1, 0);
  ASSERT_EQ(Time::fixedTime(), 0.0f);
  EXPECT_EQ(bob.position().y, 2.0f);
  struct At {
    int frames;  // more frames of `delta` each
    float delta;
    float clock;
  };
  float heights[5];
  // The last marks' frames are longer than a step: 17 frames of 0.03 s make 25 steps and
  // leave 0.01 s over, so the fixed clock reads 3.5 while the frame clock reads 3.51.
  const At marks[] = {{25, Time::kFixedStep, 0.5f},
                      {25, Time::kFixedStep, 1},
                      {50, Time::kFixedStep, 2},
                      {50, Time::kFixedStep, 3},
                      {17, 0.03f, 3.5f}};
  for (int i = 0; i < 5; ++i) {
    t.frames(marks[i].frames, marks[i].delta);
    ASSERT_EQ(Time::fixedTime(), marks[i].clock);
    heights[i] = bob.position().y;
  }
  EXPECT_NEAR(heights[0], 4.1213f, 1e-4f);
  EXPECT_EQ(heights[1], 5.0f);
  EXPECT_LT(heights[2], 2.0f) << "sin of single-precision pi is about -8.7e-8, not 0";
  EXPECT_GT(heights[2], 1.99999f);
  EXPECT_FLOAT_EQ(heights[3], -1.0f);
  EXPECT_NEAR(heights[4], -0.1213f, 1e-4f) << "2 + 3 sin(1.75 pi); the frame clock's 3.51 gives -0.088";
  EXPECT_EQ(bob.position().x, 7.0f);
  EXPECT_EQ(bob.position().z, 4.0f);
  EXPECT_EQ(t.object("Still").position().y, 2.0f);

  // The height belongs to the hazard; x and z changed by others survive.
  bob.setPosition({9, 40, 1});
  t.frames(1, 0);
  EXPECT_EQ(bob.position().y, heights[4]);
  EXPECT_EQ(bob.position().x, 9.0f);
  EXPECT_EQ(bob.position().z, 1.0f);
}

TEST(Bobbing, PhaseIsTheClocksNotTheHazards) {
  TestGame t;
  t.scene("Test", [](Scene& s) {
    GameObject& o = s.createObject("Early");
    auto& b = hk::add(o, "PupDown");
    setFloat(b, "freq", 0.7f);
    setFloat(b, "amp", 2);
  });
  ASSERT_TRUE(t.load("Test"));
  t.frames(37, Time::kFixedStep);
  GameObject& late = t.active().createObject("Late");
  auto& b = hk::add(late, "PupDown");
  setFloat(b, "freq", 0.7f);
  setFloat(b, "amp", 2);
  t.frames(20, Time::kFixedStep);
  EXPECT_EQ(late.position().y, t.object("Early").position().y);
}

class EveryBobbingHazard : public ::testing::TestWithParam<BobRow> {};

TEST_P(EveryBobbingHazard, PlayerTagCostsFiftyFromTheClassPool) {
  const BobRow& r = GetParam();
  hk::VolumeRig rig(r.name, hk::otherLevel(r.pool));
  hk::hearOnly("pain");
  hk::fillPools(200);
  const auto full = hk::pools();
  rig.enter("Hero");
  rig.enter("Hero");
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 150));
  EXPECT_EQ(rig.plays(), 1);
  rig.leave("Hero");
  rig.enter("Hero");
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 100));
  EXPECT_EQ(rig.plays(), 2);
  rig.enter("Player");
  rig.enter("Rock");
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 100));
  EXPECT_EQ(rig.plays(), 2) << "nothing but the player is heard";
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryBobbingHazard, ::testing::ValuesIn(kBobbingHazards),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Bobbing, RisingIntoAPlayerStandingStillHurts) {
  hk::openAudio();
  TestGame t;
  t.scene("level1", [](Scene& s) {
    hk::addSound(s);
    GameObject& o = s.createObject("Bat");
    o.setPosition({0, 2, 0});
    o.addComponent<engine::Rigidbody2D>().bodyType = engine::BodyType::Kinematic;
    hk::box(o, 1, 1, true);
    auto& b = hk::add(o, "BatUpDown2");
    setFloat(b, "freq", 0.5f);
    setFloat(b, "amp", 3);
    hk::floater(s, "Hero", "Player", {0, 5, 0});  // at rest, at the top of the swing
  });
  ASSERT_TRUE(t.load("level1"));
  t.frames(1, 0);
  hk::fillPools(200);
  t.frames(30, Time::kFixedStep);  // up to clock 0.6: 2 + 3 sin(0.3 pi) = 4.43, overlapping
  EXPECT_EQ(HealthPools::pool(4), 150);
  EXPECT_EQ(hk::plays(t), 1);
}

}  // namespace
