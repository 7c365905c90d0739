// libFuzzer target for the Tiled map loader: any bytes as a map, loaded from memory with every
// component of the game (so the shipped scenes among the seeds load whole) and the content
// tests' types (a field of every kind), then made ready (bodies built, start hooks run) when the
// loader accepts it. Nothing may crash, leak or hit undefined behaviour. Seeds: fuzz/corpus/map/
// (the test fixtures' maps and the shipped scenes). Templates and prefabs resolve in a content
// store over the source tree's content/ folder.
//
//   build-fuzz/fuzz/map_fuzz -max_total_time=60 fuzz/corpus/map
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/register_all.h"
#include "engine/content/store.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/loader/tiled_loader.h"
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

/// The game's content folder, where the shipped scenes among the seeds find their templates and
/// prefabs; opened once, so its kept documents are shared by every input.
const std::shared_ptr<const engine::ContentStore>& fuzzContent() {
  static const std::shared_ptr<const engine::ContentStore> store = [] {
    std::string problem;
    std::shared_ptr<const engine::ContentStore> s = engine::ContentStore::open(BONEYARD_SOURCE_CONTENT, problem);
    if (!s) {
      std::fprintf(stderr, "map_fuzz: %s\n", problem.c_str());
      std::abort();
    }
    return s;
  }();
  return store;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<engine::ContentError> errors;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto scene =
      engine::loadTiledSceneFromText(fuzzContent(), text, "scenes/fuzz.tmj", "fuzz", 1, fuzzRegistry(), errors);
  if (scene) scene->runPendingStarts();
  for (const auto& e : errors) (void)e.text();
  return 0;
}
