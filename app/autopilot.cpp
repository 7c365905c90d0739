#include "app/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/ui/widgets.h"
#include "flow/health_bar.h"
#include "flow/health_pool.h"
#include "flow/level_exit.h"
#include "hazards/bobbing.h"
#include "hazards/damage_zone.h"
#include "hazards/falling.h"
#include "hazards/patrol.h"
#include "hazards/pendulum.h"
#include "player/player_controller.h"

namespace {

using engine::GameObject;
using engine::Vec2;

constexpr int kSegmentFrames = 15;  // one move of a plan lasts a quarter second
constexpr int kDepth = 5;           // moves per plan: 1.25 s ahead
constexpr int kHorizon = kSegmentFrames * kDepth;
// A person's reaction delay, at most: a plan made now starts this many frames later, and the
// frames before it are played with the moves already chosen.
constexpr int kMaxLag = 30;
constexpr int kPredicted = kMaxLag + kHorizon + 1;  // frames of each hazard's course predicted
constexpr float kRideLanding = 0.05f;               // a ride's top is landed on from no further below
constexpr float kRideEdge = 1.8f;                   // on a ride, closer than this to an edge is worth less
constexpr int kLanding = 90;                        // frames a plan's last jump is followed to its landing
constexpr int kReplanFrames = 4;                    // a plan's first move is kept this many frames
constexpr float kMargin = 0.15f;                    // hazards are kept at least this far (world units)
constexpr float kWholePool = HealthBar::kFullPool;  // health lost by falling out of the level: all of it
constexpr float kSeeBehind = 20, kSeeAhead = 32;    // hazards considered, around the player's x

struct Box {
  float x0, y0, x1, y1;
  bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  Box grown(float m) const { return {x0 - m, y0 - m, x1 + m, y1 + m}; }
};

Box boxAt(Vec2 c, Vec2 half) { return {c.x - half.x, c.y - half.y, c.x + half.x, c.y + half.y}; }

bool circleHitsBox(Vec2 c, float r, const Box& b) {
  const float dx = c.x - std::clamp(c.x, b.x0, b.x1), dy = c.y - std::clamp(c.y, b.y0, b.y1);
  return dx * dx + dy * dy < r * r;
}

Vec2 rotate(Vec2 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

Vec2 absScale(const GameObject& o) { return {std::fabs(o.localScale().x), std::fabs(o.localScale().y)}; }

/// Centre offset (world, unrotated) and half size of a box collider on `o`.
void boxShape(const GameObject& o, const engine::BoxCollider2D& b, Vec2& offset, Vec2& half) {
  const Vec2 s = absScale(o);
  const float w = b.width > 0 ? b.width : o.size().x, h = b.height > 0 ? b.height : o.size().y;
  half = {w * s.x / 2, h * s.y / 2};
  offset = {b.offsetX * s.x, b.offsetY * s.y};
}

template <class Row, std::size_t N>
const Row* rowNamed(const std::array<Row, N>& rows, std::string_view name) {
  for (const Row& r : rows)
    if (r.name == name) return &r;
  return nullptr;
}

enum class Kind { Patrol, Bob, Zone, Fall, Pendulum };

struct Threat {
  Kind kind;
  GameObject* object;
  Vec2 offset, half;  // box: centre offset from the object and half size
  float radius = 0;   // circles (bobbing hazards, pendulum blades); 0 for boxes
  float damage = 0;   // health one touch takes
  // Patrol
  const PatrolRow* patrol = nullptr;
  // Bob
  const BobbingHazard* bob = nullptr;
  // Fall
  engine::Rigidbody2D* body = nullptr;
  Vec2 triggerOffset, triggerHalf;
  float gravityScale = 1;
  float restY = -1e9f;  // the centre height at which it lies once fallen
  // Pendulum
  const Pendulum* pendulum = nullptr;
  Vec2 pivot, blade;  // blade centre relative to the pivot at angle 0
  bool pivotKnown = false;
  float k = 0;  // angular acceleration per unit of sin(angle), estimated from what is seen
  float lastOmega = 0;
  long long lastSteps = -1;
};

struct Plank {
  GameObject* object;  // null once the plank has been removed from the scene
  engine::Rigidbody2D* body;
  int id;
  Box box;
  double touchedAt = -1;  // game time of the first landing seen, -1 before
};

/// A mover with a solid box on a ground layer: a ferry the player can stand on and ride.
struct Ride {
  GameObject* object;
  const Mover* mover;
  Vec2 offset, half;  // its box: centre offset from the object and half size
};

struct SimState {
  float x, y, vx, vy, axis;
  bool grounded;
  std::array<float, 4> plankTouch;   // plan time of the first touch of each plank, < 0 before
  std::array<float, 8> fallRelease;  // plan time each near falling hazard was released, < 0 before
};

}  // namespace

// Everything the autopilot knows about the level being played, rebuilt at each scene load.
struct Autopilot::Model {
  GameObject* player = nullptr;
  engine::Rigidbody2D* body = nullptr;
  PlayerController* controller = nullptr;
  Vec2 half;  // the player's collider, half size
  Vec2 colliderOffset;
  float footDy = 0;  // ground check point below the player's centre
  float checkRadius = 0;
  float gravity = -9.81f;
  int pool = 0;
  std::vector<Box> terrain;
  std::vector<Plank> planks;
  std::vector<Ride> rides;
  std::vector<Threat> threats;
  const engine::Camera* camera = nullptr;
  bool onScreenOnly = false;    // the human model: hazards off the screen are unknown
  float startX = 0, exitX = 0;  // where the player starts and where the level's exit stands
  engine::AxisId horizontal = engine::VirtualAxes::axisId("Horizontal");  // the axis the player runs with

  // One plan's view of the hazards near the player: their boxes at each frame of the horizon.
  struct Seen {
    const Threat* threat;
    std::array<Vec2, kPredicted> centre;
    bool exempt;  // touching the player already: staying inside costs nothing
  };
  std::vector<Seen> near;
  std::vector<const Threat*> nearFalls;
  std::vector<int> nearPlanks;
  // The rides near the player: their box centres at each frame of the horizon. Frame f's
  // physics meets a ride where frame f - 1 left it (a body takes its pose at the step), and its
  // move in frame f carries whoever stands on it.
  struct SeenRide {
    const Ride* ride;
    std::array<Vec2, kPredicted> centre;
  };
  std::vector<SeenRide> nearRides;
  bool rideNear = false;  // the player is near a ride's path (rideWithinReach)

  double now = 0;
  float dt = 1.0f / 60.0f;

  // ---- what is where ----
  static const DamageZone* zoneOf(const GameObject& o) {
    for (const auto& c : o.components())
      if (auto* zone = dynamic_cast<const DamageZone*>(c.get())) return zone;
    return nullptr;
  }

  void build(engine::Scene& scene, float frameDelta) {
    dt = frameDelta;
    gravity = engine::PhysicsWorld::of(scene).gravity().y;
    const std::uint32_t groundMask =
        engine::layerBit(engine::layerIndex("Ground")) | engine::layerBit(engine::layerIndex("Platform"));
    for (const auto& up : scene.objects()) {
      GameObject& o = *up;
      if (auto* cam = o.getComponent<engine::Camera>()) camera = cam;
      if (o.getComponent<LevelExit>()) exitX = o.position().x;
      if (auto* pc = o.getComponent<PlayerController>(); pc && o.name() == "Player") {
        player = &o;
        startX = o.position().x;
        controller = pc;
        body = o.getComponent<engine::Rigidbody2D>();
        if (auto* b = o.getComponent<engine::BoxCollider2D>()) boxShape(o, *b, colliderOffset, half);
        footDy = pc->groundCheckPoint ? pc->groundCheckPoint->position().y - o.position().y : -half.y;
        checkRadius = pc->groundCheckRadius;
        continue;
      }
      const std::string_view type = [&]() -> std::string_view {
        if (o.getComponent<Pendulum>()) return "Pendulum";  // its damage zone swings with it
        for (const auto& c : o.components())
          if (c->type() && (rowNamed(kPatrollingEnemies, c->typeName()) || rowNamed(kBobbingHazards, c->typeName()) ||
                            rowNamed(kFallingHazards, c->typeName()) || rowNamed(kDamageZones, c->typeName()) ||
                            c->typeName() == "PlankFall" || c->typeName() == "Pendulum"))
            return c->typeName();
        return {};
      }();
      auto* rb = o.getComponent<engine::Rigidbody2D>();
      auto* boxc = o.getComponent<engine::BoxCollider2D>();
      if (const Mover* mover = o.getComponent<Mover>()) {
        // A mover with a solid box where the player stands is a ferry; the others are scenery.
        if (boxc && !boxc->isTrigger && (engine::layerBit(o.layer()) & groundMask)) {
          Ride r{&o, mover, {}, {}};
          boxShape(o, *boxc, r.offset, r.half);
          rides.push_back(r);
        }
        continue;
      }
      if (type.empty()) {
        // Solid ground: static colliders on the ground layers.
        const bool isStatic = !rb || rb->bodyType == engine::BodyType::Static;
        if (isStatic && boxc && !boxc->isTrigger && (engine::layerBit(o.layer()) & groundMask)) {
          Vec2 off, h;
          boxShape(o, *boxc, off, h);
          terrain.push_back(boxAt({o.position().x + off.x, o.position().y + off.y}, h));
        }
        continue;
      }
      if (type == "PlankFall") {
        if (boxc && rb) {
          Vec2 off, h;
          boxShape(o, *boxc, off, h);
          planks.push_back({&o, rb, o.id(), boxAt({o.position().x + off.x, o.position().y + off.y}, h)});
        }
        continue;
      }
      Threat t{};
      t.object = &o;
      if (const PatrolRow* row = rowNamed(kPatrollingEnemies, type)) {
        if (!boxc) continue;
        t.kind = Kind::Patrol;
        t.patrol = row;
        t.damage = PatrollingEnemy::kDamage;
        // The class writes its own scale each tick; size the box at that scale.
        const Vec2 s{std::fabs(row->scaleRightX), std::fabs(row->scaleY)};
        const float w = boxc->width > 0 ? boxc->width : o.size().x, h = boxc->height > 0 ? boxc->height : o.size().y;
        t.half = {w * s.x / 2, h * s.y / 2};
        t.offset = {boxc->offsetX * s.x, boxc->offsetY * s.y};
      } else if (const BobRow* row = rowNamed(kBobbingHazards, type)) {
        t.kind = Kind::Bob;
        t.bob = o.getComponent<BobbingHazard>();
        t.damage = row->amount;
        if (!shape(o, t)) continue;
      } else if (const FallRow* row = rowNamed(kFallingHazards, type)) {
        t.kind = Kind::Fall;
        t.damage = row->amount;
        t.body = rb;
        bool solid = false, trigger = false;
        for (const auto& c : o.components()) {
          auto* b = dynamic_cast<engine::BoxCollider2D*>(c.get());
          if (!b) continue;
          if (b->isTrigger) {
            boxShape(o, *b, t.triggerOffset, t.triggerHalf);
            trigger = true;
          } else {
            boxShape(o, *b, t.offset, t.half);
            solid = true;
          }
        }
        if (!solid || !rb) continue;
        if (!trigger) t.triggerHalf = {0, 0};
        t.gravityScale = rb->gravityScale;
      } else if (type == "Pendulum") {
        const DamageZone* zone = zoneOf(o);
        if (!zone) continue;
        t.kind = Kind::Pendulum;
        t.damage = zone->row().amount;
        t.pendulum = o.getComponent<Pendulum>();
        t.body = rb;
        auto* hinge = o.getComponent<engine::HingeJoint2D>();
        if (!hinge || !rb || !shape(o, t)) continue;
        const float a = o.rotation().angleZ();
        t.pivot = {o.position().x + rotate({hinge->anchorX, hinge->anchorY}, a).x,
                   o.position().y + rotate({hinge->anchorX, hinge->anchorY}, a).y};
        t.blade = rotate({t.offset.x - hinge->anchorX, t.offset.y - hinge->anchorY}, 0);
        const float len = std::hypot(t.blade.x, t.blade.y);
        t.k = len > 0 ? -gravity / len : 5;
        t.pivotKnown = true;
      } else if (rowNamed(kDamageZones, type)) {
        if (o.getComponent<Pendulum>()) continue;  // counted as its pendulum
        t.kind = Kind::Zone;
        t.damage = rowNamed(kDamageZones, type)->amount;
        if (!shape(o, t)) continue;
      } else {
        continue;
      }
      threats.push_back(t);
    }
    // Where each falling hazard comes to rest: on the highest ground below it, once all the
    // ground is known.
    for (Threat& t : threats) {
      if (t.kind != Kind::Fall) continue;
      const float cx = t.object->position().x + t.offset.x;
      for (const Box& g : terrain)
        if (cx + t.half.x > g.x0 && cx - t.half.x < g.x1 && g.y1 <= t.object->position().y)
          t.restY = std::max(t.restY, g.y1 + t.half.y - t.offset.y);
    }
  }

  /// The trigger shape of a bobbing hazard, zone or pendulum: a circle or a box.
  static bool shape(const GameObject& o, Threat& t) {
    for (const auto& c : o.components()) {
      if (auto* circle = dynamic_cast<const engine::CircleCollider2D*>(c.get())) {
        const Vec2 s = absScale(o);
        const float m = std::max(s.x, s.y);
        t.radius = (circle->radius > 0 ? circle->radius : o.size().x / 2) * m;
        t.offset = {circle->offsetX * s.x, circle->offsetY * s.y};
        t.half = {t.radius, t.radius};
        return true;
      }
      if (auto* b = dynamic_cast<const engine::BoxCollider2D*>(c.get())) {
        boxShape(o, *b, t.offset, t.half);
        return true;
      }
    }
    return false;
  }

  // ---- watching ----
  void observe(const engine::Scene& scene) {
    now = engine::Time::time();
    // A dropping plank removes itself two seconds after the landing: forget it then.
    for (Plank& p : planks)
      if (p.object && !scene.findById(p.id)) {
        p.object = nullptr;
        p.body = nullptr;
      }
    const long long steps = engine::Time::fixedStepCount();
    for (Threat& t : threats) {
      if (t.kind != Kind::Pendulum || !t.body) continue;
      const float a = t.object->rotation().angleZ(), w = t.body->angularVelocity();
      if (t.lastSteps >= 0 && steps > t.lastSteps) {
        const float s = std::sin(a);
        const float alpha = (w - t.lastOmega) / (static_cast<float>(steps - t.lastSteps) * engine::Time::kFixedStep);
        const float thr = t.pendulum ? t.pendulum->velocityThreshold : 0;
        if (std::fabs(s) > 0.08f && std::fabs(std::fabs(w) - thr) > 1e-3f) {
          const float k = -alpha / s;
          if (k > 0.5f && k < 200) t.k += (k - t.k) * 0.2f;
        }
      }
      t.lastOmega = w;
      t.lastSteps = steps;
    }
    for (Plank& p : planks) {
      if (p.touchedAt >= 0 || !player || !p.object) continue;
      const Box pb = playerBox(player->position().x, player->position().y).grown(0.06f);
      if (pb.overlaps(p.box)) p.touchedAt = now;
    }
  }

  Box playerBox(float x, float y) const { return boxAt({x + colliderOffset.x, y + colliderOffset.y}, half); }

  // ---- predicting ----
  void lookAround() {
    near.clear();
    nearFalls.clear();
    nearPlanks.clear();
    const float px = player->position().x;
    const Box now0 = playerBox(px, player->position().y);
    const Box view = screen();
    for (const Threat& t : threats) {
      const float tx = t.object->position().x;
      if (onScreenOnly) {
        // A person knows of a hazard once some of it shows; one that shows again later is met anew.
        const engine::Vec3 p = t.object->position();
        if (!boxAt({p.x + t.offset.x, p.y + t.offset.y}, t.half).overlaps(view)) continue;
      } else {
        // By its extent, not its centre: a ferry's pit holds a zone a hundred units long.
        const float reach = (t.kind == Kind::Patrol ? t.patrol->moveSpeed * 1.1f : 0) + t.half.x;
        if (tx + t.offset.x + reach < px - kSeeBehind || tx + t.offset.x - reach > px + kSeeAhead) continue;
      }
      if (t.kind == Kind::Fall) {
        if (nearFalls.size() < 8) nearFalls.push_back(&t);
        continue;
      }
      Seen s{&t, {}, false};
      predict(t, s.centre);
      s.exempt = hits(t, s.centre[0], now0, 0);
      near.push_back(s);
    }
    for (std::size_t i = 0; i < planks.size() && nearPlanks.size() < 4; ++i)
      if (planks[i].object && std::fabs(planks[i].box.x0 - px) < kSeeAhead + 10)
        nearPlanks.push_back(static_cast<int>(i));
    nearRides.clear();
    for (const Ride& r : rides) {
      const PatrolRow& row = r.mover->row();
      const float reach = row.moveSpeed * static_cast<float>(kPredicted) * dt + r.half.x;
      const float x = r.object->position().x + r.offset.x;
      if (x + reach < px - kSeeBehind || x - reach > px + kSeeAhead) continue;
      // The mover's own tick, frame after frame, from where it is and the way it goes.
      SeenRide seen{&r, {}};
      const float y = r.object->position().y + r.offset.y;
      PatrolStep at{r.object->position().x, r.mover->movingRight()};
      for (int f = 0; f < kPredicted; ++f) {
        seen.centre[static_cast<std::size_t>(f)] = {at.x + r.offset.x, y};
        at = patrolStep(row, at.x, at.moveRight, row.moveSpeed, dt);
      }
      nearRides.push_back(seen);
    }
    rideNear = rideWithinReach();
  }

  /// Whether the player is near a ride it could stand on in a step or a jump: its path (where
  /// it goes, not where it is now) within 20 units along x.
  bool rideWithinReach() const {
    const Box pb = playerBox(player->position().x, player->position().y);
    for (const Ride& r : rides) {
      const float top = r.object->position().y + r.offset.y + r.half.y;
      const PatrolRow& row = r.mover->row();
      const float from = row.left + r.offset.x - r.half.x, to = row.right + r.offset.x + r.half.x;
      if (top > pb.y0 - 1 && top < pb.y0 + 4 && from < pb.x1 + 20 && to > pb.x0 - 20) return true;
    }
    return false;
  }

  /// A plan that ends standing on a ride near one of its edges is worth up to this much less: a
  /// late move from there walks off it.
  float nearRideEdge(const SimState& s, int frame) const {
    if (!rideNear) return 0;
    const Box pb = playerBox(s.x, s.y);
    for (const SeenRide& r : nearRides) {
      const Box rb = rideBox(r, frame);
      if (pb.x1 > rb.x0 && pb.x0 < rb.x1 && std::fabs(pb.y0 - rb.y1) < 0.06f)
        return std::max(0.0f, kRideEdge - std::min(s.x - rb.x0, rb.x1 - s.x));
    }
    return 0;
  }

  /// Whether the player stands on a ride now (and on no ground).
  bool onRide() const {
    const Box pb = playerBox(player->position().x, player->position().y);
    const auto restsOn = [&](const Box& under) {
      return pb.x1 > under.x0 && pb.x0 < under.x1 && std::fabs(pb.y0 - under.y1) < 0.06f;
    };
    for (const Box& g : terrain)
      if (restsOn(g)) return false;
    for (const SeenRide& r : nearRides)
      if (restsOn(rideBox(r, 0))) return true;
    return false;
  }

  /// Ride `r`'s box as frame `at` of the plan leaves it (0: as it stands now).
  static Box rideBox(const SeenRide& r, int at) {
    return boxAt(r.centre[static_cast<std::size_t>(std::clamp(at, 0, kPredicted - 1))], r.ride->half);
  }

  /// What the camera shows, on a 16:9 screen (the common phone shape; a wider one shows more).
  Box screen() const {
    if (!camera) return {-1e9f, -1e9f, 1e9f, 1e9f};
    const engine::Vec3 c = camera->gameObject().position();
    return boxAt({c.x, c.y}, {camera->size * 16.0f / 9.0f, camera->size});
  }

  void predict(const Threat& t, std::array<Vec2, kPredicted>& out) const {
    const engine::Vec3 p = t.object->position();
    switch (t.kind) {
      case Kind::Patrol: {
        // The enemy's own tick, frame after frame; the way it goes shows in the scale it writes.
        const PatrolRow& r = *t.patrol;
        PatrolStep at{p.x, (t.object->localScale().x < 0) == (r.scaleRightX < 0)};
        for (int f = 0; f < kPredicted; ++f) {
          out[static_cast<std::size_t>(f)] = {at.x + t.offset.x, p.y + t.offset.y};
          at = patrolStep(r, at.x, at.moveRight, r.moveSpeed, dt);
        }
        break;
      }
      case Kind::Bob: {
        // The hazard's own swing, about the height it stands at less its swing now.
        const float freq = t.bob ? t.bob->freq : 0, amp = t.bob ? t.bob->amp : 0;
        const float clock = engine::Time::fixedTime();
        const float base = p.y - bobLift(freq, amp, clock);
        for (int f = 0; f < kPredicted; ++f) {
          const float c = clock + static_cast<float>(f) * dt;
          out[static_cast<std::size_t>(f)] = {p.x + t.offset.x, base + bobLift(freq, amp, c) + t.offset.y};
        }
        break;
      }
      case Kind::Pendulum: {
        float a = t.object->rotation().angleZ(), w = t.body->angularVelocity();
        for (int f = 0; f < kPredicted; ++f) {
          const Vec2 b = rotate(t.blade, a);
          out[static_cast<std::size_t>(f)] = {t.pivot.x + b.x, t.pivot.y + b.y};
          w += -t.k * std::sin(a) * dt;
          a += w * dt;
          w = t.pendulum->pushed(std::sin(a / 2), w);  // the component's push, z = sin(angle / 2)
        }
        break;
      }
      case Kind::Zone:
      case Kind::Fall:
        for (auto& c : out) c = {p.x + t.offset.x, p.y + t.offset.y};
        break;
    }
  }

  static bool hits(const Threat& t, Vec2 centre, const Box& player, float margin) {
    if (t.radius > 0) return circleHitsBox(centre, t.radius + margin, player);
    return boxAt(centre, t.half).grown(margin).overlaps(player);
  }

  /// A falling hazard's solid box at plan time `time` (seconds from now), given when it was released.
  Box fallBox(const Threat& t, float released, float time) const {
    const engine::Vec3 p = t.object->position();
    float y = p.y, vy = t.body ? t.body->velocity().y : 0;
    const bool hanging = t.body && t.body->kinematic();
    const float g = gravity * t.gravityScale;
    if (hanging) {
      if (released >= 0 && time > released) {
        const float s = time - released;
        y = p.y + 0.5f * g * s * s;
      }
    } else {
      y = p.y + vy * time + 0.5f * g * time * time;
    }
    y = std::max(y, t.restY);
    return boxAt({p.x + t.offset.x, y + t.offset.y}, t.half);
  }

  // ---- simulating the player ----
  /// `feet`: where the player's feet were before this move; a ride whose top is above them is
  /// not landed on (one moving into a falling player does not lift it).
  bool solidAt(const Box& b, const SimState& s, float time, int at, float feet = 1e9f) const {
    for (const Box& g : terrain)
      if (g.overlaps(b)) return true;
    for (const SeenRide& r : nearRides)
      if (const Box rb = rideBox(r, at); rb.overlaps(b) && feet >= rb.y1 - kRideLanding) return true;
    for (std::size_t i = 0; i < nearPlanks.size(); ++i) {
      const Plank& p = planks[static_cast<std::size_t>(nearPlanks[i])];
      if (plankHolds(p, s.plankTouch[i], time) && p.box.overlaps(b)) return true;
    }
    return false;
  }

  bool plankHolds(const Plank& p, float simTouch, float time) const {
    if (!p.object || !p.body || !p.body->kinematic() || p.object->isRemoving()) return false;
    const float drop = p.touchedAt >= 0 ? static_cast<float>(p.touchedAt + PlankFall::kDropDelay - now)
                                        : (simTouch >= 0 ? simTouch + PlankFall::kDropDelay : 1e9f);
    return time < drop;
  }

  bool groundedAt(float x, float y, const SimState& s, float time, int at) const {
    const Vec2 foot{x, y + footDy};
    for (const Box& g : terrain)
      if (circleHitsBox(foot, std::max(checkRadius, 0.01f), g)) return true;
    for (const SeenRide& r : nearRides)
      if (circleHitsBox(foot, std::max(checkRadius, 0.01f), rideBox(r, at))) return true;
    for (std::size_t i = 0; i < nearPlanks.size(); ++i) {
      const Plank& p = planks[static_cast<std::size_t>(nearPlanks[i])];
      if (plankHolds(p, s.plankTouch[i], time) && circleHitsBox(foot, std::max(checkRadius, 0.01f), p.box)) return true;
    }
    return false;
  }

  /// One frame of the player in the model, in the order of a real frame: the axis eases, the
  /// physics moves the body with the velocity of the last frame, the controller sets the new one.
  void step(SimState& s, float target, bool jump, int frame) const {
    const float time = static_cast<float>(frame) * dt;
    const int at = frame - 1;  // where this frame's physics meets the rides
    const float diff = target - s.axis, ease = engine::VirtualAxes::kEaseRate * dt;
    s.axis =
        std::fabs(diff) <= std::max(ease, engine::VirtualAxes::kSnap) ? target : s.axis + (diff > 0 ? ease : -ease);
    s.vy += gravity * dt;
    // Horizontal move, stopped by walls (the box a hair short so resting on ground is no wall).
    const float nx = s.x + s.vx * dt;
    Box b = playerBox(nx, s.y);
    b.y0 += 0.02f;
    b.y1 -= 0.02f;
    if (solidAt(b, s, time, at)) {
      s.vx = 0;
    } else {
      s.x = nx;
    }
    const float ny = s.y + s.vy * dt;
    const float feet = playerBox(s.x, s.y).y0;
    Box v = playerBox(s.x, ny);
    v.x0 += 0.02f;
    v.x1 -= 0.02f;
    if (solidAt(v, s, time, at, feet)) {
      // Land on the highest top below, or bump the ceiling.
      if (s.vy < 0) {
        float top = -1e9f;
        for (const Box& g : terrain)
          if (g.overlaps(v)) top = std::max(top, g.y1);
        for (const SeenRide& r : nearRides)
          if (const Box rb = rideBox(r, at); rb.overlaps(v) && feet >= rb.y1 - kRideLanding) top = std::max(top, rb.y1);
        for (std::size_t i = 0; i < nearPlanks.size(); ++i) {
          const Plank& p = planks[static_cast<std::size_t>(nearPlanks[i])];
          if (plankHolds(p, s.plankTouch[i], time) && p.box.overlaps(v)) {
            top = std::max(top, p.box.y1);
            if (s.plankTouch[i] < 0) s.plankTouch[i] = time;
          }
        }
        if (top > -1e8f) s.y = top + half.y - colliderOffset.y;
      }
      s.vy = 0;
    } else {
      s.y = ny;
    }
    s.grounded = groundedAt(s.x, s.y, s, time, at);
    // Standing on a ride, the player goes along with its move in this frame; not where it
    // stands on the ground too (at a dock), which holds it.
    const Box pb = playerBox(s.x, s.y);
    const auto restsOn = [&](const Box& under) {
      return pb.x1 > under.x0 && pb.x0 < under.x1 && std::fabs(pb.y0 - under.y1) < 0.06f;
    };
    bool onGround = false;
    if (!nearRides.empty())
      for (const Box& g : terrain) onGround = onGround || restsOn(g);
    for (const SeenRide& r : nearRides) {
      if (onGround) break;
      const Box rb = rideBox(r, at);
      if (restsOn(rb)) {
        s.x += rideBox(r, at + 1).x0 - rb.x0;
        break;
      }
    }
    s.vx = s.axis * controller->speed;
    if (jump && s.grounded) s.vy = controller->jumpSpeed;
  }

  /// The health the player at frame `frame` of the plan loses (0: none); falling out of the
  /// level counts as a whole pool.
  float hurt(SimState& s, int frame) const {
    const float time = static_cast<float>(frame) * dt;
    const Box pb = playerBox(s.x, s.y);
    if (pb.y0 < -1.5f) return kWholePool;  // below every floor: into a pit
    for (const Seen& n : near)
      if (!n.exempt && hits(*n.threat, n.centre[static_cast<std::size_t>(frame)], pb, kMargin)) return n.threat->damage;
    for (std::size_t i = 0; i < nearFalls.size(); ++i) {
      const Threat& t = *nearFalls[i];
      if (s.fallRelease[i] < 0 && t.body && t.body->kinematic() && t.triggerHalf.x > 0) {
        const engine::Vec3 p = t.object->position();
        if (boxAt({p.x + t.triggerOffset.x, p.y + t.triggerOffset.y}, t.triggerHalf).overlaps(pb))
          s.fallRelease[i] = time;
      }
      if (fallBox(t, s.fallRelease[i], time).grown(kMargin + 0.05f).overlaps(pb)) return t.damage;
    }
    return 0;
  }
};

namespace {

// The moves a plan is made of: axis target and whether the stick is pushed up.
struct Move {
  float axis;
  bool jump;
};
constexpr std::array<Move, 6> kMoves = {{{1, false}, {1, true}, {0, false}, {0, true}, {-1, false}, {-1, true}}};
constexpr int kStand = 2;                        // the move that stands still
constexpr int kFirstMoves = 6, kLaterMoves = 4;  // later moves: run, run-jump, stand, back off
constexpr std::array<int, 4> kLater = {0, 1, 2, 4};

struct Search {
  const Autopilot::Model* m = nullptr;
  int lag = 0;  // frames already played out before the plan starts
  // Frames the plan's first move lasts; the later moves follow it one segment each.
  int firstFrames = kSegmentFrames;
  float bestScore = -1e30f;
  int bestFirst = 0;

  // Depth-first over the moves; `first` is the plan's first move.
  void run(SimState s, int depth, int first, float score, int jumps) {
    const int count = depth == 0 ? kFirstMoves : kLaterMoves;
    for (int i = 0; i < count; ++i) {
      const int mi = depth == 0 ? i : kLater[static_cast<std::size_t>(i)];
      const Move mv = kMoves[static_cast<std::size_t>(mi)];
      if (mv.jump && !s.grounded) continue;  // the same as the move without the jump
      SimState n = s;
      const int f0 = lag + (depth == 0 ? 0 : firstFrames + (depth - 1) * kSegmentFrames);
      float hit = 0;
      int f = f0;
      for (const int end = f0 + (depth == 0 ? firstFrames : kSegmentFrames); f < end; ++f) {
        m->step(n, mv.axis, mv.jump, f + 1);
        if ((hit = m->hurt(n, f + 1)) > 0) break;
      }
      const int fm = depth == 0 ? mi : first;
      const int j = jumps + (mv.jump ? 1 : 0);
      if (hit > 0) {
        // Unsafe: worth less than any safe plan; a smaller loss (a hit rather than a fall into
        // a pit), then a later hit and more progress are less bad.
        const float v = -1e6f - hit * 1e4f + static_cast<float>(f) * 1000.0f + n.x;
        consider(v, fm);
        continue;
      }
      if (depth + 1 == kDepth && m->rideNear && !n.grounded) {
        // By a ride's pit a plan may end in the air over the pit: follow the fall to where it
        // lands, the last move held, with the hazards as the horizon's end leaves them.
        SimState e = n;
        for (int k = 1; k <= kLanding && !e.grounded && hit == 0; ++k) {
          const int fe = std::min(f + k, kPredicted - 1);
          m->step(e, mv.axis, false, fe);
          hit = m->hurt(e, fe);
        }
        if (hit > 0) {
          consider(-1e6f - hit * 1e4f + static_cast<float>(f) * 1000.0f + n.x, fm);
          continue;
        }
      }
      if (depth + 1 == kDepth) {
        consider(n.x - 0.3f * static_cast<float>(j) - (mv.axis < 0 ? 0.05f : 0) - m->nearRideEdge(n, f), fm);
      } else {
        run(n, depth + 1, fm, score, j);
      }
    }
  }
  std::array<float, kMoves.size()> bestOf = filled(-1e30f);  // the best score of each first move

  void consider(float v, int first) {
    if (v > bestScore + 1e-4f) {
      bestScore = v;
      bestFirst = first;
    }
    float& b = bestOf[static_cast<std::size_t>(first)];
    b = std::max(b, v);
  }
  static std::array<float, kMoves.size()> filled(float v) {
    std::array<float, kMoves.size()> a;
    a.fill(v);
    return a;
  }
};

bool isLevelScene(std::string_view name) { return name.size() > 5 && name.substr(0, 5) == "level"; }

int levelNumber(std::string_view name) {
  return isLevelScene(name) ? std::atoi(std::string(name.substr(5)).c_str()) : 0;
}

engine::Button* findButton(engine::Scene& scene, std::string_view method, int argument, bool useArgument) {
  for (const auto& o : scene.objects())
    if (auto* b = o->getComponent<engine::Button>())
      if (b->method == method && (!useArgument || b->argument == argument)) return b;
  return nullptr;
}

}  // namespace

Autopilot::Autopilot(engine::Game& game, float levelLimitSeconds, float frameDelta)
    : game_(game), limit_(levelLimitSeconds), delta_(frameDelta), debug_(std::getenv("AUTOPILOT_DEBUG") != nullptr) {
  game_.addSceneListener(*this);
}

Autopilot::~Autopilot() { game_.removeSceneListener(*this); }

void Autopilot::sceneLoaded(engine::Scene&) { sceneChanged_ = true; }

void Autopilot::setHuman(const HumanModel& human) {
  human_ = human;
  human_->reaction = std::clamp(human_->reaction, 0.0f, static_cast<float>(kMaxLag) * delta_);
  human_->jitter = std::max(human_->jitter, 0.0f);
  random_.seed(human.seed);
  if (model_) model_->onScreenOnly = true;
}

std::string Autopilot::formatLine(const LevelResult& r, bool human) {
  char buf[200];
  int n = std::snprintf(buf, sizeof buf, "%-8s %s  time %6.1f s   health %3.0f   restarts %d", r.scene.c_str(),
                        r.finished ? "finished" : "FAILED  ", r.seconds, static_cast<double>(r.health), r.restarts);
  if (human && n > 0 && static_cast<std::size_t>(n) < sizeof buf)
    std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "   furthest %3.0f %%   lost %4.0f",
                  static_cast<double>(r.furthest) * 100, static_cast<double>(r.healthLost));
  std::string line = buf;
  if (human && !r.deaths.empty()) {
    line += "   deaths";
    for (const Death& d : r.deaths) {
      std::snprintf(buf, sizeof buf, " %.1f@%.1f", static_cast<double>(d.x), d.seconds);
      line += buf;
    }
  }
  return line;
}

void Autopilot::printLine(std::FILE* out, const LevelResult& r) const {
  if (!out) return;
  std::fprintf(out, "%s\n", formatLine(r, human_.has_value()).c_str());
  std::fflush(out);
}

void Autopilot::finishLevel(bool finished) {
  if (!inLevel_ || results_.empty()) return;
  LevelResult& r = results_.back();
  r.finished = finished;
  r.seconds = static_cast<double>(levelFrames_) * static_cast<double>(delta_);
  r.health = lastHealth_;
  if (finished) r.furthest = 1;
  inLevel_ = false;
  printLine(progress_, r);
  if (singleLevel_) done_ = true;
}

void Autopilot::onSceneChanged() {
  engine::Scene* scene = game_.scene();
  const std::string name = scene ? scene->name() : std::string();
  const bool restart = inLevel_ && name == sceneName_;
  if (!restart) finishLevel(true);
  const long tryFrames = sceneFrames_;
  sceneName_ = name;
  sceneFrames_ = 0;
  model_.reset();
  planCountdown_ = 0;
  pending_.reset();
  if (isLevelScene(name)) {
    if (restart) {
      ++results_.back().restarts;
      results_.back().healthLost += std::max(lastHealth_, 0.0f);  // what the last hit took
      results_.back().deaths.push_back({lastPlayer_.x, static_cast<double>(tryFrames) * static_cast<double>(delta_)});
      if (debug_)
        std::fprintf(stderr, "RESTART %s x=%.1f y=%.1f health %.0f\n", name.c_str(), lastPlayer_.x, lastPlayer_.y,
                     static_cast<double>(lastHealth_));
    } else {
      LevelResult result;
      result.scene = name;
      results_.push_back(std::move(result));
      inLevel_ = true;
      levelFrames_ = 0;
    }
    model_ = std::make_unique<Model>();
    model_->pool = levelNumber(name);
    model_->build(*scene, delta_);
    model_->onScreenOnly = human_.has_value();
  }
  if (name == "Win") wonOnce_ = true;
}

void Autopilot::beforeFrame(long frame) {
  input_ = {};
  if (done_) return;
  if (sceneChanged_) {
    sceneChanged_ = false;
    onSceneChanged();
    if (done_) return;
  }
  engine::Scene* scene = game_.scene();
  if (!scene) {
    failed_ = done_ = true;
    return;
  }
  ++sceneFrames_;
  if (sceneName_ == "Menu") {
    if (wonOnce_) {
      done_ = true;
    } else if (sceneFrames_ == 10) {
      // The menu's start has enabled the unlocked buttons by now; press level 1's.
      if (engine::Button* b = findButton(*scene, "LoadLevel", 1, true)) input_.presses.push_back(b->gameObject().id());
    }
  } else if (sceneName_ == "Win") {
    if (sceneFrames_ == 60)
      if (engine::Button* b = findButton(*scene, "LoadGame", 0, false)) input_.presses.push_back(b->gameObject().id());
  } else if (inLevel_ && model_ && model_->player) {
    ++levelFrames_;
    if (debug_ && HealthPools::pool(model_->pool) < lastHealth_ - 1) {
      const GameObject* pl = model_->player;
      std::string nearest;
      float best = 1e9f;
      for (const auto& t : model_->threats) {
        const float d =
            std::hypot(t.object->position().x - pl->position().x, t.object->position().y - pl->position().y);
        if (d < best) {
          best = d;
          nearest = t.object->name();
        }
      }
      std::fprintf(stderr, "HIT %s frame %ld x=%.1f y=%.1f nearest %s (%.1f) action %d\n", sceneName_.c_str(),
                   levelFrames_, pl->position().x, pl->position().y, nearest.c_str(), best, action_);
    }
    const float pool = HealthPools::pool(model_->pool);
    LevelResult& r = results_.back();
    if (sceneFrames_ > 1 && pool < lastHealth_) r.healthLost += lastHealth_ - pool;
    lastHealth_ = pool;
    lastPlayer_ = {model_->player->position().x, model_->player->position().y};
    if (const float run = model_->exitX - model_->startX; run > 0)
      r.furthest = std::clamp(std::max(r.furthest, (model_->player->position().x - model_->startX) / run), 0.0f, 1.0f);
    if (debug_ && levelFrames_ % 600 == 0)
      std::fprintf(stderr, "AT %s %.0f s x=%.1f y=%.1f health %.0f\n", sceneName_.c_str(),
                   static_cast<double>(levelFrames_) * static_cast<double>(delta_), model_->player->position().x,
                   model_->player->position().y, static_cast<double>(lastHealth_));
    if (static_cast<float>(levelFrames_) * delta_ > limit_) {
      finishLevel(false);
      failed_ = done_ = true;
      return;
    }
    playLevel();
  }
  if (recorder_) recorder_->record(frame, input_);
  InputLog::apply(game_, input_);
}

void Autopilot::playLevel() {
  model_->observe(*game_.scene());
  if (human_) {
    // A person sees, decides and acts, then looks again: one choice on its way at a time.
    if (!pending_) pending_ = Pending{levelFrames_ + lagFrames(), chooseMove()};
  } else if (planCountdown_ <= 0) {
    action_ = chooseMove();
    planCountdown_ = kReplanFrames;
  }
  --planCountdown_;
  if (pending_ && pending_->starts <= levelFrames_) {
    action_ = pending_->action;
    pending_.reset();
  }
  const Move mv = kMoves[static_cast<std::size_t>(action_)];
  input_.axis = mv.axis;
  input_.stickX = 0;
  input_.stickY = mv.jump ? 1.0f : 0.0f;
}

long Autopilot::lagFrames() {
  // About normal: the sum of three uniform draws has a standard deviation of a half.
  auto uniform = [&] { return (static_cast<double>(random_()) + 0.5) / 4294967296.0; };
  const double spread = (uniform() + uniform() + uniform() - 1.5) * 2;
  const double seconds = static_cast<double>(human_->reaction) + static_cast<double>(human_->jitter) * spread;
  return std::clamp(std::lround(seconds / static_cast<double>(delta_)), 0L, static_cast<long>(kMaxLag));
}

int Autopilot::chooseMove() {
  Model& m = *model_;
  m.lookAround();
  SimState s{};
  const engine::Vec3 p = m.player->position();
  const Vec2 v = m.body ? m.body->velocity() : Vec2{};
  s.x = p.x;
  s.y = p.y;
  s.vx = v.x;
  s.vy = v.y;
  s.axis = engine::VirtualAxes::axis(m.horizontal);
  s.grounded = m.controller->touchingGround();
  s.plankTouch.fill(-1);
  s.fallRelease.fill(-1);
  if (!human_) {
    Search search;
    search.m = &m;
    search.run(s, 0, 0, 0, 0);
    if (debug_ && search.bestScore < -1e5f)
      std::fprintf(stderr, "NO SAFE PLAN x=%.1f score %.0f action %d\n", s.x, search.bestScore, search.bestFirst);
    return search.bestFirst;
  }
  // A person knows the move may start early or late: it must do, two jitters either side of
  // the delay they expect. The move now under way plays out until then; each move is worth
  // its worst outcome over the three starts. (No choice is on its way: one is made only once
  // the last has started.)
  const int lag = static_cast<int>(std::lround(human_->reaction / delta_));
  const int spread = static_cast<int>(std::lround(2 * human_->jitter / delta_));
  std::array<float, kMoves.size()> worst = Search::filled(1e30f);
  const Move now = kMoves[static_cast<std::size_t>(action_)];
  const bool rideNear = m.rideNear;
  std::array<float, kMoves.size()> expected = Search::filled(-1e30f);  // the scores at the delay expected
  int f = 0;
  for (int start : {lag - spread, lag, lag + spread}) {
    start = std::clamp(start, 0, kMaxLag);
    for (; f < start; ++f) {
      m.step(s, now.axis, now.jump, f + 1);
      m.hurt(s, f + 1);  // only for the falling hazards it sets off: whatever it costs is spent already
    }
    Search search;
    search.m = &m;
    search.lag = start;
    // Waiting for a ride at a pit's edge, a move may last until the next one starts at the
    // latest (the next reaction, two jitters late): a step towards the edge that only a quick
    // stop makes safe is no plan. (Elsewhere a move is planned as a quarter second.)
    if (rideNear) search.firstFrames = std::clamp(lag + spread + 1, kSegmentFrames, kSegmentFrames + kMaxLag - start);
    search.run(s, 0, 0, 0, 0);
    for (std::size_t i = 0; i < worst.size(); ++i) worst[i] = std::min(worst[i], search.bestOf[i]);
    if (start == std::clamp(lag, 0, kMaxLag)) expected = search.bestOf;
  }
  int best = 0;
  for (std::size_t i = 1; i < worst.size(); ++i)
    if (worst[i] > worst[static_cast<std::size_t>(best)] + 1e-4f) best = static_cast<int>(i);
  // Carried along, nearly every move gets as far; a person stands still on a moving plank
  // unless moving gains clearly (it does at the far end, stepping off).
  if (rideNear && m.onRide() && worst[kStand] > -1e5f && worst[kStand] >= worst[static_cast<std::size_t>(best)] - 1.0f)
    best = kStand;
  if (rideNear && worst[static_cast<std::size_t>(best)] < -1e5f) {
    // By a ride, when no move is safe at every timing, the one safe at the timing expected:
    // most often it is (a late or early stop on a plank is no fall).
    best = 0;
    for (std::size_t i = 1; i < expected.size(); ++i)
      if (expected[i] > expected[static_cast<std::size_t>(best)] + 1e-4f) best = static_cast<int>(i);
  }
  if (debug_ && worst[static_cast<std::size_t>(best)] < -1e5f)
    std::fprintf(stderr, "NO SAFE PLAN x=%.1f score %.0f action %d\n", s.x, worst[static_cast<std::size_t>(best)],
                 best);
  return best;
}
