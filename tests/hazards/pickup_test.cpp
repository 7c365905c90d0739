// Health pickups, one row per class, and the hit flash, through real trigger volumes.
#include "hazards/pickup.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/time.h"
#include "engine/render/sprite.h"
#include "tests/hazards/hazard_kit.h"

using engine::Color;
using engine::GameObject;
using engine::Scene;
using engine::Time;
using testing_support::TestGame;

namespace {

constexpr float kStep = Time::kFixedStep;

bool exists(Scene& s, std::string_view name) {
  for (const auto& o : s.objects())
    if (o->name() == name) return true;
  return false;
}

class EveryPickup : public ::testing::TestWithParam<PickupRow> {};

TEST_P(EveryPickup, AnyColliderTakesTenAndLaughsAndThePickupIsGoneNextFrame) {
  const PickupRow& r = GetParam();
  // The scene is a level other than the one of the row's pool, so a pickup that credited the
  // current level's pool would fail here.
  hk::VolumeRig rig(r.name, hk::otherLevel(r.pool));
  hk::hearOnly("laugh");
  hk::fillPools(150);
  const auto before = hk::pools();
  rig.enter("Rock");  // not the player: it takes the pickup all the same
  EXPECT_EQ(hk::pools(), hk::poolsWith(before, r.pool, 160));
  EXPECT_EQ(rig.plays(), 1);
  EXPECT_FALSE(exists(rig.t.active(), "Hazard")) << "removed at the end of the frame of the contact";
  hk::teleport(rig.t.object("Hero"), {0, 0, 0});
  rig.t.frames(3, kStep);
  EXPECT_EQ(hk::pools(), hk::poolsWith(before, r.pool, 160));
  EXPECT_EQ(rig.plays(), 1);
}

TEST_P(EveryPickup, TwoContactsInOneFrameBothCountWithoutAClamp) {
  const PickupRow& r = GetParam();
  hk::VolumeRig rig(r.name, hk::otherLevel(r.pool));
  hk::hearOnly("laugh");
  // 195 + 10 + 10 = 215; the first contact alone already passes 200, so a clamp there would show.
  hk::fillPools(195);
  const auto before = hk::pools();
  // Both are moved before the single frame runs, because the pickup is gone once the frame of its
  // first contact ends.
  hk::teleport(rig.t.object("Hero"), {0, 0, 0});
  hk::teleport(rig.t.object("Rock"), {0, 0, 0});
  rig.t.frames(1, kStep);
  EXPECT_EQ(hk::pools(), hk::poolsWith(before, r.pool, 215)) << "the bar alone caps a pool";
  EXPECT_EQ(rig.plays(), 2);
  EXPECT_FALSE(exists(rig.t.active(), "Hazard"));
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryPickup, ::testing::ValuesIn(kHealthPickups),
                         [](const auto& info) { return std::string(info.param.name); });

class ColourHitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t.scene("Test", [](Scene& s) {
      GameObject& o = s.createObject("Flash");
      o.addComponent<engine::SpriteRenderer>();
      hk::box(o, 1, 1, true);
      hk::add(o, "ColourHit");
      hk::floater(s, "Rock", "Untagged", {0, 100, 0});
    });
    ASSERT_TRUE(t.load("Test"));
    t.frames(1, kFrame);
    sr = t.object("Flash").getComponent<engine::SpriteRenderer>();
  }
  /// Moves the rock into the volume and runs 15 ms frames up to the one whose contact reddens
  /// the sprite (the fade only ever lowers red).
  void flash() {
    // A rock left inside by an earlier flash must first leave the volume, or the move back in
    // would be no new entry.
    hk::teleport(t.object("Rock"), {0, 100, 0});
    t.frames(2, kStep);
    hk::teleport(t.object("Rock"), {0, 0, 0});
    // A 15 ms frame is shorter than a fixed step, so a frame may pass without physics and the
    // contact can come a frame or more later.
    for (int i = 0; i < 5; ++i) {
      const float before = sr->color.r;
      t.frames(1, kFrame);
      if (sr->color.r > before) return;
    }
    FAIL() << "no flash";
  }
  void frameOf(float delta) {
    Time::setTimeScale(delta / Time::kMaxRealDelta);
    t.frames(1, Time::kMaxRealDelta);
    Time::setTimeScale(1);
  }
  static constexpr float kFrame = 0.015f;
  TestGame t;
  engine::SpriteRenderer* sr = nullptr;
};

void expectColor(const Color& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

TEST_F(ColourHitTest, OneFifteenMillisecondFrameAfterTheFlash) {
  flash();  // the contact's frame: red (2, 0, 0, 1), then that frame's fade
  // The fade's fraction is delta / 1.5, here 0.01: red 2 - 0.01 x 1 = 1.99, green and blue 0 +
  // 0.01 x 1. The next frame covers 0.01 of what is left: 1.99 - 0.0099 = 1.9801.
  expectColor(sr->color, 1.99f, 0.01f, 0.01f, 1);
  t.frames(1, kFrame);
  expectColor(sr->color, 1.9801f, 0.0199f, 0.0199f, 1);
}

TEST_F(ColourHitTest, PausedHoldsAndLongFramesTurnWhiteAtOnce) {
  flash();
  const Color held = sr->color;
  frameOf(0);
  EXPECT_EQ(sr->color, held) << "time scale 0: the flash holds";
  frameOf(1.5f);
  EXPECT_EQ(sr->color, (Color{1, 1, 1, 1}));
  flash();
  // 3 / 1.5 = 2, if not held at 1, would carry red past white, from 1.99 to 0.01.
  frameOf(3);
  EXPECT_EQ(sr->color, (Color{1, 1, 1, 1})) << "the fraction is held at 1";
}

TEST_F(ColourHitTest, AContactDuringTheFadeStartsAgainFromRed) {
  flash();
  // Red is down to about 1.81 after these frames, so ending at 1.99 again shows a restart and not
  // a continued fade.
  t.frames(20, kFrame);
  ASSERT_LT(sr->color.r, 1.9f);
  flash();
  expectColor(sr->color, 1.99f, 0.01f, 0.01f, 1);
}

TEST_F(ColourHitTest, ATintFromTheSceneIsDrawnTowardWhite) {
  // No contact is needed: the fade runs on whatever colour the sprite has, alpha included, and
  // 0.75 / 1.5 covers half the way to 1, from 0.5 to 0.75.
  sr->color = {0.5f, 0.5f, 0.5f, 0.5f};
  frameOf(0.75f);
  expectColor(sr->color, 0.75f, 0.75f, 0.75f, 0.75f);
}

}  // namespace
