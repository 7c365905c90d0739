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
//   the level's load (the load and its first frame excluded), counted by bench/support;
//   mallocs_per_frame: C allocations (malloc, calloc, realloc; operator new's among them, and
//   SDL's, Box2D's) over the same frames, where Box2D's broad phase still grows its pair and
//   move buffers to what the level needs; steady_mallocs_per_frame: the same over the timed frames.
//   Counter reloads: scene loads during the timed frames (a death restarts the level); a timed
//   run that includes one is not a steady-state figure.
// - floor/N: the engine's frame against bare Box2D doing exactly the physics work that frame asks
//   for, in kPairs pairs run in turns (A B A B), so that the machine's drift cancels within each
//   pair. A pair: a b2World copied from the level's world (bodies, fixtures, joints,
//   velocities; the fixtures made in the order the scene made its colliders', so that the
//   broad-phase tree has the game's shape: in a copy made body by body the same pair queries
//   cost a sixth less), then kPairFrames engine frames, each timed, with what they ask of Box2D
//   recorded between them (untimed): the poses each frame's step writes (those that
//   PhysicsWorld::step writes, nothing more), the number of fixed steps, and the velocities the
//   player's controller sets; then the copy replays those frames. Counters: frame_us and bare_us
//   (medians over the pairs), ratio (median of the pairs' ratios) with ratio_min and ratio_max,
//   transforms_per_frame (SetTransform calls per frame, the same on both sides), pairs_restarted
//   (pairs thrown away because a death restarted the level). The player's ground checks are
//   replayed too (one circle query a frame where the frame left the player, a second when it
//   jumps off the ground), with the same filter and overlap test as PhysicsWorld::overlapCircle.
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
// - emptycache/N: load/N with the raster cache on disk emptied before each load (a first run, or
//   a level's first visit after an update of its art), drawn as a window draws (the renderer
//   refining: each raster the cache lacks drawn from a stand-in at a quarter of its size, the
//   full raster made by the raster workers; engine/render/texture_cache.h). Counters: standins
//   (stand-ins the frame drew), refined_ms (from the frame's end until every full raster was
//   made and swapped in, the workers' time the frame did not wait for), drawing_ms as for load/N.
// - emptycache-whole/N: the same with every raster made whole as the frame asks for it (the way
//   offscreen images draw, and every renderer did before the stand-ins).
// - render/N: one frame of the level drawn by SDL's software renderer into a 1280x720 image at
//   steady state (textures made), with the sprites and draw calls of that frame as counters and
//   the C allocations per frame drawn (mallocs_per_frame).
// - crowd/frame and crowd/reload: frame/N and reload/N on level kCrowdLevel made kCrowdFactor
//   times as long, with its hazards and enemies in every length (see Crowd), with
//   mallocs_per_frame for the frame; the factor is 7, or BONEYARD_CROWD_FACTOR. A scene may hold
//   100 dynamic bodies (kMaxDynamicBodies): level 7 has 14 and each further length 13, so a
//   factor past 7 is refused at load.
//
// --count-frames=N runs kCountedFrames engine frames of level N, each in the out-of-line
// countedEngineFrame, then bare Box2D replaying them as floor/N does, in countedBareFrames, for
// callgrind's --toggle-collect (tools/bench does this).
// --count-loads=N makes kCountedLoads revisits of level N (each prepared as reload/N does) in
// one out-of-line function, countedReloads, for the same use.
//
// After the runs the program prints one summary line per level ("level N: ...") with the
// medians; tools/bench turns the JSON output into docs/performance.md.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app/register_all.h"
#include "engine/content/store.h"
#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/loader/tiled_loader.h"
#include "engine/physics/box2d_access.h"
#include "engine/physics/physics.h"
#include "engine/render/raster_cache.h"
#include "engine/render/renderer.h"
#include "engine/runner/runner.h"
#include "engine/settings/settings.h"
#include "flow/scene_catalogue.h"
#include "player/player_controller.h"
#include "support/alloc_counter.h"
#include "support/environment.h"

namespace {

constexpr int kLevels = 10;
constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 120;
constexpr int kAllocFrames = 600;
constexpr int kPairs = 15;
constexpr int kPairFrames = 900;  // one whole cycle of the driver's shuttles and jumps
constexpr int kCountedFrames = 900;
constexpr int kCountedLoads = 20;
constexpr int kShuttleFrames = 90;  // 1.5 s each way: the player stays near the start
constexpr int kJumpEvery = 75;      // frames between jumps (pushed up for 6 frames)
constexpr int kCrowdLevel = 7;
constexpr int kDefaultCrowdFactor = 7;  // the most a scene's 100 dynamic bodies allow
/// The crowd's factor: kDefaultCrowdFactor, or BONEYARD_CROWD_FACTOR (1 to 50) to see how a
/// frame grows with the world (the line through 1x and 4x, against 7x).
int crowdFactor() {
  const char* v = std::getenv("BONEYARD_CROWD_FACTOR");
  const int k = v ? std::atoi(v) : 0;
  return k >= 1 && k <= 50 ? k : kDefaultCrowdFactor;
}
const int kCrowdFactor = crowdFactor();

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

std::shared_ptr<const engine::ContentStore> openContent() { return bench_support::openGameContent("levels"); }

/// SDL on its dummy drivers.
using bench_support::Environment;
Environment& environment() {
  static Environment env("levels", true);
  return env;
}

/// The player's hands: right, then left, in turns, with a short jump now and then.
struct Driver {
  engine::AxisId horizontal = engine::VirtualAxes::axisId("Horizontal");
  engine::Joystick* stick = nullptr;
  long frame = 0;

  void attach(engine::Scene& scene) {
    stick = nullptr;
    for (const auto& o : scene.objects())
      if (auto* j = o->getComponent<engine::Joystick>()) stick = j;
  }
  void next() {
    const bool right = (frame / kShuttleFrames) % 2 == 0;
    engine::VirtualAxes::setAxisTarget(horizontal, engine::VirtualAxes::kSourceScript, right ? 1.0f : -1.0f);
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
    engine::VirtualAxes::reset();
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
struct BareWorld {
  struct Move {  // one write the game made into a body
    b2Body* body;
    bool transform;  // else a linear velocity
    b2Vec2 value;
    float angle;
  };
  struct Frame {
    std::size_t firstMove;  // this frame's moves run up to the next frame's first
    int steps;
    std::size_t firstCheck;  // and its ground checks up to the next frame's first
  };
  struct GroundCheck {  // the player's circle query for ground, as PlayerController makes it
    b2Vec2 centre;
    float radius;
    std::uint16_t mask;  // the ground layers, as fixture categories
  };

  b2World world{b2Vec2(0, -9.81f)};
  std::vector<Move> moves;
  std::vector<Frame> frames;
  std::vector<GroundCheck> checks;
  std::size_t frame = 0;

  /// `fixtureOrder`: the source's fixtures in the order they were made, which shapes the
  /// broad-phase tree as much as where they stand; any not in it come after, body by body.
  BareWorld(b2World& source, std::unordered_map<const b2Body*, b2Body*>& map,
            const std::vector<b2Fixture*>& fixtureOrder) {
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
      map[b] = world.CreateBody(&def);
    }
    // Fixtures in the order the game made them, then any others, body by body.
    std::vector<b2Fixture*> fixtures;
    std::unordered_set<const b2Fixture*> placed;
    for (b2Fixture* f : fixtureOrder)
      if (map.count(f->GetBody()) && placed.insert(f).second) fixtures.push_back(f);
    for (b2Body* b : bodies) {
      std::vector<b2Fixture*> own;
      for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
        if (!placed.count(f)) own.push_back(f);
      fixtures.insert(fixtures.end(), own.rbegin(), own.rend());
    }
    for (b2Fixture* f : fixtures) {
      b2FixtureDef fd;
      fd.shape = f->GetShape();
      fd.friction = f->GetFriction();
      fd.restitution = f->GetRestitution();
      fd.restitutionThreshold = f->GetRestitutionThreshold();
      fd.density = f->GetDensity();
      fd.isSensor = f->IsSensor();
      fd.filter = f->GetFilterData();
      map[f->GetBody()]->CreateFixture(&fd);
    }
    for (b2Body* b : bodies) {
      b2MassData mass;
      b->GetMassData(&mass);
      map[b]->SetMassData(&mass);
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

  /// One recorded frame in the engine's order: the poses written since the last step reach the
  /// bodies (only in a frame that steps, as in PhysicsWorld::step), the frame's fixed steps, each
  /// after waking every body but the idle triggers the engine keeps asleep, then the velocities
  /// its ticks set.
  void step() {
    const std::size_t end = frame + 1 < frames.size() ? frames[frame + 1].firstMove : moves.size();
    std::size_t i = frames[frame].firstMove;
    for (; i < end && moves[i].transform; ++i) moves[i].body->SetTransform(moves[i].value, moves[i].angle);
    for (int s = 0; s < frames[frame].steps; ++s) {
      for (b2Body* b = world.GetBodyList(); b; b = b->GetNext())
        if (b->GetType() != b2_staticBody) b->SetAwake(!engine::Box2DAccess::keptAsleep(*b));
      world.Step(engine::Time::kFixedStep, 8, 3);
    }
    const std::size_t checksEnd = frame + 1 < frames.size() ? frames[frame + 1].firstCheck : checks.size();
    for (std::size_t c = frames[frame].firstCheck; c < checksEnd; ++c) groundCheck(checks[c]);
    for (; i < end; ++i) moves[i].body->SetLinearVelocity(moves[i].value);
    ++frame;
  }
  /// The query PhysicsWorld::overlapCircle makes: the fixtures whose box meets the circle's,
  /// those of the ground layers tested against the circle, stopping at the first hit.
  bool groundCheck(const GroundCheck& g) const {
    struct Query final : b2QueryCallback {
      b2CircleShape circle;
      b2Transform identity;
      std::uint16_t mask = 0;
      bool found = false;
      bool ReportFixture(b2Fixture* f) override {
        if ((f->GetFilterData().categoryBits & mask) == 0) return true;
        found = b2TestOverlap(&circle, 0, f->GetShape(), 0, identity, f->GetBody()->GetTransform());
        return !found;
      }
    } q;
    q.identity.SetIdentity();
    q.circle.m_p = g.centre;
    q.circle.m_radius = g.radius;
    q.mask = g.mask;
    b2AABB box;
    box.lowerBound = g.centre - b2Vec2(g.radius, g.radius);
    box.upperBound = g.centre + b2Vec2(g.radius, g.radius);
    world.QueryAABB(&q, box);
    return q.found;
  }
  bool atEnd() const { return frame == frames.size(); }
  std::size_t transformWrites() const {
    return static_cast<std::size_t>(
        std::count_if(moves.begin(), moves.end(), [](const Move& m) { return m.transform; }));
  }
};

b2World* worldOf(engine::Scene& scene) { return &engine::Box2DAccess::world(engine::PhysicsWorld::of(scene)); }

/// Records, frame by frame, the Box2D work the game asks of its world: the poses that its steps
/// write into bodies (exactly those PhysicsWorld::step writes), the number of steps, and the
/// velocities the player's controller sets on its body in every frame's tick. No other
/// component of the game sets a velocity once the level runs.
struct Recorder {
  engine::PhysicsWorld& physics;
  std::unordered_map<const b2Body*, b2Body*> map;  // the game's body -> its copy
  std::vector<b2Body*> posed;
  std::vector<std::pair<b2Body*, b2Body*>> driven;  // (the game's body, its copy)
  std::vector<const PlayerController*> players;

  Recorder(engine::Scene& scene, std::unordered_map<const b2Body*, b2Body*> copies)
      : physics(engine::PhysicsWorld::of(scene)), map(std::move(copies)) {
    for (const auto& o : scene.objects()) {
      const auto* pc = o->getComponent<PlayerController>();
      if (!pc) continue;
      if (b2Body* b = engine::Box2DAccess::body(physics, *o)) driven.emplace_back(b, map.at(b));
      players.push_back(pc);
    }
  }
  /// Call before the frame: notes what its first step will write.
  void before() { engine::Box2DAccess::posesToWrite(physics, posed); }
  /// Call after the frame, which took `steps` fixed steps.
  void after(BareWorld& bare, int steps) {
    bare.frames.push_back({bare.moves.size(), steps, bare.checks.size()});
    // The controller checks the ground once a frame after the steps, where the frame leaves
    // the player, and once more when it jumps off the ground.
    for (const PlayerController* pc : players) {
      const engine::Vec3 p = pc->groundCheckPoint->position();
      const BareWorld::GroundCheck check{b2Vec2(p.x, p.y), pc->groundCheckRadius,
                                         static_cast<std::uint16_t>(pc->groundLayer)};
      bare.checks.push_back(check);
      if (pc->touchingGround() && pc->joystick && pc->joystick->vertical() >= PlayerController::kJumpThreshold)
        bare.checks.push_back(check);
    }
    if (steps > 0)
      for (b2Body* b : posed) {
        const auto* o = reinterpret_cast<const engine::GameObject*>(b->GetUserData().pointer);
        const engine::Vec3 p = o->position();
        bare.moves.push_back({map.at(b), true, b2Vec2(p.x, p.y), o->rotation().angleZ()});
      }
    for (const auto& [source, copy] : driven) bare.moves.push_back({copy, false, source->GetLinearVelocity(), 0});
  }
};

/// A copy of the level's world as it is now, and the recorder of the frames that follow.
struct Replay {
  std::unique_ptr<BareWorld> bare;
  std::unique_ptr<Recorder> recorder;

  /// False, with `why`, when the level has no physics.
  bool copy(LevelRun& run, std::string& why) {
    b2World* source = worldOf(*run.game.scene());
    if (!source) {
      why = "the level has no physics";
      return false;
    }
    std::unordered_map<const b2Body*, b2Body*> map;
    // The scene's colliders in order: the order their fixtures were made in at the load.
    std::vector<b2Fixture*> order;
    for (const auto& o : run.game.scene()->objects())
      for (const auto& c : o->components())
        if (auto* collider = dynamic_cast<const engine::Collider2D*>(c.get()))
          if (b2Fixture* f = engine::Box2DAccess::fixture(*collider)) order.push_back(f);
    bare = std::make_unique<BareWorld>(*source, map, order);
    recorder = std::make_unique<Recorder>(*run.game.scene(), std::move(map));
    return true;
  }
  /// Runs `frame` (one engine frame) with its Box2D work recorded around it.
  template <class F>
  void record(F&& frame) {
    recorder->before();
    const long long steps = engine::Time::fixedStepCount();
    frame();
    recorder->after(*bare, static_cast<int>(engine::Time::fixedStepCount() - steps));
  }
};

// ---------------------------------------------------------------- instruction counts

// Single frames kept out of line so that callgrind can count them alone:
//   valgrind --tool=callgrind --toggle-collect='*countedEngineFrame*' bench_levels --count-frames=N
[[gnu::noinline]] void countedEngineFrame(LevelRun& run) { run.frame(); }
/// Revisits of the level as reload/N makes them, for callgrind.
[[gnu::noinline]] void countedReloads(LevelRun& run, const std::string& name, int loads) {
  for (int i = 0; i < loads; ++i) {
    if (!run.game.loadNow(name)) return;
    run.runner.renderer()->render(*run.game.scene(), run.runner.layout());
  }
}
[[gnu::noinline]] void countedBareFrames(BareWorld& bare) {
  while (!bare.atEnd()) bare.step();
}

// ---------------------------------------------------------------- benchmarks

void frameBench(benchmark::State& state, int level) {
  // Allocations over the first kAllocFrames frames after a fresh load.
  double allocsPerFrame = 0, mallocsPerFrame = 0;
  long long allocReloads = 0;
  {
    LevelRun run;
    if (!run.load(level, false)) {
      state.SkipWithError(firstError(run.game).c_str());
      return;
    }
    run.frame();  // the first frame: start hooks of the load's last objects
    const long long loads = run.game.loadCount();
    const std::uint64_t before = bench::allocCount(), mallocsBefore = bench::mallocCount();
    for (int i = 0; i < kAllocFrames; ++i) run.frame();
    allocsPerFrame = static_cast<double>(bench::allocCount() - before) / kAllocFrames;
    mallocsPerFrame = static_cast<double>(bench::mallocCount() - mallocsBefore) / kAllocFrames;
    allocReloads = run.game.loadCount() - loads;
  }

  LevelRun run;
  if (!run.load(level, false)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) run.frame();
  const long long loads = run.game.loadCount();
  const std::uint64_t mallocs = bench::mallocCount();
  for (auto _ : state) run.frame();
  state.counters["steady_mallocs_per_frame"] =
      static_cast<double>(bench::mallocCount() - mallocs) / static_cast<double>(state.iterations());
  state.counters["allocs_per_frame"] = allocsPerFrame;
  state.counters["mallocs_per_frame"] = mallocsPerFrame;
  state.counters["alloc_run_reloads"] = static_cast<double>(allocReloads);
  state.counters["reloads"] = static_cast<double>(run.game.loadCount() - loads);
  state.counters["bodies"] = run.game.scene() ? engine::PhysicsWorld::of(*run.game.scene()).bodyCount() : 0;
  state.counters["objects"] = run.game.scene() ? static_cast<double>(run.game.scene()->objects().size()) : 0;
}

/// One A-B pair: `frames` engine frames of the level, each timed (what they ask of Box2D
/// recorded between them, untimed), then bare Box2D replaying those same frames on a copy of the
/// world made just before them. Microseconds per frame of each in `frameUs` and `bareUs`; false,
/// with `why` empty when the level restarted within the frames (the copy no longer matches), else
/// saying why.
bool runPair(LevelRun& run, int frames, double& frameUs, double& bareUs, std::size_t& transforms, std::string& why) {
  Replay replay;
  if (!replay.copy(run, why)) return false;
  const long long loads = run.game.loadCount();
  std::chrono::steady_clock::duration engine{};
  for (int f = 0; f < frames; ++f)
    replay.record([&] {
      const auto t = std::chrono::steady_clock::now();
      run.frame();
      engine += std::chrono::steady_clock::now() - t;
    });
  if (run.game.loadCount() != loads) return false;
  const auto t = std::chrono::steady_clock::now();
  while (!replay.bare->atEnd()) replay.bare->step();
  const auto bare = std::chrono::steady_clock::now() - t;
  frameUs = std::chrono::duration<double, std::micro>(engine).count() / frames;
  bareUs = std::chrono::duration<double, std::micro>(bare).count() / frames;
  transforms = replay.bare->transformWrites();
  return true;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

/// floor/N: kPairs pairs of engine frames and their bare replay, run in turns (A B A B) so that
/// the machine's drift cancels in each pair's ratio.
void floorBench(benchmark::State& state, int level) {
  LevelRun run;
  if (!run.load(level, false)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) run.frame();
  std::vector<double> frame, bare, ratio;
  double transforms = 0;
  int restarted = 0;
  for (auto _ : state) {
    while (static_cast<int>(ratio.size()) < kPairs && restarted < kPairs) {
      double f = 0, b = 0;
      std::size_t t = 0;
      std::string why;
      if (!runPair(run, kPairFrames, f, b, t, why)) {
        if (!why.empty()) {
          state.SkipWithError(why.c_str());
          return;
        }
        ++restarted;
        if (run.game.scene()) run.driver.attach(*run.game.scene());
        continue;
      }
      frame.push_back(f);
      bare.push_back(b);
      ratio.push_back(f / b);
      transforms += static_cast<double>(t) / kPairFrames;
    }
  }
  if (ratio.empty()) {
    state.SkipWithError("every pair had a restart");
    return;
  }
  state.counters["frame_us"] = median(frame);
  state.counters["bare_us"] = median(bare);
  state.counters["ratio"] = median(ratio);
  state.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
  state.counters["ratio_max"] = *std::max_element(ratio.begin(), ratio.end());
  state.counters["pairs"] = static_cast<double>(ratio.size());
  state.counters["pairs_restarted"] = restarted;
  state.counters["transforms_per_frame"] = transforms / static_cast<double>(ratio.size());
}

/// --count-frames=N: kCountedFrames engine frames of level N, then bare Box2D replaying them, for
/// callgrind.
int countFrames(int level) {
  LevelRun run;
  if (!run.load(level, false)) {
    std::fprintf(stderr, "%s\n", firstError(run.game).c_str());
    return 1;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) run.frame();
  Replay replay;
  std::string why;
  if (!replay.copy(run, why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  const long long loads = run.game.loadCount();
  for (int f = 0; f < kCountedFrames; ++f) replay.record([&] { countedEngineFrame(run); });
  if (run.game.loadCount() != loads) {
    std::fprintf(stderr, "level %d restarted within the counted frames\n", level);
    return 1;
  }
  countedBareFrames(*replay.bare);
  std::printf("counted %d engine frames and bare Box2D replaying them (%zu pose writes) of level %d\n", kCountedFrames,
              replay.bare->transformWrites(), level);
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
  state.counters["drawing_ms"] =
      drawing / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["objects"] = static_cast<double>(run.game.scene()->objects().size());
}

/// load/N with the raster cache emptied before each load; `refine`: drawn as a window draws
/// (stand-ins, the full rasters from the workers), else every raster made whole at once.
void emptyCacheBench(benchmark::State& state, int level, bool refine) {
  LevelRun run;
  if (!run.load(level, true)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  const std::string before = engine::spriteCacheFolder();
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("boneyard-bench-rasters-" + std::to_string(::getpid()));
  engine::setSpriteCacheFolder(scratch.string());
  engine::Renderer& renderer = *run.runner.renderer();
  renderer.refineRasters(refine);
  const std::string name = levelName(level);
  double drawing = 0, refined = 0;
  long long standIns = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!run.game.loadNow("Menu")) {
      state.SkipWithError(firstError(run.game).c_str());
      break;
    }
    renderer.render(*run.game.scene(), run.runner.layout());
    renderer.finishRefining();
    environment().content->forgetDocuments();
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    const long long made = renderer.standInsMade();
    state.ResumeTiming();
    if (!run.game.loadNow(name)) {
      state.SkipWithError(firstError(run.game).c_str());
      break;
    }
    renderer.render(*run.game.scene(), run.runner.layout());
    state.PauseTiming();
    standIns = renderer.standInsMade() - made;
    const auto start = std::chrono::steady_clock::now();
    renderer.finishRefining();
    refined += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    drawing += drawingMs(run);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["standins"] = static_cast<double>(standIns);
  state.counters["refined_ms"] = refined / n;
  state.counters["drawing_ms"] = drawing / n;
  renderer.refineRasters(false);
  engine::setSpriteCacheFolder(before);
  std::error_code ec;
  std::filesystem::remove_all(scratch, ec);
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
  state.counters["drawing_ms"] =
      drawing / static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void renderBench(benchmark::State& state, int level) {
  LevelRun run;
  if (!run.load(level, true)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) run.frame();  // renders each frame: textures made
  engine::Renderer& renderer = *run.runner.renderer();
  const std::uint64_t mallocs = bench::mallocCount();
  for (auto _ : state) {
    renderer.render(*run.game.scene(), run.runner.layout());
    benchmark::ClobberMemory();
  }
  state.counters["mallocs_per_frame"] =
      static_cast<double>(bench::mallocCount() - mallocs) / static_cast<double>(state.iterations());
  state.counters["sprites"] = renderer.spritesDrawn();
  state.counters["draw_calls"] = renderer.drawCalls();
}

// ---------------------------------------------------------------- the crowd: seven times the world

/// Level kCrowdLevel with kCrowdFactor times its hazards and enemies at the level's own density:
/// the map made kCrowdFactor times as long, and each object of its hazards and enemies, with
/// the ground and platforms they stand on, copied into each further length of the level (the
/// player, the exit and the rest stay in the first). Copies packed into the one length gave
/// each body k times the neighbours, and pairs that grow with k² in any broad phase: that
/// measured the packing, not how the game grows with its world. Written as a map in a content
/// folder of its own read before the game's content, loaded through the real loader.
struct Crowd {
  std::filesystem::path folder;
  std::shared_ptr<const engine::ContentStore> store;

  Crowd() {
    folder = std::filesystem::temp_directory_path() / ("boneyard-bench-crowd-" + std::to_string(::getpid()));
    const std::string name = "scenes/" + levelName(kCrowdLevel) + ".tmj";
    std::string text, problem;
    if (!environment().content->read(name, text, problem)) {
      std::fprintf(stderr, "bench_levels: %s\n", problem.c_str());
      return;
    }
    nlohmann::json map = nlohmann::json::parse(text);
    const double length = map["width"].get<double>() * map["tilewidth"].get<double>();  // map pixels
    long long id = map["nextobjectid"].get<long long>();
    for (auto& layer : map["layers"]) {
      const std::string layerName = layer.value("name", "");
      if (layerName != "Hazards" && layerName != "Enemies" && layerName != "Ground" && layerName != "Ground tiles" &&
          layerName != "Platforms")
        continue;
      nlohmann::json& objects = layer["objects"];
      const std::size_t n = objects.size();
      for (int k = 1; k < kCrowdFactor; ++k)
        for (std::size_t i = 0; i < n; ++i) {
          nlohmann::json copy = objects[i];
          copy["x"] = copy["x"].get<double>() + length * k;
          copy["id"] = id++;
          objects.push_back(std::move(copy));
        }
    }
    map["width"] = map["width"].get<long long>() * kCrowdFactor;
    map["nextobjectid"] = id;
    std::filesystem::create_directories(folder / "scenes");
    std::FILE* f = std::fopen((folder / name).string().c_str(), "wb");
    const std::string out = map.dump();
    if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size())
      std::fprintf(stderr, "bench_levels: cannot write the crowded map\n");
    if (f) std::fclose(f);
    std::vector<std::string> sources = engine::defaultContentSources();
    sources.insert(sources.begin(), folder.string());
    store = engine::ContentStore::open(sources, problem);
    if (!store) std::fprintf(stderr, "bench_levels: %s\n", problem.c_str());
  }
  ~Crowd() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

Crowd& crowd() {
  static Crowd c;
  return c;
}

/// crowd/frame: one frame of the crowded level at steady state, as frame/N.
void crowdFrameBench(benchmark::State& state) {
  if (!crowd().store) {
    state.SkipWithError("the crowded level could not be made");
    return;
  }
  LevelRun run;
  run.readFrom(crowd().store);
  if (!run.load(kCrowdLevel, false)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  for (int i = 0; i < kWarmUpFrames; ++i) run.frame();
  const long long loads = run.game.loadCount();
  const std::uint64_t mallocs = bench::mallocCount();
  for (auto _ : state) run.frame();
  state.counters["mallocs_per_frame"] = static_cast<double>(bench::mallocCount() - mallocs) /
                                        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
  state.counters["reloads"] = static_cast<double>(run.game.loadCount() - loads);
  state.counters["bodies"] = run.game.scene() ? engine::PhysicsWorld::of(*run.game.scene()).bodyCount() : 0;
  state.counters["objects"] = run.game.scene() ? static_cast<double>(run.game.scene()->objects().size()) : 0;
}

/// crowd/reload: a revisit of the crowded level, as reload/N.
void crowdReloadBench(benchmark::State& state) {
  if (!crowd().store) {
    state.SkipWithError("the crowded level could not be made");
    return;
  }
  LevelRun run;
  run.readFrom(crowd().store);
  if (!run.load(kCrowdLevel, true)) {
    state.SkipWithError(firstError(run.game).c_str());
    return;
  }
  run.frame();  // drawn once: textures made
  engine::Renderer& renderer = *run.runner.renderer();
  const std::string name = levelName(kCrowdLevel);
  for (auto _ : state) {
    if (!run.game.loadNow(name)) {
      state.SkipWithError(firstError(run.game).c_str());
      return;
    }
    renderer.render(*run.game.scene(), run.runner.layout());
  }
  state.counters["objects"] = static_cast<double>(run.game.scene()->objects().size());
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
      const Entry* floor = find(benchName("floor", n));
      const Entry* load = find(benchName("load", n));
      const Entry* reload = find(benchName("reload", n));
      const Entry* loadParsed = find(benchName("loadparsed", n));
      const Entry* render = find(benchName("render", n));
      std::printf("level %d:", n);
      if (frame)
        std::printf(" frame %.1f us, allocs/frame %.2f", frame->microseconds, frame->counters.at("allocs_per_frame"));
      if (floor)
        std::printf(", in turns with bare Box2D: %.1f us / %.1f us, ratio %.2f (%.2f-%.2f)",
                    floor->counters.at("frame_us"), floor->counters.at("bare_us"), floor->counters.at("ratio"),
                    floor->counters.at("ratio_min"), floor->counters.at("ratio_max"));
      if (load)
        std::printf(", load %.2f ms (%.2f ms of it drawing)", load->microseconds / 1000,
                    load->counters.at("drawing_ms"));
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
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("floor", n).c_str(), floorBench, n)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RegisterBenchmark(benchName("load", n).c_str(), loadBench, n, false)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("loadparsed", n).c_str(), loadBench, n, true)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("reload", n).c_str(), reloadBench, n)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("emptycache", n).c_str(), emptyCacheBench, n, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("emptycache-whole", n).c_str(), emptyCacheBench, n, false)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(8)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(benchName("render", n).c_str(), renderBench, n)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  }
  benchmark::RegisterBenchmark("crowd/frame", crowdFrameBench)
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("crowd/reload", crowdReloadBench)
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(5)
      ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.summary();
  benchmark::Shutdown();
  return 0;
}
