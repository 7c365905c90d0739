// One frame of the engine against bare Box2D stepping the same bodies.
//
// The scene: 100 objects that move by writing their position on every tick (a bobbing test
// component) and carry kinematic trigger colliders, some of them sweeping through one dynamic
// box that rests on a static ground. The bare side builds the same bodies in a b2World and moves
// the sensors with SetTransform. Both advance 1/60 s per iteration with physics in fixed steps
// of 0.02 s. After the runs the program prints engine / bare, and each run reports the heap
// allocations per steady-state frame (operator new, counted by bench/support/alloc_counter).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "support/alloc_counter.h"

namespace {

constexpr int kMovers = 100;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 600;  // reserves, Box2D's block allocator and every contact pair warmed
constexpr float kBobAmplitude = 2.0f;
constexpr float kBobRate = 3.0f;  // radians per second

float moverX(int i) { return -25.0f + 0.5f * static_cast<float>(i); }
float moverPhase(int i) { return 0.37f * static_cast<float>(i); }
/// The same path on both sides: a bob about y = 1.5 that dips through the resting box at x near 0.
float moverY(int i, double time) {
  return 1.5f + kBobAmplitude * std::sin(moverPhase(i) + kBobRate * static_cast<float>(time));
}

/// Moves its object by writing the position on every tick, as patrols and bobbing hazards do.
struct Bobber : engine::Component {
  int index = 0;
  void update() override {
    const engine::Vec3 p = gameObject().position();
    gameObject().setPosition({p.x, moverY(index, engine::Time::time()), p.z});
  }
};

/// Counts trigger entries, so that delivery does some work.
struct Counter : engine::Component {
  static inline long long entries = 0;
  void onTriggerEnter(engine::Collider2D&) override { ++entries; }
};

std::unique_ptr<engine::Scene> buildScene(std::string_view name, int index) {
  auto s = std::make_unique<engine::Scene>(std::string(name), index);
  engine::GameObject& ground = s->createObject("Ground");
  ground.setPosition({0, -0.5f, 0});
  auto& gbox = ground.addComponent<engine::BoxCollider2D>();
  gbox.width = 80;
  gbox.height = 1;
  engine::GameObject& crate = s->createObject("Crate");
  crate.setPosition({0, 0.5f, 0});
  crate.addComponent<engine::Rigidbody2D>();
  auto& cbox = crate.addComponent<engine::BoxCollider2D>();
  cbox.width = cbox.height = 1;
  crate.addComponent<Counter>();
  for (int i = 0; i < kMovers; ++i) {
    engine::GameObject& m = s->createObject("Mover" + std::to_string(i));
    m.setPosition({moverX(i), moverY(i, 0), 0});
    m.addComponent<engine::Rigidbody2D>().bodyType = engine::BodyType::Kinematic;
    auto& box = m.addComponent<engine::BoxCollider2D>();
    box.width = box.height = 0.4f;
    box.isTrigger = true;
    m.addComponent<Bobber>().index = i;
  }
  return s;
}

void BM_EngineFrame(benchmark::State& state) {
  engine::Time::reset();
  engine::Game game({"Bench"}, [](std::string_view name, int index, std::vector<engine::ContentError>&) {
    return buildScene(name, index);
  });
  if (!game.loadNow("Bench")) {
    state.SkipWithError("the benchmark scene did not load");
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) game.frame(kFrame);
  const long long entriesBefore = Counter::entries;
  const std::uint64_t allocsBefore = bench::allocCount();
  for (auto _ : state) game.frame(kFrame);
  const std::uint64_t allocs = bench::allocCount() - allocsBefore;
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
  state.counters["trigger_entries_per_frame"] =
      static_cast<double>(Counter::entries - entriesBefore) / static_cast<double>(state.iterations());
  state.counters["bodies"] = engine::PhysicsWorld::of(*game.scene()).bodyCount();
}

/// Bare Box2D with the same bodies, moved and stepped the same way.
struct BareWorld : b2ContactListener {
  b2World world{b2Vec2(0.0f, -9.81f)};
  std::vector<b2Body*> movers;
  long long entries = 0;
  double time = 0;
  double accumulator = 0;
  double writtenAt = 0;  // scaled time of the positions last written by the "ticks"
  bool written = false;

  BareWorld() {
    world.SetContactListener(this);
    b2BodyDef gdef;
    gdef.position.Set(0, -0.5f);
    b2PolygonShape gshape;
    gshape.SetAsBox(40, 0.5f);
    world.CreateBody(&gdef)->CreateFixture(&gshape, 0);

    b2BodyDef cdef;
    cdef.type = b2_dynamicBody;
    cdef.position.Set(0, 0.5f);
    cdef.allowSleep = false;
    b2PolygonShape cshape;
    cshape.SetAsBox(0.5f, 0.5f);
    b2FixtureDef cfix;
    cfix.shape = &cshape;
    cfix.density = 1;
    cfix.friction = 0.4f;
    world.CreateBody(&cdef)->CreateFixture(&cfix);

    b2PolygonShape mshape;
    mshape.SetAsBox(0.2f, 0.2f);
    for (int i = 0; i < kMovers; ++i) {
      b2BodyDef mdef;
      mdef.type = b2_kinematicBody;
      mdef.position.Set(moverX(i), moverY(i, 0));
      mdef.allowSleep = false;
      b2FixtureDef mfix;
      mfix.shape = &mshape;
      mfix.isSensor = true;
      movers.push_back(world.CreateBody(&mdef));
      movers.back()->CreateFixture(&mfix);
    }
  }

  void BeginContact(b2Contact* c) override {
    if (c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) ++entries;
  }

  /// One 1/60 s frame in the engine's order: physics steps first, each taking the positions the
  /// previous frame's ticks wrote (SetTransform only when there is something new, as the engine
  /// compares write counters), then the ticks compute the new positions.
  void frame() {
    time += kFrame;
    accumulator += kFrame;
    while (accumulator >= engine::Time::kFixedStep - 1e-6) {
      accumulator -= engine::Time::kFixedStep;
      if (written) {
        for (int i = 0; i < kMovers; ++i)
          movers[static_cast<std::size_t>(i)]->SetTransform(b2Vec2(moverX(i), moverY(i, writtenAt)), 0);
        written = false;
      }
      world.Step(engine::Time::kFixedStep, 8, 3);
    }
    writtenAt = time;
    written = true;
  }
};

void BM_BareBox2D(benchmark::State& state) {
  BareWorld bare;
  for (int i = 0; i < kWarmUpFrames; ++i) bare.frame();
  const long long entriesBefore = bare.entries;
  const std::uint64_t allocsBefore = bench::allocCount();
  for (auto _ : state) bare.frame();
  const std::uint64_t allocs = bench::allocCount() - allocsBefore;
  state.counters["allocs_per_frame"] = static_cast<double>(allocs) / static_cast<double>(state.iterations());
  state.counters["trigger_entries_per_frame"] =
      static_cast<double>(bare.entries - entriesBefore) / static_cast<double>(state.iterations());
  state.counters["bodies"] = bare.world.GetBodyCount();
}

BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareBox2D)->Unit(benchmark::kMicrosecond);

/// Console output as usual, keeping each benchmark's time (the median when repeated) for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: the output is read from logs and pasted into docs.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") medians_[name] = r.GetAdjustedRealTime();
      } else if (!r.error_occurred) {
        singles_[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double time(const std::string& name) const {
    if (auto it = medians_.find(name); it != medians_.end()) return it->second;
    auto it = singles_.find(name);
    return it == singles_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> medians_, singles_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double engineTime = reporter.time("BM_EngineFrame");
  const double bareTime = reporter.time("BM_BareBox2D");
  if (engineTime > 0 && bareTime > 0)
    std::printf("engine frame / bare Box2D: %.2f (%.2f us against %.2f us per frame)\n", engineTime / bareTime,
                engineTime, bareTime);
  benchmark::Shutdown();
  return 0;
}
