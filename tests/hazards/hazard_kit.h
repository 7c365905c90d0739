#pragma once
// Helpers for the hazard tests: components made through the registry by class name (as
// content makes them), bodies and trigger volumes of real Box2D, the ten pools, and a scene
// sound manager whose source counts the effects played.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "flow/health_pool.h"
#include "player/sound_manager.h"
#include "tests/support/harness.h"
#include "tests/support/scene_kit.h"

namespace engine {
inline void PrintTo(const Vec3& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << ")"; }
inline void PrintTo(const Color& c, std::ostream* os) {
  *os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}
}  // namespace engine

namespace hk {

using kit::add;

/// Opens the mixer on SDL's dummy audio driver (SDL first, so that the driver is the dummy one).
inline void openAudio() {
  testing_support::ensureSdl();
  engine::Audio::open();
}

/// A box collider of `w` x `h` world units at scale 1.
inline engine::BoxCollider2D& box(engine::GameObject& o, float w, float h, bool trigger = false, float offsetY = 0) {
  auto& b = o.addComponent<engine::BoxCollider2D>();
  b.width = w;
  b.height = h;
  b.isTrigger = trigger;
  b.offsetY = offsetY;
  return b;
}

/// A body that does not fall: what walks into volumes in these tests, moved by teleporting.
inline engine::GameObject& floater(engine::Scene& s, std::string name, std::string tag, engine::Vec3 at) {
  engine::GameObject& o = s.createObject(std::move(name));
  o.setTag(std::move(tag));
  o.setPosition(at);
  auto& rb = o.addComponent<engine::Rigidbody2D>();
  rb.gravityScale = 0;
  rb.fixedRotation = true;
  box(o, 1, 1);
  return o;
}

/// Moves a floater to `at`, at rest.
inline void teleport(engine::GameObject& o, engine::Vec3 at) {
  o.setPosition(at);
  if (auto* rb = o.getComponent<engine::Rigidbody2D>()) rb->setVelocity({0, 0});
}

/// The scene's sound manager: an object "Sound" with an AudioSource and SoundManagerScript.
inline void addSound(engine::Scene& s) {
  engine::GameObject& o = s.createObject("Sound");
  o.addComponent<engine::AudioSource>();
  add(o, "SoundManagerScript");
}

/// One-shot plays started on the scene's sound manager.
inline int plays(testing_support::TestGame& t) {
  return t.object("Sound").getComponent<engine::AudioSource>()->playsStarted();
}

/// After the sound manager has started: silences every effect but `effect`, so that plays()
/// counts only requests for that name.
inline void hearOnly(std::string_view effect) {
  ASSERT_FALSE(SoundManagerScript::pain.empty() || SoundManagerScript::laugh.empty())
      << "sounds/pain.* and laugh.* of the game's content are needed";
  if (effect == "pain") SoundManagerScript::laugh = {};
  if (effect == "laugh") SoundManagerScript::pain = {};
}

/// The ten pools, index 0 for level 1.
inline std::array<float, 10> pools() {
  std::array<float, 10> p{};
  for (int level = 1; level <= 10; ++level) p[static_cast<std::size_t>(level - 1)] = HealthPools::pool(level);
  return p;
}
inline void fillPools(float value) {
  for (int level = 1; level <= 10; ++level) HealthPools::pool(level) = value;
}
/// The pools as they were in `before`, except pool `level`, which holds `value`.
inline std::array<float, 10> poolsWith(std::array<float, 10> before, int level, float value) {
  before[static_cast<std::size_t>(level - 1)] = value;
  return before;
}

/// A level scene other than level `pool`'s: a class's pool does not depend on the scene.
inline std::string otherLevel(int pool) { return "level" + std::to_string(pool % 10 + 1); }

/// A level scene with a sound manager, one object "Hazard" of class `type` with a 1 x 1
/// trigger volume at `at`, and three bodies waiting far above it: "Hero" (tag "Player"),
/// "Player" (the name without the tag) and "Rock" (neither).
class VolumeRig {
 public:
  VolumeRig(std::string_view type, const std::string& scene, engine::Vec3 at = {0, 0, 0}) {
    openAudio();
    t.scene(scene, [type = std::string(type), at](engine::Scene& s) {
      addSound(s);
      engine::GameObject& h = s.createObject("Hazard");
      h.setPosition(at);
      h.addComponent<engine::Rigidbody2D>().bodyType = engine::BodyType::Kinematic;
      box(h, 1, 1, true);
      add(h, type);
      floater(s, "Hero", "Player", {at.x, at.y + 100, 0});
      floater(s, "Player", "Untagged", {at.x, at.y + 200, 0});
      floater(s, "Rock", "Untagged", {at.x, at.y + 300, 0});
    });
    EXPECT_TRUE(t.load(scene));
    t.frames(1);
  }
  engine::GameObject& hazard() { return t.object("Hazard"); }
  /// Teleports `who` onto the hazard and runs one frame of one physics step.
  void enter(const std::string& who) {
    teleport(t.object(who), hazard().position());
    t.frames(1, engine::Time::kFixedStep);
  }
  /// Teleports `who` away from the hazard and runs one frame of one physics step.
  void leave(const std::string& who) {
    const engine::Vec3 at = hazard().position();
    teleport(t.object(who), {at.x, at.y + 100, 0});
    t.frames(1, engine::Time::kFixedStep);
  }
  int plays() { return hk::plays(t); }

  testing_support::TestGame t;
};

}  // namespace hk
