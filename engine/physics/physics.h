#pragma once
// 2D physics over Box2D 2.4. One world unit is one Box2D metre.
//
// Components: Rigidbody2D (dynamic, kinematic or static), the colliders BoxCollider2D,
// CircleCollider2D and PolygonCollider2D (isTrigger makes a sensor), and HingeJoint2D.
// An object with colliders but no Rigidbody2D gets a static body. Collider sizes follow the
// magnitude of the object's local scale; fixtures are rebuilt only when that magnitude changes.
// Positions written by code reach the bodies before the next step; dynamic bodies move their
// objects after it. Begin-contacts are collected during the step and delivered after it to the
// components of both objects, once per beginning. No dynamic body sleeps: a kinematic hazard
// moved into a resting player must still report its contact. Only kinematic triggers at rest
// (no velocity, no joint) are kept asleep, which Box2D would otherwise solve one by one for
// nothing; the awake bodies around them still find their contacts.
// A platform moved by code (a kinematic or static body whose object's position is written, a
// moving plank) carries what stands on it: after the frame's updates, every dynamic body resting
// on its top moves by as much as the platform did that frame (carryRiders), keeping its own
// velocity, so a player who stands still on it rides along and one who runs runs on it; one
// that also stands on the ground stays where the ground holds it.
//
// Box2D types never appear in this header: the game includes it without Box2D.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"

namespace engine {

class PhysicsWorld;
struct Box2DAccess;

class GameObject;
class Scene;
class Collider2D;
class Rigidbody2D;

/// What onCollisionEnter receives: the other side of the contact.
struct Collision2D {
  GameObject* gameObject = nullptr;     // the other object
  Collider2D* collider = nullptr;       // the other object's collider
  Collider2D* otherCollider = nullptr;  // this object's collider
  Rigidbody2D* rigidbody = nullptr;     // the other object's body, if it has one
  Vec2 normal;                          // contact normal, pointing from this object to the other
};

/// Dynamic bodies one scene may hold (a load with more is refused): 100 boxes piled on one spot
/// take 7 ms a step on a desktop, 1,000 take 650 ms, the work growing with the square of the
/// count. The game's levels hold up to 18.
inline constexpr std::size_t kMaxDynamicBodies = 100;

/// Simulated (dynamic), moved by code (kinematic), or fixed (static).
enum class BodyType { Dynamic, Kinematic, Static };
inline constexpr std::array<std::string_view, 3> kBodyTypeNames = {"dynamic", "kinematic", "static"};

class Rigidbody2D : public Component {
 public:
  // Fields set from content.
  BodyType bodyType = BodyType::Dynamic;
  bool isKinematic = false;  ///< true makes a dynamic body start kinematic (held in place)
  float gravityScale = 1;
  float mass = 0;  ///< kg; 0 takes the mass from the colliders' density
  float linearDamping = 0;
  float angularDamping = 0.05f;
  bool fixedRotation = false;

  Vec2 velocity() const;
  void setVelocity(Vec2 v);
  /// Radians per second, positive counter-clockwise.
  float angularVelocity() const;
  void setAngularVelocity(float w);
  /// The kinematic flag: true holds the body (moved only by code), false lets the simulation move it.
  bool kinematic() const;
  void setKinematic(bool on);

  void onAttach() override;
  void onDetach() override;

 private:
  friend class PhysicsWorld;
  void* body = nullptr;  // b2Body*
  // A velocity set before the body exists, given to it when it is built.
  Vec2 pendingVelocity;
  float pendingAngular = 0;
  bool hasPendingVelocity = false;
};

class Collider2D : public Component {
 public:
  bool isTrigger = false;
  /// A quiet trigger tells only its own object of what enters it; the object entering is not
  /// told (a pickup: the player's hit flash must not take a bone for a hit).
  bool quiet = false;
  float offsetX = 0, offsetY = 0;  ///< centre offset in world units at scale 1
  float friction = 0.4f;
  float restitution = 0;
  float density = 1;

  void onAttach() override;
  void onDetach() override;

 private:
  friend class PhysicsWorld;
  friend struct Box2DAccess;
  void* fixture = nullptr;  // b2Fixture*
  Vec2 builtScale;          // the scale magnitude the fixture was built for
};

class BoxCollider2D : public Collider2D {
 public:
  float width = 0, height = 0;  ///< world units at scale 1; 0 takes the object's size
};

class CircleCollider2D : public Collider2D {
 public:
  float radius = 0;  ///< world units at scale 1; 0 takes half the object's width
};

class PolygonCollider2D : public Collider2D {
 public:
  /// Convex outline, "x,y x,y ..." in world units at scale 1, relative to the object's position.
  std::string points;
  std::vector<Vec2> parsed;  // filled when content is loaded (or by code)
};

/// A hinge: the object's body turns about an anchor, fixed to the world or to another body.
class HingeJoint2D : public Component {
 public:
  GameObject* connectedBody = nullptr;  ///< null: the anchor is fixed in the world
  float anchorX = 0, anchorY = 0;       ///< anchor offset from the object's position, world units
  bool useLimits = false;
  float lowerAngle = 0, upperAngle = 0;  ///< degrees

  void onAttach() override;
  void onDetach() override;

 private:
  friend class PhysicsWorld;
  friend struct Box2DAccess;
  void* joint = nullptr;  // b2Joint*
};

/// The Box2D world of one scene.
class PhysicsWorld : public ScenePhysics {
 public:
  /// The world of `scene`, made (with the default gravity) the first time it is asked for.
  static PhysicsWorld& of(Scene& scene);

  explicit PhysicsWorld(Scene& scene);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  void setGravity(Vec2 g);
  Vec2 gravity() const;

  /// Builds bodies, fixtures and joints for components attached since the last call.
  void buildPending() override;
  /// One fixed step: push written transforms, step Box2D, read dynamic bodies back.
  void step(float dt) override;
  /// Delivers the begin-contacts collected in the last step to both objects' components.
  void deliverContacts() override;
  /// Once a frame, after the updates: each dynamic body that rests on top of a kinematic or
  /// static body (a solid contact whose normal leans up from the platform by more than 45
  /// degrees) moves by the platform's displacement since the last call, unless it also rests
  /// on another body that is not simulated (the ground beside a docked ferry: the ground holds
  /// it and the platform slides under it). A platform moved by its own velocity carries
  /// nothing here: the simulation's friction does that.
  void carryRiders() override;

  /// Whether any collider on a layer in `mask` overlaps the circle. A zero radius tests a point;
  /// an empty mask finds nothing. Triggers count.
  bool overlapCircle(Vec2 centre, float radius, std::uint32_t mask) const;
  /// The same, filling `out` (cleared first) with every collider found.
  int overlapCircleAll(Vec2 centre, float radius, std::uint32_t mask, std::vector<Collider2D*>& out) const;

  /// Number of Box2D bodies (tests, benchmarks).
  int bodyCount() const;

  void removeObject(GameObject& object) override;
  /// The scene is being torn down and the world goes with it: components no longer take their
  /// bodies, fixtures and joints out one by one (the world frees them all at once).
  void close() override;

 private:
  // The physics components join and leave the world from their attach and detach hooks.
  friend class Rigidbody2D;
  friend class Collider2D;
  friend class HingeJoint2D;
  friend struct Box2DAccess;
  void attach(Component& c);
  void detach(Component& c);
  void setKinematic(Rigidbody2D& rb, bool on);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Registers the physics components under their names (Rigidbody2D, BoxCollider2D, ...).
void registerPhysicsComponents(class Registry& registry);

}  // namespace engine
