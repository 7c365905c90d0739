#pragma once
// The ten level health pools: one class-wide single-precision float per level, owned by the
// health bar classes (HealthBarScript for level 1, HealthBarScript2 .. HealthBarScript10).
// Hurting and healing components read-modify-write their pool directly, without a clamp;
// only the bar of level N reads pool N, clamps it to 200 and restarts the level at or below 0.
// The pools live for the whole run: 0 at program start, 200 whenever their bar starts.
#include <array>
#include <cassert>

class HealthPools {
 public:
  static constexpr int kLevels = 10;
  /// Pool of level 1..10.
  static float& pool(int level) {
    assert(level >= 1 && level <= kLevels && "a health pool is numbered by its level, 1..10");
    return health_[static_cast<std::size_t>(level)];
  }
  /// Every pool back to its program-start value (tests).
  static void resetAll() { health_ = {}; }

 private:
  static inline std::array<float, kLevels + 1> health_{};  // index 0 unused
};
