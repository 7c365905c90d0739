/*
 * Handles two reactions to a trigger contact. A pickup writes straight into the health pool whose
 * address it took when it was built. The hit flash works in two steps that share the sprite found
 * at start: the contact overwrites the tint, and later updates fade it.
 */
#include "hazards/pickup.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/render/sprite.h"
#include "flow/health_pool.h"
#include "player/sound_manager.h"

// Keeps the row's address, not a copy, so the row must outlive the component; the rows of
// kHealthPickups last as long as the program.
HealthPickup::HealthPickup(const PickupRow& row) : row_(&row), pool_(&HealthPools::pool(row.pool)) {}

void HealthPickup::onTriggerEnter(engine::Collider2D& /*other*/) {
  *pool_ = *pool_ + row_->amount;
  SoundManagerScript::PlaySound("laugh");
  gameObject().scene().destroy(gameObject());
}

void ColourHit::start() { sr = gameObject().getComponent<engine::SpriteRenderer>(); }

void ColourHit::onTriggerEnter(engine::Collider2D& /*other*/) {
  if (sr) sr->color = {2, 0, 0, 1};
}

void ColourHit::update() {
  if (!sr) return;  // content guarantees the sprite (needs "SpriteRenderer")
  // Each step covers a fraction of what is left, so the fade slows as it nears white. A frame of
  // 0.15 s gives t = 0.1: red goes from 2 to 1.9, green from 0 to 0.1.
  const float t = std::clamp(engine::Time::deltaTime() / kFadeSeconds, 0.0f, 1.0f);
  engine::Color& c = sr->color;
  c.r = c.r + (1 - c.r) * t;
  c.g = c.g + (1 - c.g) * t;
  c.b = c.b + (1 - c.b) * t;
  c.a = c.a + (1 - c.a) * t;
}

void registerPickups(engine::Registry& registry) {
  for (const PickupRow& row : kHealthPickups) {
    registry.add<HealthPickup>(std::string(row.name), [&row] { return std::make_unique<HealthPickup>(row); })
        .doc("Whatever enters its trigger volume adds 10 to pool " + std::to_string(row.pool) +
             ", plays \"laugh\" and removes the pickup at the end of the frame")
        .needs("Collider2D");
  }
  registry.add<ColourHit>("ColourHit")
      .doc("Flashes this object's sprite red on any entry into its trigger volume; fades back to white over ~1.5 s")
      .needs("SpriteRenderer")
      .needs("Collider2D");
}
