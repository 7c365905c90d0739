// libFuzzer target: arbitrary bytes as an animation controller (animations/fuzz.json), played
// by an Animator on a sprite for a few hundred frames of lengths taken from the input's tail.
// Whatever the bytes, parsing and playing must not crash, overflow a frame index or hit
// undefined behaviour; a controller that is refused leaves the sprite as it is.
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
#include "engine/core/time.h"
#include "engine/render/animator.h"
#include "engine/render/sprite.h"
#include "fuzz/support/scratch.h"

namespace {

std::filesystem::path g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz_support::startScratch("animation", {"animations"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::write(g_folder / "animations" / "fuzz.json", data, size);
  std::string problem;
  auto store = engine::ContentStore::open(g_folder.string(), problem);
  if (!store) std::abort();
  engine::Scene scene("Fuzz", 0, store);
  engine::GameObject& o = scene.createObject("Thing");
  auto& sprite = o.addComponent<engine::SpriteRenderer>();
  auto& animator = o.addComponent<engine::Animator>();
  animator.controller = "fuzz";
  scene.runPendingStarts();
  const int speed = animator.parameterId("Speed");
  const int ground = animator.parameterId("Ground");
  // Frame lengths from the last bytes: 0 to 0.1 s (the game clamps longer frames), some long.
  for (int i = 0; i < 300; ++i) {
    const std::uint8_t b = size ? data[size - 1 - static_cast<std::size_t>(i) % size] : 0;
    engine::Time::beginFrame(static_cast<float>(b) / 2550.0f * (i % 7 == 0 ? 40.0f : 1.0f));
    animator.setFloat(speed, static_cast<float>(b % 3) * 0.5f);
    animator.setBool(ground, (b & 1) != 0);
    scene.runUpdates();
  }
  (void)sprite.sprite.size();
  (void)animator.currentState();
  return 0;
}
