#include "hazards/register.h"

#include <array>
#include <string_view>

#include "engine/core/registry.h"
#include "hazards/bobbing.h"
#include "hazards/damage_zone.h"
#include "hazards/falling.h"
#include "hazards/patrol.h"
#include "hazards/pendulum.h"
#include "hazards/pickup.h"

namespace {
// Every class name of the folder is a registry key: no two families may share one.
constexpr auto kAllNames = [] {
  // The 3 counts the names written out below the loops, so another one needs a higher number;
  // otherwise the index runs past the end and the constant doesn't compile.
  std::array<std::string_view, kPatrollingEnemies.size() + kMovers.size() + kBobbingHazards.size() +
                                   kFallingHazards.size() + kDamageZones.size() + kHealthPickups.size() + 3>
      names{};
  std::size_t n = 0;
  for (const auto& r : kPatrollingEnemies) names[n++] = r.name;
  for (const auto& r : kMovers) names[n++] = r.name;
  for (const auto& r : kBobbingHazards) names[n++] = r.name;
  for (const auto& r : kFallingHazards) names[n++] = r.name;
  for (const auto& r : kDamageZones) names[n++] = r.name;
  for (const auto& r : kHealthPickups) names[n++] = r.name;
  names[n++] = "PlankFall";
  names[n++] = "Pendulum";
  names[n++] = "ColourHit";
  return names;
}();
static_assert(
    [] {
      for (std::size_t i = 0; i < kAllNames.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
          if (kAllNames[i] == kAllNames[j]) return false;
      return true;
    }(),
    "class names are unique across every hazard family");
}  // namespace

void registerHazardsComponents(engine::Registry& registry) {
  registerPatrols(registry);
  registerBobbingHazards(registry);
  registerFallingHazards(registry);
  registerDamageZones(registry);
  registerPendulum(registry);
  registerPickups(registry);
}
