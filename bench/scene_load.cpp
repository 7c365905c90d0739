// Loading a level-sized scene into a ready scene: 300 objects, each with a box collider and a
// sprite renderer, from a Tiled map file of a content store through loadTiledScene, then bodies
// built and start hooks run (Scene::runPendingStarts). The budget is 5 ms median.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/register_all.h"
#include "engine/content/store.h"
#include "engine/core/registry.h"
#include "engine/loader/tiled_loader.h"
#include "engine/physics/physics.h"

namespace {

/// A map as Tiled 1.8 writes it: a ground strip of solid platforms and crates above, each
/// object 32 px square with a BoxCollider2D and a SpriteRenderer, the last one the exit.
std::string levelMap(int objects) {
  using json = nlohmann::json;
  json list = json::array();
  for (int i = 0; i < objects; ++i) {
    // The last block is the level's exit, which every level needs: a trigger with the exit class.
    const bool exit = i == objects - 1;
    json props = json::array();
    props.push_back({{"name", "BoxCollider2D"},
                     {"propertytype", "BoxCollider2D"},
                     {"type", "class"},
                     {"value", exit ? json{{"isTrigger", true}} : json{{"friction", 0.2}}}});
    if (exit)
      props.push_back(
          {{"name", "EndLevel1"}, {"propertytype", "EndLevel1"}, {"type", "class"}, {"value", json::object()}});
    props.push_back({{"name", "SpriteRenderer"},
                     {"propertytype", "SpriteRenderer"},
                     {"type", "class"},
                     {"value", {{"sprite", "bone"}, {"orderInLayer", i % 4}}}});
    props.push_back({{"name", "layer"}, {"type", "string"}, {"value", i % 3 == 0 ? "Pickup" : "Ground"}});
    if (i % 5 == 0)
      props.push_back({{"name", "Rigidbody2D"},
                       {"propertytype", "Rigidbody2D"},
                       {"type", "class"},
                       {"value", {{"bodyType", "kinematic"}}}});
    list.push_back({{"id", i + 1},
                    {"name", "Block" + std::to_string(i)},
                    {"x", (i % 60) * 40},
                    {"y", (i / 60) * 96},
                    {"width", 32},
                    {"height", 32},
                    {"rotation", 0},
                    {"type", ""},
                    {"visible", true},
                    {"properties", props}});
  }
  json map = {{"type", "map"},
              {"version", "1.8"},
              {"tiledversion", "1.8.2"},
              {"orientation", "orthogonal"},
              {"tilewidth", 32},
              {"tileheight", 32},
              {"width", 80},
              {"height", 20},
              {"infinite", false},
              {"nextobjectid", objects + 1},
              {"properties", json::array({{{"name", "pixelsPerUnit"}, {"type", "float"}, {"value", 32}}})},
              {"layers", json::array({{{"type", "objectgroup"}, {"name", "Level"}, {"id", 1}, {"objects", list}}})}};
  return map.dump(1);
}

void BM_LoadLevelScene(benchmark::State& state) {
  engine::Registry& registry = engine::Registry::global();
  registerAllComponents(registry);
  const int objects = static_cast<int>(state.range(0));
  // The map in a folder of its own, over the game's content, where the sprite it names is.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("boneyard-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "scenes");
  std::ofstream(folder / "scenes" / "level1.tmj") << levelMap(objects);
  std::string problem;
  std::shared_ptr<const engine::ContentStore> store = engine::ContentStore::open(
      [&] {
        std::vector<std::string> sources{folder.string()};
        for (std::string& s : engine::defaultContentSources()) sources.push_back(std::move(s));
        return sources;
      }(),
      problem);
  if (!store) {
    state.SkipWithError(problem.c_str());
    std::filesystem::remove_all(folder);
    return;
  }
  for (auto _ : state) {
    std::vector<engine::ContentError> errors;
    auto scene = engine::loadTiledScene(store, "scenes/level1.tmj", "level1", 1, registry, errors);
    if (!scene) {
      state.SkipWithError(errors.empty() ? "scene refused" : errors.front().text().c_str());
      break;
    }
    scene->runPendingStarts();
    if (engine::PhysicsWorld::of(*scene).bodyCount() < objects) {
      state.SkipWithError("not every object got a body");
      break;
    }
    state.PauseTiming();
    scene.reset();  // tearing down is not part of loading
    state.ResumeTiming();
  }
  store.reset();
  std::filesystem::remove_all(folder);
  state.counters["objects"] = objects;
}
BENCHMARK(BM_LoadLevelScene)->Arg(300)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
