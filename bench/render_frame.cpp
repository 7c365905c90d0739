// One rendered frame of a level-sized scene: 300 sprites of five kinds seen by the camera, a health bar, two buttons
// and the on-screen controls, drawn by SDL's software renderer into a 1280x720 image. Textures are made in the first
// frame and reused after.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/control_components.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace {

SDL_Surface* solid(Uint8 r, Uint8 g, Uint8 b) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, r, g, b, 255));
  SDL_Rect inner{16, 16, 32, 32};
  SDL_FillRect(s, &inner, SDL_MapRGBA(s->format, 255 - r, 255 - g, 255 - b, 255));
  return s;
}

// Arg 0: the five kinds interleaved and in three orders (a batch per sprite, the worst case);
// Arg 1: each kind in one run, as tiles and enemies of a level are listed (six batches).
void renderFrame300Sprites(benchmark::State& state) {
  const bool grouped = state.range(0) == 1;
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  SDL_Init(SDL_INIT_VIDEO);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
  {
    engine::Renderer renderer(sdl);
    const char* kinds[] = {"tile", "enemy", "bone", "plank", "spike"};
    for (int k = 0; k < 5; ++k) {
      SDL_Surface* s = solid(static_cast<Uint8>(40 * k), static_cast<Uint8>(200 - 30 * k), 90);
      renderer.defineSprite(kinds[k], s);
      SDL_FreeSurface(s);
    }
    engine::Scene scene("Bench", 0);
    auto& cam = scene.createObject("Camera");
    cam.setPosition({0, 0, -10});
    cam.addComponent<engine::Camera>().size = 5;
    // 300 sprites across the 17.8 x 10 units of view, in the order a level lists them.
    for (int i = 0; i < 300; ++i) {
      auto& o = scene.createObject("Thing");
      o.setPosition({-8.5f + static_cast<float>(i % 30) * 0.6f, -4.5f + static_cast<float>(i / 30) * 1.0f, 0});
      o.setLocalScale({(i % 7 == 0) ? -1.0f : 1.0f, 1, 1});
      o.setRotation(engine::Quat::fromAngleZ(static_cast<float>(i % 5) * 0.1f));
      auto& r = o.addComponent<engine::SpriteRenderer>();
      r.sprite = grouped ? kinds[i / 60] : kinds[i % 5];
      r.width = r.height = 0.8f;
      r.orderInLayer = grouped ? 0 : i % 3;
      if (i % 11 == 0) r.color = {2, 0.3f, 0.3f, 1};
    }
    auto& ui = scene.createObject("Canvas");
    auto& bar = ui.addComponent<engine::Image>();
    bar.rect = {engine::Anchor::TopLeft, 20, 20, 320, 30};
    bar.color = {0.9f, 0.2f, 0.2f, 1};
    bar.setFillAmount(0.6f);
    auto& b = ui.addComponent<engine::Button>();
    b.rect = {engine::Anchor::TopRight, -20, 20, 120, 56};
    auto& left = ui.addComponent<engine::AxisButton>();
    left.value = -1;
    ui.addComponent<engine::Joystick>();

    engine::ScreenLayout layout;
    layout.setOutputSize(1280, 720);
    renderer.render(scene, layout);  // textures made here, outside the timing
    for (auto _ : state) {
      renderer.render(scene, layout);
      benchmark::DoNotOptimize(target->pixels);
    }
    state.counters["sprites"] = renderer.spritesDrawn();
    state.counters["drawCalls"] = renderer.drawCalls();
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(target);
}
BENCHMARK(renderFrame300Sprites)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
