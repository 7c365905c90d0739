// libFuzzer target for the Tiled map loader: any bytes as a map, loaded from memory with every
// component of the game (so the shipped scenes among the seeds load whole) and the content
// tests' types (a field of every kind), then made ready (bodies built, start hooks run) when the
// loader accepts it. Nothing may crash, leak or hit undefined behaviour. Seeds: fuzz/corpus/map/
// (the test fixtures' maps and the shipped scenes). Templates and prefabs resolve in content/.
//
//   build-fuzz/fuzz/map_fuzz -max_total_time=60 fuzz/corpus/map
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/content/resources.h"
#include "engine/content/tiled_loader.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "app/register_all.h"
#include "tests/engine/content_test_types.h"

namespace {

const engine::Registry& fuzzRegistry() {
  static engine::Registry registry = [] {
    engine::Registry r;
    registerAllComponents(r);
    content_test::registerTestTypes(r);
    return r;
  }();
  return registry;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool rooted = [] {
    // The shipped scenes' templates and prefabs resolve in the game's content folder.
    engine::setContentRoot(BONEYARD_SOURCE_CONTENT);
    return true;
  }();
  (void)rooted;
  std::vector<engine::ContentError> errors;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto scene = engine::loadTiledSceneFromText(text, engine::contentRoot() + "/scenes/fuzz.tmj", "fuzz", 1,
                                              fuzzRegistry(), errors);
  if (scene) scene->runPendingStarts();
  for (const auto& e : errors) (void)e.text();
  return 0;
}
