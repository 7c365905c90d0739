#pragma once
// Falling hazards (SpikeFall .. forkFall) and the dropping plank PlankFall. Both test the
// other object's exact name "Player" (not its tag) and need a Rigidbody2D, which content
// starts kinematic so the object hangs where it is placed.
//
// A falling hazard is released (kinematic flag cleared, for good) when the player enters its
// trigger volume, and every solid contact with the player costs 50 from the class's own pool
// and plays "pain", whether it still hangs, falls or lies.
//
// PlankFall: every solid contact with the player schedules DropPlatform (by name, through the
// scene's deferred call) 0.5 s later and the removal of the plank 2 s later; the first removal
// falls due first, so the plank is gone 2 s after the first landing. It does no damage.
// Note `plankFall` (a falling hazard) and `PlankFall` are different classes.
#include <array>
#include <string_view>

#include "engine/core/component.h"
#include "hazards/family.h"

namespace engine {
class Registry;
class Rigidbody2D;
}  // namespace engine

struct FallRow {
  std::string_view name;  // registered class name
  int pool = 0;           // level whose health pool an impact drains
  float amount = 50;      // health taken per solid contact with the player
};

// clang-format off
inline constexpr std::array<FallRow, 10> kFallingHazards = {{
    {.name = "SpikeFall", .pool = 1},
    {.name = "plankFall", .pool = 2},
    {.name = "AnchorFall", .pool = 3},
    {.name = "cageFall", .pool = 4},
    {.name = "SpikeF", .pool = 5},
    {.name = "fall", .pool = 6},
    {.name = "rockFall", .pool = 7},
    {.name = "stormFall", .pool = 8},
    {.name = "CoffinFall", .pool = 9},
    {.name = "forkFall", .pool = 10},
}};
// clang-format on
static_assert(hazard_family::namesUnique(kFallingHazards) && hazard_family::poolsValid(kFallingHazards) &&
                  hazard_family::poolCountsAre(kFallingHazards, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
              "one falling hazard per level, names unique");
static_assert(
    [] {
      for (const FallRow& r : kFallingHazards)
        if (r.amount != 50 || r.name == "PlankFall") return false;
      return true;
    }(),
    "every falling hazard costs 50; the dropping plank is not one of them");

class FallingHazard : public engine::Component {
 public:
  explicit FallingHazard(const FallRow& row);
  FallingHazard() : FallingHazard(kFallingHazards[0]) {}

  void start() override;
  void onTriggerEnter(engine::Collider2D& other) override;
  void onCollisionEnter(const engine::Collision2D& collision) override;

  const FallRow& row() const { return *row_; }

 private:
  engine::Rigidbody2D* rb = nullptr;  // not owned; the body of this object
  const FallRow* row_;
  float* pool_;
};

class PlankFall : public engine::Component {
 public:
  static constexpr float kDropDelay = 0.5f;     ///< seconds from a landing to the drop
  static constexpr float kRemovalDelay = 2.0f;  ///< seconds from a landing to the removal

  void start() override;
  void onCollisionEnter(const engine::Collision2D& collision) override;

 private:
  friend void registerFallingHazards(engine::Registry& registry);
  /// Releases the plank; reached only through Scene::invoke(*this, "DropPlatform", delay).
  void DropPlatform();
  engine::Rigidbody2D* rb = nullptr;  // not owned
};

/// Registers the ten falling hazards and PlankFall (with its operation "DropPlatform").
void registerFallingHazards(engine::Registry& registry);
