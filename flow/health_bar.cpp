/*
 * Shows one level's health pool as an Image's fill, caps the pool and requests the level's scene
 * once it is empty. start() must run before update(), which uses the image and pool pointers
 * resolved there.
 */
#include "flow/health_bar.h"

#include <cassert>
#include <string>

#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/ui/widgets.h"
#include "flow/health_pool.h"
#include "flow/scene_catalogue.h"

namespace {
// Evaluated at compile time, so a misplaced or duplicate row stops the build.
constexpr bool rowsMatchLevels() {
  for (std::size_t i = 0; i < kHealthBars.size(); ++i) {
    const HealthBarRow& r = kHealthBars[i];
    if (r.level != static_cast<int>(i) + 1 || r.scene != levelSceneName(r.level)) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (kHealthBars[j].name == r.name) return false;
  }
  return true;
}
static_assert(rowsMatchLevels(), "health bar N owns pool N, reloads \"levelN\", and names are unique");
}  // namespace

void HealthBar::start() {
  healthBar = gameObject().getComponent<engine::Image>();
  assert(healthBar && "a health bar needs an Image on its own object");
  health_ = &HealthPools::pool(row_.level);
  *health_ = maxHealth;
}

void HealthBar::update() {
  float& pool = *health_;
  // A pool of 50 gives 0.25; one of 250 gives 1.25, which setFillAmount() holds at 1 before the
  // pool itself is cut to 200.
  healthBar->setFillAmount(pool / maxHealth);
  if (pool > maxHealth) pool = maxHealth;
  if (pool <= 0) engine::SceneManager::loadScene(row_.scene);
}

void registerHealthBars(engine::Registry& registry) {
  for (const HealthBarRow& row : kHealthBars) {
    // Capturing the row by reference works because kHealthBars has static storage and outlives the
    // factory.
    registry
        .add<HealthBar>(std::string(row.name), [&row] { return std::make_unique<HealthBar>(row); })
        .doc("Shows health pool " + std::to_string(row.level) + " as the fill of this object's Image; reloads \"" +
             std::string(row.scene) + "\" when it is empty")
        .needs("Image");
  }
}
