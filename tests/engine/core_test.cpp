// The engine core through whole frames: start hooks, removal, timers, the time scale and scene loads.
#include <gtest/gtest.h>

#include <string>

#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/core/virtual_axes.h"
#include "engine/physics/physics.h"
#include "tests/support/harness.h"

using engine::Component;
using engine::GameObject;
using engine::Scene;
using engine::Time;
using testing_support::TestGame;

namespace {

/// Counts its hooks and remembers whether a tick ever came before the start.
struct Probe : Component {
  int starts = 0;
  int updates = 0;
  // Latched: once a tick has found starts at 0 it stays true, whatever hooks run later.
  bool tickBeforeStart = false;
  // Starts at -1 so that never having ticked reads differently from a tick whose delta was 0.
  float lastDelta = -1;
  void start() override { ++starts; }
  void update() override {
    if (starts == 0) tickBeforeStart = true;
    ++updates;
    lastDelta = Time::deltaTime();
  }
};

/// Adds a Probe to a new object on its second tick, i.e. in the middle of a frame.
struct Spawner : Component {
  int ticks = 0;
  Probe* spawned = nullptr;
  void update() override {
    // The counter keeps growing past 2, so the equality holds for a single tick and one object is
    // made. The pointer is only borrowed; the component belongs to the new object.
    if (++ticks == 2) spawned = &gameObject().scene().createObject("Spawned").addComponent<Probe>();
  }
};

/// Asks for the removal of `victim` on its first tick.
struct Killer : Component {
  GameObject* victim = nullptr;
  bool done = false;
  void update() override {
    // The flag matters beyond asking once: after the frame ends the victim is gone, and a later
    // tick must not touch the pointer.
    if (!done) gameObject().scene().destroy(*victim);
    done = true;
  }
};

/// A registered type with an operation callable by name; counts class-wide so that the count
/// outlives the component.
struct TimerProbe : Component {
  // These values carry over from one test to the next in the same process, so a test sets pings to
  // 0 before it counts.
  static inline int pings = 0;
  static inline double pingedAt = -1;
  static inline long long pingedFrame = -1;
  void Ping() {
    ++pings;
    pingedAt = Time::time();
    // Without a current game the frame number keeps its earlier value, while the count and the
    // time are still recorded.
    if (engine::Game* g = engine::Game::current()) pingedFrame = g->frameCount();
  }
};
constexpr const char* kTimerProbeName = "TestOnlyCoreTimerProbe";

TimerProbe& addTimerProbe(GameObject& o) {
  // The static initialiser runs the registration once per process, however many tests and objects
  // call this helper.
  static const bool registered = [] {
    testing_support::registry().add<TimerProbe>(kTimerProbeName).method<&TimerProbe::Ping>("Ping");
    return true;
  }();
  (void)registered;
  // Made by name through the registry, not with addComponent<TimerProbe>(): a component made in
  // code has no registered operations, and Scene::invoke would refuse "Ping" on it.
  auto made = engine::Registry::global().create(kTimerProbeName);
  // The object takes over ownership here. The cast is unchecked and relies on the name having been
  // registered for TimerProbe.
  return static_cast<TimerProbe&>(o.addComponent(std::move(made)));
}

/// Requests a scene load on its first tick; `classWide` stands for state that outlives scenes.
struct Loader : Component {
  static inline int classWide = 0;
  // Class-wide so that Witness, on another object, can see that the request has been made. It has
  // to be cleared before each use, or update() returns at once and no load is asked for.
  static inline bool requested = false;
  void update() override {
    if (requested) return;
    engine::SceneManager::loadScene("Other");
    requested = true;
    ++classWide;
  }
};

/// Records its ticks class-wide, so that a test can read them after the object is gone.
struct Witness : Component {
  static inline int ticks = 0;
  static inline int ticksWhileRemoving = 0;
  static inline int ticksAfterLoadRequest = 0;
  static inline std::string lastScene;
  // Also clears Loader::requested, since ticksAfterLoadRequest is counted against it.
  // Loader::classWide is left as it is, because a test sets that itself.
  static void reset() {
    ticks = ticksWhileRemoving = ticksAfterLoadRequest = 0;
    Loader::requested = false;
    lastScene.clear();
  }
  void update() override {
    ++ticks;
    // An object whose removal was requested earlier in the frame still ticks, with isRemoving()
    // already true; this counter catches that one tick.
    if (gameObject().isRemoving()) ++ticksWhileRemoving;
    if (Loader::requested) ++ticksAfterLoadRequest;
    lastScene = gameObject().scene().name();
  }
};

TEST(Core, StartRunsOnceBeforeTheFirstTickAlsoForComponentsMadeMidFrame) {
  TestGame t;
  Probe* first = nullptr;
  Spawner* spawner = nullptr;
  t.scene("Test", [&](Scene& s) {
    first = &s.createObject("First").addComponent<Probe>();
    spawner = &s.createObject("Spawner").addComponent<Spawner>();
  });
  ASSERT_TRUE(t.load("Test"));
  EXPECT_EQ(first->starts, 1) << "start runs when the scene loads, before any frame";
  EXPECT_EQ(first->updates, 0);

  // The spawner makes its object during the second of these frames, too late for the new probe to
  // start or tick in it.
  t.frames(2);
  ASSERT_NE(spawner->spawned, nullptr);
  Probe& late = *spawner->spawned;
  EXPECT_EQ(late.starts, 0) << "made during the frame's ticks: starts next frame";
  EXPECT_EQ(late.updates, 0);

  t.frames(10);
  EXPECT_EQ(first->starts, 1);
  // The first probe ticks in all 2 + 10 frames. The late one was made in frame 2, starts in frame
  // 3 and so ticks 10 times.
  EXPECT_EQ(first->updates, 12);
  EXPECT_EQ(late.starts, 1);
  EXPECT_EQ(late.updates, 10);
  EXPECT_FALSE(first->tickBeforeStart);
  EXPECT_FALSE(late.tickBeforeStart);
}

TEST(Core, RemovalTakesEffectAtTheEndOfTheFrame) {
  TestGame t;
  t.scene("Test", [&](Scene& s) {
    // The killer is created before the victim so that it ticks first. The other way round, the
    // victim's tick would come before the request and ticksWhileRemoving would stay 0.
    auto& killer = s.createObject("Killer").addComponent<Killer>();
    GameObject& v = s.createObject("Victim");
    v.addComponent<Witness>();
    killer.victim = &v;
  });
  ASSERT_TRUE(t.load("Test"));
  Witness::reset();
  // A Ref can be asked after the removal whether its component still lives, which a raw pointer
  // could not answer.
  engine::Ref<Witness> ref = t.object("Victim").getRef<Witness>();
  const std::size_t before = t.active().objects().size();

  t.frames(1);
  EXPECT_EQ(Witness::ticks, 1);
  EXPECT_EQ(Witness::ticksWhileRemoving, 1) << "the victim ticked after the request, in the same frame";
  EXPECT_EQ(t.active().objects().size(), before - 1);
  EXPECT_EQ(t.active().find("Victim"), nullptr);
  EXPECT_FALSE(ref) << "the victim's components are gone after the frame";
  t.frames(3);
  EXPECT_EQ(Witness::ticks, 1);
}

TEST(Core, DelayedRemovalAndDeferredCallFireAtTheScaledTime) {
  TestGame t;
  t.scene("Test", [&](Scene& s) {
    addTimerProbe(s.createObject("Caller"));
    s.createObject("Doomed");
  });
  ASSERT_TRUE(t.load("Test"));
  TimerProbe::pings = 0;
  // The scale is shared by the whole process, which is why the test sets it back to 1 at its end.
  Time::setTimeScale(0.5f);
  Scene& s = t.active();
  TimerProbe& probe = *t.object("Caller").getComponent<TimerProbe>();
  const long long startFrame = t.game().frameCount();
  const double startTime = Time::time();
  ASSERT_TRUE(s.invoke(probe, "Ping", 0.25f));
  s.destroy(t.object("Doomed"), 0.25f);

  // 0.25 s of scaled time at half speed is 0.5 s of frames: 30 frames of 1/60 s.
  t.frames(29);
  // After 29 frames the scaled clock has moved 29/120, about 0.2417 s, so neither timer is due.
  EXPECT_EQ(TimerProbe::pings, 0);
  EXPECT_NE(s.find("Doomed"), nullptr);
  // Thirty frames make exactly 30/120 = 0.25 s on paper, but summed rounding can leave the clock a
  // hair short. The extra frame brings it to 31/120, about 0.2583 s, which is the upper bound
  // checked below.
  t.frames(2);
  EXPECT_EQ(TimerProbe::pings, 1);
  EXPECT_GE(TimerProbe::pingedAt - startTime, 0.25 - 1e-6);
  EXPECT_LE(TimerProbe::pingedAt - startTime, 0.25 + 1.0 / 120 + 1e-6);
  EXPECT_GE(TimerProbe::pingedFrame - startFrame, 30);
  EXPECT_EQ(s.find("Doomed"), nullptr);
  t.frames(60);
  EXPECT_EQ(TimerProbe::pings, 1) << "a deferred call fires once";
  // Both entries are used up: the deferred call and the delayed removal.
  EXPECT_EQ(s.pendingTimers(), 0u);
  Time::setTimeScale(1);
}

TEST(Core, PendingTimersDieWithTheirObject) {
  TestGame t;
  t.scene("Test", [&](Scene& s) { addTimerProbe(s.createObject("Caller")); });
  ASSERT_TRUE(t.load("Test"));
  TimerProbe::pings = 0;
  Scene& s = t.active();
  GameObject& caller = t.object("Caller");
  ASSERT_TRUE(s.invoke(*caller.getComponent<TimerProbe>(), "Ping", 0.2f));
  s.destroy(caller, 0.1f);
  // A delayed destroy is kept as a timer like a deferred call, hence two entries for one object.
  EXPECT_EQ(s.pendingTimers(), 2u);

  t.frames(9);  // 0.15 s: the removal is due, the call not yet
  // Looked up by name because the caller reference no longer refers to a living object.
  EXPECT_EQ(s.find("Caller"), nullptr);
  EXPECT_EQ(s.pendingTimers(), 0u) << "the object's deferred call went with it";
  // Runs the clock far past the 0.2 s at which the call would have come, to show that it was
  // dropped and not merely late.
  t.frames(60);
  EXPECT_EQ(TimerProbe::pings, 0);
}

TEST(Core, UnknownDeferredCallIsReportedAndRefused) {
  TestGame t;
  t.scene("Test", [&](Scene& s) {
    addTimerProbe(s.createObject("Caller"));
    s.createObject("Plain").addComponent<Probe>();
  });
  ASSERT_TRUE(t.load("Test"));
  Scene& s = t.active();
  engine::LogCapture log;
  EXPECT_FALSE(s.invoke(*t.object("Caller").getComponent<TimerProbe>(), "NoSuchOperation", 0.1f));
  EXPECT_TRUE(log.contains("NoSuchOperation"));
  EXPECT_TRUE(log.contains("Caller"));
  // Emptied so that the next check can be met only by what the second invoke logs.
  log.clear();
  EXPECT_FALSE(s.invoke(*t.object("Plain").getComponent<Probe>(), "Ping", 0.1f))
      << "a component made in code has no registered operations";
  EXPECT_TRUE(log.contains("Ping"));
  // A refused call leaves nothing in the queue.
  EXPECT_EQ(s.pendingTimers(), 0u);
}

TEST(Core, TimeScaleZeroFreezesDeltaPhysicsAndTheFixedClock) {
  TestGame t;
  Probe* probe = nullptr;
  t.scene("Test", [&](Scene& s) {
    GameObject& ball = s.createObject("Ball");
    ball.setPosition({0, 10, 0});
    ball.addComponent<engine::Rigidbody2D>();
    ball.addComponent<engine::CircleCollider2D>().radius = 0.5f;
    probe = &ball.addComponent<Probe>();
    addTimerProbe(s.createObject("Caller"));
  });
  ASSERT_TRUE(t.load("Test"));
  TimerProbe::pings = 0;
  t.frames(3);
  GameObject& ball = t.object("Ball");
  ASSERT_LT(ball.position().y, 10.0f) << "falls at scale 1";

  // Queued while the clock still runs, so the call is already waiting when the scale drops to 0.
  ASSERT_TRUE(t.active().invoke(*t.object("Caller").getComponent<TimerProbe>(), "Ping", 0.05f));
  Time::setTimeScale(0);
  // The readings below are taken after one frozen frame, so everything compared over the next 120
  // frames happens at scale 0. That is why they can be compared exactly, without a tolerance.
  t.frames(1);
  const float y = ball.position().y;
  const long long steps = Time::fixedStepCount();
  const float fixed = Time::fixedTime();
  const double time = Time::time();
  t.frames(120);
  EXPECT_EQ(probe->lastDelta, 0.0f);
  EXPECT_GT(Time::unscaledDeltaTime(), 0.0f) << "real time goes on";
  EXPECT_EQ(ball.position().y, y);
  EXPECT_EQ(Time::fixedStepCount(), steps);
  EXPECT_EQ(Time::fixedTime(), fixed);
  EXPECT_EQ(Time::time(), time);
  EXPECT_EQ(TimerProbe::pings, 0) << "scaled timers wait too";

  Time::setTimeScale(1);
  // Six frames add 0.1 s of scaled time, enough for the 0.05 s call that was held back during the
  // freeze.
  t.frames(6);
  EXPECT_GT(probe->lastDelta, 0.0f);
  EXPECT_LT(ball.position().y, y);
  EXPECT_GT(Time::fixedStepCount(), steps);
  EXPECT_EQ(TimerProbe::pings, 1);
}

// A stall (a debugger, the app in the background) reaches the world as one frame of 0.1 s at
// most: what components see, the scaled clock and the timers due on it.
TEST(Core, AFramesRealDeltaIsClampedToATenthOfASecond) {
  TestGame t;
  Probe* probe = nullptr;
  t.scene("Test", [&](Scene& s) {
    probe = &s.createObject("Probe").addComponent<Probe>();
    addTimerProbe(s.createObject("Caller"));
  });
  ASSERT_TRUE(t.load("Test"));
  struct Frame {
    float real;
    float seen;
  };
  // Each pair is the delta handed in and the one the world should see. The limit itself passes
  // unchanged, and a negative delta becomes 0, so the clock never steps backwards.
  const Frame frames[] = {{1.0f / 60, 1.0f / 60}, {0.1f, 0.1f}, {0.5f, 0.1f}, {30, 0.1f}, {-0.2f, 0}};
  for (const Frame& f : frames) {
    const double before = Time::time();
    t.frames(1, f.real);
    EXPECT_EQ(probe->lastDelta, f.seen) << "a frame of " << f.real << " s";
    EXPECT_EQ(Time::unscaledDeltaTime(), f.seen) << "a frame of " << f.real << " s";
    // The clock is a running sum, so its difference is compared with a small tolerance, while the
    // deltas themselves must match exactly.
    EXPECT_NEAR(Time::time() - before, f.seen, 1e-9) << "a frame of " << f.real << " s";
  }

  TimerProbe::pings = 0;
  // The 5 s frame moves the clock by 0.1 s, short of 0.15 s; the next one brings it to 0.2 s and
  // the call fires.
  ASSERT_TRUE(t.active().invoke(*t.object("Caller").getComponent<TimerProbe>(), "Ping", 0.15f));
  t.frames(1, 5);
  EXPECT_EQ(TimerProbe::pings, 0) << "a 5 s stall is 0.1 s of the clock";
  t.frames(1, 0.1f);
  EXPECT_EQ(TimerProbe::pings, 1);
}

TEST(Core, SceneLoadReplacesTheSceneAtTheEndOfTheFrameAndKeepsClassWideState) {
  TestGame t;
  t.scene("Test", [&](Scene& s) {
    // Created before the Witness so that its request comes first in the frame and the Witness's
    // tick is counted as one after it.
    s.createObject("Loader").addComponent<Loader>();
    s.createObject("Later").addComponent<Witness>();
  });
  Probe* fresh = nullptr;
  // The pointer is filled in when the builder runs, which is at the end of the frame that asked
  // for the load; until then it stays null.
  t.scene("Other", [&](Scene& s) { fresh = &s.createObject("Fresh").addComponent<Probe>(); });
  ASSERT_TRUE(t.load("Test"));
  // Has to come before the first frame, since a request flag left set by an earlier test would
  // keep the loader from asking.
  Witness::reset();
  Loader::classWide = 41;
  Time::setTimeScale(0.5f);
  engine::Ref<Witness> laterRef = t.object("Later").getRef<Witness>();
  const long long loads = t.game().loadCount();

  t.frames(1);
  EXPECT_EQ(Witness::ticksAfterLoadRequest, 1) << "the frame's other ticks still run after the request";
  EXPECT_EQ(Witness::lastScene, "Test") << "... in the old scene";
  EXPECT_EQ(t.active().name(), "Other");
  EXPECT_EQ(t.game().loadCount(), loads + 1);
  EXPECT_FALSE(laterRef) << "every object of the old scene is gone";
  ASSERT_NE(fresh, nullptr);
  // The new scene's start hooks run as part of the load, so no further frame is needed to see
  // them.
  EXPECT_EQ(fresh->starts, 1);
  EXPECT_EQ(Loader::classWide, 42);
  EXPECT_EQ(Time::timeScale(), 0.5f) << "the time scale survives a scene load";
  EXPECT_EQ(engine::SceneManager::activeBuildIndex(), t.game().buildIndexOf("Other"));
  Time::setTimeScale(1);
}

// Listeners hear of every change in order, the old scene still whole when it is going and the
// new one started when it is loaded; a failed load tells of the going only.
TEST(Core, SceneListenersHearEachUnloadThenLoad) {
  struct Recorder : engine::SceneListener {
    std::vector<std::string> heard;
    void sceneUnloading(Scene& s) override { heard.push_back("unloading " + s.name() + (s.find("A") ? " whole" : "")); }
    void sceneLoaded(Scene& s) override {
      const Probe* p = s.find("A") ? s.find("A")->getComponent<Probe>() : nullptr;
      heard.push_back("loaded " + s.name() + (p && p->starts == 1 ? " started" : ""));
    }
  } recorder;
  TestGame t;
  for (const char* name : {"Test", "Other"}) t.scene(name, [](Scene& s) { s.createObject("A").addComponent<Probe>(); });
  t.game().addSceneListener(recorder);
  ASSERT_TRUE(t.load("Test"));
  ASSERT_TRUE(t.load("Test"));  // the same scene again: a new scene, maybe at the old one's address
  ASSERT_TRUE(t.load("Other"));
  EXPECT_FALSE(t.load("Menu"));  // no builder: refused
  t.game().removeSceneListener(recorder);
  ASSERT_TRUE(t.load("Other"));  // heard by nobody
  EXPECT_EQ(recorder.heard,
            (std::vector<std::string>{"loaded Test started", "unloading Test whole", "loaded Test started",
                                      "unloading Test whole", "loaded Other started", "unloading Other whole"}));
}

// The frame's input goes to the listeners in the order added, before the frame's ticks; the
// keys' and the pad's axes are core's own and ease without any listener.
TEST(Core, FrameInputReachesItsListenersInOrderBeforeTheTicksAndTheKeysFeedTheAxes) {
  struct Recorder : engine::FrameInputListener {
    std::string name;
    std::vector<std::string>* heard = nullptr;
    void frameInput(Scene& s, const engine::FrameInput& in) override {
      heard->push_back(name + (in.pause ? " pause" : "") + " fingers " + std::to_string(in.fingers().size()) +
                       " ticks " + std::to_string(s.find("A")->getComponent<Probe>()->updates));
    }
  };
  std::vector<std::string> heard;
  Recorder first, second;
  first.name = "first", second.name = "second";
  first.heard = second.heard = &heard;
  TestGame t;
  t.scene("Test", [](Scene& s) { s.createObject("A").addComponent<Probe>(); });
  ASSERT_TRUE(t.load("Test"));
  t.game().addInputListener(first);
  t.game().addInputListener(second);
  const engine::AxisId h = engine::VirtualAxes::axisId("Horizontal");

  engine::FrameInput in;
  in.keys[static_cast<std::size_t>(h)] = 1;
  in.pause = true;
  in.pointers[0] = {7, {10, 20}, {10, 20}, true, false};
  in.pointerCount = 1;
  t.game().frame(1.0f / 60, in);
  const float pressed = engine::VirtualAxes::axis(h);
  EXPECT_GT(pressed, 0.0f) << "the key's target eases in the same frame";
  t.game().frame(1.0f / 60);  // no input: the key is up
  EXPECT_LT(engine::VirtualAxes::axis(h), pressed);
  t.game().removeInputListener(first);
  in.pad[static_cast<std::size_t>(h)] = -1;
  in.keys = {};
  for (int i = 0; i < 30; ++i) t.game().frame(1.0f / 60, in);
  EXPECT_EQ(engine::VirtualAxes::axis(h), -1.0f) << "the pad feeds the axis too";
  t.game().removeInputListener(second);
  engine::VirtualAxes::reset();

  ASSERT_GE(heard.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(heard.begin(), heard.begin() + 4),
            (std::vector<std::string>{"first pause fingers 1 ticks 0", "second pause fingers 1 ticks 0",
                                      "first fingers 0 ticks 1", "second fingers 0 ticks 1"}));
  EXPECT_EQ(heard.size(), 4u + 30) << "a removed listener hears no more";
}

}  // namespace
