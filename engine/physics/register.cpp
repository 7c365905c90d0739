// Registration of the physics components under their content names, with every public field.
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/physics/polygon.h"

namespace engine {
namespace {

template <class T>
void colliderFields(TypeBuilder<T>& t) {
  t.field("isTrigger", &T::isTrigger, "A trigger volume (sensor): reports entries, does not push")
      .field("quiet", &T::quiet,
             "A quiet trigger tells only its own object of an entry, not the object entering (a pickup)")
      .field("offsetX", &T::offsetX, "Centre offset from the object's position along x, world units at scale 1")
      .field("offsetY", &T::offsetY, "Centre offset from the object's position along y, world units at scale 1")
      .field("friction", &T::friction, "Coulomb friction coefficient, usually 0..1")
      .field("restitution", &T::restitution, "Bounciness, 0 (none) .. 1 (elastic)")
      .field("density", &T::density, "Mass per area, kg per square world unit");
}

}  // namespace

void registerPhysicsComponents(Registry& registry) {
  registry.add<Rigidbody2D>("Rigidbody2D")
      .doc("A Box2D body that moves the object: dynamic (simulated), kinematic (moved by code) or static")
      .enumeration("bodyType", &Rigidbody2D::bodyType, "BodyType", enumNames(kBodyTypeNames),
                   "dynamic: simulated; kinematic: moved by code; static: never moves")
      .field("isKinematic", &Rigidbody2D::isKinematic, "Starts a dynamic body held in place until code releases it")
      .field("gravityScale", &Rigidbody2D::gravityScale, "Multiplier of the scene's gravity for this body")
      .field("mass", &Rigidbody2D::mass, "Mass in kg; 0 takes it from the colliders' density")
      .field("linearDamping", &Rigidbody2D::linearDamping, "Drag on linear velocity, per second")
      .field("angularDamping", &Rigidbody2D::angularDamping, "Drag on angular velocity, per second")
      .field("fixedRotation", &Rigidbody2D::fixedRotation, "The body never turns")
      .check([](Rigidbody2D& rb, std::vector<std::string>& problems) {
        if (rb.mass < 0) problems.push_back("Rigidbody2D mass " + std::to_string(rb.mass) + " is negative");
      });

  auto box =
      registry.add<BoxCollider2D>("BoxCollider2D")
          .doc("A rectangular collider, scaled with the object")
          .field("width", &BoxCollider2D::width, "Width in world units at scale 1; 0 takes the object's width")
          .field("height", &BoxCollider2D::height, "Height in world units at scale 1; 0 takes the object's height");
  colliderFields(box);

  auto circle = registry.add<CircleCollider2D>("CircleCollider2D")
                    .doc("A round collider, scaled with the larger of the object's scale magnitudes")
                    .field("radius", &CircleCollider2D::radius,
                           "Radius in world units at scale 1; 0 takes half the object's width");
  colliderFields(circle);

  auto polygon = registry.add<PolygonCollider2D>("PolygonCollider2D")
                     .doc("A convex collider of 3 to 8 points, scaled with the object")
                     .field("points", &PolygonCollider2D::points,
                            "Convex outline \"x,y x,y ...\", world units at scale 1, relative to the object's position")
                     .check([](PolygonCollider2D& c, std::vector<std::string>& problems) {
                       const std::string problem = physics_detail::parsePolygon(c.points, c.parsed);
                       if (!problem.empty())
                         problems.push_back("PolygonCollider2D points \"" + c.points + "\": " + problem);
                     });
  colliderFields(polygon);

  registry.add<HingeJoint2D>("HingeJoint2D")
      .doc("A hinge: the object's body turns about an anchor fixed in the world or on another body")
      .needs("Rigidbody2D")
      .field("connectedBody", &HingeJoint2D::connectedBody,
             "Object whose body carries the anchor; unset fixes the anchor in the world")
      .field("anchorX", &HingeJoint2D::anchorX, "Anchor offset from the object's position along x, world units")
      .field("anchorY", &HingeJoint2D::anchorY, "Anchor offset from the object's position along y, world units")
      .field("useLimits", &HingeJoint2D::useLimits, "Keeps the turn between lowerAngle and upperAngle")
      .field("lowerAngle", &HingeJoint2D::lowerAngle, "Lower limit of the turn, degrees, counter-clockwise positive")
      .field("upperAngle", &HingeJoint2D::upperAngle, "Upper limit of the turn, degrees, counter-clockwise positive")
      .check([](HingeJoint2D& h, std::vector<std::string>& problems) {
        if (h.connectedBody == &h.gameObject()) {
          problems.push_back("HingeJoint2D connectedBody is its own object");
        } else if (h.connectedBody && !h.connectedBody->getComponent<Rigidbody2D>() &&
                   !h.connectedBody->getComponent<Collider2D>()) {
          problems.push_back("HingeJoint2D connectedBody \"" + h.connectedBody->name() +
                             "\" has no Rigidbody2D or collider to hinge to");
        }
        if (h.useLimits && h.lowerAngle > h.upperAngle)
          problems.push_back("HingeJoint2D lowerAngle " + std::to_string(h.lowerAngle) + " is above upperAngle " +
                             std::to_string(h.upperAngle));
      });

  registry.abstractKind("Collider2D",
                        [](const Component& c) { return dynamic_cast<const Collider2D*>(&c) != nullptr; });

  // Dynamic bodies piled on one spot each touch every other: Box2D's work and memory grow
  // with the square of their count (2,000 took tens of seconds and 1 GB for one frame).
  registry.addSceneCheck([](const Scene& scene, std::vector<std::string>& problems) {
    std::size_t dynamic = 0;
    for (const auto& object : scene.objects())
      for (const auto& c : object->components())
        if (const auto* rb = dynamic_cast<const Rigidbody2D*>(c.get()); rb && rb->bodyType == BodyType::Dynamic)
          ++dynamic;
    if (dynamic > kMaxDynamicBodies)
      problems.push_back("has " + std::to_string(dynamic) +
                         " dynamic bodies (Rigidbody2D bodyType dynamic), more "
                         "than a scene may (" +
                         std::to_string(kMaxDynamicBodies) +
                         "); make the ones that need not fall or be pushed kinematic or static");
  });
}

}  // namespace engine
