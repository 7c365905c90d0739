// The autopilot on the real scenes: it finishes each level headless, with health to spare,
// and a recorded run replays to the same positions, frame for frame.
#include "app/autopilot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "app/input_log.h"
#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/loader/tiled_loader.h"
#include "engine/runner/runner.h"
#include "flow/health_pool.h"
#include "flow/scene_catalogue.h"
#include "tests/support/harness.h"
#include "tests/support/real_game.h"
#include "tests/support/scene_kit.h"

namespace {

constexpr float kDelta = 1.0f / 60.0f;

using kit::RealGame;

class AutopilotLevel : public testing::TestWithParam<int> {};

TEST_P(AutopilotLevel, FinishesTheLevelWithHealthToSpare) {
  const int n = GetParam();
  const std::string name = "level" + std::to_string(n);
  RealGame g;
  ASSERT_TRUE(g.game.loadNow(name)) << (g.game.errors().empty() ? "" : g.game.errors()[0].text());
  Autopilot pilot(g.game, Autopilot::kDefaultLevelLimit, kDelta);
  const long limit = static_cast<long>(Autopilot::kDefaultLevelLimit / kDelta) + 10;
  g.runner.runHeadless(
      limit, [&](long f) { pilot.beforeFrame(f); },
      [&] { return pilot.failed() || (!pilot.results().empty() && pilot.results()[0].finished); }, kDelta);
  ASSERT_FALSE(pilot.results().empty());
  const LevelResult& r = pilot.results()[0];
  std::printf("%s\n", Autopilot::formatLine(r).c_str());
  EXPECT_TRUE(r.finished) << Autopilot::formatLine(r);
  ASSERT_NE(g.game.scene(), nullptr);
  EXPECT_EQ(g.game.scene()->name(), n == 10 ? std::string("Win") : "level" + std::to_string(n + 1));
  // Health to spare: a quarter of the pool or more, so that each level stays fair when it is
  // made denser (three hits of 50 at most, or a bone to make up for a fourth).
  EXPECT_GE(r.health, 50.0f) << Autopilot::formatLine(r);
  EXPECT_EQ(r.restarts, 0) << "the level should be finished on its first try";
}

INSTANTIATE_TEST_SUITE_P(Levels, AutopilotLevel, testing::Range(1, 11),
                         [](const testing::TestParamInfo<int>& i) { return "level" + std::to_string(i.param); });

/// Where every object of the scene stands, by id.
std::map<int, engine::Vec3> positions(engine::Game& game) {
  std::map<int, engine::Vec3> out;
  for (const auto& o : game.scene()->objects()) out[o->id()] = o->position();
  return out;
}

TEST(AutopilotReplay, ARecordedRunReplaysToTheSamePositions) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("boneyard-replay-" + std::to_string(::getpid()) + ".txt")).string();
  constexpr long kFrames = 1500;  // 25 s of level 3: enemies, gaps, a bobbing hazard and its clock
  std::map<int, engine::Vec3> recorded;
  {
    RealGame g;
    ASSERT_TRUE(g.game.loadNow("level3"));
    Autopilot pilot(g.game, Autopilot::kDefaultLevelLimit, kDelta);
    InputLog log;
    pilot.setRecorder(&log);
    g.runner.runHeadless(
        kFrames, [&](long f) { pilot.beforeFrame(f); }, {}, kDelta);
    std::string problem;
    ASSERT_TRUE(log.save(file, problem)) << problem;
    recorded = positions(g.game);
  }
  std::string problem;
  auto log = InputLog::load(file, problem);
  ASSERT_TRUE(log) << problem;
  EXPECT_EQ(log->lastFrame(), kFrames - 1);
  RealGame g;
  ASSERT_TRUE(g.game.loadNow("level3"));
  g.runner.runHeadless(
      kFrames, [&](long f) { InputLog::apply(g.game, log->at(f)); }, {}, kDelta);
  const auto replayed = positions(g.game);
  ASSERT_EQ(replayed.size(), recorded.size());
  for (const auto& [id, p] : recorded) {
    ASSERT_TRUE(replayed.count(id)) << "object " << id;
    const engine::Vec3 q = replayed.at(id);
    EXPECT_EQ(p.x, q.x) << "object " << id;
    EXPECT_EQ(p.y, q.y) << "object " << id;
  }
  EXPECT_GT(g.game.scene()->find("Player")->position().x, 50.0f) << "the run went somewhere";
  std::filesystem::remove(file);
}

// The human model's reactions are drawn from its seed: the same seed plays the same run (so a
// difficulty figure can be reproduced), another seed mistimes other moves.
TEST(AutopilotHuman, ASeedPlaysTheSameRunAndAnotherSeedAnother) {
  constexpr long kFrames = 900;  // 15 s of level 4: walkers, a pendulum and kill gaps come early
  auto play = [&](unsigned seed, std::vector<RecordedInput>& inputs) {
    RealGame g;
    EXPECT_TRUE(g.game.loadNow("level4"));
    Autopilot pilot(g.game, Autopilot::kHumanLevelLimit, kDelta);
    pilot.setHuman({seed, 0.2f, 0.04f});
    g.runner.runHeadless(
        kFrames,
        [&](long f) {
          pilot.beforeFrame(f);
          inputs.push_back(pilot.lastInput());
        },
        {}, kDelta);
    return positions(g.game);
  };
  std::vector<RecordedInput> a, again, other;
  const auto first = play(1, a);
  EXPECT_EQ(play(1, again), first);
  play(2, other);
  auto same = [](const RecordedInput& x, const RecordedInput& y) { return x.axis == y.axis && x.stickY == y.stickY; };
  EXPECT_TRUE(std::equal(a.begin(), a.end(), again.begin(), again.end(), same));
  EXPECT_FALSE(std::equal(a.begin(), a.end(), other.begin(), other.end(), same)) << "seeds 1 and 2 pressed alike";
}

TEST(InputLogFile, MalformedLinesAreReportedWithFileAndLine) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("boneyard-badlog-" + std::to_string(::getpid()) + ".txt")).string();
  const std::pair<const char*, const char*> cases[] = {
      {"not a log\n", "line 1"},
      {"boneyard-input 1\n5 1 0 0\n3 0 0 0\n", "line 3: frames must increase"},
      {"boneyard-input 1\n5 x 0 0\n", "line 2"},
      {"boneyard-input 1\n5 1 0 0 seven\n", "line 2: a button id"},
      // End frames that replayed for ever, or overflowed the frame count.
      {"boneyard-input 1\n5 1 0 0\nend 1000000000000\n", "line 3: a frame beyond 864000"},
      {"boneyard-input 1\nend 9223372036854775807\n", "line 2: a frame beyond 864000"},
      {"boneyard-input 1\n900000 1 0 0\n", "line 2: a frame beyond 864000"},
  };
  for (const auto& [text, expected] : cases) {
    {
      std::FILE* f = std::fopen(file.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs(text, f);
      std::fclose(f);
    }
    std::string problem;
    EXPECT_FALSE(InputLog::load(file, problem)) << text;
    EXPECT_NE(problem.find(file), std::string::npos) << problem;
    EXPECT_NE(problem.find(expected), std::string::npos) << problem;
  }
  std::string problem;
  EXPECT_FALSE(InputLog::load(file + ".missing", problem));
  EXPECT_NE(problem.find("cannot be read"), std::string::npos) << problem;
  std::filesystem::remove(file);
}

}  // namespace
