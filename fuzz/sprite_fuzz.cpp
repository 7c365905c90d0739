// libFuzzer target: arbitrary bytes as a sprite's file, once as sprites/a.svg and once as
// sprites/b.png, drawn by the real renderer into a small software target. Whatever the bytes,
// the frame must be drawn (the sprite or a magenta box) without a crash, undefined behaviour,
// or an allocation sized by what a header claims.
#include <SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/store.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/raster_cache.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/ui/layout.h"
#include "fuzz/support/scratch.h"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;
SDL_Surface* g_target = nullptr;
SDL_Renderer* g_sdl = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz_support::startScratch("sprite", {"sprites"});
  engine::setSpriteCacheFolder("");  // every input rasterised from its bytes
  g_target = SDL_CreateRGBSurfaceWithFormat(0, 64, 36, 32, SDL_PIXELFORMAT_ARGB8888);
  g_sdl = g_target ? SDL_CreateSoftwareRenderer(g_target) : nullptr;
  if (!g_sdl) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::write(g_folder / "sprites" / "a.svg", data, size);
  fuzz_support::write(g_folder / "sprites" / "b.png", data, size);
  std::string problem;
  auto store = engine::ContentStore::open(g_folder.string(), problem);
  if (!store) std::abort();
  engine::Scene scene("Fuzz", 0, store);
  scene.createObject("Camera").addComponent<engine::Camera>();
  for (const char* name : {"a", "b"}) {
    engine::GameObject& o = scene.createObject(name);
    o.setSize({2, 2});
    o.addComponent<engine::SpriteRenderer>().sprite = name;
  }
  scene.runPendingStarts();
  engine::ScreenLayout layout;
  layout.setOutputSize(64, 36);
  engine::Renderer renderer(g_sdl);  // a new one: nothing of the last input is kept
  renderer.render(scene, layout);
  return 0;
}
