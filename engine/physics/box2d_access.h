#pragma once
// The Box2D objects behind a PhysicsWorld (engine-internal), for the benchmark that copies a
// level's world into bare Box2D and for tests of what the world keeps. Nothing in the game
// includes this: components go through PhysicsWorld and Rigidbody2D.
#include <box2d/box2d.h>

#include <vector>

#include "engine/physics/physics.h"

namespace engine {

struct Box2DAccess {
  static b2World& world(PhysicsWorld& physics);
  /// The object's body, null when it has none.
  static b2Body* body(PhysicsWorld& physics, const GameObject& object);
  /// The bodies whose objects' poses the next step writes into them (SetTransform), in `out`.
  static void posesToWrite(PhysicsWorld& physics, std::vector<b2Body*>& out);
  /// Whether each step puts the body to sleep (an idle kinematic trigger, which Box2D need not solve).
  static bool keptAsleep(const b2Body& body);
  static b2Fixture* fixture(const Collider2D& collider) { return static_cast<b2Fixture*>(collider.fixture); }
  /// The scale magnitude the collider's fixture was last shaped for.
  static Vec2 builtScale(const Collider2D& collider) { return collider.builtScale; }
  static b2Joint* joint(const HingeJoint2D& hinge) { return static_cast<b2Joint*>(hinge.joint); }
};

}  // namespace engine
