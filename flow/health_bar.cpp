#include "flow/health_bar.h"

#include <cassert>
#include <string>

#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/ui/widgets.h"
#include "flow/health_pool.h"
#include "flow/scene_catalogue.h"
#include "player/sound_manager.h"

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
  HealthPools::endLoss();
}

HealthBar::~HealthBar() {
  if (lost_) HealthPools::endLoss();
}

void HealthBar::update() {
  float& pool = *health_;
  healthBar->setFillAmount(lost_ ? 0 : pool / maxHealth);
  if (pool > maxHealth) pool = maxHealth;
  if (pool <= 0 && !lost_) {
    lost_ = true;
    HealthPools::beginLoss(engine::Time::time());
  }
  if (!lost_) return;
  const double into = engine::Time::time() - HealthPools::lostAt();
  if (!cried_ && into >= kCrySeconds) {
    cried_ = true;
    SoundManagerScript::PlaySound("pain");
  }
  if (into >= HealthPools::kLossSeconds) engine::SceneManager::loadScene(row_.scene);
}

void registerHealthBars(engine::Registry& registry) {
  for (const HealthBarRow& row : kHealthBars) {
    registry.add<HealthBar>(std::string(row.name), [&row] { return std::make_unique<HealthBar>(row); })
        .doc("Shows health pool " + std::to_string(row.level) + " as the fill of this object's Image; reloads \"" +
             std::string(row.scene) + "\" a moment after it runs empty")
        .needs("Image");
  }
}
