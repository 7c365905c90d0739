#pragma once
// A fresh game on the real content (the scene catalogue, the registry the program uses), as
// the program starts it headless: SDL on its dummy drivers first, clocks, input and health
// pools reset, and settings in a temporary file; with the presses a test makes on it.
#include <stdexcept>
#include <string>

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
  virtual ~RealGame() = default;

  TempSettings settings;
  engine::Game game;
  engine::Runner runner;

  static constexpr float kFrame = 1.0f / 60.0f;

  /// Throws (a failure of the test, not a crash) when the scene has no such object: the scene
  /// the test expected has been left.
  engine::GameObject& object(const std::string& name) {
    engine::GameObject* o = game.scene()->find(name);
    if (!o) throw std::runtime_error("no object \"" + name + "\" in " + game.scene()->name());
    return *o;
  }
  engine::Button& button(const std::string& name) { return *object(name).getComponent<engine::Button>(); }
  std::string scene() { return game.scene()->name(); }
  bool paused() { return engine::Time::timeScale() == 0; }

  /// One frame of the game with `in`. A test that holds something from frame to frame adds it
  /// here.
  virtual void frame(engine::FrameInput in = {}) { game.frame(kFrame, in); }
  void frames(int n) {
    for (int k = 0; k < n; ++k) frame();
  }
  /// The pause key (Escape, Android's Back) for one frame.
  void pauseKey() {
    engine::FrameInput in;
    in.pause = true;
    frame(in);
  }
  /// A finger of its own goes down at `p` and lifts on the next frame; then `framesAfter`
  /// frames more (one lets a scene the tap asked for load).
  void tap(engine::Vec2 p, int framesAfter = 1) {
    engine::FrameInput in;
    in.pointerCount = 1;
    in.pointers[0] = {.finger = 1, .pos = p, .downPos = p, .down = true};
    frame(in);
    in.pointers[0].down = false;
    in.pointers[0].up = true;
    frame(in);
    frames(framesAfter);
  }
  /// A tap on the middle of the button on object `name`.
  void tap(const std::string& name, int framesAfter = 1) {
    const engine::ScreenRect r = runner.layout().place(button(name).rect);
    tap(engine::Vec2{r.x + r.w / 2, r.y + r.h / 2}, framesAfter);
  }
};

}  // namespace kit
