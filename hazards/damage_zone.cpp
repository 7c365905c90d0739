/*
 * Builds one registered component class per row of kDamageZones; each instance keeps pointers to
 * its row and health pool, taken at construction, and a trigger entry uses them to subtract health
 * and choose whether to play the sound.
 */
#include "hazards/damage_zone.h"

#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/physics/physics.h"
#include "flow/health_pool.h"
#include "player/sound_manager.h"

DamageZone::DamageZone(const ZoneRow& row) : row_(&row), pool_(&HealthPools::pool(row.pool)) {}

void DamageZone::onTriggerEnter(engine::Collider2D& other) {
  const bool player = other.gameObject().compareTag("Player");
  // No floor is applied here: 200 taken from a pool holding 100 leaves -100.
  if (player) *pool_ = *pool_ - row_->amount;
  if (player || row_->painForAnyone) SoundManagerScript::PlaySound("pain");
}

void registerDamageZones(engine::Registry& registry) {
  for (const ZoneRow& row : kDamageZones) {
    // The factory holds a reference to the row after this loop ends, which works because
    // kDamageZones has static storage.
    auto type = registry.add<DamageZone>(std::string(row.name), [&row] { return std::make_unique<DamageZone>(row); });
    type.doc("The player entering its trigger volume costs " + std::to_string(static_cast<int>(row.amount)) +
             " from pool " + std::to_string(row.pool) + " and plays \"pain\"" +
             (row.painForAnyone ? "; any other collider plays \"pain\" too" : ""))
        .needs("Collider2D");
    if (row.declaresRespawn)
      type.field("Respawn", &DamageZone::Respawn, "Free for level designers; no behaviour reads it");
  }
}
