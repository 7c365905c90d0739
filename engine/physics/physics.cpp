// The physics world over Box2D 2.4 and the physics components' runtime side.
//
// Ownership: the world owns every b2Body, b2Fixture and b2Joint. Components hold opaque
// pointers to theirs (Rigidbody2D::body, Collider2D::fixture, HingeJoint2D::joint, private to
// the world), the world keeps each object's body by object, and each
// Box2D object points back through its user data (body -> GameObject, fixture -> Collider2D,
// joint -> HingeJoint2D). When Box2D destroys fixtures and joints along with a body, the
// destruction listener clears the components' pointers and purges pending contacts, so nothing
// ever names a destroyed fixture.
#include "engine/physics/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/base/log.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/box2d_access.h"
#include "engine/physics/layers.h"
#include "engine/physics/polygon.h"

namespace engine {
namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
/// Smallest half-extent or radius of a fixture, metres. A collider of zero size (a point object
/// without a width, a zero scale) would give Box2D a degenerate shape with a NaN mass.
constexpr float kMinExtent = b2_linearSlop;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Buffers reserved when a world is made, so that steady frames never grow them.
constexpr std::size_t kReservedBodies = 512;
constexpr std::size_t kReservedContacts = 1024;
constexpr std::size_t kReservedPending = 1024;
constexpr std::size_t kReservedSuppressed = 64;
constexpr std::size_t kReservedRiders = 16;
/// A rider stands on a platform when the contact's normal, from the platform to the rider,
/// has at least this upward part (45 degrees from the vertical).
constexpr float kStandingNormalY = 0.7071f;

b2Body* asBody(void* p) { return static_cast<b2Body*>(p); }
b2Fixture* asFixture(void* p) { return static_cast<b2Fixture*>(p); }
Collider2D* colliderOf(b2Fixture* f) { return reinterpret_cast<Collider2D*>(f->GetUserData().pointer); }
Vec2 fromB2(const b2Vec2& v) { return {v.x, v.y}; }

/// Colliders follow the magnitude of the local scale: a negative scale mirrors the sprite only.
Vec2 scaleMagnitude(const GameObject& o) {
  const Vec3 s = o.localScale();
  return {std::fabs(s.x), std::fabs(s.y)};
}

/// Box2D filters carry 16 category bits; layers above 15 share the top bit. Queries filter by
/// the object's layer itself, so this only matters to Box2D, and every layer collides with every
/// layer anyway.
std::uint16_t categoryBits(int layer) {
  return layer >= 0 && layer < 16 ? static_cast<std::uint16_t>(1u << layer) : std::uint16_t{0x8000};
}
std::uint32_t layerMaskBit(int layer) { return layer >= 0 && layer < 32 ? layerBit(layer) : 0u; }

b2BodyType wantedType(const Rigidbody2D& rb) {
  if (rb.bodyType == BodyType::Static) return b2_staticBody;
  if (rb.bodyType == BodyType::Kinematic) return b2_kinematicBody;
  return rb.isKinematic ? b2_kinematicBody : b2_dynamicBody;
}

struct PendingContact {
  Collider2D* a;
  Collider2D* b;
  Vec2 normal;  // from a's object to b's
  bool sensor;
};

struct BodyRecord {
  GameObject* object;
  b2Body* body;
  std::uint32_t seenWrites;  // GameObject::transformWrites() when the body last took the pose
  Vec2 builtScale;           // scale magnitude every fixture of the body was last built for
  Vec2 carriedFrom;          // the object's position when its riders were last carried
};

/// Whether the next step writes the object's pose into its body: code wrote it since the body
/// last took it, or a child that is not simulated was carried by its parent.
bool poseToWrite(const BodyRecord& r) {
  const GameObject& o = *r.object;
  if (o.transformWrites() != r.seenWrites) return true;
  if (!o.parent() || r.body->GetType() == b2_dynamicBody) return false;  // a simulated body leads
  const Vec3 p = o.position();
  const b2Vec2 bp = r.body->GetPosition();
  return bp.x != p.x || bp.y != p.y;
}

/// A kinematic body at rest, of triggers only, with no joint: nothing but itself would be in its
/// Box2D island (sensor contacts join none), and solving it alone changes nothing, while each
/// island costs Box2D its set-up and its timers. Kept asleep, Box2D leaves it out; its trigger
/// contacts still begin and end, since every dynamic body stays awake.
bool idleTrigger(const b2Body* b) {
  if (b->GetType() != b2_kinematicBody || b->GetAngularVelocity() != 0 || b->GetLinearVelocity() != b2Vec2_zero ||
      b->GetJointList())
    return false;
  for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
    if (!f->IsSensor()) return false;
  return true;
}

struct FixturePair {
  b2Fixture* a;
  b2Fixture* b;
  int stepsLeft;  // Box2D re-creates the contact within a step or two of the type change
};

/// Fills `circle` or `polygon` with the collider's shape at scale magnitude `s`; returns the one
/// filled, or null (with `problem` set) when the collider cannot make a shape.
b2Shape* makeShape(Collider2D& c, Vec2 s, b2CircleShape& circle, b2PolygonShape& polygon, std::string& problem) {
  const GameObject& o = c.gameObject();
  const b2Vec2 centre(c.offsetX * s.x, c.offsetY * s.y);
  if (auto* box = dynamic_cast<BoxCollider2D*>(&c)) {
    const float w = box->width != 0 ? std::fabs(box->width) : std::fabs(o.size().x);
    const float h = box->height != 0 ? std::fabs(box->height) : std::fabs(o.size().y);
    polygon.SetAsBox(std::max(0.5f * w * s.x, kMinExtent), std::max(0.5f * h * s.y, kMinExtent), centre, 0);
    return &polygon;
  }
  if (auto* round = dynamic_cast<CircleCollider2D*>(&c)) {
    const float r = round->radius != 0 ? std::fabs(round->radius) : 0.5f * std::fabs(o.size().x);
    circle.m_radius = std::max(r * std::max(s.x, s.y), kMinExtent);
    circle.m_p = centre;
    return &circle;
  }
  if (auto* poly = dynamic_cast<PolygonCollider2D*>(&c)) {
    if (poly->parsed.empty() && !poly->points.empty()) {
      problem = physics_detail::parsePolygon(poly->points, poly->parsed);
      if (!problem.empty()) return nullptr;
    }
    const int n = static_cast<int>(poly->parsed.size());
    if (n > physics_detail::kMaxPolygonPoints) {
      problem = physics_detail::polygonProblem(poly->parsed.data(), n);
      return nullptr;
    }
    Vec2 scaled[physics_detail::kMaxPolygonPoints];
    for (int i = 0; i < n; ++i) scaled[i] = {poly->parsed[i].x * s.x + centre.x, poly->parsed[i].y * s.y + centre.y};
    problem = physics_detail::polygonProblem(scaled, n);
    if (!problem.empty()) return nullptr;
    b2Vec2 pts[physics_detail::kMaxPolygonPoints];
    for (int i = 0; i < n; ++i) pts[i].Set(scaled[i].x, scaled[i].y);
    polygon.Set(pts, n);
    return &polygon;
  }
  problem = "is not a box, circle or polygon collider";
  return nullptr;
}

}  // namespace

struct PhysicsWorld::Impl final : b2ContactListener, b2DestructionListener {
  explicit Impl(Scene& s) : scene(s), world(b2Vec2(0.0f, -9.81f)) {
    world.SetContactListener(this);
    world.SetDestructionListener(this);
    bodies.reserve(kReservedBodies);
    objectBodies.reserve(kReservedBodies);
    contacts.reserve(kReservedContacts);
    pending.reserve(kReservedPending);
    suppressed.reserve(kReservedSuppressed);
    riders.reserve(kReservedRiders);
  }

  Scene& scene;
  bool closing = false;  // the world goes next: detaching is left to its destructor
  b2World world;
  b2Body* worldAnchor = nullptr;  // static body for hinges fixed to the world
  std::vector<BodyRecord> bodies;
  std::unordered_map<const GameObject*, b2Body*> objectBodies;  // an object has one body at most
  std::vector<PendingContact> contacts;
  std::vector<Component*> pending;
  // Touching pairs whose contact Box2D dropped only because a body changed type: their
  // re-creation in the next step is not a new beginning.
  std::vector<FixturePair> suppressed;
  std::vector<b2Body*> riders;  // carryRiders: the bodies one platform carries this frame

  // ---- Box2D callbacks ----
  void BeginContact(b2Contact* contact) override {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    for (std::size_t i = 0; i < suppressed.size(); ++i) {
      const FixturePair p = suppressed[i];
      if ((p.a == fa && p.b == fb) || (p.a == fb && p.b == fa)) {
        suppressed[i] = suppressed.back();
        suppressed.pop_back();
        return;
      }
    }
    Collider2D* a = colliderOf(fa);
    Collider2D* b = colliderOf(fb);
    if (!a || !b) return;
    const bool sensor = fa->IsSensor() || fb->IsSensor();
    Vec2 normal;
    if (!sensor) {
      b2WorldManifold wm;
      contact->GetWorldManifold(&wm);
      normal = fromB2(wm.normal);
    }
    contacts.push_back({a, b, normal, sensor});
  }

  void SayGoodbye(b2Joint* joint) override {
    if (auto* h = reinterpret_cast<HingeJoint2D*>(joint->GetUserData().pointer)) h->joint = nullptr;
  }
  void SayGoodbye(b2Fixture* fixture) override {
    if (Collider2D* c = colliderOf(fixture)) {
      purge(*c);
      c->fixture = nullptr;
    }
  }

  // ---- contacts ----
  /// Forgets pending contacts and suppressed pairs that name `c`; entries are blanked, not
  /// erased, so a delivery loop running over the buffer stays valid.
  void purge(Collider2D& c) {
    for (auto& pc : contacts)
      if (pc.a == &c || pc.b == &c) pc.a = pc.b = nullptr;
    b2Fixture* f = asFixture(c.fixture);
    if (!f) return;
    suppressed.erase(std::remove_if(suppressed.begin(), suppressed.end(),
                                    [f](const FixturePair& p) { return p.a == f || p.b == f; }),
                     suppressed.end());
  }

  void suppressTouching(b2Body* b) {
    for (b2ContactEdge* e = b->GetContactList(); e; e = e->next)
      if (e->contact->IsTouching()) suppressed.push_back({e->contact->GetFixtureA(), e->contact->GetFixtureB(), 2});
  }

  /// Changes a body's type without its touching contacts beginning again.
  void changeType(b2Body* b, b2BodyType type) {
    if (b->GetType() == type) return;
    suppressTouching(b);
    b->SetType(type);
    // SetTransform with the same pose makes the next step look for the dropped contacts at once.
    b->SetTransform(b->GetPosition(), b->GetAngle());
  }

  void ageSuppressed() {
    for (std::size_t i = 0; i < suppressed.size();) {
      if (--suppressed[i].stepsLeft <= 0) {
        suppressed[i] = suppressed.back();
        suppressed.pop_back();
      } else {
        ++i;
      }
    }
  }

  static void triggerAll(GameObject& o, Collider2D& other) {
    const auto& comps = o.components();
    const std::size_t n = comps.size();  // components added by a hook wait for the next contact
    for (std::size_t i = 0; i < n && i < comps.size(); ++i) comps[i]->onTriggerEnter(other);
  }
  static void collideAll(GameObject& o, const Collision2D& collision) {
    const auto& comps = o.components();
    const std::size_t n = comps.size();
    for (std::size_t i = 0; i < n && i < comps.size(); ++i) comps[i]->onCollisionEnter(collision);
  }

  void deliver() {
    for (std::size_t i = 0; i < contacts.size(); ++i) {
      const PendingContact pc = contacts[i];
      if (!pc.a || !pc.b) continue;
      GameObject& oa = pc.a->gameObject();
      GameObject& ob = pc.b->gameObject();
      if (pc.sensor) {
        // A quiet trigger is heard by its own object only.
        if (!(pc.b->isTrigger && pc.b->quiet)) triggerAll(oa, *pc.b);
        if (contacts[i].a && contacts[i].b && !(pc.a->isTrigger && pc.a->quiet)) triggerAll(ob, *pc.a);
      } else {
        Collision2D forA{&ob, pc.b, pc.a, ob.getComponent<Rigidbody2D>(), pc.normal};
        collideAll(oa, forA);
        if (contacts[i].a && contacts[i].b) {
          Collision2D forB{&oa, pc.a, pc.b, oa.getComponent<Rigidbody2D>(), {-pc.normal.x, -pc.normal.y}};
          collideAll(ob, forB);
        }
      }
    }
    contacts.clear();
  }

  /// A mass set in content replaces the colliders' mass, keeping their centre and scaling the
  /// rotational inertia with it. Box2D resets mass data whenever fixtures or the type change,
  /// so this runs after each of those.
  static void applyMass(const Rigidbody2D& rb) {
    b2Body* b = asBody(rb.body);
    if (!b || rb.mass <= 0 || b->GetType() != b2_dynamicBody) return;
    b2MassData md;
    b->GetMassData(&md);
    const float centre2 = b2Dot(md.center, md.center);
    if (md.mass > 0) {
      const float aboutCentre = md.I - md.mass * centre2;
      md.I = aboutCentre * (rb.mass / md.mass) + rb.mass * centre2;
    } else {
      md.I = 0;
    }
    md.mass = rb.mass;
    b->SetMassData(&md);
  }

  // ---- bodies ----
  b2Body* bodyOf(const GameObject& o) const {
    const auto it = objectBodies.find(&o);
    return it == objectBodies.end() ? nullptr : it->second;
  }

  b2Body* createBody(GameObject& o) {
    b2BodyDef def;
    def.type = b2_staticBody;
    const Vec3 p = o.position();
    def.position.Set(p.x, p.y);
    def.angle = o.rotation().angleZ();
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&o);
    b2Body* b = world.CreateBody(&def);
    objectBodies.emplace(&o, b);
    bodies.push_back({&o, b, o.transformWrites(), scaleMagnitude(o), {p.x, p.y}});
    return b;
  }

  void destroyBody(GameObject& o) {
    b2Body* b = bodyOf(o);
    if (!b) return;
    // The destruction listener clears the fixtures' and joints' owners (also joints of other
    // objects hinged to this one) and purges their contacts.
    world.DestroyBody(b);
    objectBodies.erase(&o);
    for (const auto& c : o.components())
      if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get()); rb && rb->body == b) rb->body = nullptr;
    for (std::size_t i = 0; i < bodies.size(); ++i)
      if (bodies[i].body == b) {
        bodies[i] = bodies.back();
        bodies.pop_back();
        break;
      }
  }

  void configure(Rigidbody2D& rb) {
    b2Body* b = asBody(rb.body);
    const b2BodyType type = wantedType(rb);
    changeType(b, type);
    b->SetGravityScale(rb.gravityScale);
    b->SetLinearDamping(rb.linearDamping);
    b->SetAngularDamping(rb.angularDamping);
    b->SetFixedRotation(rb.fixedRotation);
    // Sleeping bodies miss contacts with bodies moved by SetTransform: nothing sleeps.
    b->SetSleepingAllowed(type == b2_staticBody);
    if (type != b2_staticBody) b->SetAwake(true);
    if (rb.hasPendingVelocity) {
      b->SetLinearVelocity(b2Vec2(rb.pendingVelocity.x, rb.pendingVelocity.y));
      b->SetAngularVelocity(rb.pendingAngular);
      rb.hasPendingVelocity = false;
    }
    applyMass(rb);
  }

  void buildBody(Rigidbody2D& rb) {
    if (rb.body) return;
    GameObject& o = rb.gameObject();
    if (o.getComponent<Rigidbody2D>() != &rb) {
      logf(LogLevel::Warning, "%s: object %d \"%s\": a second Rigidbody2D is ignored", scene.name().c_str(), o.id(),
           o.name().c_str());
      return;
    }
    b2Body* b = bodyOf(o);
    rb.body = b ? b : createBody(o);
    configure(rb);
  }

  void buildFixture(Collider2D& c) {
    if (c.fixture) return;
    GameObject& o = c.gameObject();
    const Vec2 s = scaleMagnitude(o);
    b2CircleShape circle;
    b2PolygonShape polygon;
    std::string problem;
    const b2Shape* shape = makeShape(c, s, circle, polygon, problem);
    if (!shape) {
      logf(LogLevel::Warning, "%s: object %d \"%s\": collider left out: %s", scene.name().c_str(), o.id(),
           o.name().c_str(), problem.c_str());
      return;
    }
    b2Body* b = bodyOf(o);
    if (!b) b = createBody(o);
    b2FixtureDef def;
    def.shape = shape;
    def.density = c.density;
    def.friction = c.friction;
    def.restitution = c.restitution;
    def.isSensor = c.isTrigger;
    def.filter.categoryBits = categoryBits(o.layer());
    def.filter.maskBits = 0xFFFF;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&c);
    c.fixture = b->CreateFixture(&def);
    c.builtScale = s;
    if (auto* rb = o.getComponent<Rigidbody2D>()) applyMass(*rb);
  }

  b2Body* anchor() {
    if (!worldAnchor) {
      b2BodyDef def;
      worldAnchor = world.CreateBody(&def);
    }
    return worldAnchor;
  }

  void buildJoint(HingeJoint2D& h) {
    if (h.joint) return;
    GameObject& o = h.gameObject();
    b2Body* self = bodyOf(o);
    if (!self) {
      logf(LogLevel::Warning, "%s: object %d \"%s\": HingeJoint2D left out: the object has no body",
           scene.name().c_str(), o.id(), o.name().c_str());
      return;
    }
    b2Body* other = nullptr;
    if (h.connectedBody) {
      other = bodyOf(*h.connectedBody);
      if (!other)
        logf(LogLevel::Warning, "%s: object %d \"%s\": HingeJoint2D: \"%s\" has no body; hinged to the world instead",
             scene.name().c_str(), o.id(), o.name().c_str(), h.connectedBody->name().c_str());
    }
    if (!other) other = anchor();
    const Vec3 p = o.position();
    b2RevoluteJointDef def;
    def.Initialize(other, self, b2Vec2(p.x + h.anchorX, p.y + h.anchorY));
    def.enableLimit = h.useLimits;
    def.lowerAngle = std::min(h.lowerAngle, h.upperAngle) * kDegToRad;
    def.upperAngle = std::max(h.lowerAngle, h.upperAngle) * kDegToRad;
    def.userData.pointer = reinterpret_cast<std::uintptr_t>(&h);
    h.joint = world.CreateJoint(&def);
  }

  /// Reshapes the fixtures of a body whose scale magnitude changed. The shapes are changed in
  /// place rather than the fixtures re-created: a re-created fixture would begin its contacts
  /// anew, and a trigger whose object grows around the player would report the player again.
  void rescale(BodyRecord& r, Vec2 s) {
    GameObject& o = *r.object;
    r.builtScale = s;
    bool changed = false;
    for (const auto& comp : o.components()) {
      auto* c = dynamic_cast<Collider2D*>(comp.get());
      if (!c || !c->fixture || c->builtScale == s) continue;
      b2CircleShape circle;
      b2PolygonShape polygon;
      std::string problem;
      const b2Shape* shape = makeShape(*c, s, circle, polygon, problem);
      b2Shape* live = asFixture(c->fixture)->GetShape();
      if (!shape || shape->GetType() != live->GetType()) continue;  // keeps the last good shape
      if (live->GetType() == b2Shape::e_circle)
        *static_cast<b2CircleShape*>(live) = circle;
      else
        *static_cast<b2PolygonShape*>(live) = polygon;
      c->builtScale = s;
      changed = true;
    }
    if (!changed) return;
    // Re-synchronising the broad-phase proxies is what SetTransform does with the same pose.
    r.body->SetTransform(r.body->GetPosition(), r.body->GetAngle());
    r.body->ResetMassData();
    if (auto* rb = o.getComponent<Rigidbody2D>()) applyMass(*rb);
  }

  void removeFromPending(const Component& c) {
    pending.erase(std::remove(pending.begin(), pending.end(), &c), pending.end());
  }
};

// ---- PhysicsWorld ----

PhysicsWorld& PhysicsWorld::of(Scene& scene) {
  if (!scene.physics()) scene.setPhysics(std::make_unique<PhysicsWorld>(scene));
  // The only kind of ScenePhysics there is.
  return static_cast<PhysicsWorld&>(*scene.physics());
}

PhysicsWorld::PhysicsWorld(Scene& scene) : impl_(std::make_unique<Impl>(scene)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::setGravity(Vec2 g) { impl_->world.SetGravity(b2Vec2(g.x, g.y)); }
Vec2 PhysicsWorld::gravity() const { return fromB2(impl_->world.GetGravity()); }

int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }

void PhysicsWorld::attach(Component& c) {
  // Each component attaches once (GameObject::addComponent); building skips what is built.
  impl_->pending.push_back(&c);
}

void PhysicsWorld::close() { impl_->closing = true; }

b2World& Box2DAccess::world(PhysicsWorld& physics) { return physics.impl_->world; }
b2Body* Box2DAccess::body(PhysicsWorld& physics, const GameObject& object) { return physics.impl_->bodyOf(object); }
bool Box2DAccess::keptAsleep(const b2Body& body) { return idleTrigger(&body); }
void Box2DAccess::posesToWrite(PhysicsWorld& physics, std::vector<b2Body*>& out) {
  out.clear();
  for (const BodyRecord& r : physics.impl_->bodies)
    if (poseToWrite(r)) out.push_back(r.body);
}

void PhysicsWorld::setKinematic(Rigidbody2D& rb, bool on) {
  b2Body* b = asBody(rb.body);
  impl_->changeType(b, on ? b2_kinematicBody : b2_dynamicBody);
  b->SetSleepingAllowed(false);
  b->SetAwake(true);
  Impl::applyMass(rb);
}

void PhysicsWorld::detach(Component& c) {
  Impl& w = *impl_;
  if (w.closing) return;
  w.removeFromPending(c);
  GameObject& o = c.gameObject();
  if (auto* rb = dynamic_cast<Rigidbody2D*>(&c)) {
    // Only the object's destruction detaches components, so the body goes with its fixtures.
    if (rb->body) w.destroyBody(o);
  } else if (auto* col = dynamic_cast<Collider2D*>(&c)) {
    if (b2Fixture* f = asFixture(col->fixture)) {
      w.purge(*col);
      b2Body* b = f->GetBody();
      b->DestroyFixture(f);
      col->fixture = nullptr;
      const Rigidbody2D* rb = o.getComponent<Rigidbody2D>();
      if (!(rb && rb->body) && !b->GetFixtureList()) w.destroyBody(o);  // its static body
    }
  } else if (auto* h = dynamic_cast<HingeJoint2D*>(&c)) {
    if (h->joint) {
      w.world.DestroyJoint(static_cast<b2Joint*>(h->joint));
      h->joint = nullptr;
    }
  }
}

void PhysicsWorld::removeObject(GameObject& object) {
  Impl& w = *impl_;
  w.pending.erase(std::remove_if(w.pending.begin(), w.pending.end(),
                                 [&](const Component* c) { return &c->gameObject() == &object; }),
                  w.pending.end());
  for (auto& pc : w.contacts)
    if ((pc.a && &pc.a->gameObject() == &object) || (pc.b && &pc.b->gameObject() == &object)) pc.a = pc.b = nullptr;
  w.destroyBody(object);
}

void PhysicsWorld::buildPending() {
  Impl& w = *impl_;
  if (w.pending.empty()) return;
  // Bodies first, so that colliders and hinges of the same batch find theirs; hinges last, so
  // that a connected object added alongside has its body.
  for (Component* c : w.pending)
    if (auto* rb = dynamic_cast<Rigidbody2D*>(c)) w.buildBody(*rb);
  for (Component* c : w.pending)
    if (auto* col = dynamic_cast<Collider2D*>(c)) w.buildFixture(*col);
  for (Component* c : w.pending)
    if (auto* h = dynamic_cast<HingeJoint2D*>(c)) w.buildJoint(*h);
  w.pending.clear();
}

void PhysicsWorld::step(float dt) {
  Impl& w = *impl_;
  w.contacts.clear();
  for (BodyRecord& r : w.bodies) {
    GameObject& o = *r.object;
    b2Body* b = r.body;
    if (poseToWrite(r)) {
      const Vec3 p = o.position();
      b->SetTransform(b2Vec2(p.x, p.y), o.rotation().angleZ());
      r.seenWrites = o.transformWrites();
    }
    if (b->GetType() != b2_staticBody) b->SetAwake(!idleTrigger(b));
    const Vec2 s = scaleMagnitude(o);
    if (s != r.builtScale) w.rescale(r, s);
  }
  w.world.Step(dt, kVelocityIterations, kPositionIterations);
  // Pairs not re-created by now no longer touch: their next contact is a real beginning.
  w.ageSuppressed();
  for (BodyRecord& r : w.bodies) {
    b2Body* b = r.body;
    const b2BodyType type = b->GetType();
    if (type == b2_staticBody) continue;
    // A kinematic body at rest stays exactly where code put it; one given a velocity moves.
    if (type == b2_kinematicBody && b->GetLinearVelocity() == b2Vec2_zero && b->GetAngularVelocity() == 0) continue;
    const b2Vec2 bp = b->GetPosition();
    GameObject& o = *r.object;
    o.setPoseFromPhysics({bp.x, bp.y, o.position().z}, Quat::fromAngleZ(b->GetAngle()));
  }
}

void PhysicsWorld::deliverContacts() { impl_->deliver(); }

namespace {
/// Whether a solid contact of `rider` holds it from below: the other body is under it.
bool holdsFromBelow(b2Contact* c, const b2Body* rider) {
  if (!c->IsTouching() || !c->IsEnabled() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) return false;
  b2WorldManifold wm;
  c->GetWorldManifold(&wm);
  // Box2D's normal points from fixture A to fixture B; `up` is its part from the other body to the rider.
  const float up = c->GetFixtureB()->GetBody() == rider ? wm.normal.y : -wm.normal.y;
  return up >= kStandingNormalY;
}

/// Whether `rider` also stands on a body other than `platform` that the simulation does not
/// move (the ground at a ferry's dock): the ground holds it, and the platform slides under it.
bool standsOnOther(b2Body* rider, const b2Body* platform) {
  for (b2ContactEdge* e = rider->GetContactList(); e; e = e->next)
    if (e->other != platform && e->other->GetType() != b2_dynamicBody && holdsFromBelow(e->contact, rider)) return true;
  return false;
}
}  // namespace

void PhysicsWorld::carryRiders() {
  Impl& w = *impl_;
  for (BodyRecord& r : w.bodies) {
    b2Body* platform = r.body;
    if (platform->GetType() == b2_dynamicBody) continue;
    const Vec3 p = r.object->position();
    const Vec2 moved{p.x - r.carriedFrom.x, p.y - r.carriedFrom.y};
    r.carriedFrom = {p.x, p.y};
    if (moved.x == 0 && moved.y == 0) continue;
    // A kinematic body with a velocity is moved by the step, and friction carries its riders.
    if (platform->GetLinearVelocity() != b2Vec2_zero || platform->GetAngularVelocity() != 0) continue;
    // The contacts are those of the last step, where the platform still stood where it was.
    w.riders.clear();
    for (b2ContactEdge* e = platform->GetContactList(); e; e = e->next) {
      b2Body* rider = e->other;
      if (rider->GetType() != b2_dynamicBody || !holdsFromBelow(e->contact, rider)) continue;
      if (std::find(w.riders.begin(), w.riders.end(), rider) != w.riders.end()) continue;
      w.riders.push_back(rider);
    }
    for (b2Body* rider : w.riders) {
      if (standsOnOther(rider, platform)) continue;
      const b2Vec2 at = rider->GetPosition() + b2Vec2(moved.x, moved.y);
      rider->SetTransform(at, rider->GetAngle());
      auto* o = reinterpret_cast<GameObject*>(rider->GetUserData().pointer);
      o->setPoseFromPhysics({at.x, at.y, o->position().z}, o->rotation());
    }
  }
}

namespace {
struct OverlapQuery final : b2QueryCallback {
  b2CircleShape circle;
  b2Transform identity;
  bool point = false;
  std::uint32_t mask = 0;
  std::vector<Collider2D*>* out = nullptr;
  int found = 0;

  bool ReportFixture(b2Fixture* f) override {
    Collider2D* c = colliderOf(f);
    if (!c || (layerMaskBit(c->gameObject().layer()) & mask) == 0) return true;
    const bool hit = point ? f->TestPoint(circle.m_p)
                           : b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform());
    if (!hit) return true;
    ++found;
    if (!out) return false;  // the first hit answers the yes/no query
    out->push_back(c);
    return true;
  }
};

int runOverlap(const b2World& world, Vec2 centre, float radius, std::uint32_t mask, std::vector<Collider2D*>* out) {
  if (mask == 0) return 0;
  OverlapQuery q;
  q.identity.SetIdentity();
  q.circle.m_p.Set(centre.x, centre.y);
  q.point = !(radius > 0);  // zero, negative or NaN: a point
  q.circle.m_radius = q.point ? 0.0f : radius;
  q.mask = mask;
  q.out = out;
  b2AABB box;
  box.lowerBound.Set(centre.x - q.circle.m_radius, centre.y - q.circle.m_radius);
  box.upperBound.Set(centre.x + q.circle.m_radius, centre.y + q.circle.m_radius);
  world.QueryAABB(&q, box);
  return q.found;
}
}  // namespace

bool PhysicsWorld::overlapCircle(Vec2 centre, float radius, std::uint32_t mask) const {
  return runOverlap(impl_->world, centre, radius, mask, nullptr) > 0;
}

int PhysicsWorld::overlapCircleAll(Vec2 centre, float radius, std::uint32_t mask, std::vector<Collider2D*>& out) const {
  out.clear();
  return runOverlap(impl_->world, centre, radius, mask, &out);
}

// ---- components ----

namespace {
PhysicsWorld& worldOf(const Component& c) { return PhysicsWorld::of(c.gameObject().scene()); }
}  // namespace

void Rigidbody2D::onAttach() { worldOf(*this).attach(*this); }
void Rigidbody2D::onDetach() { worldOf(*this).detach(*this); }
void Collider2D::onAttach() { worldOf(*this).attach(*this); }
void Collider2D::onDetach() { worldOf(*this).detach(*this); }
void HingeJoint2D::onAttach() { worldOf(*this).attach(*this); }
void HingeJoint2D::onDetach() { worldOf(*this).detach(*this); }

Vec2 Rigidbody2D::velocity() const {
  if (const b2Body* b = asBody(body)) return fromB2(b->GetLinearVelocity());
  return hasPendingVelocity ? pendingVelocity : Vec2{};
}

void Rigidbody2D::setVelocity(Vec2 v) {
  if (b2Body* b = asBody(body)) {
    b->SetLinearVelocity(b2Vec2(v.x, v.y));
    return;
  }
  if (!hasPendingVelocity) pendingAngular = 0;
  pendingVelocity = v;
  hasPendingVelocity = true;
}

float Rigidbody2D::angularVelocity() const {
  if (const b2Body* b = asBody(body)) return b->GetAngularVelocity();
  return hasPendingVelocity ? pendingAngular : 0.0f;
}

void Rigidbody2D::setAngularVelocity(float w) {
  if (b2Body* b = asBody(body)) {
    b->SetAngularVelocity(w);
    return;
  }
  if (!hasPendingVelocity) pendingVelocity = {};
  pendingAngular = w;
  hasPendingVelocity = true;
}

bool Rigidbody2D::kinematic() const {
  if (const b2Body* b = asBody(body)) return b->GetType() == b2_kinematicBody;
  return wantedType(*this) == b2_kinematicBody;
}

void Rigidbody2D::setKinematic(bool on) {
  if (bodyType == BodyType::Static) return;
  // A body declared kinematic is from now on a dynamic body whose flag is `on`.
  if (bodyType == BodyType::Kinematic) bodyType = BodyType::Dynamic;
  isKinematic = on;
  b2Body* b = asBody(body);
  if (!b) return;
  const b2BodyType type = on ? b2_kinematicBody : b2_dynamicBody;
  if (b->GetType() == type) return;
  worldOf(*this).setKinematic(*this, on);
}

}  // namespace engine
