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
// - play/<way>/N: the same three ways, with the autopilot playing level N to its end (as
//   `boneyard --autoplay` plays it, one level), so that what play brings is drawn: hits and their
//   flash, enemies turning, pickups going. Counter steady_mallocs_per_frame: C allocations per
//   frame over the frames in which no texture was made (a sprite's first draw at a size, its
//   raster read or made, or a tinted or mirrored copy's first draw) and no scene loaded (a
//   restart); mallocs_per_frame: over every frame; variants_made: the tinted or mirrored copies
//   made during play.
// - loop/<way>/N: the window ways only, as the game runs: vsync asked, Runner::run's own loop in
//   real time for kLoopSeconds, the autopilot playing level N. Counters loop_hz: frames a second
//   (the display's refresh at most); cpu_pct: the process's CPU time over that time (every
//   thread: Mesa's too), in % of one core; main_thread_pct: the game's own thread's share of it
//   (which makes the GL calls too). Real time by nature: the machine's load moves it.
//
// With BONEYARD_BENCH_MALLOC_TRAP=1 every allocation of the timed frames (play/*: of the frames
// after the first kWarmUpFrames) raises SIGTRAP, for
//   gdb -ex run -ex bt --args bench_drawn_frames --benchmark_filter=drawn/window-gl/7
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/autopilot.h"
#include "app/register_all.h"
#include "engine/content/store.h"
#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/loader/tiled_loader.h"
#include "engine/render/renderer.h"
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
constexpr double kLoopSeconds = 8;

enum class Target { Offscreen, WindowSoftware, WindowGl };

/// The window targets draw through the display (Xvfb): SDL's video driver stays the real one.
using bench_support::Environment;
Environment& environment() {
  static Environment env("drawn_frames", false);
  return env;
}

/// The game, a runner drawing it the `target` way and `level` loaded; null (the state told why) when not.
struct Drawn {
  engine::Game game;
  engine::Runner runner{game};
  explicit Drawn(Environment& env)
      : game(sceneCatalogue(), engine::tiledSceneFactory(env.content, engine::Registry::global())) {}
};

std::unique_ptr<Drawn> open(benchmark::State& state, Target target, int level, bool vsync = false) {
  Environment& env = environment();
  const bool window = target != Target::Offscreen;
  const char* display = std::getenv("DISPLAY");
  if (window && (!display || !*display)) {
    state.SkipWithError("no display (run under xvfb-run)");
    return nullptr;
  }
  // The offscreen target needs no display; a window is opened on the display's own driver.
  // Runners leave SDL's video running: each benchmark starts it again on the driver it needs.
  while (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!window)
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  else
    unsetenv("SDL_VIDEODRIVER");
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, target == Target::WindowGl ? "opengl" : "software");
  // SDL stops batching draw calls when the program names a driver; the game names none.
  SDL_SetHint(SDL_HINT_RENDER_BATCHING, "1");
  engine::Time::reset();
  engine::VirtualAxes::reset();
  auto d = std::make_unique<Drawn>(env);
  engine::WindowConfig config;
  config.vsync = vsync;
  if (window ? !d->runner.openWindow(config) : !d->runner.openOffscreen(1280, 720)) {
    state.SkipWithError("the window or image could not be opened");
    return nullptr;
  }
  // The window before this one is gone, and its focus with it: that loss, still queued, would
  // pause the level (as a player's would), and a paused level's frames are not drawn again.
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  char name[16];
  std::snprintf(name, sizeof name, "level%d", level);
  if (!d->game.loadNow(name)) {
    state.SkipWithError("the level did not load");
    return nullptr;
  }
  return d;
}

void label(benchmark::State& state, engine::Runner& runner) {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(runner.sdlRenderer(), &info);
  state.SetLabel(std::string(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "") + " " +
                 (info.name ? info.name : ""));
}

/// The autopilot plays the level to its end, every frame drawn.
void playBench(benchmark::State& state, Target target, int level) {
  std::unique_ptr<Drawn> d = open(state, target, level);
  if (!d) return;
  engine::Renderer& renderer = *d->runner.renderer();
  Autopilot pilot(d->game);
  pilot.setSingleLevel(true);
  long frames = 0, steady = 0;
  const long long variants = renderer.variantsMade();
  std::uint64_t all = 0, steadyMallocs = 0;
  for (auto _ : state) {
    // Four minutes of game time at most (the autopilot's limit), and a little more.
    for (long f = 0; f < 60L * 250 && !pilot.done(); ++f) {
      const long long made = renderer.texturesMade() + renderer.variantsMade(), loads = d->game.loadCount();
      const std::uint64_t before = bench::mallocCount();
      pilot.beforeFrame(f);
      bench::trapMallocs(f >= kWarmUpFrames);
      const bool stepped = d->runner.step(kFrame);
      bench::trapMallocs(false);
      if (!stepped) break;
      const std::uint64_t n = bench::mallocCount() - before;
      all += n;
      ++frames;
      if (renderer.texturesMade() + renderer.variantsMade() == made && d->game.loadCount() == loads) {
        steadyMallocs += n;
        ++steady;
      }
    }
  }
  if (!pilot.done()) state.SkipWithError("the autopilot did not end the level");
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["steady_frames"] = static_cast<double>(steady);
  state.counters["variants_made"] = static_cast<double>(renderer.variantsMade() - variants);
  state.counters["mallocs_per_frame"] = frames ? static_cast<double>(all) / static_cast<double>(frames) : 0;
  state.counters["steady_mallocs_per_frame"] =
      steady ? static_cast<double>(steadyMallocs) / static_cast<double>(steady) : 0;
  label(state, d->runner);
}

double cpuSeconds(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

/// Runner::run's real-time loop, as the game runs it, with the autopilot playing.
void loopBench(benchmark::State& state, Target target, int level) {
  std::unique_ptr<Drawn> d = open(state, target, level, true);
  if (!d) return;
  Autopilot pilot(d->game);
  pilot.setSingleLevel(true);
  for (int i = 0; i < 60; ++i) {  // textures made, the first frames behind
    pilot.beforeFrame(i);
    d->runner.step(kFrame);
  }
  long frame = 60;
  double seconds = 0, cpu = 0, mainCpu = 0;
  long frames = 0;
  for (auto _ : state) {
    const double start = SDL_GetPerformanceCounter() / static_cast<double>(SDL_GetPerformanceFrequency());
    const double cpuStart = cpuSeconds(), mainStart = cpuSeconds(RUSAGE_THREAD);
    // `until` is asked before each frame: the autopilot decides there, and the time is checked.
    frames = d->runner.run(-1, [&] {
      const double now = SDL_GetPerformanceCounter() / static_cast<double>(SDL_GetPerformanceFrequency());
      if (now - start >= kLoopSeconds || pilot.done()) return true;
      pilot.beforeFrame(frame++);
      return false;
    });
    seconds = SDL_GetPerformanceCounter() / static_cast<double>(SDL_GetPerformanceFrequency()) - start;
    cpu = cpuSeconds() - cpuStart;
    mainCpu = cpuSeconds(RUSAGE_THREAD) - mainStart;
  }
  if (engine::Time::timeScale() == 0) state.SkipWithError("the level paused itself (a focus lost)");
  state.counters["loop_hz"] = static_cast<double>(frames) / seconds;
  state.counters["cpu_pct"] = 100 * cpu / seconds;
  state.counters["main_thread_pct"] = 100 * mainCpu / seconds;
  label(state, d->runner);
}

void drawnBench(benchmark::State& state, Target target, int level) {
  std::unique_ptr<Drawn> d = open(state, target, level);
  if (!d) return;
  engine::Game& game = d->game;
  engine::Runner& runner = d->runner;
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
  if (engine::Time::timeScale() == 0)
    state.SkipWithError("the level paused itself (a focus lost): its frames were not drawn");
  state.counters["mallocs_per_frame"] =
      static_cast<double>(bench::mallocCount() - before) / static_cast<double>(state.iterations());
  state.counters["reloads"] = static_cast<double>(game.loadCount() - loads);
  label(state, runner);
}

}  // namespace

int main(int argc, char** argv) {
  for (int n = 1; n <= kLevels; ++n) {
    for (auto [kind, target] :
         {std::pair{"offscreen", Target::Offscreen}, std::pair{"window-software", Target::WindowSoftware},
          std::pair{"window-gl", Target::WindowGl}}) {
      const std::string name = std::string("drawn/") + kind + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(name.c_str(), drawnBench, target, n)->Unit(benchmark::kMillisecond)->Iterations(300);
      const std::string play = std::string("play/") + kind + "/" + std::to_string(n);
      benchmark::RegisterBenchmark(play.c_str(), playBench, target, n)->Unit(benchmark::kMillisecond)->Iterations(1);
      if (target != Target::Offscreen) {
        const std::string loop = std::string("loop/") + kind + "/" + std::to_string(n);
        benchmark::RegisterBenchmark(loop.c_str(), loopBench, target, n)->Unit(benchmark::kMillisecond)->Iterations(1);
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
