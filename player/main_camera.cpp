/*
 * Moves its object sideways with another one, once per update. characterPosition must be set
 * before the first update, which reads through it without a test.
 */
#include "player/main_camera.h"

#include "engine/core/game_object.h"
#include "engine/core/registry.h"

void MainCamera::update() {
  const engine::Vec3 own = gameObject().position();
  gameObject().setPosition({characterPosition->position().x, own.y, own.z});
}

void registerMainCamera(engine::Registry& registry) {
  registry.add<MainCamera>("MainCamera")
      .doc("Follows the x of characterPosition; keeps its own height and depth")
      .field("characterPosition", &MainCamera::characterPosition, "The object whose x the camera follows (the player)",
             true);
}
