// Drawn frames of the ten levels and what they allocate, counted at the C allocator (malloc,
// calloc, realloc: SDL's, Mesa's and ours; bench/support/alloc_counter), in the three ways a
// frame reaches pixels:
// - drawn/offscreen/N: SDL's software renderer into a 1280x720 image (the runner's offscreen
//   target), as screenshots and the rendering tests draw;
// - drawn/window-software/N: a 1280x720 window with SDL's software renderer (SDL_RENDER_DRIVER
//   set to "software"), onto the window surface as the game draws without a GPU;
// - drawn/window-gl/N: the same window with SDL's OpenGL renderer (under Xvfb: Mesa's llvmpipe),
//   without vsync.
// Each: the level loaded, kWarmUpFrames whole frames run and drawn (every texture made, SDL's
// buffers grown), then whole frames (events, the game's frame, the draw, the present) timed.
// Counter mallocs_per_frame: C allocations per frame, every thread, over the timed frames.
// The window ways need a display (run under xvfb-run); without one they are skipped. The
// player runs right, then left, in turns, so that the camera moves. tools/bench runs each
// benchmark in a process of its own: a closed window or GL context leaves threads behind.
//
// With BONEYARD_BENCH_MALLOC_TRAP=1 every allocation of the timed frames raises SIGTRAP, for
//   gdb -ex run -ex bt --args bench_drawn_frames --benchmark_filter=drawn/window-gl/7
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/register_all.h"
#include "engine/content/store.h"
#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/loader/tiled_loader.h"
#include "engine/runner/runner.h"
#include "engine/settings/settings.h"
#include "flow/scene_catalogue.h"
#include "support/alloc_counter.h"
#include "support/environment.h"

namespace {

constexpr int kLevels = 10;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 240;
constexpr int kShuttleFrames = 90;

enum class Target { Offscreen, WindowSoftware, WindowGl };

/// The window targets draw through the display (Xvfb): SDL's video driver stays the real one.
using bench_support::Environment;
Environment& environment() {
  static Environment env("drawn_frames", false);
  return env;
}

void drawnBench(benchmark::State& state, Target target, int level) {
  Environment& env = environment();
  const bool window = target != Target::Offscreen;
  const char* display = std::getenv("DISPLAY");
  if (window && (!display || !*display)) {
    state.SkipWithError("no display (run under xvfb-run)");
    return;
  }
  // The offscreen target needs no display; a window is opened on the display's own driver.
  // Runners leave SDL's video running: each benchmark starts it again on the driver it needs.
  while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!window) setenv("SDL_VIDEODRIVER", "dummy", 1);
  else unsetenv("SDL_VIDEODRIVER");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, target == Target::WindowGl ? "opengl" : "software");
  // SDL stops batching draw calls when the program names a driver; the game names none.
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  engine::Time::reset();
  engine::VirtualAxes::reset();
  engine::Game::SceneFactory scenes = engine::tiledSceneFactory(env.content, engine::Registry::global());
  engine::Game game(sceneCatalogue(), scenes);
  engine::Runner runner(game);
  engine::WindowConfig config;
  config.vsync = false;
  if (window ? !runner.openWindow(config) : !runner.openOffscreen(1280, 720)) {
    state.SkipWithError("the window or image could not be opened");
    return;
  }
  // The window before this one is gone, and its focus with it: that loss, still queued, would
  // pause the level (as a player's would), and a paused level's frames are not drawn again.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  char name[16];
  std::snprintf(name, sizeof name, "level%d", level);
  if (!game.loadNow(name)) {
    state.SkipWithError("the level did not load");
    return;
  }
  const engine::AxisId horizontal = engine::VirtualAxes::axisId("Horizontal");
  long frame = 0;
  auto step = [&] {
    engine::VirtualAxes::setAxisTarget(horizontal, engine::VirtualAxes::kSourceScript,
                                 (frame / kShuttleFrames) % 2 == 0 ? 1.0f : -1.0f);
    ++frame;
    runner.step(kFrame);
  };
  for (int i = 0; i < kWarmUpFrames; ++i) step();
  const long long loads = game.loadCount();
  const std::uint64_t before = bench::mallocCount();
  bench::trapMallocs(true);
  for (auto _ : state) step();
  bench::trapMallocs(false);
  if (engine::Time::timeScale() == 0) state.SkipWithError("the level paused itself (a focus lost): its frames were not drawn");
  state.counters["mallocs_per_frame"] =
      static_cast<double>(bench::mallocCount() - before) / static_cast<double>(state.iterations());
  state.counters["reloads"] = static_cast<double>(game.loadCount() - loads);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(runner.sdlRenderer(), &info);
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") + " " +
                 (info.name ? info.name : ""));
}

}  // namespace

int main(int argc, char** argv) {
  for (int n = 1; n <= kLevels; ++n) {
    for (auto [kind, target] : {std::pair{"offscreen", Target::Offscreen}, std::pair{"window-software", Target::WindowSoftware},
                                std::pair{"window-gl", Target::WindowGl}}) {
      const std::string name = std::string("drawn/") + kind + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(name.c_str(), drawnBench, target, n)->Unit(benchmark::kMillisecond)->Iterations(300);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
