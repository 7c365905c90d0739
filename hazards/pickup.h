#pragma once
// Health pickups (Bone, Bone2, Bone3, bone4, Bone5, Bone6, bone7, Bone8, Bone9, Bone10) and
// the hit flash ColourHit.
//
// A pickup tests nothing: whatever enters its trigger volume adds 10 to the class's pool
// (no clamp; the bar caps it), plays "laugh" and asks for the pickup's removal at the end of
// the frame. It keeps no record, so every contact before the removal counts again.
//
// ColourHit: any entry sets the sprite tint to (2, 0, 0, 1); every frame tick moves each
// channel the fraction clamp(deltaTime / 1.5, 0, 1) of the way to white.
#include <array>
#include <string_view>

#include "engine/core/component.h"
#include "hazards/family.h"

namespace engine {
class Registry;
class SpriteRenderer;
}  // namespace engine

struct PickupRow {
  std::string_view name;  // registered class name
  int pool = 0;           // level whose health pool it fills
  float amount = 10;      // health added per contact
};

// clang-format off
inline constexpr std::array<PickupRow, 10> kHealthPickups = {{
    {.name = "Bone", .pool = 1},
    {.name = "Bone2", .pool = 2},
    {.name = "Bone3", .pool = 3},
    {.name = "bone4", .pool = 4},
    {.name = "Bone5", .pool = 5},
    {.name = "Bone6", .pool = 6},
    {.name = "bone7", .pool = 7},
    {.name = "Bone8", .pool = 8},
    {.name = "Bone9", .pool = 9},
    {.name = "Bone10", .pool = 10},
}};
// clang-format on
static_assert(hazard_family::namesUnique(kHealthPickups) && hazard_family::poolsValid(kHealthPickups) &&
                  hazard_family::poolCountsAre(kHealthPickups, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}),
              "one pickup per level, names unique");
static_assert(
    [] {
      for (const PickupRow& r : kHealthPickups)
        if (r.amount != 10) return false;
      return true;
    }(),
    "every pickup adds 10");

class HealthPickup : public engine::Component {
 public:
  explicit HealthPickup(const PickupRow& row);
  HealthPickup() : HealthPickup(kHealthPickups[0]) {}

  void onTriggerEnter(engine::Collider2D& other) override;

  const PickupRow& row() const { return *row_; }

 private:
  const PickupRow* row_;
  float* pool_;
};

class ColourHit : public engine::Component {
 public:
  static constexpr float kFadeSeconds = 1.5f;  ///< a frame this long (or longer) turns the tint white at once

  void start() override;
  void update() override;
  void onTriggerEnter(engine::Collider2D& other) override;

 private:
  engine::SpriteRenderer* sr = nullptr;  // not owned; the sprite of this object
};

/// Registers the ten pickup classes and ColourHit.
void registerPickups(engine::Registry& registry);
