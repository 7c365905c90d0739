// Patrolling enemies and movers: every row of both tables through the game loop, the worked
// examples, and contacts with real trigger volumes.
#include "hazards/patrol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/time.h"
#include "tests/hazards/hazard_kit.h"

using engine::GameObject;
using engine::Scene;
using engine::Time;
using engine::Vec3;
using testing_support::TestGame;

namespace {

struct PatrolCase {
  const PatrolRow* row;
  bool enemy;
};

void PrintTo(const PatrolCase& c, std::ostream* os) { *os << c.row->name; }

std::vector<PatrolCase> allPatrols() {
  std::vector<PatrolCase> out;
  for (const PatrolRow& r : kPatrollingEnemies) out.push_back({&r, true});
  for (const PatrolRow& r : kMovers) out.push_back({&r, false});
  return out;
}

std::string caseName(const ::testing::TestParamInfo<PatrolCase>& info) { return std::string(info.param.row->name); }

constexpr Vec3 kUntouched{3, 3, 3};  // a scale no row writes

/// The scale a row's object has after a tick that went right (or left).
Vec3 facing(const PatrolRow& r, bool right) {
  if (!r.faces) return kUntouched;
  return {right ? r.scaleRightX : r.scaleLeftX, r.scaleY, 0};
}

class EveryPatrol : public ::testing::TestWithParam<PatrolCase> {};

TEST_P(EveryPatrol, NameSelectsItsRowAndItTurnsOnlyStrictlyBeyondABound) {
  const PatrolRow& r = *GetParam().row;
  // 1/16 s frames: every step moveSpeed * dt is exact in binary, so positions compare exactly.
  constexpr float dt = 0.0625f;
  const float step = r.moveSpeed * dt;
  const float mid = (r.left + r.right) / 2;
  TestGame t;
  t.scene("Test", [&](Scene& s) {
    for (const char* name : {"BeyondRight", "OnRight", "Middle"}) hk::add(s.createObject(name), r.name);
  });
  ASSERT_TRUE(t.load("Test"));
  GameObject& beyond = t.object("BeyondRight");
  GameObject& onRight = t.object("OnRight");
  GameObject& middle = t.object("Middle");
  beyond.setPosition({r.right + 0.5f, 7, 5});
  onRight.setPosition({r.right, 7, 0});
  middle.setPosition({mid, -4, 2});

  // The name made the family's component with this very row.
  if (GetParam().enemy) {
    auto* c = beyond.getComponent<PatrollingEnemy>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(&c->row(), &r);
  } else {
    auto* c = beyond.getComponent<Mover>();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(&c->row(), &r);
  }

  auto tick = [&](float delta) {
    for (GameObject* o : {&beyond, &onRight, &middle}) o->setLocalScale(kUntouched);
    t.frames(1, delta);
  };

  // Tick 1: right of R turns and steps back in the same tick (and so walks left first);
  // exactly on R does not turn; z becomes 0 and y is kept.
  tick(dt);
  EXPECT_EQ(beyond.position(), (Vec3{r.right + 0.5f - step, 7, 0}));
  EXPECT_EQ(beyond.localScale(), facing(r, false));
  EXPECT_EQ(onRight.position(), (Vec3{r.right + step, 7, 0}));
  EXPECT_EQ(onRight.localScale(), facing(r, true));
  EXPECT_EQ(middle.position(), (Vec3{mid + step, -4, 0}));
  EXPECT_EQ(middle.localScale(), facing(r, true));

  // Tick 2: exactly on L while moving left does not turn; just beyond R turns back onto R.
  beyond.setPosition({r.left, 7, 0});
  tick(dt);
  EXPECT_EQ(beyond.position(), (Vec3{r.left - step, 7, 0}));
  EXPECT_EQ(beyond.localScale(), facing(r, false));
  EXPECT_EQ(onRight.position(), (Vec3{r.right, 7, 0}));
  EXPECT_EQ(onRight.localScale(), facing(r, false));

  // Tick 3: strictly left of L turns right in the same tick.
  tick(dt);
  EXPECT_EQ(beyond.position(), (Vec3{r.left, 7, 0}));
  EXPECT_EQ(beyond.localScale(), facing(r, true));

  // Tick 4, time scale 0: nothing moves, the scale is still written.
  Time::setTimeScale(0);
  const Vec3 held[] = {beyond.position(), onRight.position(), middle.position()};
  tick(dt);
  Time::setTimeScale(1);
  EXPECT_EQ(beyond.position(), held[0]);
  EXPECT_EQ(onRight.position(), held[1]);
  EXPECT_EQ(middle.position(), held[2]);
  EXPECT_EQ(beyond.localScale(), facing(r, true));
  EXPECT_EQ(onRight.localScale(), facing(r, false));
  EXPECT_EQ(middle.localScale(), facing(r, true));
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryPatrol, ::testing::ValuesIn(allPatrols()), caseName);

/// One object of class `name` at `at`, in a scene of its own.
GameObject& single(TestGame& t, std::string_view name, Vec3 at, Vec3 scale = {1, 1, 1}) {
  t.scene("Test", [=](Scene& s) {
    GameObject& o = s.createObject("Patrol");
    o.setPosition(at);
    o.setLocalScale(scale);
    hk::add(o, name);
  });
  EXPECT_TRUE(t.load("Test"));
  return t.object("Patrol");
}

// The frame clock caps a frame's real delta at 0.1 s; the time scale gives the longer deltas
// of the worked examples (0.1 s x 2.5 = 0.25 s exactly in single precision).
void frameOf(TestGame& t, float delta) {
  Time::setTimeScale(delta / Time::kMaxRealDelta);
  t.frames(1, Time::kMaxRealDelta);
  Time::setTimeScale(1);
}

TEST(PatrolExamples, Ghost1TurnsOneStepPastItsRightBound) {
  TestGame t;
  GameObject& g = single(t, "Ghost1", {49, 0, 0});
  frameOf(t, 0.25f);
  EXPECT_EQ(g.position().x, 51.5f);
  EXPECT_EQ(g.localScale(), (Vec3{-10, 10, 0}));
  frameOf(t, 0.25f);
  EXPECT_EQ(g.position().x, 49.0f);
  EXPECT_EQ(g.localScale(), (Vec3{10, 10, 0}));
}

TEST(PatrolExamples, Plank1TurnsAndNeverWritesItsScale) {
  TestGame t;
  GameObject& p = single(t, "plank1", {500, 0, 0}, {1, 2, 3});
  frameOf(t, 0.5f);
  EXPECT_EQ(p.position().x, 505.0f);
  frameOf(t, 0.5f);
  EXPECT_EQ(p.position().x, 500.0f);
  EXPECT_EQ(p.localScale(), (Vec3{1, 2, 3}));
}

TEST(PatrolExamples, PMonsterM2FacesTheOtherWay) {
  TestGame t;
  GameObject& m = single(t, "pMonsterM2", {1019, 0, 0});
  frameOf(t, 0.1f);
  EXPECT_EQ(m.localScale(), (Vec3{0.8f, 0.8f, 0}));
  frameOf(t, 0.1f);  // beyond 1020: turns
  EXPECT_EQ(m.localScale(), (Vec3{-0.8f, 0.8f, 0}));
}

TEST(PatrolExamples, Ghost1PlacedRightOfItsBoundsWalksLeftThenPatrols) {
  TestGame t;
  GameObject& g = single(t, "Ghost1", {80, 0, 0});
  float last = 80;
  int frames = 0;
  while (last >= 13) {  // 1 unit per 0.1 s frame
    t.frames(1, 0.1f);
    ASSERT_LT(g.position().x, last) << "walks left from its first tick until it passes 13";
    last = g.position().x;
    ASSERT_LT(++frames, 100);
  }
  bool sawRightEnd = false;
  for (int i = 0; i < 200; ++i) {
    t.frames(1, 0.1f);
    const float x = g.position().x;
    EXPECT_GE(x, 12.0f);  // at most one step past a bound
    EXPECT_LE(x, 51.0f);
    sawRightEnd = sawRightEnd || x > 49;
  }
  EXPECT_TRUE(sawRightEnd);
}

TEST(PatrolExamples, CloudsTurnOnlyBeyondTheirFarBounds) {
  TestGame t;
  GameObject& c = single(t, "clouds", {990, 0, 0});
  // Steps of 5 x 4 = 20 units.
  std::vector<std::pair<float, float>> ticks;  // x before the tick, scale x after
  for (int i = 0; i < 130; ++i) {
    const float before = c.position().x;
    frameOf(t, 4);
    ticks.emplace_back(before, c.localScale().x);
  }
  ASSERT_EQ(ticks[0].second, -2.0f) << "moving right at first";
  bool right = true;
  int turns = 0;
  for (auto [before, scaleX] : ticks) {
    if (right && before > 1000)
      right = false, ++turns;
    else if (!right && before < -10)
      right = true, ++turns;
    EXPECT_EQ(scaleX, right ? -2.0f : 2.0f) << "at x " << before;
  }
  EXPECT_GE(turns, 2);
}

TEST(PatrolExamples, WhaleMovingLeftAndIceAtZ3) {
  TestGame t;
  GameObject& w = single(t, "whale", {953, 1, 0});
  frameOf(t, 0.1f);
  EXPECT_EQ(w.localScale(), (Vec3{2, 1, 0}));
  TestGame t2;
  GameObject& ice = single(t2, "iceM", {400, 1, 3});
  frameOf(t2, 0.1f);
  EXPECT_EQ(ice.position().z, 0.0f);
}

// Worked cases whose numbers are written out, not read from the rows: a bound or a speed
// changed in the table moves a turn or the end. Frames of 1/16 s keep every step exact.
struct WorkedPatrol {
  const char* name;
  float startX;
  std::vector<int> turns;  // the frames whose tick went the other way, first right to left
  int frames;
  float endX;  // after `frames`, moving right again
  Vec3 endScale;
};

void PrintTo(const WorkedPatrol& c, std::ostream* os) { *os << c.name; }

class WorkedPatrols : public ::testing::TestWithParam<WorkedPatrol> {};

TEST_P(WorkedPatrols, TurnAndEndWhereWorkedOut) {
  const WorkedPatrol& c = GetParam();
  TestGame t;
  GameObject& o = single(t, c.name, {c.startX, 2, 0});
  std::vector<int> turns;
  float last = c.startX;
  bool right = true;
  for (int frame = 1; frame <= c.frames; ++frame) {
    t.frames(1, 0.0625f);
    const float x = o.position().x;
    if ((x > last) != right) right = !right, turns.push_back(frame);
    last = x;
  }
  EXPECT_EQ(turns, c.turns);
  EXPECT_EQ(o.position(), (Vec3{c.endX, 2, 0}));
  EXPECT_EQ(o.localScale(), c.endScale);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, WorkedPatrols,
    ::testing::Values(
        // A flyer, 207 .. 244 at 10/s, 0.625 a frame: 244.375 after frame 7 is beyond 244, so frame 8
        // turns; 59 steps later 206.875 is below 207, so frame 68 turns; 5 more frames reach 210.625.
        WorkedPatrol{"Ghost5", 240, {8, 68}, 73, 210.625f, {-10, 10, 0}},
        // A walker, 955 .. 1030 at 13/s, 0.8125 a frame: 1030.25 after frame 4; 954.6875 after frame 97.
        WorkedPatrol{"WolfM4", 1027, {5, 98}, 103, 959.5625f, {-10, 10, 0}},
        // A mover, 525 .. 952 at 8/s, 0.5 a frame: 952 after frame 4 is on the bound, 952.5 after
        // frame 5 beyond it; 855 steps back, 524.5 after frame 861.
        WorkedPatrol{"whale", 950, {6, 862}, 867, 527.5f, {-2, 1, 0}},
        // Faces the other way (scale x +1 going right), 933 .. 980 at 13/s: 980.4375 after frame 3;
        // 932.5 after frame 62.
        WorkedPatrol{"GirlM4", 978, {4, 63}, 68, 937.375f, {1, 1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- contacts with real trigger volumes ----

class EveryEnemyContact : public ::testing::TestWithParam<PatrolCase> {};

std::vector<PatrolCase> enemies() {
  std::vector<PatrolCase> out;
  for (const PatrolRow& r : kPatrollingEnemies) out.push_back({&r, true});
  return out;
}

TEST_P(EveryEnemyContact, PlayerTagCostsFiftyFromItsOwnPoolAndEveryEntryPlaysPain) {
  const PatrolRow& r = *GetParam().row;
  // A level scene other than the row's own: the pool is the class's, not the scene's.
  hk::VolumeRig rig(r.name, hk::otherLevel(r.pool), {(r.left + r.right) / 2, 0, 0});
  hk::hearOnly("pain");
  hk::fillPools(200);
  const auto full = hk::pools();

  rig.enter("Hero");
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 150));
  EXPECT_EQ(rig.plays(), 1);
  for (int i = 0; i < 10; ++i) rig.enter("Hero");  // kept inside the volume as the enemy moves
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 150)) << "staying inside costs nothing more";
  EXPECT_EQ(rig.plays(), 1);
  rig.leave("Hero");
  rig.enter("Hero");
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 100)) << "a new entry costs 50 again";
  EXPECT_EQ(rig.plays(), 2);
  rig.leave("Hero");

  rig.enter("Player");
  rig.enter("Rock");
  EXPECT_EQ(hk::pools(), hk::poolsWith(full, r.pool, 100)) << "only the tag \"Player\" costs health";
  EXPECT_EQ(rig.plays(), 4) << "any collider entering plays \"pain\"";
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryEnemyContact, ::testing::ValuesIn(enemies()), caseName);

TEST(PatrolContacts, TwoEnemiesOfOnePoolInOneStepCostHundred) {
  hk::openAudio();
  TestGame t;
  t.scene("level6", [](Scene& s) {
    hk::addSound(s);
    for (const char* name : {"pMonsterM2", "batM8"}) {
      GameObject& e = s.createObject(name);
      e.setPosition({name[0] == 'p' ? 990.0f : 300.0f, 0, 0});
      hk::box(e, 1, 1, true);
      hk::add(e, name);
    }
    hk::floater(s, "Hero", "Player", {0, 100, 0});
    hk::floater(s, "Hero2", "Player", {0, 200, 0});
  });
  ASSERT_TRUE(t.load("level6"));
  t.frames(1);
  HealthPools::pool(6) = 200;
  hk::teleport(t.object("Hero"), t.object("pMonsterM2").position());
  hk::teleport(t.object("Hero2"), t.object("batM8").position());
  t.frames(1);
  EXPECT_EQ(HealthPools::pool(6), 100);
}

class EveryMoverContact : public ::testing::TestWithParam<PatrolCase> {};

std::vector<PatrolCase> movers() {
  std::vector<PatrolCase> out;
  for (const PatrolRow& r : kMovers) out.push_back({&r, false});
  return out;
}

TEST_P(EveryMoverContact, NeverHurtsOrPlays) {
  const PatrolRow& r = *GetParam().row;
  hk::VolumeRig rig(r.name, "level1", {(r.left + r.right) / 2, 0, 0});
  hk::fillPools(200);
  for (const char* who : {"Hero", "Player", "Rock"}) rig.enter(who);
  for (float p : hk::pools()) EXPECT_EQ(p, 200);
  EXPECT_EQ(rig.plays(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryMoverContact, ::testing::ValuesIn(movers()), caseName);

}  // namespace
