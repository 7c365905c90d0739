#include "hazards/patrol.h"

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "flow/health_pool.h"
#include "player/sound_manager.h"

// For Ghost1 (13 to 50, speed 10) with dt 0.1, x 50.5 going right turns and gives 49.5, while
// exactly 50 does not turn and gives 51.
PatrolStep patrolStep(const PatrolRow& row, float x, bool moveRight, float moveSpeed, float dt) {
  // Right first: a position beyond both bounds would keep moving right (no row can meet it).
  if (x > row.right) moveRight = false;
  if (x < row.left) moveRight = true;
  // The product is its own statement so that no compiler fuses it into the add.
  const float step = moveSpeed * dt;
  return {moveRight ? x + step : x - step, moveRight};
}

void Patrol::tick(engine::GameObject& object) {
  const PatrolRow& row = *row_;
  const engine::Vec3 p = object.position();
  const PatrolStep next = patrolStep(row, p.x, moveRight, moveSpeed, engine::Time::deltaTime());
  // Stored before the scale is chosen; otherwise the object would face the old way during the
  // frame in which it turns.
  moveRight = next.moveRight;
  object.setPosition({next.x, p.y, 0});
  if (row.faces) object.setLocalScale({moveRight ? row.scaleRightX : row.scaleLeftX, row.scaleY, 0});
}

// Mover rows carry pool 0, outside the 1 to 10 range checked for the enemy table, so only enemy
// rows belong here.
PatrollingEnemy::PatrollingEnemy(const PatrolRow& row) : patrol_(row), pool_(&HealthPools::pool(row.pool)) {}

void PatrollingEnemy::onTriggerEnter(engine::Collider2D& other) {
  if (other.gameObject().compareTag("Player")) *pool_ = *pool_ + -kDamage;
  // Every collider that enters is heard, the player or not.
  SoundManagerScript::PlaySound("pain");
}

void registerPatrols(engine::Registry& registry) {
  for (const PatrolRow& row : kPatrollingEnemies) {
    registry.add<PatrollingEnemy>(std::string(row.name), [&row] { return std::make_unique<PatrollingEnemy>(row); })
        .doc("Patrols x " + std::to_string(static_cast<int>(row.left)) + " .. " +
             std::to_string(static_cast<int>(row.right)) +
             "; the player entering its trigger volume costs 50 from pool " + std::to_string(row.pool) +
             ", and any entry plays \"pain\"")
        .needs("Collider2D")
        .field("Respawn", &PatrollingEnemy::Respawn, "Free for level designers; no behaviour reads it");
  }
  for (const PatrolRow& row : kMovers) {
    auto type = registry.add<Mover>(std::string(row.name), [&row] { return std::make_unique<Mover>(row); });
    type.doc("Shuttles along x between " + std::to_string(static_cast<int>(row.left)) + " and " +
             std::to_string(static_cast<int>(row.right)) + (row.faces ? ", facing the way it goes" : "") +
             "; never hurts" +
             (row.faces ? ""
                        : ". With a solid collider on a layer the player stands on it is a platform: the physics "
                          "carries whoever stands on it"));
    if (row.declaresRespawn) type.field("Respawn", &Mover::Respawn, "Free for level designers; no behaviour reads it");
  }
}
