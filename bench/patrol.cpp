// The frame tick of the 87 patrolling enemies, one object of each class.
//
// BM_PatrolTick runs only the frame ticks (Scene::runUpdates) of 87 patrollers without bodies:
// the patrol step itself. BM_PatrolFrame runs whole game frames of the same 87 with kinematic
// trigger volumes, so their written positions also reach Box2D each step. Both report
// patrollers ticked per second (items_per_second) and heap allocations per frame (operator new,
// counted by bench/support/alloc_counter), which must be 0.
#include "hazards/patrol.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/register_all.h"
#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "support/alloc_counter.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 600;  // every patroller has turned at least once at both speeds
constexpr auto kCount = static_cast<std::int64_t>(kPatrollingEnemies.size());

std::unique_ptr<engine::Scene> buildScene(std::string_view name, int index, bool bodies) {
  engine::Registry& registry = engine::Registry::global();
  registerAllComponents(registry);
  auto s = std::make_unique<engine::Scene>(std::string(name), index);
  for (const PatrolRow& row : kPatrollingEnemies) {
    engine::GameObject& o = s->createObject(std::string(row.name));
    // Each near its right bound, so the warm-up sees turns both ways.
    o.setPosition({row.right - 1, 0, 0});
    if (bodies) {
      o.addComponent<engine::Rigidbody2D>().bodyType = engine::BodyType::Kinematic;
      auto& box = o.addComponent<engine::BoxCollider2D>();
      box.width = box.height = 0.5f;
      box.isTrigger = true;
    }
    o.addComponent(registry.create(row.name));
  }
  return s;
}

void BM_PatrolTick(benchmark::State& state) {
  engine::Time::reset();
  auto scene = buildScene("Bench", 0, false);
  scene->runPendingStarts();
  for (int i = 0; i < kWarmUpFrames; ++i) {
    engine::Time::beginFrame(kFrame);
    scene->runUpdates();
  }
  const std::uint64_t allocsBefore = bench::allocCount();
  for (auto _ : state) {
    engine::Time::beginFrame(kFrame);
    scene->runUpdates();
  }
  const std::uint64_t allocs = bench::allocCount() - allocsBefore;
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

void BM_PatrolFrame(benchmark::State& state) {
  engine::Time::reset();
  engine::Game game({"Bench"}, [](std::string_view name, int index, std::vector<engine::ContentError>&) {
    return buildScene(name, index, true);
  });
  if (!game.loadNow("Bench")) {
    state.SkipWithError("the benchmark scene did not load");
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) game.frame(kFrame);
  const std::uint64_t allocsBefore = bench::allocCount();
  for (auto _ : state) game.frame(kFrame);
  const std::uint64_t allocs = bench::allocCount() - allocsBefore;
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_PatrolTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PatrolFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
