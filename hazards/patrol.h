#pragma once
// Patrol: the per-frame shuttle along x between two fixed world bounds, shared by the 87
// patrolling enemies and the 7 movers (planks, clouds, whale, ice). Each class name selects one
// row of kPatrollingEnemies or kMovers; the registry makes the family's component with that row.
//
// Frame tick, single precision, in this order: x > right turns left, then x < left turns right
// (both strict, right first), then x +/- moveSpeed * deltaTime, position written with z = 0,
// and the facing scale (x, y, 0) written every tick by all but the planks. A turn happens in
// the first tick found beyond a bound and the object steps back in that same tick.
//
// A patrolling enemy's trigger volume costs the player (tag "Player") 50 from the class's own
// pool and plays "pain" for every collider that enters. Movers have no contact hook.
#include <array>
#include <string_view>

#include "engine/core/component.h"
#include "hazards/family.h"

namespace engine {
class GameObject;
class Registry;
}  // namespace engine

struct PatrolRow {
  std::string_view name;        // registered class name, case-sensitive
  int pool = 0;                 // level whose health pool a touch drains; 0: never hurts (movers)
  float left = 0;               // world x; strictly below it turns the object right
  float right = 0;              // world x; strictly above it turns the object left
  float moveSpeed = 0;          // world units per second
  bool faces = true;            // writes its facing scale every tick (all but the planks)
  float scaleRightX = 0;        // local scale x while moving right
  float scaleLeftX = 0;         // local scale x while moving left
  float scaleY = 0;             // local scale y, both ways
  bool declaresRespawn = true;  // has the content-settable, unread field Respawn
};

// Grouped by pool, then by name. Bounds in world x, speeds in world units per second.
// clang-format off
inline constexpr std::array<PatrolRow, 87> kPatrollingEnemies = {{
    {.name = "Ghost1", .pool = 1, .left = 13, .right = 50, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Ghost2", .pool = 1, .left = 50, .right = 100, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Ghost3", .pool = 1, .left = 103, .right = 150, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Ghost4", .pool = 1, .left = 183, .right = 213, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Ghost5", .pool = 1, .left = 207, .right = 244, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Ghost6", .pool = 1, .left = 287, .right = 320, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Ghost7", .pool = 1, .left = 320, .right = 370, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Ghost8", .pool = 1, .left = 344, .right = 502, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Ghost9", .pool = 1, .left = 508, .right = 550, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Ghost10", .pool = 1, .left = 744, .right = 800, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Ghost11", .pool = 1, .left = 823, .right = 953, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM", .pool = 2, .left = 706, .right = 776, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM2", .pool = 2, .left = 746, .right = 816, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM3", .pool = 2, .left = 600, .right = 688, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "SkullM", .pool = 2, .left = 30, .right = 80, .moveSpeed = 15, .scaleRightX = 10, .scaleLeftX = -10, .scaleY = 10},
    {.name = "SkullM2", .pool = 2, .left = 30, .right = 80, .moveSpeed = 15, .scaleRightX = 10, .scaleLeftX = -10, .scaleY = 10},
    {.name = "SkullM3", .pool = 2, .left = 254, .right = 320, .moveSpeed = 15, .scaleRightX = 10, .scaleLeftX = -10, .scaleY = 10},
    {.name = "witchM", .pool = 2, .left = 115, .right = 170, .moveSpeed = 15, .scaleRightX = -15, .scaleLeftX = 15, .scaleY = 15},
    {.name = "witchM2", .pool = 2, .left = 254, .right = 320, .moveSpeed = 15, .scaleRightX = -15, .scaleLeftX = 15, .scaleY = 15},
    {.name = "zombieM", .pool = 2, .left = 830, .right = 900, .moveSpeed = 10, .scaleRightX = -15, .scaleLeftX = 15, .scaleY = 15},
    {.name = "zombieM2", .pool = 2, .left = 914, .right = 980, .moveSpeed = 10, .scaleRightX = -15, .scaleLeftX = 15, .scaleY = 15},
    {.name = "batM4", .pool = 3, .left = 555, .right = 620, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM5", .pool = 3, .left = 650, .right = 720, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM6", .pool = 3, .left = 750, .right = 820, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM7", .pool = 3, .left = 850, .right = 920, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "beachG2", .pool = 3, .left = 967, .right = 1020, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "beachGhost1", .pool = 3, .left = 434, .right = 510, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "CaptainM", .pool = 3, .left = 90, .right = 145, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "CaptainM2", .pool = 3, .left = 293, .right = 350, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "PirateM", .pool = 3, .left = 90, .right = 145, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "Pmove", .pool = 3, .left = 120, .right = 180, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "Pmove2", .pool = 3, .left = 113, .right = 235, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "BatFly", .pool = 4, .left = 653, .right = 904, .moveSpeed = 10, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "GhoulM", .pool = 4, .left = 270, .right = 330, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "GhoulM2", .pool = 4, .left = 494, .right = 570, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "GhoulM3", .pool = 4, .left = 909, .right = 1000, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "SkelM", .pool = 4, .left = 25, .right = 120, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "SkelM2", .pool = 4, .left = 182, .right = 250, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "SkelM3", .pool = 4, .left = 395, .right = 483, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "clownM", .pool = 5, .left = 742, .right = 810, .moveSpeed = 13, .scaleRightX = -0.8f, .scaleLeftX = 0.8f, .scaleY = 0.8f},
    {.name = "clownM2", .pool = 5, .left = 860, .right = 930, .moveSpeed = 13, .scaleRightX = -0.8f, .scaleLeftX = 0.8f, .scaleY = 0.8f},
    {.name = "GCircus1", .pool = 5, .left = 6, .right = 70, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "GCircus2", .pool = 5, .left = 88, .right = 170, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "GCircus3", .pool = 5, .left = 146, .right = 200, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "GCircus4", .pool = 5, .left = 207, .right = 273, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "GCircus5", .pool = 5, .left = 643, .right = 710, .moveSpeed = 13, .scaleRightX = -8, .scaleLeftX = 8, .scaleY = 8},
    {.name = "ZomW", .pool = 5, .left = 321, .right = 400, .moveSpeed = 13, .scaleRightX = -1.5f, .scaleLeftX = 1.5f, .scaleY = 1.5f},
    {.name = "ZomW2", .pool = 5, .left = 552, .right = 620, .moveSpeed = 13, .scaleRightX = -1.5f, .scaleLeftX = 1.5f, .scaleY = 1.5f},
    {.name = "ZomW3", .pool = 5, .left = 1000, .right = 1030, .moveSpeed = 13, .scaleRightX = -1.5f, .scaleLeftX = 1.5f, .scaleY = 1.5f},
    {.name = "batM8", .pool = 6, .left = 221, .right = 320, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM9", .pool = 6, .left = 725, .right = 825, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "pMonsterM", .pool = 6, .left = 575, .right = 700, .moveSpeed = 13, .scaleRightX = 0.8f, .scaleLeftX = -0.8f, .scaleY = 0.8f},
    {.name = "pMonsterM2", .pool = 6, .left = 961, .right = 1020, .moveSpeed = 13, .scaleRightX = 0.8f, .scaleLeftX = -0.8f, .scaleY = 0.8f},
    {.name = "PumpkinM", .pool = 6, .left = 53, .right = 123, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "PumpkinM2", .pool = 6, .left = 312, .right = 390, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "PumpkinM3", .pool = 6, .left = 448, .right = 530, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM10", .pool = 7, .left = 330, .right = 470, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM11", .pool = 7, .left = 375, .right = 500, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM12", .pool = 7, .left = 695, .right = 872, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "batM13", .pool = 7, .left = 773, .right = 900, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "WolfM", .pool = 7, .left = 31, .right = 140, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "WolfM2", .pool = 7, .left = 150, .right = 270, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "WolfM3", .pool = 7, .left = 547, .right = 636, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "WolfM4", .pool = 7, .left = 955, .right = 1030, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "BirdM", .pool = 8, .left = 425, .right = 500, .moveSpeed = 13, .scaleRightX = -13, .scaleLeftX = 13, .scaleY = 13},
    {.name = "BirdM2", .pool = 8, .left = 759, .right = 830, .moveSpeed = 13, .scaleRightX = -13, .scaleLeftX = 13, .scaleY = 13},
    {.name = "BsnakeM", .pool = 8, .left = 70, .right = 150, .moveSpeed = 13, .scaleRightX = -5, .scaleLeftX = 5, .scaleY = 5},
    {.name = "BsnakeM2", .pool = 8, .left = 790, .right = 880, .moveSpeed = 13, .scaleRightX = -5, .scaleLeftX = 5, .scaleY = 5},
    {.name = "snakeM", .pool = 8, .left = 23, .right = 100, .moveSpeed = 13, .scaleRightX = -5, .scaleLeftX = 5, .scaleY = 5},
    {.name = "snakeM2", .pool = 8, .left = 610, .right = 690, .moveSpeed = 13, .scaleRightX = -5, .scaleLeftX = 5, .scaleY = 5},
    {.name = "weedM", .pool = 8, .left = 170, .right = 270, .moveSpeed = 13, .scaleRightX = -0.8f, .scaleLeftX = 0.8f, .scaleY = 0.8f},
    {.name = "weedM2", .pool = 8, .left = 300, .right = 400, .moveSpeed = 13, .scaleRightX = -0.8f, .scaleLeftX = 0.8f, .scaleY = 0.8f},
    {.name = "WeedM3", .pool = 8, .left = 880, .right = 1000, .moveSpeed = 13, .scaleRightX = -0.8f, .scaleLeftX = 0.8f, .scaleY = 0.8f},
    {.name = "GirlM", .pool = 9, .left = 80, .right = 180, .moveSpeed = 13, .scaleRightX = 1, .scaleLeftX = -1, .scaleY = 1},
    {.name = "GirlM2", .pool = 9, .left = 227, .right = 300, .moveSpeed = 13, .scaleRightX = 1, .scaleLeftX = -1, .scaleY = 1},
    {.name = "GirlM3", .pool = 9, .left = 620, .right = 700, .moveSpeed = 13, .scaleRightX = 1, .scaleLeftX = -1, .scaleY = 1},
    {.name = "GirlM4", .pool = 9, .left = 933, .right = 980, .moveSpeed = 13, .scaleRightX = 1, .scaleLeftX = -1, .scaleY = 1},
    {.name = "UdM", .pool = 9, .left = 26, .right = 126, .moveSpeed = 13, .scaleRightX = 1, .scaleLeftX = -1, .scaleY = 1},
    {.name = "udM2", .pool = 9, .left = 362, .right = 462, .moveSpeed = 13, .scaleRightX = 1, .scaleLeftX = -1, .scaleY = 1},
    {.name = "UdM3", .pool = 9, .left = 538, .right = 594, .moveSpeed = 13, .scaleRightX = 1, .scaleLeftX = -1, .scaleY = 1},
    {.name = "CrowM", .pool = 10, .left = 145, .right = 250, .moveSpeed = 13, .scaleRightX = -13, .scaleLeftX = 13, .scaleY = 13},
    {.name = "CrowM2", .pool = 10, .left = 477, .right = 560, .moveSpeed = 13, .scaleRightX = -13, .scaleLeftX = 13, .scaleY = 13},
    {.name = "CrowM3", .pool = 10, .left = 784, .right = 870, .moveSpeed = 13, .scaleRightX = -13, .scaleLeftX = 13, .scaleY = 13},
    {.name = "Sm", .pool = 10, .left = 8, .right = 100, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Sm2", .pool = 10, .left = 62, .right = 140, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Sm3", .pool = 10, .left = 275, .right = 400, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
    {.name = "Sm4", .pool = 10, .left = 679, .right = 750, .moveSpeed = 13, .scaleRightX = -10, .scaleLeftX = 10, .scaleY = 10},
}};
// clang-format on

// clang-format off
inline constexpr std::array<PatrolRow, 7> kMovers = {{
    {.name = "plank1", .left = 344, .right = 502, .moveSpeed = 10, .faces = false, .declaresRespawn = false},
    {.name = "plank2", .left = 502, .right = 568, .moveSpeed = 10, .faces = false, .declaresRespawn = false},
    {.name = "plank3", .left = 588, .right = 688, .moveSpeed = 10, .faces = false, .declaresRespawn = false},
    {.name = "plank4", .left = 711, .right = 811, .moveSpeed = 10, .faces = false, .declaresRespawn = false},
    {.name = "clouds", .left = -10, .right = 1000, .moveSpeed = 5, .scaleRightX = -2, .scaleLeftX = 2, .scaleY = 2},
    {.name = "whale", .left = 525, .right = 952, .moveSpeed = 8, .scaleRightX = -2, .scaleLeftX = 2, .scaleY = 1},
    {.name = "iceM", .left = 319, .right = 456, .moveSpeed = 9, .scaleRightX = -7, .scaleLeftX = 7, .scaleY = 2},
}};
// clang-format on

/// The twelve enemies that face the other way: positive scale x while moving right.
inline constexpr std::array<std::string_view, 12> kMirroredFacing = {"SkullM",     "SkullM2", "SkullM3", "pMonsterM",
                                                                     "pMonsterM2", "GirlM",   "GirlM2",  "GirlM3",
                                                                     "GirlM4",     "UdM",     "udM2",    "UdM3"};

namespace patrol_checks {
constexpr bool boundsOrdered(const auto& rows) {
  for (const PatrolRow& r : rows)
    if (!(r.left < r.right) || !(r.moveSpeed > 0)) return false;
  return true;
}
constexpr bool facingMirrored(const auto& rows) {
  for (const PatrolRow& r : rows)
    if (r.faces && (r.scaleRightX == 0 || r.scaleLeftX != -r.scaleRightX || r.scaleY == 0)) return false;
  return true;
}
}  // namespace patrol_checks

static_assert(patrol_checks::boundsOrdered(kPatrollingEnemies) && patrol_checks::boundsOrdered(kMovers),
              "every patrol has left < right and a positive speed");
static_assert(patrol_checks::facingMirrored(kPatrollingEnemies) && patrol_checks::facingMirrored(kMovers),
              "the left-moving scale x is the negative of the right-moving one, and y is set");
static_assert(hazard_family::exactlyThese(kPatrollingEnemies, kMirroredFacing,
                                          [](const PatrolRow& r) { return r.scaleRightX > 0; }),
              "exactly the twelve listed enemies have a positive scale x while moving right");
static_assert(hazard_family::poolsValid(kPatrollingEnemies) &&
                  hazard_family::poolCountsAre(kPatrollingEnemies, {11, 10, 11, 7, 10, 7, 8, 9, 7, 7}),
              "enemies per pool: 11, 10, 11, 7, 10, 7, 8, 9, 7, 7");
static_assert(
    [] {
      for (const PatrolRow& r : kPatrollingEnemies)
        if (!r.faces || !r.declaresRespawn) return false;
      int planks = 0;
      for (const PatrolRow& r : kMovers) {
        if (r.pool != 0 || r.faces != r.declaresRespawn) return false;
        planks += r.faces ? 0 : 1;
      }
      return planks == 4;
    }(),
    "enemies all face and declare Respawn; movers hurt nobody, and the four planks neither face nor declare Respawn");
static_assert(hazard_family::namesUnique(kPatrollingEnemies) && hazard_family::namesUnique(kMovers),
              "class names are unique");

/// Where one frame tick leaves a patrolling object along x, and which way it then goes.
struct PatrolStep {
  float x;
  bool moveRight;
};

/// The shuttle's motion, alone: from x going `moveRight`, the bound tests of `row` (right
/// first, strict), then one step of moveSpeed * dt. Patrol::tick moves by it, and the autopilot
/// predicts enemies with it.
PatrolStep patrolStep(const PatrolRow& row, float x, bool moveRight, float moveSpeed, float dt);

/// The shared shuttle: the direction and speed of one patrolling object.
class Patrol {
 public:
  explicit Patrol(const PatrolRow& row) : moveSpeed(row.moveSpeed), row_(&row) {}
  /// One frame tick of `object`: bound tests, step, position (z = 0), then the facing scale.
  void tick(engine::GameObject& object);
  const PatrolRow& row() const { return *row_; }
  /// The way it goes now: true towards +x (the autopilot predicts a ferry's course with it).
  bool movingRight() const { return moveRight; }

 private:
  float dirX = 0;  // declared by the family, read by nothing
  float moveSpeed;
  bool moveRight = true;
  const PatrolRow* row_;
};

/// A patrolling enemy (Ghost1 .. Sm4): patrols, and hurts on entry into its trigger volume.
class PatrollingEnemy : public engine::Component {
 public:
  static constexpr float kDamage = 50;  ///< health one entry of the player takes

  explicit PatrollingEnemy(const PatrolRow& row);
  PatrollingEnemy() : PatrollingEnemy(kPatrollingEnemies[0]) {}

  void update() override { patrol_.tick(gameObject()); }
  void onTriggerEnter(engine::Collider2D& other) override;

  const PatrolRow& row() const { return patrol_.row(); }

  int Respawn = 0;  ///< settable from content; nothing reads it

 private:
  Patrol patrol_;
  float* pool_;  // the class's health pool, resolved once
};

/// A mover (plank1 .. plank4, clouds, whale, iceM): patrols, touches nothing.
class Mover : public engine::Component {
 public:
  explicit Mover(const PatrolRow& row) : patrol_(row) {}
  Mover() : Mover(kMovers[0]) {}

  void update() override { patrol_.tick(gameObject()); }

  const PatrolRow& row() const { return patrol_.row(); }
  bool movingRight() const { return patrol_.movingRight(); }

  int Respawn = 0;  ///< settable from content where the row declares it; nothing reads it

 private:
  Patrol patrol_;
};

/// Registers the 87 enemy and 7 mover classes under their names.
void registerPatrols(engine::Registry& registry);
