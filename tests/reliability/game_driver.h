#pragma once
// The game as the reliability tests drive it: the real catalogue, the real components and the
// real settings store, over the shipped scenes (scenes/*.tmj of the game's content) when every
// scene of the catalogue is there, else over small stand-in scenes built in code with the same
// flow: a menu with the ten level buttons and the reset, ten levels (health bar, pause button, a
// bone, an exit, the player), and the win screen.
//
//   auto game = reliability::makeGame();
//   game->loadNow("level3");
//   reliability::walkIntoExit(*game->scene());   // the player stands in the exit
//   game->frame(1.0f / 60);                      // the exit stores 4 and asks for "level4"
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game.h"

namespace engine {
class Button;
class Scene;
}  // namespace engine

namespace reliability {

/// True when the game's content (testing_support::gameContent()) holds a map for every scene of
/// the catalogue.
bool shippedScenes();

/// A game over the shipped scenes or the stand-ins (see above). Starts SDL on the dummy drivers
/// and registers every component. `standIns` forces the code-built scenes. The content is the
/// game's (BONEYARD_CONTENT, a folder or an archive, when it is set; else content/).
std::unique_ptr<engine::Game> makeGame(bool standIns = false);

/// Level number 1..10 of a level scene, 0 for any other scene.
int levelOf(const engine::Scene& scene);

/// Moves the player ("Player") to the middle of the level's exit, so its trigger contact comes
/// in the next physics step. False when the scene has no player or no exit.
bool walkIntoExit(engine::Scene& scene);

/// Every button of the scene, in object order.
std::vector<engine::Button*> buttons(const engine::Scene& scene);

}  // namespace reliability
