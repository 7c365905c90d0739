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
  /// Every pool back to its program-start value, no level being lost (tests).
  static void resetAll() {
    health_ = {};
    losing_ = false;
  }

  // The death moment. When the running level's pool runs empty its bar does not restart the
  // level at once: for kLossSeconds of game time (a pause holds it) the player takes no input
  // and fades out, a cry sounds, the level's exits let nobody through, and then the level
  // starts again. Class-wide, like the pools, so the bar, the player and the exits meet here.
  static constexpr double kLossSeconds = 1.0;
  /// Whether the running level is being lost, and since when (Time::time()).
  static bool losing() { return losing_; }
  static double lostAt() { return lostAt_; }
  /// The bar of the running level: its pool ran empty at `time` / its scene has started.
  static void beginLoss(double time) {
    losing_ = true;
    lostAt_ = time;
  }
  static void endLoss() { losing_ = false; }

 private:
  static inline std::array<float, kLevels + 1> health_{};  // index 0 unused
  static inline bool losing_ = false;
  static inline double lostAt_ = 0;
};
