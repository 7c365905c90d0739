#pragma once
// Pendulum: keeps a hinged body swinging. Start kicks the body to velocityThreshold; every
// frame tick (not physics step) Push() tops the angular velocity up to +-velocityThreshold
// while the body swings outward, more slowly than that, inside a band of the orientation's
// z component: 0 < z < rightPushRange moving positive, leftPushRange < z < 0 moving negative.
// All comparisons are strict; a push never slows or reverses the body. z is the z component
// of the world orientation quaternion, sin(angle / 2), so a bound of 0.5 stands for 60 degrees.
// Needs a Rigidbody2D; the hinge and what pulls the body back are physics set-up.
#include "engine/core/component.h"

namespace engine {
class Registry;
class Rigidbody2D;
}  // namespace engine

class Pendulum : public engine::Component {
 public:
  void start() override;
  void update() override { Push(); }
  /// Tops up the angular velocity as above; called by the frame tick.
  void Push();
  /// The angular velocity a push leaves at orientation z component `z` and angular velocity
  /// `w`: `w` itself outside the bands. Push applies it; the autopilot predicts swings with it.
  float pushed(float z, float w) const;

  engine::Rigidbody2D* body2d = nullptr;  ///< replaced at start by this object's body
  float leftPushRange = 0;                ///< lower z bound of the negative band; only negative values open it
  float rightPushRange = 0;               ///< upper z bound of the positive band; only positive values open it
  float velocityThreshold = 0;            ///< start kick and least outward angular speed in the bands, rad/s
};

void registerPendulum(engine::Registry& registry);
