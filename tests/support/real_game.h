#pragma once
// A fresh game on the real content (the scene catalogue, the registry the program uses), as
// the program starts it headless: SDL on its dummy drivers first, clocks, input and health
// pools reset, and settings in a temporary file.
#include "engine/core/game.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/loader/tiled_loader.h"
#include "engine/runner/runner.h"
#include "flow/health_pool.h"
#include "flow/scene_catalogue.h"
#include "tests/support/harness.h"
#include "tests/support/scene_kit.h"

namespace kit {

/// SDL on its dummy drivers before anything of the game starts it.
struct DummySdl {
  DummySdl() { testing_support::ensureSdl(); }
};

struct RealGame : DummySdl {
  RealGame()
      : game(sceneCatalogue(), engine::tiledSceneFactory(testing_support::gameContent(), testing_support::registry())),
        runner(game) {
    engine::Time::reset();
    engine::VirtualAxes::reset();
    HealthPools::resetAll();
  }
  TempSettings settings;
  engine::Game game;
  engine::Runner runner;
};

}  // namespace kit
