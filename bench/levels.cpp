// The ten levels as the player meets them: frame cost against bare Box2D, heap allocations per
// frame, scene load and one rendered frame, each per level, from the scenes of the game's
// content as the program opens it (BONEYARD_CONTENT, a folder or boneyard.pak; else content/).
//
// For each level N (benchmark names end in /N):
// - frame/N: one full frame as the runner makes it without a window (platform events, input,
//   UI, physics in fixed steps, start hooks, every component's tick, timers), at steady state
//   (after kWarmUpFrames frames). The player is driven as a player would: the "Horizontal" axis
//   pushed right, then left, in turns of kShuttleFrames frames, jumping now and then.
//   Counter allocs_per_frame: operator-new calls per frame over kAllocFrames frames right after
//   the level's load (the load and its first frame excluded), counted by bench/support.
//   Counter reloads: scene loads during the timed frames (a death restarts the level); a timed
//   run that includes one is not a steady-state figure.
// - bare/N: bare Box2D doing the same physics work: a b2World cloned from the level's world at
//   steady state (bodies, fixtures, joints, velocities), then kRecordFrames frames replayed with
//   the transforms the game wrote into moved bodies and the velocities it set, and the same
//   fixed steps of 0.02 s; replayed cyclically, the world put back at each cycle's start
//   (untimed). frame / bare is the engine's overhead over the physics it needs.
// - load/N: the level's first visit in a run, coming from the menu: Game::loadNow (the menu torn
//   down; the map and its templates read from the content store and parsed, none kept from this
//   run: the store's documents dropped with forgetDocuments(); objects, components and bodies
//   made, start hooks run), then the level's first frame drawn by the runner's renderer into
//   SDL's software renderer at 1280x720, as the game draws it: every texture of that frame made
//   (each sprite's raster read from the disk cache, tinted copies, texts; counter textures) and
//   what only the menu used freed. The raster cache on disk is as an earlier run of the same
//   content left it. Counter drawing_ms: the same frame drawn again at once (every texture
//   made), the pixel work within the first frame; load - drawing_ms is what the load itself
//   costs, which is what the budget counts (render/N has a budget of its own).
// - loadparsed/N: the same on a content store opened within the timing (the first load after
//   the program starts: the folder or archive mounted as well).
// - reload/N: load/N when the level was shown just before (a restart after its pool ran empty):
//   the renderer's textures are kept, and the store keeps the parsed map and templates while
//   their files stay the same. Counter drawing_ms as for load/N.
// - render/N: one frame of the level drawn by SDL's software renderer into a 1280x720 image at
//   steady state (textures made), with the sprites and draw calls of that frame as counters.
//
// --count-frames=N runs kCountedFrames engine frames of level N, then as many bare Box2D frames,
// in two out-of-line functions for callgrind's --toggle-collect (tools/bench does this).
// --count-loads=N makes kCountedLoads revisits of level N (each prepared as reload/N does) in
// one out-of-line function, countedReloads, for the same use.
//
// After the runs the program prints one summary line per level ("level N: ...") with the
// medians; tools/bench turns the JSON output into docs/performance.md.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "app/register_all.h"
#include "engine/content/store.h"
#include "engine/loader/tiled_loader.h"
#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/physics/box2d_access.h"
#include "engine/physics/physics.h"
#include "engine/runner/window.h"
#include "engine/render/renderer.h"
#include "engine/settings/settings.h"
#include "flow/scene_catalogue.h"
#include "support/alloc_counter.h"

namespace {

constexpr int kLevels = 10;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 120;
constexpr int kAllocFrames = 600;
constexpr int kRecordFrames = 600;
constexpr int kCountedFrames = 600;
constexpr int kCountedLoads = 20;
constexpr int kShuttleFrames = 90;  // 1.5 s each way: the player stays near the start
constexpr int kJumpEvery = 75;      // frames between jumps (pushed up for 6 frames)

std::string levelName(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "level%d", n);
  return name;
}
/// "frame/3": a benchmark of level 3.
std::string benchName(const char* kind, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s/%d", kind, n);
  return name;
}

/// The game's content as the program opens it; an empty store (every load then names the file
/// it missed) when it cannot be opened, after saying why.
std::shared_ptr<const engine::ContentStore> openContent() {
  std::string problem;
  std::shared_ptr<const engine::ContentStore> store =
      engine::ContentStore::open(engine::defaultContentSources(), problem);
  if (store) return store;
  std::fprintf(stderr, "bench_levels: %s\n", problem.c_str());
  return engine::ContentStore::empty();
}

/// SDL on its dummy drivers, every component registered, progress kept in a scratch file, the
/// game's content open.
struct Environment {
  std::filesystem::path settingsFile;
  std::unique_ptr<engine::SettingsStore> settings;
  std::shared_ptr<const engine::ContentStore> content;
  Environment() {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    registerAllComponents(engine::Registry::global());
    content = openContent();
    settingsFile = std::filesystem::temp_directory_path() / ("boneyard-bench-levels-" + std::to_string(::getpid()) + ".json");
    settings = std::make_unique<engine::SettingsStore>(settingsFile.string());
    engine::SettingsStore::setGlobal(settings.get());
  }
  ~Environment() {
    engine::SettingsStore::setGlobal(nullptr);
    std::error_code ec;
    std::filesystem::remove(settingsFile, ec);
  }
};

Environment& environment() {
  static Environment env;
  return env;
}

/// The player's hands: right, then left, in turns, with a short jump now and then.
struct Driver {
  engine::AxisId horizontal = engine::Input::axisId("Horizontal");
  engine::Joystick* stick = nullptr;
  long frame = 0;

  void attach(engine::Scene& scene) {
    stick = nullptr;
    for (const auto& o : scene.objects())
      if (auto* j = o->getComponent<engine::Joystick>()) stick = j;
  }
  void next() {
    const bool right = (frame / kShuttleFrames) % 2 == 0;
    engine::Input::setAxisTarget(horizontal, engine::Input::kSourceScript, right ? 1.0f : -1.0f);
    if (stick) stick->setRaw(0, frame % kJumpEvery < 6 ? 1.0f : 0.0f);
    ++frame;
  }
};

/// A level running in the headless runner (no window; optionally an offscreen image), its
/// scenes loaded from the environment's content unless told to read another store.
struct LevelRun {
  engine::Game::SceneFactory scenes = engine::tiledSceneFactory(environment().content, engine::Registry::global());
  engine::Game game{sceneCatalogue(),
                    [this](std::string_view name, int index, std::vector<engine::ContentError>& errors) {
                      return scenes(name, index, errors);
                    }};
  engine::Runner runner{game};
  Driver driver;

  /// Loads the scenes from `store` from now on.
  void readFrom(std::shared_ptr<const engine::ContentStore> store) {
    scenes = engine::tiledSceneFactory(std::move(store), engine::Registry::global());
  }

  bool load(int level, bool offscreen) {
    environment();
    engine::Time::reset();
    engine::Time::setTimeScale(1);
    engine::Input::reset();
    if (offscreen && !runner.openOffscreen(1280, 720)) return false;
    if (!game.loadNow(levelName(level))) return false;
    driver = Driver{};
    driver.attach(*game.scene());
    return true;
  }
  /// One frame as the runner makes it; a level reloaded by a death gets its controls again.
  void frame() {
    const long long loads = game.loadCount();
    driver.next();
    runner.step(kFrame);
    if (game.loadCount() != loads && game.scene()) driver.attach(*game.scene());
  }
};

std::string firstError(const engine::Game& game) {
  return game.errors().empty() ? "the level did not load" : game.errors().front().text();
}

// ---------------------------------------------------------------- bare Box2D

/// The level's physics in a b2World of its own, and the game's writes to replay into it.
struct BareWorld : b2ContactListener {
  struct Pose {
    b2Body* body;
    b2Vec2 position;
    float angle;
    b2Vec2 velocity;
    float angular;
  };
  struct Move {  // one write the game made before a frame's steps
    b2Body* body;
    bool transform;  // else a velocity
    b2Vec2 value;
    float angle;
  };

  b2World world{b2Vec2(0, -9.81f)};
  std::vector<Pose> start;
  std::vector<Move> moves;
  std::vector<std::size_t> frameStart;  // moves of frame f: [frameStart[f], frameStart[f + 1])
  std::size_t frame = 0;
  double accumulator = 0;
  long long contacts = 0;

  void BeginContact(b2Contact*) override { ++contacts; }

  explicit BareWorld(b2World& source, std::unordered_map<const b2Body*, b2Body*>& map) {
    world.SetContactListener(this);
    world.SetGravity(source.GetGravity());
    std::vector<b2Body*> bodies;
    for (b2Body* b = source.GetBodyList(); b; b = b->GetNext()) bodies.push_back(b);
    std::reverse(bodies.begin(), bodies.end());  // Box2D lists the newest first: keep the creation order
    for (b2Body* b : bodies) {
      b2BodyDef def;
      def.type = b->GetType();
      def.position = b->GetPosition();
      def.angle = b->GetAngle();
      def.linearVelocity = b->GetLinearVelocity();
      def.angularVelocity = b->GetAngularVelocity();
      def.linearDamping = b->GetLinearDamping();
      def.angularDamping = b->GetAngularDamping();
      def.allowSleep = b->IsSleepingAllowed();
      def.awake = b->IsAwake();
      def.fixedRotation = b->IsFixedRotation();
      def.bullet = b->IsBullet();
      def.enabled = b->IsEnabled();
      def.gravityScale = b->GetGravityScale();
      b2Body* copy = world.CreateBody(&def);
      std::vector<b2Fixture*> fixtures;
      for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) fixtures.push_back(f);
      std::reverse(fixtures.begin(), fixtures.end());
      for (b2Fixture* f : fixtures) {
        b2FixtureDef fd;
        fd.shape = f->GetShape();
        fd.friction = f->GetFriction();
        fd.restitution = f->GetRestitution();
        fd.restitutionThreshold = f->GetRestitutionThreshold();
        fd.density = f->GetDensity();
        fd.isSensor = f->IsSensor();
        fd.filter = f->GetFilterData();
        copy->CreateFixture(&fd);
      }
      b2MassData mass;
      b->GetMassData(&mass);
      copy->SetMassData(&mass);
      map[b] = copy;
      start.push_back({copy, def.position, def.angle, def.linearVelocity, def.angularVelocity});
    }
    for (b2Joint* j = source.GetJointList(); j; j = j->GetNext()) {
      if (j->GetType() != e_revoluteJoint) continue;
      auto* r = static_cast<b2RevoluteJoint*>(j);
      b2RevoluteJointDef def;
      def.bodyA = map[r->GetBodyA()];
      def.bodyB = map[r->GetBodyB()];
      def.localAnchorA = r->GetLocalAnchorA();
      def.localAnchorB = r->GetLocalAnchorB();
      def.referenceAngle = r->GetReferenceAngle();
      def.enableLimit = r->IsLimitEnabled();
      def.lowerAngle = r->GetLowerLimit();
      def.upperAngle = r->GetUpperLimit();
      def.enableMotor = r->IsMotorEnabled();
      def.motorSpeed = r->GetMotorSpeed();
      def.maxMotorTorque = r->GetMaxMotorTorque();
      def.collideConnected = r->GetCollideConnected();
      world.CreateJoint(&def);
    }
  }

  /// Puts every body back where the replay starts.
  void rewind() {
    for (const Pose& p : start) {
      p.body->SetTransform(p.position, p.angle);
      p.body->SetLinearVelocity(p.velocity);
      p.body->SetAngularVelocity(p.angular);
    }
    frame = 0;
    accumulator = 0;
  }

  /// One frame in the engine's order: the game's writes reach the bodies, then whole fixed steps.
  void step() {
    for (std::size_t i = frameStart[frame]; i < frameStart[frame + 1]; ++i) {
      const Move& m = moves[i];
      if (m.transform) {
        m.body->SetTransform(m.value, m.angle);
        if (m.body->GetType() != b2_staticBody) m.body->SetAwake(true);
      } else {
        m.body->SetLinearVelocity(m.value);
        m.body->SetAngularVelocity(m.angle);
      }
    }
    accumulator += kFrame;
    int steps = 0;
    while (accumulator >= engine::Time::kFixedStep - 1e-6 && steps < engine::Time::kMaxStepsPerFrame) {
      accumulator -= engine::Time::kFixedStep;
      ++steps;
      world.Step(engine::Time::kFixedStep, 8, 3);
    }
    if (++frame + 1 >= frameStart.size()) frame = 0;  // the caller rewinds
  }
  bool atEnd() const { return frame == 0; }
};

b2World* worldOf(engine::Scene& scene) { return &engine::Box2DAccess::world(engine::PhysicsWorld::of(scene)); }

/// What the game wrote into the bodies since `last`: moved transforms of bodies it moves by
/// position, velocities it set on simulated ones.
struct Recorder {
  struct Seen {
    const engine::GameObject* object;
    b2Body* source;
    b2Body* copy;
    b2Vec2 position;
    float angle;
    b2Vec2 velocity;
    float angular;
  };
  std::vector<Seen> seen;

  Recorder(engine::Scene& scene, const std::unordered_map<const b2Body*, b2Body*>& map) {
    engine::PhysicsWorld& physics = engine::PhysicsWorld::of(scene);
    for (const auto& o : scene.objects()) {
      b2Body* b = engine::Box2DAccess::body(physics, *o);
      if (!b) continue;
      auto it = map.find(b);
      if (it == map.end()) continue;
      const engine::Vec3 p = o->position();
      seen.push_back({o.get(), b, it->second, b2Vec2(p.x, p.y), o->rotation().angleZ(), b->GetLinearVelocity(),
                      b->GetAngularVelocity()});
    }
  }
  /// Appends the writes that the next frame's steps will take (called between two frames).
  void record(BareWorld& bare) {
    for (Seen& s : seen) {
      if (s.source->GetType() != b2_dynamicBody) {
        const engine::Vec3 p = s.object->position();
        const b2Vec2 pos(p.x, p.y);
        const float angle = s.object->rotation().angleZ();
        if (pos != s.position || angle != s.angle) {
          bare.moves.push_back({s.copy, true, pos, angle});
          s.position = pos;
          s.angle = angle;
        }
      }
      // Simulated bodies: the velocity the frame's ticks left (the player's run and jump);
      // kinematic ones only when it changed (a mover set going).
      const b2BodyType type = s.source->GetType();
      const b2Vec2 v = s.source->GetLinearVelocity();
      const float w = s.source->GetAngularVelocity();
      if (type == b2_dynamicBody || (type == b2_kinematicBody && (v != s.velocity || w != s.angular)))
        bare.moves.push_back({s.copy, false, v, w});
      s.velocity = v;
      s.angular = w;
    }
  }
};

// ---------------------------------------------------------------- instruction counts

// Exactly kCountedFrames frames, kept out of line so that callgrind can count them alone:
//   valgrind --tool=callgrind --toggle-collect='*countedEngineFrames*' bench_levels --count-frames=N
[[gnu::noinline]] void countedEngineFrames(LevelRun& run, int frames) {
  for (int i = 0; i < frames; ++i) run.frame();
}
/// Revisits of the level as reload/N makes them, for callgrind.
[[gnu::noinline]] void countedReloads(LevelRun& run, const std::string& name, int loads) {
  for (int i = 0; i < loads; ++i) {
    if (!run.game.loadNow(name)) return;
    run.runner.renderer()->render(*run.game.scene(), run.runner.layout());
  }
}
[[gnu::noinline]] void countedBareFrames(BareWorld& bare, int frames) {
  for (int i = 0; i < frames; ++i) {
    bare.step();
    if (bare.atEnd()) bare.rewind();
  }
}

// ---------------------------------------------------------------- benchmarks

void frameBench(benchmark::State& state, int level) {
  // Allocations over the first kAllocFrames frames after a fresh load.
  double allocsPerFrame = 0;
  long long allocReloads = 0;
  {
    LevelRun run;
    if (!run.load(level, false)) {
      state.SkipWithError(firstError(run.game).c_str());
      return;
    }
    run.frame();  // the first frame: start hooks of the load's last objects
    const long long loads = run.game.loadCount();
    const std::uint64_t before = bench::allocCount();
    for (int i = 0; i < kAllocFrames; ++i) run.frame();
    allocsPerFrame = static_cast<double>(bench::allocCount() - before) / kAllocFrames;
    allocReloads = run.game.loadCount() - loads;
  }

  LevelRun run;
  if (!run.load(level, false)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) run.frame();
  const long long loads = run.game.loadCount();
  for (auto _ : state) run.frame();
  state.counters["allocs_per_frame"] = allocsPerFrame;
  state.counters["alloc_run_reloads"] = static_cast<double>(allocReloads);
  state.counters["reloads"] = static_cast<double>(run.game.loadCount() - loads);
  state.counters["bodies"] = run.game.scene() ? engine::PhysicsWorld::of(*run.game.scene()).bodyCount() : 0;
  state.counters["objects"] = run.game.scene() ? static_cast<double>(run.game.scene()->objects().size()) : 0;
}

/// The level at steady state cloned into bare Box2D, with the game's next kRecordFrames frames
/// of writes recorded for replay (the engine runs those frames). Null, with `why`, on failure.
std::unique_ptr<BareWorld> recordBare(LevelRun& run, std::string& why) {
  b2World* source = worldOf(*run.game.scene());
  if (!source) {
    why = "the level has no physics";
    return nullptr;
  }
  std::unordered_map<const b2Body*, b2Body*> map;
  auto bare = std::make_unique<BareWorld>(*source, map);
  Recorder recorder(*run.game.scene(), map);
  const long long loads = run.game.loadCount();
  bare->frameStart.push_back(0);
  for (int f = 0; f < kRecordFrames && run.game.loadCount() == loads; ++f) {
    recorder.record(*bare);
    bare->frameStart.push_back(bare->moves.size());
    run.frame();
  }
  if (bare->frameStart.size() < 2) {
    why = "nothing recorded: the level restarted at once";
    return nullptr;
  }
  bare->rewind();
  return bare;
}

void bareBench(benchmark::State& state, int level) {
  LevelRun run;
  if (!run.load(level, false)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) run.frame();
  std::string why;
  std::unique_ptr<BareWorld> bare = recordBare(run, why);
  if (!bare) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    bare->step();
    if (bare->atEnd()) {
      state.PauseTiming();
      bare->rewind();
      state.ResumeTiming();
    }
  }
  state.counters["bodies"] = bare->world.GetBodyCount();
  state.counters["recorded_frames"] = static_cast<double>(bare->frameStart.size() - 1);
}

/// --count-frames=N: level N's engine frames and bare replay, kCountedFrames of each, for callgrind.
int countFrames(int level) {
  LevelRun run;
  if (!run.load(level, false)) {
    std::fprintf(stderr, "%s\n", firstError(run.game).c_str());
    return 1;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) run.frame();
  countedEngineFrames(run, kCountedFrames);
  std::string why;
  std::unique_ptr<BareWorld> bare = recordBare(run, why);
  if (!bare) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  countedBareFrames(*bare, kCountedFrames);
  std::printf("counted %d engine frames and %d bare Box2D frames of level %d\n", kCountedFrames, kCountedFrames, level);
  return 0;
}

/// --count-loads=N: kCountedLoads revisits of level N, for callgrind.
int countLoads(int level) {
  LevelRun run;
  if (!run.load(level, true)) {
    std::fprintf(stderr, "%s\n", firstError(run.game).c_str());
    return 1;
  }
  run.frame();  // drawn once: textures made
  countedReloads(run, levelName(level), kCountedLoads);
  std::printf("counted %d revisits of level %d\n", kCountedLoads, level);
  return 0;
}

/// Milliseconds of drawing the scene's frame once more, every texture made: the pixel work a
/// first frame has on top of its textures.
double drawingMs(LevelRun& run) {
  engine::Renderer& renderer = *run.runner.renderer();
  const auto start = std::chrono::steady_clock::now();
  renderer.render(*run.game.scene(), run.runner.layout());
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// The level's first visit, from the menu, with its first frame drawn by the game's renderer.
/// `freshStore` opens the content again within the timing, as the program's first load does;
/// else the open store's parsed documents are dropped.
void loadBench(benchmark::State& state, int level, bool freshStore) {
  LevelRun run;
  if (!run.load(level, true)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  engine::Renderer& renderer = *run.runner.renderer();
  const std::string name = levelName(level);
  long long textures = 0;
  double drawing = 0;
  for (auto _ : state) {
    // On the menu, its frame drawn (what only the level used freed), no file parsed before.
    state.PauseTiming();
    if (!run.game.loadNow("Menu")) {
      state.SkipWithError(firstError(run.game).c_str());
      return;
    }
    renderer.render(*run.game.scene(), run.runner.layout());
    if (!freshStore) environment().content->forgetDocuments();
    const long long made = renderer.texturesMade();
    state.ResumeTiming();
    if (freshStore) run.readFrom(openContent());
    if (!run.game.loadNow(name)) {
      state.SkipWithError(firstError(run.game).c_str());
      return;
    }
    renderer.render(*run.game.scene(), run.runner.layout());
    state.PauseTiming();
    textures = renderer.texturesMade() - made;
    drawing += drawingMs(run);
    state.ResumeTiming();
  }
  state.counters["textures"] = static_cast<double>(textures);
  state.counters["drawing_ms"] = drawing / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["objects"] = static_cast<double>(run.game.scene()->objects().size());
}

/// The same load when the level has been shown before (a restart after the pool ran empty):
/// the renderer's textures are still there; its first frame makes none.
void reloadBench(benchmark::State& state, int level) {
  LevelRun run;
  if (!run.load(level, true)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  run.frame();  // drawn once: textures made
  engine::Renderer& renderer = *run.runner.renderer();
  const std::string name = levelName(level);
  double drawing = 0;
  for (auto _ : state) {
    if (!run.game.loadNow(name)) {
      state.SkipWithError(firstError(run.game).c_str());
      return;
    }
    renderer.render(*run.game.scene(), run.runner.layout());
    state.PauseTiming();
    drawing += drawingMs(run);
    state.ResumeTiming();
  }
  state.counters["drawing_ms"] = drawing / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void renderBench(benchmark::State& state, int level) {
  LevelRun run;
  if (!run.load(level, true)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) run.frame();  // renders each frame: textures made
  engine::Renderer& renderer = *run.runner.renderer();
  for (auto _ : state) {
    renderer.render(*run.game.scene(), run.runner.layout());
    benchmark::ClobberMemory();
  }
  state.counters["sprites"] = renderer.spritesDrawn();
  state.counters["draw_calls"] = renderer.drawCalls();
}

/// Console output as usual, keeping each run's median (or single) time for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.function_name;
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      Entry& e = entries_[name];
      if (r.run_type == Run::RT_Aggregate || !e.median) {
        e.microseconds = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1000.0 : 1.0);
        for (const auto& [k, c] : r.counters) e.counters[k] = c.value;
        e.median = r.run_type == Run::RT_Aggregate;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void summary() const {
    for (int n = 1; n <= kLevels; ++n) {
      const Entry* frame = find(benchName("frame", n));
      const Entry* bare = find(benchName("bare", n));
      const Entry* load = find(benchName("load", n));
      const Entry* reload = find(benchName("reload", n));
      const Entry* loadParsed = find(benchName("loadparsed", n));
      const Entry* render = find(benchName("render", n));
      std::printf("level %d:", n);
      if (frame) std::printf(" frame %.1f us, allocs/frame %.2f", frame->microseconds, frame->counters.at("allocs_per_frame"));
      if (bare) std::printf(", bare Box2D %.1f us", bare->microseconds);
      if (frame && bare && bare->microseconds > 0) std::printf(", ratio %.2f", frame->microseconds / bare->microseconds);
      if (load)
        std::printf(", load %.2f ms (%.2f ms of it drawing)", load->microseconds / 1000, load->counters.at("drawing_ms"));
      if (loadParsed) std::printf(" (%.2f ms on a store just opened)", loadParsed->microseconds / 1000);
      if (reload)
        std::printf(", reload %.2f ms (%.2f ms of it drawing)", reload->microseconds / 1000,
                    reload->counters.at("drawing_ms"));
      if (render)
        std::printf(", render %.2f ms, %g draw calls", render->microseconds / 1000, render->counters.at("draw_calls"));
      std::printf("\n");
    }
  }

 private:
  struct Entry {
    double microseconds = 0;
    bool median = false;
    std::map<std::string, double> counters;
  };
  const Entry* find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
  }
  std::map<std::string, Entry> entries_;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--count-frames=", 15) == 0) return countFrames(std::atoi(argv[i] + 15));
    if (std::strncmp(argv[i], "--count-loads=", 14) == 0) return countLoads(std::atoi(argv[i] + 14));
  }
  for (int n = 1; n <= kLevels; ++n) {
    benchmark::RegisterBenchmark(benchName("frame", n).c_str(), frameBench, n)
        ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("bare", n).c_str(), bareBench, n)
        ->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("load", n).c_str(), loadBench, n, false)
        ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("loadparsed", n).c_str(), loadBench, n, true)
        ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("reload", n).c_str(), reloadBench, n)
        ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("render", n).c_str(), renderBench, n)
        ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
