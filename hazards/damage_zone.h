#pragma once
// Damage zones (spike, stake, Fire, PenHurt.., SpikeKill, WaterKill.., FenceKill, riseM1):
// motionless trigger volumes. The player (tag "Player") entering one loses the class's amount
// from the class's own pool and hears "pain"; riseM1 plays "pain" for whatever enters.
// A zone of amount 200 empties even a full pool in one touch.
#include <array>
#include <string_view>

#include "engine/core/component.h"
#include "hazards/family.h"

namespace engine {
class Registry;
}

struct ZoneRow {
  std::string_view name;         // registered class name
  int pool = 0;                  // level whose health pool it writes
  float amount = 0;              // health taken per entry of the player
  bool painForAnyone = false;    // plays "pain" for every collider, not only the player
  bool declaresRespawn = false;  // has the content-settable, unread field Respawn
};

// clang-format off
inline constexpr std::array<ZoneRow, 12> kDamageZones = {{
    {.name = "spike", .pool = 1, .amount = 50, .declaresRespawn = true},
    {.name = "stake", .pool = 10, .amount = 200, .declaresRespawn = true},
    {.name = "Fire", .pool = 2, .amount = 100, .declaresRespawn = true},
    {.name = "PenHurt", .pool = 4, .amount = 50},
    {.name = "PenHurt2", .pool = 6, .amount = 50},
    {.name = "PenHurt3", .pool = 7, .amount = 50},
    {.name = "PenHurt10", .pool = 10, .amount = 50},
    {.name = "SpikeKill", .pool = 4, .amount = 200, .declaresRespawn = true},
    {.name = "WaterKill", .pool = 3, .amount = 200, .declaresRespawn = true},
    {.name = "WaterKill2", .pool = 7, .amount = 200, .declaresRespawn = true},
    {.name = "FenceKill", .pool = 9, .amount = 200, .declaresRespawn = true},
    {.name = "riseM1", .pool = 9, .amount = 50, .painForAnyone = true},
}};
// clang-format on
static_assert(hazard_family::namesUnique(kDamageZones) && hazard_family::poolsValid(kDamageZones),
              "zone names unique, pools 1..10");
static_assert(
    [] {
      int loud = 0, respawn = 0;
      for (const ZoneRow& r : kDamageZones) {
        if (r.amount != 50 && r.amount != 100 && r.amount != 200) return false;
        loud += r.painForAnyone ? 1 : 0;
        respawn += r.declaresRespawn ? 1 : 0;
      }
      return loud == 1 && respawn == 7;
    }(),
    "amounts are 50, 100 or 200; one zone (riseM1) is heard for anyone; seven declare Respawn");

class DamageZone : public engine::Component {
 public:
  explicit DamageZone(const ZoneRow& row);
  DamageZone() : DamageZone(kDamageZones[0]) {}

  void onTriggerEnter(engine::Collider2D& other) override;

  const ZoneRow& row() const { return *row_; }

  int Respawn = 0;  ///< settable from content where the row declares it; nothing reads it

 private:
  const ZoneRow* row_;
  float* pool_;
};

/// Registers the twelve damage zone classes.
void registerDamageZones(engine::Registry& registry);
