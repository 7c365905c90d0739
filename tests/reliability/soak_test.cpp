// A soak: the headless game (runner, input layer, every scene of the catalogue) under random
// input for many frames: the "Horizontal" axis, the joystick, presses of whatever buttons the
// scene shows (level select, reset, pause, the win screen's way back), restarts, walks into a
// level's exit and returns to the menu. After every frame the rules must hold:
//   - the time scale is 0 or 1;
//   - a level that has run a frame has its pool at or below 200 (the bar's tick clamps it);
//   - the stored progress is absent or 2..11, and never goes down except to absent (the reset).
// Built with the sanitizer preset, any memory or undefined-behaviour fault stops the run.
//
// BONEYARD_SOAK_FRAMES=N sets the frames (default 20,000), BONEYARD_SOAK_SEED=S the seed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/runner/runner.h"
#include "engine/settings/settings.h"
#include "engine/ui/widgets.h"
#include "flow/health_pool.h"
#include "flow/scene_catalogue.h"
#include "tests/reliability/game_driver.h"

namespace fs = std::filesystem;

namespace {

long envNumber(const char* name, long fallback) {
  const char* env = std::getenv(name);
  const long n = env ? std::atol(env) : 0;
  return n > 0 ? n : fallback;
}

struct Soak {
  long frames = 0;
  std::map<std::string, long> framesPerScene;
  long presses = 0, restarts = 0, exits = 0, resets = 0, loads = 0;
};

void soak(bool standIns, long frames, unsigned seed, Soak& out) {
  const fs::path path = fs::temp_directory_path() / ("boneyard-soak-" + std::to_string(::getpid()) + ".json");
  engine::SettingsStore::removeFiles(path.string());
  engine::SettingsStore store(path.string());
  engine::SettingsStore::setGlobal(&store);
  HealthPools::resetAll();
  engine::Time::reset();
  engine::VirtualAxes::reset();
  auto game = reliability::makeGame(standIns);
  engine::Runner runner(*game);
  ASSERT_TRUE(game->loadNow("Menu")) << (game->errors().empty() ? "" : game->errors()[0].text());

  std::mt19937 rng(seed);
  auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  auto unit = [&] { return std::uniform_real_distribution<float>(-1, 1)(rng); };
  const engine::AxisId horizontal = engine::VirtualAxes::axisId("Horizontal");

  std::int32_t lastProgress = 0;  // 0: absent
  long long loadsSeen = game->loadCount();
  long framesInScene = 0;
  std::string problem;
  const long ran = runner.runHeadless(
      frames,
      [&](long) {
        engine::Scene* s = game->scene();
        if (!s) return;
        const bool menu = s->name() == "Menu", win = s->name() == "Win";
        if (chance(0.05)) {
          const float pick = unit();
          engine::VirtualAxes::setAxisTarget(horizontal, engine::VirtualAxes::kSourceScript,
                                             std::fabs(pick) > 0.6f ? std::copysign(1.0f, pick) : pick);
        }
        if (chance(0.05))
          for (const auto& o : s->objects())
            if (auto* j = o->getComponent<engine::Joystick>()) j->setRaw(unit(), chance(0.5) ? 1.0f : unit());
        // Buttons: often in the menu and on the win screen (that is all there is to do there),
        // now and then in a level (the pause button, mostly).
        if (chance(menu || win ? 0.05 : 0.004)) {
          auto all = reliability::buttons(*s);
          if (!all.empty()) {
            engine::Button* b = all[std::uniform_int_distribution<std::size_t>(0, all.size() - 1)(rng)];
            // The reset is rare, so that the progress climbs to the last levels between resets.
            const bool isReset =
                b->method == "ResetPlayerPrefs" || b->gameObject().name().find("Reset") != std::string::npos;
            if (!isReset || chance(0.05)) {
              if (b->press()) ++out.presses;
              if (isReset) ++out.resets;
            }
          }
        }
        // A frozen level is left frozen for a while, then the pause button is looked for.
        if (engine::Time::timeScale() == 0 && chance(0.01))
          for (auto* b : reliability::buttons(*s))
            if (b->method == "pauseGame") b->press();
        if (reliability::levelOf(*s) != 0) {
          if (chance(0.002)) {
            game->requestLoad(s->name());  // a restart of the level
            ++out.restarts;
          } else if (framesInScene > 30 && chance(0.004)) {
            if (reliability::walkIntoExit(*s)) ++out.exits;
          } else if (chance(0.0005)) {
            game->requestLoad("Menu");
          }
        }
      },
      [&] {
        if (!problem.empty()) return true;
        engine::Scene* s = game->scene();
        if (!s) {
          problem = "no scene: " + (game->errors().empty() ? std::string("?") : game->errors()[0].text());
          return true;
        }
        const bool loaded = game->loadCount() != loadsSeen;
        loadsSeen = game->loadCount();
        if (loaded) {
          ++out.loads;
          framesInScene = 0;
        } else {
          ++framesInScene;
        }
        ++out.framesPerScene[s->name()];
        const float scale = engine::Time::timeScale();
        if (scale != 0 && scale != 1) problem = "time scale " + std::to_string(scale);
        // Pool N is clamped by the bar's tick from the scene's second frame on (its first frame
        // runs the bar's start hook, which sets 200).
        if (const int n = reliability::levelOf(*s); n != 0 && framesInScene >= 1) {
          const float pool = HealthPools::pool(n);
          if (std::isnan(pool) || pool > 200) problem = s->name() + ": pool " + std::to_string(pool);
        }
        const bool has = store.hasKey(kProgressKey);
        const std::int32_t v = store.getInt(kProgressKey, 0);
        if (has && (v < 2 || v > kLevelCount + 1)) problem = "stored progress " + std::to_string(v);
        if (has && v < lastProgress)
          problem = "stored progress went down from " + std::to_string(lastProgress) + " to " + std::to_string(v);
        lastProgress = has ? v : 0;
        if (!problem.empty()) problem = "frame " + std::to_string(game->frameCount()) + ": " + problem;
        return !problem.empty();
      });
  out.frames += ran;
  EXPECT_EQ(problem, "");
  EXPECT_EQ(ran, frames);
  // The file says what memory says (every write reached the disk).
  engine::SettingsStore reopened(path.string());
  EXPECT_EQ(reopened.hasKey(kProgressKey), store.hasKey(kProgressKey));
  EXPECT_EQ(reopened.getInt(kProgressKey, 0), store.getInt(kProgressKey, 0));
  engine::SettingsStore::setGlobal(nullptr);
  engine::Time::setTimeScale(1);
  engine::SettingsStore::removeFiles(path.string());
}

void report(const Soak& s, const char* what) {
  std::printf("soak (%s): %ld frames, %ld loads, %ld presses, %ld restarts, %ld exits, %ld resets\n", what, s.frames,
              s.loads, s.presses, s.restarts, s.exits, s.resets);
  for (const auto& [name, n] : s.framesPerScene) std::printf("  %-8s %ld frames\n", name.c_str(), n);
}

}  // namespace

TEST(Soak, RandomPlayOverEveryShippedSceneKeepsPoolsTimeScaleAndProgressInBounds) {
  if (!reliability::shippedScenes()) GTEST_SKIP() << "the shipped scenes are not all in the game's content";
  const long frames = envNumber("BONEYARD_SOAK_FRAMES", 20000);
  const auto seed = static_cast<unsigned>(envNumber("BONEYARD_SOAK_SEED", std::random_device{}() % 100000 + 1));
  SCOPED_TRACE("BONEYARD_SOAK_SEED=" + std::to_string(seed));
  Soak s;
  soak(false, frames, seed, s);
  report(s, "shipped scenes");
  // Random play must reach every scene, or the figures would be about the menu alone.
  for (std::string_view name : kSceneCatalogue)
    EXPECT_GT(s.framesPerScene[std::string(name)], 0) << name << " was never played";
}

TEST(Soak, RandomPlayOverTheStandInScenes) {
  const long frames = envNumber("BONEYARD_SOAK_FRAMES", 20000) / 4;
  const auto seed = static_cast<unsigned>(envNumber("BONEYARD_SOAK_SEED", std::random_device{}() % 100000 + 1));
  SCOPED_TRACE("BONEYARD_SOAK_SEED=" + std::to_string(seed));
  Soak s;
  soak(true, frames, seed, s);
  report(s, "stand-in scenes");
}
