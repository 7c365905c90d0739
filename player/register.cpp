/*
 * Registers the player's components in one call; the sound manager is added here directly because
 * its header declares no registration function.
 */
#include "player/register.h"

#include "engine/core/registry.h"
#include "player/main_camera.h"
#include "player/player_controller.h"
#include "player/sound_manager.h"

void registerPlayerComponents(engine::Registry& registry) {
  registerPlayerController(registry);
  registerMainCamera(registry);
  registry.add<SoundManagerScript>("SoundManagerScript")
      .doc("Loads \"pain\" and \"laugh\" and records this object's AudioSource for PlaySound")
      .needs("AudioSource");
}
