#pragma once
// PlayerController: the player character's motion, once per frame.
// Reads the virtual axis "Horizontal" and the on-screen joystick, writes the rigid body's
// velocity and the facing (the local scale), and feeds "Speed" and "onGround" to the animator.
// It never moves the object itself and never reads the frame delta: the physics step
// integrates the velocities written here. While the level is being lost (the death moment,
// HealthPools::losing) it reads no input and cuts any rise, so the character stops and drops
// where it stands, and it fades the sprite out over the moment.
//
// Needs on its own object: Rigidbody2D and Animator. Content must set groundCheckPoint (a
// marker at the feet) and joystick (an object carrying a Joystick); the loader reports a
// missing one as a content error, so the frame tick never meets a missing part.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/input/control_components.h"

namespace engine {
class Animator;
class GameObject;
class Joystick;
class PhysicsWorld;
class Registry;
class Rigidbody2D;
class SpriteRenderer;
}  // namespace engine

class PlayerController : public engine::Component {
 public:
  /// Magnitude of the facing scale written with every frame of horizontal input.
  static constexpr float kFacingScale = 6.0f;
  /// Joystick vertical value from which a jump starts (inclusive, single precision).
  static constexpr float kJumpThreshold = 0.1f;

  float speed = 10;      ///< horizontal velocity per unit of "Horizontal", world units/s
  float jumpSpeed = 10;  ///< vertical velocity a jump sets, world units/s (up)

 private:
  [[maybe_unused]] float movement = 0;  // declared by the design, read by nothing
  engine::Rigidbody2D* rigidBody = nullptr;

 public:
  engine::GameObject* groundCheckPoint = nullptr;  ///< centre of the ground check (at the feet)
  float groundCheckRadius = 0;                     ///< world units; 0 tests a single point
  std::uint32_t groundLayer = 0;                   ///< layers counted as ground; empty finds nothing

 private:
  bool isTouchingGround = false;
  engine::Animator* playerAnimation = nullptr;

 public:
  engine::Joystick* joystick = nullptr;  ///< its vertical value triggers the jump

  /// Sets the velocity to (current horizontal velocity, jumpSpeed), on ground or not.
  void Jump();

  void start() override;
  void update() override;

  /// Whether the latest ground check found ground (tests, autopilot).
  bool touchingGround() const { return isTouchingGround; }

 private:
  friend void registerPlayerController(engine::Registry& registry);
  bool groundCheck() const;

  engine::PhysicsWorld* world_ = nullptr;
  engine::SpriteRenderer* sprite_ = nullptr;  // faded in the death moment; optional
  engine::AxisId horizontal_ = -1;
  int speedParam_ = 0, onGroundParam_ = 0;  // the animator's "Speed" and "onGround", looked up at start
};

/// Registers PlayerController with its public fields and Jump.
void registerPlayerController(engine::Registry& registry);
