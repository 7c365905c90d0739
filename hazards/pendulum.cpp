/*
 * Keeps a body in rotation by writing its angular velocity: once at start, then whenever a push
 * finds it swinging outward too slowly. Push() reads orientation and spin, and pushed() works out
 * the result without changing anything, so a prediction can use the same rule as the real push.
 */
#include "hazards/pendulum.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/physics/physics.h"

void Pendulum::start() {
  body2d = gameObject().getComponent<engine::Rigidbody2D>();
  if (body2d) body2d->setAngularVelocity(velocityThreshold);
}

void Pendulum::Push() {
  if (!body2d) return;  // content guarantees the body (needs "Rigidbody2D")
  const float w = body2d->angularVelocity();
  // Only a push touches the body: setting a velocity wakes it.
  if (const float p = pushed(gameObject().rotation().z, w); p != w) body2d->setAngularVelocity(p);
}

float Pendulum::pushed(float z, float w) const {
  // With rightPushRange 0.3 and velocityThreshold 2, z 0.1 and w 0.5 give 2, while w 2.5 or -0.5
  // comes back unchanged. A w of exactly 0 matches neither line, so a body at rest gets no push.
  if (z > 0 && z < rightPushRange && w > 0 && w < velocityThreshold) return velocityThreshold;
  if (z < 0 && z > leftPushRange && w < 0 && w > -velocityThreshold) return -velocityThreshold;
  return w;
}

void registerPendulum(engine::Registry& registry) {
  registry.add<Pendulum>("Pendulum")
      .doc("Kicks its hinged body at start and tops up its outward swing inside the push bands")
      .needs("Rigidbody2D")
      .field("leftPushRange", &Pendulum::leftPushRange,
             "Lower bound of the orientation z component for pushes on the negative side (negative to enable)")
      .field("rightPushRange", &Pendulum::rightPushRange,
             "Upper bound of the orientation z component for pushes on the positive side (positive to enable)")
      .field("velocityThreshold", &Pendulum::velocityThreshold,
             "Angular velocity given at start and least outward angular speed kept in the bands (rad/s)");
}
