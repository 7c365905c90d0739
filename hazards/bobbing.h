#pragma once
// Bobbing hazards (UpDown .. jack): float up and down around their start height on the
// fixed-step clock, and hurt the player (tag "Player") on entry into their trigger volume.
//
// Height each frame tick: start y + sin((fixedTime * pi) * freq) * amp, in single precision
// with pi = 3.1415927f and the products in that order. The phase is the global clock's, not
// the hazard's own, so hazards with equal freq and amp move in step. x and z are left alone.
#include <array>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "hazards/family.h"

namespace engine {
class Registry;
}

struct BobRow {
  std::string_view name;  // registered class name
  int pool = 0;           // level whose health pool a touch drains
  float amount = 50;      // health taken per entry of the player
};

// clang-format off
inline constexpr std::array<BobRow, 9> kBobbingHazards = {{
    {.name = "UpDown", .pool = 1},
    {.name = "UpDown2", .pool = 2},
    {.name = "BatUpDown", .pool = 3},
    {.name = "BatUpDown2", .pool = 4},
    {.name = "BallUpDown", .pool = 5},
    {.name = "PupDown", .pool = 6},
    {.name = "SupDown", .pool = 8},
    {.name = "DemonUpDown", .pool = 9},
    {.name = "jack", .pool = 10},
}};
// clang-format on
static_assert(hazard_family::namesUnique(kBobbingHazards) && hazard_family::poolsValid(kBobbingHazards) &&
                  hazard_family::poolCountsAre(kBobbingHazards, {1, 1, 1, 1, 1, 1, 0, 1, 1, 1}),
              "one bobbing hazard per level but level 7, names unique");
static_assert(
    [] {
      for (const BobRow& r : kBobbingHazards)
        if (r.amount != 50) return false;
      return true;
    }(),
    "every bobbing hazard costs 50");

/// The swing of a bobbing hazard at fixed-step clock time t: sin((t * pi) * freq) * amp, to add
/// to its start height. The frame tick moves by it, and the autopilot predicts with it.
float bobLift(float freq, float amp, float t);

class BobbingHazard : public engine::Component {
 public:
  explicit BobbingHazard(const BobRow& row);
  BobbingHazard() : BobbingHazard(kBobbingHazards[0]) {}

  void start() override;
  void update() override;
  void onTriggerEnter(engine::Collider2D& other) override;

  const BobRow& row() const { return *row_; }

  float freq = 0;  ///< phase factor: one up-and-down cycle takes 2 / freq seconds of the fixed-step clock
  float amp = 0;   ///< swing above and below the start height, world units

 private:
  engine::Vec3 posOffset;  // world position at start, never changed
  engine::Vec3 tempPos;    // per-tick copy of posOffset; the new height is not stored back
  const BobRow* row_;
  float* pool_;
};

/// Registers the nine bobbing hazard classes.
void registerBobbingHazards(engine::Registry& registry);
