#include "hazards/falling.h"

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "flow/health_pool.h"
#include "player/sound_manager.h"

namespace {
// Accepts null, since a collision hands over a pointer; the match is case-sensitive, so "player"
// fails.
bool isPlayer(const engine::GameObject* object) { return object && object->name() == "Player"; }
}  // namespace

FallingHazard::FallingHazard(const FallRow& row) : row_(&row), pool_(&HealthPools::pool(row.pool)) {}

void FallingHazard::start() { rb = gameObject().getComponent<engine::Rigidbody2D>(); }

void FallingHazard::onTriggerEnter(engine::Collider2D& other) {
  // Content guarantees the body (needs "Rigidbody2D"); an object built in code without one
  // simply never falls.
  if (isPlayer(&other.gameObject()) && rb) rb->setKinematic(false);
}

void FallingHazard::onCollisionEnter(const engine::Collision2D& collision) {
  if (!isPlayer(collision.gameObject)) return;
  *pool_ = *pool_ - row_->amount;
  SoundManagerScript::PlaySound("pain");
}

void PlankFall::start() { rb = gameObject().getComponent<engine::Rigidbody2D>(); }

void PlankFall::onCollisionEnter(const engine::Collision2D& collision) {
  if (!isPlayer(collision.gameObject)) return;
  engine::Scene& scene = gameObject().scene();
  // The string must stay equal to the method name registered below, because the call is made by
  // name.
  scene.invoke(*this, "DropPlatform", kDropDelay);
  // Both delays count from the same contact, so the plank falls for 2.0 - 0.5 = 1.5 s before
  // removal.
  scene.destroy(gameObject(), kRemovalDelay);
}

void PlankFall::DropPlatform() {
  if (rb) rb->setKinematic(false);
}

void registerFallingHazards(engine::Registry& registry) {
  for (const FallRow& row : kFallingHazards) {
    registry.add<FallingHazard>(std::string(row.name), [&row] { return std::make_unique<FallingHazard>(row); })
        .doc(
            "Hangs (kinematic) until the object named \"Player\" enters its trigger volume, then falls; every solid "
            "contact with \"Player\" costs 50 from pool " +
            std::to_string(row.pool) + " and plays \"pain\"")
        .needs("Rigidbody2D")
        .needs("Collider2D");
  }
  registry.add<PlankFall>("PlankFall")
      .doc("Platform that falls 0.5 s after the object named \"Player\" touches it and is removed 2 s after")
      .needs("Rigidbody2D")
      .needs("Collider2D")
      .method("DropPlatform", [](engine::Component& c, int) { static_cast<PlankFall&>(c).DropPlatform(); });
}
