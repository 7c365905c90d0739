// The autopilot's human model on small levels of its own: the promises the difficulty table of
// docs/levels.md rests on. It knows only the hazards that show on a 16:9 screen, it keeps its
// margin from them, each move it chooses starts its reaction delay later, and it plans with that
// delay. Each level is a flat ground with the game's player prefab, a camera that stands still
// (so what shows is set by the test), a health bar, one spike and the exit far away.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/autopilot.h"
#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/loader/tiled_loader.h"
#include "engine/physics/physics.h"
#include "flow/health_pool.h"
#include "tests/support/real_game.h"
#include "tests/support/scene_kit.h"

namespace {

constexpr float kDelta = 1.0f / 60.0f;
constexpr float kPixelsPerUnit = 32;

/// Where things stand, in world units (y up, the ground's top at 0).
struct Layout {
  float cameraX = 0, cameraY = 3, cameraSize = 4;
  // The spike's box: left, bottom, width, height.
  float spikeX = 100, spikeY = 0, spikeW = 1, spikeH = 0.5f;
};

std::string px(float units) { return std::to_string(units * kPixelsPerUnit); }

/// A level of the game's own form (scene "level1", so the pilot plays it as a level).
std::string levelText(const Layout& l) {
  const std::string spikeTop = std::to_string(-(l.spikeY + l.spikeH) * kPixelsPerUnit);
  return R"({"type":"map","properties":[{"name":"pixelsPerUnit","type":"float","value":32}],
    "layers":[{"type":"objectgroup","name":"objects","objects":[
    {"id":1,"name":"Ground","x":-320,"y":0,"width":6720,"height":32,
     "properties":[{"name":"layer","type":"string","value":"Ground"},
                   {"name":"BoxCollider2D","type":"class","propertytype":"BoxCollider2D","value":{"friction":0.4}}]},
    {"id":2,"name":"PlayerSpawn","point":true,"x":0,"y":-24.64,
     "properties":[{"name":"prefab","type":"file","value":"../templates/player.tmj"}]},
    {"id":3,"name":"Joystick","point":true,"x":0,"y":0,
     "properties":[{"name":"Joystick","type":"class","propertytype":"Joystick","value":{"deadZone":0.2,"snapVertical":true}}]},
    {"id":4,"name":"Camera","point":true,"x":)" +
         px(l.cameraX) + R"(,"y":)" + px(-l.cameraY) + R"(,
     "properties":[{"name":"Camera","type":"class","propertytype":"Camera","value":{"size":)" +
         std::to_string(l.cameraSize) + R"(}}]},
    {"id":5,"name":"HealthBar","point":true,"x":0,"y":0,
     "properties":[{"name":"Image","type":"class","propertytype":"Image","value":{"anchor":"top-left","width":312,"height":32}},
                   {"name":"HealthBarScript","type":"class","propertytype":"HealthBarScript","value":{}}]},
    {"id":6,"name":"Spike","x":)" +
         px(l.spikeX) + R"(,"y":)" + spikeTop + R"(,"width":)" + px(l.spikeW) + R"(,"height":)" + px(l.spikeH) + R"(,
     "properties":[{"name":"layer","type":"string","value":"Hazard"},
                   {"name":"BoxCollider2D","type":"class","propertytype":"BoxCollider2D","value":{"isTrigger":true}},
                   {"name":"spike","type":"class","propertytype":"spike","value":{}}]},
    {"id":7,"name":"Exit","x":6000,"y":-128,"width":64,"height":128,
     "properties":[{"name":"BoxCollider2D","type":"class","propertytype":"BoxCollider2D","value":{"isTrigger":true}},
                   {"name":"EndLevel1","type":"class","propertytype":"EndLevel1","value":{}}]}]}]})";
}

/// A game whose level 1 is `layout`'s, played by the autopilot with a human model.
struct HumanRun : kit::DummySdl {
  HumanRun(const Layout& layout, const HumanModel& human)
      : text(levelText(layout)),
        game(testing_support::catalogueWith(),
             [this](std::string_view name, int index, std::vector<engine::ContentError>& errors) {
               // Named as a scene of the game's content so that the prefab's path resolves there.
               return engine::loadTiledSceneFromText(
                   testing_support::gameContent(), name == "level1" ? text : R"({"type":"map","layers":[]})",
                   "scenes/HumanModel.tmj", name, index, testing_support::registry(), errors);
             }),
        runner(game),
        pilot(game, Autopilot::kHumanLevelLimit, kDelta) {
    engine::Time::reset();
    engine::VirtualAxes::reset();
    HealthPools::resetAll();
    EXPECT_TRUE(game.loadNow("level1")) << (game.errors().empty() ? "" : game.errors()[0].text());
    pilot.setHuman(human);
  }
  /// Plays `frames` frames, `each` seeing the input the pilot chose for each.
  void play(long frames, const std::function<void(long, const RecordedInput&)>& each = {}) {
    runner.runHeadless(
        frames,
        [&](long f) {
          pilot.beforeFrame(f);
          if (each) each(f, pilot.lastInput());
        },
        {}, kDelta);
  }
  engine::GameObject& player() { return *game.scene()->find("Player"); }
  /// The top of the player's collider while it stands on the ground.
  float playerTop() {
    engine::GameObject& p = player();
    const auto& box = *p.getComponent<engine::BoxCollider2D>();
    const float h = (box.height > 0 ? box.height : p.size().y) * std::fabs(p.localScale().y);
    return p.position().y + box.offsetY * std::fabs(p.localScale().y) + h / 2;
  }
  float pool() { return HealthPools::pool(1); }

  std::string text;
  kit::TempSettings settings;
  engine::Game game;
  engine::Runner runner;
  Autopilot pilot;
};

// When it acts: a move chosen starts the reaction delay later, to the frame (round(delay /
// frame), at most half a second), the move under way playing on until then; the next is chosen
// once it has started. So the input changes only on frames L, 2L + 1, 3L + 2, ... of the level
// for a delay of L frames. The level has a spike to jump, so that the moves change.
struct DelayCase {
  const char* name;
  float reaction;
  long lag;  // frames
};

void PrintTo(const DelayCase& c, std::ostream* os) { *os << c.name; }

class HumanDelay : public testing::TestWithParam<DelayCase> {};

TEST_P(HumanDelay, EachMoveStartsItsDelayAfterItWasChosen) {
  const DelayCase& c = GetParam();
  Layout l;
  l.cameraX = 8, l.cameraSize = 9;  // everything shows
  l.spikeX = 8;
  HumanRun run(l, {1, c.reaction, 0});
  std::vector<long> changes;
  RecordedInput last;  // what the pilot feeds before its first choice has started: a run
  last.axis = 1;
  run.play(400, [&](long f, const RecordedInput& in) {
    if (in.axis != last.axis || in.stickY != last.stickY) changes.push_back(f);
    last = in;
  });
  ASSERT_GE(changes.size(), 2u) << "the pilot never changed its move";
  for (long f : changes) EXPECT_EQ((f - c.lag) % (c.lag + 1), 0) << "the input changed on frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Table, HumanDelay,
                         testing::Values(DelayCase{"tenth", 0.1f, 6}, DelayCase{"fifth", 0.2f, 12},
                                         DelayCase{"half", 0.5f, 30}, DelayCase{"beyondTheMost", 0.8f, 30}),
                         [](const testing::TestParamInfo<DelayCase>& info) { return std::string(info.param.name); });

// What it sees: a spike in the player's way that shows on a 16:9 screen is jumped, though it
// lies outside a square one; a spike beyond the 16:9 screen is unknown and is run into. The
// camera stands still at x = cameraX, 4 units high either way: 7.1 wide either way on 16:9.
struct SightCase {
  const char* name;
  float cameraX;
  bool hit;
};

void PrintTo(const SightCase& c, std::ostream* os) { *os << c.name; }

class HumanSight : public testing::TestWithParam<SightCase> {};

TEST_P(HumanSight, KnowsTheHazardsThatShowOnA16by9Screen) {
  const SightCase& c = GetParam();
  Layout l;
  l.cameraX = c.cameraX;
  l.spikeX = 2.5f;  // 2.5 .. 3.5
  HumanRun run(l, {1, 0.2f, 0});
  run.play(240);
  EXPECT_GT(run.player().position().x, 5) << "the run went past the spike";
  EXPECT_EQ(run.pool(), c.hit ? 150.0f : 200.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, HumanSight,
                         testing::Values(SightCase{"ShowsOn16by9NotOnASquare", 10, false},
                                         SightCase{"BeyondThe16by9Screen", 11, true}),
                         [](const testing::TestParamInfo<SightCase>& info) { return std::string(info.param.name); });

// What margin it keeps: a spike hangs over the ground just above the player's head, too long to
// jump past. With less than the margin (0.15 units) between them it waits before the spike; with
// more it runs on under it.
struct MarginCase {
  const char* name;
  float clearance;  // from the player's head to the spike's underside
  bool passes;
};

void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }

class HumanMargin : public testing::TestWithParam<MarginCase> {};

TEST_P(HumanMargin, KeepsItsMarginFromAHazard) {
  const MarginCase& c = GetParam();
  // The player's height first, on a level without the spike in reach.
  float top = 0;
  {
    HumanRun probe(Layout{}, {1, 0.2f, 0});
    probe.game.frame(kDelta);
    for (int k = 0; k < 30; ++k) probe.game.frame(kDelta);
    top = probe.playerTop();
  }
  Layout l;
  l.cameraX = 6, l.cameraSize = 8;  // everything shows
  l.spikeX = 3, l.spikeW = 8, l.spikeY = top + c.clearance, l.spikeH = 0.5f;
  HumanRun run(l, {1, 0.2f, 0});
  run.play(360);
  const float x = run.player().position().x;
  if (c.passes) {
    EXPECT_GT(x, 12) << "it should have run on under the spike";
  } else {
    EXPECT_LT(x, 3) << "it went under a spike closer than its margin";
  }
  EXPECT_EQ(run.pool(), 200.0f);
}

INSTANTIATE_TEST_SUITE_P(Table, HumanMargin,
                         testing::Values(MarginCase{"WithinTheMargin", 0.1f, false},
                                         MarginCase{"BeyondTheMargin", 0.3f, true}),
                         [](const testing::TestParamInfo<MarginCase>& info) { return std::string(info.param.name); });

// It plans with its delay: a spike on the ground ahead, everything in view, and a long delay
// (0.35 s). A jump chosen for now starts that much later; planned so, it clears the spike, where
// a plan made as if moves started at once jumps too late.
class HumanPlan : public testing::TestWithParam<float> {};

TEST_P(HumanPlan, PlansWithItsDelayAndClearsASpikeAhead) {
  Layout l;
  l.cameraX = 8, l.cameraSize = 9;
  l.spikeX = GetParam();
  HumanRun run(l, {1, 0.35f, 0});
  run.play(300);
  EXPECT_GT(run.player().position().x, l.spikeX + 2) << "the run went past the spike";
  EXPECT_EQ(run.pool(), 200.0f) << "the spike was hit";
}

INSTANTIATE_TEST_SUITE_P(SpikeAt, HumanPlan, testing::Values(4.0f, 8.0f, 14.0f),
                         [](const testing::TestParamInfo<float>& info) {
                           return "x" + std::to_string(static_cast<int>(info.param));
                         });

}  // namespace
