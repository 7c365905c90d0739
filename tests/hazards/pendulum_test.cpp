// Pendulum: the push rule's strict comparisons, and a hinged Box2D body kept swinging.
#include "hazards/pendulum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/time.h"
#include "tests/hazards/hazard_kit.h"

using engine::GameObject;
using engine::Rigidbody2D;
using engine::Scene;
using engine::Time;
using testing_support::TestGame;

namespace {

struct Config {
  float left, right, threshold;
};

void configure(engine::Component& c, const Config& k) {
  auto set = [&](std::string_view field, float value) { c.type()->findField(field)->set(c, value); };
  set("leftPushRange", k.left);
  set("rightPushRange", k.right);
  set("velocityThreshold", k.threshold);
}

struct PushCase {
  Config config;
  float z;      // orientation z component
  float omega;  // angular velocity before the push
  float after;  // angular velocity after it
};

const PushCase kPushCases[] = {
    {{-0.3f, 0.3f, 1}, 0.1f, 0.5f, 1},     // outward, slow, inside the positive band
    {{-0.3f, 0.3f, 1}, -0.1f, -0.5f, -1},  // the same on the negative side
    {{-0.3f, 0.3f, 1}, 0.3f, 0.5f, 0.5f},  // exactly on the bound
    {{-0.3f, 0.3f, 1}, -0.3f, -0.5f, -0.5f},
    {{-0.3f, 0.3f, 1}, 0, 0.5f, 0.5f},       // z exactly 0
    {{-0.3f, 0.3f, 1}, 0.5f, 0.5f, 0.5f},    // outside the band
    {{-0.3f, 0.3f, 1}, 0.1f, -0.5f, -0.5f},  // moving back toward rest
    {{-0.3f, 0.3f, 1}, -0.1f, 0.5f, 0.5f},
    {{-0.3f, 0.3f, 1}, 0.1f, 0, 0},  // standing still
    {{-0.3f, 0.3f, 1}, 0.1f, 2, 2},  // faster than the threshold keeps its speed
    {{-0.3f, 0.3f, 1}, -0.1f, -2, -2},
    {{0, 0.3f, 1}, -0.1f, -0.5f, -0.5f},    // leftPushRange 0: the negative side is closed
    {{-0.3f, 0, 1}, 0.1f, 0.5f, 0.5f},      // rightPushRange 0: the positive side is closed
    {{-0.3f, 0.3f, -1}, 0.1f, 0.5f, 0.5f},  // a negative threshold never pushes
    {{-0.3f, 0.3f, -1}, -0.1f, -0.5f, -0.5f},
    {{-0.3f, 0.3f, 0}, 0.1f, 0.5f, 0.5f},  // nor does the default 0
};

TEST(Pendulum, PushesOnlyAnOutwardSwingSlowerThanTheThresholdInsideABand) {
  for (const PushCase& c : kPushCases) {
    SCOPED_TRACE("z " + std::to_string(c.z) + " omega " + std::to_string(c.omega) + " threshold " +
                 std::to_string(c.config.threshold));
    TestGame t;
    Pendulum* pendulum = nullptr;
    t.scene("Test", [&](Scene& s) {
      GameObject& o = s.createObject("Pendulum");
      o.addComponent<Rigidbody2D>().bodyType = engine::BodyType::Kinematic;  // keeps whatever velocity it is given
      hk::box(o, 1, 1);
      pendulum = &hk::add<Pendulum>(o, "Pendulum");
      configure(*pendulum, c.config);
    });
    ASSERT_TRUE(t.load("Test"));
    t.frames(1, 0);  // start: the kick
    auto& rb = *t.object("Pendulum").getComponent<Rigidbody2D>();
    EXPECT_EQ(rb.angularVelocity(), c.config.threshold) << "the start kick";
    t.object("Pendulum").setRotation({0, 0, c.z, std::sqrt(1 - c.z * c.z)});
    rb.setAngularVelocity(c.omega);
    pendulum->Push();
    EXPECT_EQ(rb.angularVelocity(), c.after);
  }
}

struct Swing {
  float finalAngle = 0;
  float maxZ = -1, minZ = 1;  // over the last five seconds
};

/// A 0.5 x 0.5 body hanging 2 units below a world hinge, damped so that it would stop within
/// a minute on its own. With `config` it carries a Pendulum; without, a start kick of `kick`.
Swing swing(const Config* config, float kick, float seconds) {
  TestGame t;
  t.scene("Test", [&](Scene& s) {
    GameObject& o = s.createObject("Bob");
    o.addComponent<Rigidbody2D>().angularDamping = 0.5f;
    hk::box(o, 0.5f, 0.5f);
    auto& hinge = o.addComponent<engine::HingeJoint2D>();
    hinge.anchorY = 2;
    if (config) {
      configure(hk::add(o, "Pendulum"), *config);
    } else {
      struct Kick : engine::Component {
        float w = 0;
        void start() override { gameObject().getComponent<Rigidbody2D>()->setAngularVelocity(w); }
      };
      o.addComponent<Kick>().w = kick;
    }
  });
  EXPECT_TRUE(t.load("Test"));
  GameObject& bob = t.object("Bob");
  Swing out;
  const int frames = static_cast<int>(seconds / Time::kFixedStep);
  for (int i = 0; i < frames; ++i) {
    t.frames(1, Time::kFixedStep);
    if (i >= frames - 250) {
      out.maxZ = std::max(out.maxZ, bob.rotation().z);
      out.minZ = std::min(out.minZ, bob.rotation().z);
    }
  }
  out.finalAngle = bob.rotation().angleZ();
  return out;
}

TEST(Pendulum, KeepsSwingingForAMinute) {
  const Config pushed{-0.2f, 0.2f, 1};
  const Swing s = swing(&pushed, 0, 60);
  EXPECT_GT(s.maxZ, 0.15f) << "still swinging out on the positive side";
  EXPECT_LT(s.minZ, -0.15f) << "and on the negative side";
  const Swing left = swing(nullptr, 1, 60);
  EXPECT_LT(std::max(left.maxZ, -left.minZ), 0.01f) << "unpushed, the same body has come to rest";
}

TEST(Pendulum, NeverPushesInTheExcludedCases) {
  // With no push the run is exactly that of a body given the same start kick.
  const Config excluded[] = {
      {-0.2f, 0.2f, 0},   // threshold 0
      {-0.2f, 0.2f, -1},  // negative threshold
      {0, 0, 1},          // both bands closed
      {0.2f, -0.2f, 1},   // bounds on the wrong sides
  };
  for (const Config& c : excluded) {
    SCOPED_TRACE("left " + std::to_string(c.left) + " right " + std::to_string(c.right) + " threshold " +
                 std::to_string(c.threshold));
    EXPECT_EQ(swing(&c, 0, 10).finalAngle, swing(nullptr, c.threshold, 10).finalAngle);
  }
  const Config pushed{-0.2f, 0.2f, 1};
  EXPECT_NE(swing(&pushed, 0, 10).finalAngle, swing(nullptr, 1, 10).finalAngle) << "a push shows";
}

}  // namespace
