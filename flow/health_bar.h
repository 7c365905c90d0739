#pragma once
// The ten health bars (HealthBarScript for level 1, HealthBarScript2 .. HealthBarScript10):
// one component, each registered class name selecting its row of kHealthBars.
//
// Start: pool N <- 200. Frame tick: fill <- pool / 200 (from the value before the ceiling),
// then pool <- 200 if above it. At or below 0 the level is lost: the death moment begins
// (HealthPools::beginLoss; the player fades, "pain" sounds kCrySeconds in), and once it has
// lasted HealthPools::kLossSeconds the level's scene is requested again (every tick until the
// scene is replaced). A loss once begun always ends in the restart, whatever the pool does
// meanwhile. Needs an Image on its own object.
#include <array>
#include <string_view>

#include "engine/core/component.h"

namespace engine {
class Image;
class Registry;
}  // namespace engine

struct HealthBarRow {
  std::string_view name;   // registered class name
  int level;               // pool owned and read
  std::string_view scene;  // reloaded when the pool is empty
};

// clang-format off
inline constexpr std::array<HealthBarRow, 10> kHealthBars = {{
    {.name = "HealthBarScript", .level = 1, .scene = "level1"},
    {.name = "HealthBarScript2", .level = 2, .scene = "level2"},
    {.name = "HealthBarScript3", .level = 3, .scene = "level3"},
    {.name = "HealthBarScript4", .level = 4, .scene = "level4"},
    {.name = "HealthBarScript5", .level = 5, .scene = "level5"},
    {.name = "HealthBarScript6", .level = 6, .scene = "level6"},
    {.name = "HealthBarScript7", .level = 7, .scene = "level7"},
    {.name = "HealthBarScript8", .level = 8, .scene = "level8"},
    {.name = "HealthBarScript9", .level = 9, .scene = "level9"},
    {.name = "HealthBarScript10", .level = 10, .scene = "level10"},
}};
// clang-format on

class HealthBar : public engine::Component {
 public:
  explicit HealthBar(const HealthBarRow& row) : row_(row) {}
  /// The first row (HealthBarScript); the registry makes every class with its own row.
  HealthBar() : HealthBar(kHealthBars[0]) {}
  /// A loss this bar began ends with its scene, whatever the next scene holds.
  ~HealthBar() override;

  void start() override;
  void update() override;

  const HealthBarRow& row() const { return row_; }

  static constexpr float kFullPool = 200;  ///< a pool when its bar starts, and the most the bar lets it hold
  /// How far into the death moment the cry sounds: after the hit's own "pain", not over it.
  static constexpr double kCrySeconds = 0.3;

 private:
  const HealthBarRow& row_;
  engine::Image* healthBar = nullptr;
  float maxHealth = kFullPool;
  float* health_ = nullptr;  // pool row_.level, resolved once
  bool lost_ = false;        // the pool ran empty: the death moment is under way
  bool cried_ = false;
};

/// Registers the ten health bar classes.
void registerHealthBars(engine::Registry& registry);
