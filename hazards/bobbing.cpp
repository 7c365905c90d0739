#include "hazards/bobbing.h"

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "flow/health_pool.h"
#include "player/sound_manager.h"

namespace {
constexpr float kPi = 3.1415927f;  // pi rounded to single precision, as the motion is defined
}

// Example: freq 0.5 at t = 1 gives a phase of pi / 2, so the lift is about amp, the top of a
// four-second cycle.
float bobLift(float freq, float amp, float t) {
  // One product per statement keeps the order (t * pi) * freq, and keeps s * amp unfused.
  float phase = t * kPi;
  phase = phase * freq;
  const float s = std::sin(phase);
  return s * amp;
}

// Keeps the row's address, so the row must outlive the component; the table's rows do.
BobbingHazard::BobbingHazard(const BobRow& row) : row_(&row), pool_(&HealthPools::pool(row.pool)) {}

void BobbingHazard::start() { posOffset = gameObject().position(); }

void BobbingHazard::update() {
  // Starting from the saved height each time keeps rounding errors from adding up.
  tempPos = posOffset;
  engine::GameObject& object = gameObject();
  const float x = object.position().x;
  const float lift = bobLift(freq, amp, engine::Time::fixedTime());
  const float y = tempPos.y + lift;
  const float z = object.position().z;
  object.setPosition({x, y, z});
}

void BobbingHazard::onTriggerEnter(engine::Collider2D& other) {
  if (!other.gameObject().compareTag("Player")) return;
  *pool_ = *pool_ - row_->amount;
  SoundManagerScript::PlaySound("pain");
}

void registerBobbingHazards(engine::Registry& registry) {
  for (const BobRow& row : kBobbingHazards) {
    registry.add<BobbingHazard>(std::string(row.name), [&row] { return std::make_unique<BobbingHazard>(row); })
        .doc(
            "Bobs amp above and below its start height, freq/2 cycles per second; the player entering its trigger "
            "volume costs 50 from pool " +
            std::to_string(row.pool) + " and plays \"pain\"")
        .needs("Collider2D")
        .field("freq", &BobbingHazard::freq, "Phase factor: one cycle takes 2 / freq seconds")
        .field("amp", &BobbingHazard::amp, "Swing above and below the start height (world units)");
  }
}
