#include "player/player_controller.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/physics/physics.h"
#include "engine/render/animator.h"
#include "engine/render/sprite.h"
#include "flow/health_pool.h"

void PlayerController::start() {
  rigidBody = gameObject().getComponent<engine::Rigidbody2D>();
  playerAnimation = gameObject().getComponent<engine::Animator>();
  sprite_ = gameObject().getComponent<engine::SpriteRenderer>();
  world_ = &engine::PhysicsWorld::of(gameObject().scene());
  horizontal_ = engine::VirtualAxes::axisId("Horizontal");
  if (playerAnimation) {
    speedParam_ = playerAnimation->parameterId("Speed");
    onGroundParam_ = playerAnimation->parameterId("onGround");
  }
  // Scenes from content were checked when they loaded; only a scene built in code can get here.
  assert(rigidBody && playerAnimation && groundCheckPoint && joystick &&
         "PlayerController needs a Rigidbody2D and an Animator on its object and groundCheckPoint and joystick set");
}

bool PlayerController::groundCheck() const {
  const engine::Vec3 p = groundCheckPoint->position();
  return world_->overlapCircle({p.x, p.y}, groundCheckRadius, groundLayer);
}

void PlayerController::update() {
  isTouchingGround = groundCheck();
  // While the level is being lost (the death moment) the character takes no input and fades.
  const bool lost = HealthPools::losing();

  const float h = lost ? 0.0f : engine::VirtualAxes::axis(horizontal_);
  const engine::Vec2 v = rigidBody->velocity();
  if (h > 0) {
    rigidBody->setVelocity({h * speed, v.y});
    gameObject().setLocalScale({kFacingScale, kFacingScale, 0});
  } else if (h < 0) {
    rigidBody->setVelocity({h * speed, v.y});
    gameObject().setLocalScale({-kFacingScale, kFacingScale, 0});
  } else {
    // Exactly 0 (the axis settles on 0): stop, and keep facing the way it last moved.
    rigidBody->setVelocity({0, v.y});
  }

  // Level-triggered: every frame on ground with the stick up sets the jump velocity again.
  if (!lost && joystick->vertical() >= kJumpThreshold && isTouchingGround) {
    rigidBody->setVelocity({rigidBody->velocity().x, jumpSpeed});
    // No physics step has run since the first check, so this reports the same ground.
    isTouchingGround = groundCheck();
  }

  playerAnimation->setFloat(speedParam_, std::fabs(rigidBody->velocity().x));
  playerAnimation->setBool(onGroundParam_, isTouchingGround);
  if (lost) {
    // It drops where it stands: a jump under way when the pool ran empty stops rising.
    const engine::Vec2 now = rigidBody->velocity();
    if (now.y > 0) rigidBody->setVelocity({now.x, 0});
  }
  if (lost && sprite_) {
    const double into = engine::Time::time() - HealthPools::lostAt();
    sprite_->color.a = static_cast<float>(std::clamp(1.0 - into / HealthPools::kLossSeconds, 0.0, 1.0));
  }
}

void PlayerController::Jump() { rigidBody->setVelocity({rigidBody->velocity().x, jumpSpeed}); }

void registerPlayerController(engine::Registry& registry) {
  registry.add<PlayerController>("PlayerController")
      .doc("Runs from the axis \"Horizontal\", faces its way, jumps from ground with the joystick pushed up")
      .needs("Rigidbody2D")
      .needs("Animator")
      .field("speed", &PlayerController::speed, "Horizontal velocity per unit of the axis (units/s)")
      .field("jumpSpeed", &PlayerController::jumpSpeed, "Vertical velocity of a jump (units/s)")
      .field("groundCheckPoint", &PlayerController::groundCheckPoint, "Marker at the feet: centre of the ground check",
             true)
      .field("groundCheckRadius", &PlayerController::groundCheckRadius, "Radius of the ground check (units)")
      .layerMask("groundLayer", &PlayerController::groundLayer, "Layers whose colliders count as ground")
      .reference("joystick", &PlayerController::joystick, "Joystick",
                 "On-screen joystick whose vertical value triggers the jump", true)
      .method<&PlayerController::Jump>("Jump")
      .check([](PlayerController& player, std::vector<std::string>& problems) {
        // Running writes the facing scale, so any other scale would jump to it on the first step.
        auto text = [](float v) {  // the shortest decimal, whatever the process's locale
          char buf[32];
          return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        };
        const engine::Vec3 scale = player.gameObject().localScale();
        if (std::fabs(std::fabs(scale.x) - PlayerController::kFacingScale) > 1e-3f ||
            std::fabs(scale.y - PlayerController::kFacingScale) > 1e-3f)
          problems.push_back("the object's scale is (" + text(scale.x) + ", " + text(scale.y) +
                             "); running sets it to (6, 6) or (-6, 6), so give it "
                             "scaleX 6 (or -6) and scaleY 6 and size its collider and sprite for that");
      });
}
