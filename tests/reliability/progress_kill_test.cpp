// Crash safety of the player's progress in the whole game: a child process plays the game (the
// real components, scene loads and settings store) from its stored progress, finishing one
// level after another, and is killed with SIGKILL at a random moment; the parent then opens the
// settings file and checks that it holds a value the child had reached, never less than before
// the kill, and never garbage. When a child reaches the win screen the player starts over on a
// fresh file, so writes keep coming.
//
// BONEYARD_PROGRESS_KILLS=N sets the number of kills (default 200; docs/reliability.md gives
// the long run).
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "engine/core/scene.h"
#include "engine/settings/settings.h"
#include "flow/scene_catalogue.h"
#include "tests/reliability/game_driver.h"
#include "tests/support/kill_runs.h"

namespace fs = std::filesystem;

namespace {

// Written by the child before each step that may write the progress; read by the parent after
// the kill. An anonymous shared mapping survives fork.
struct Shared {
  std::atomic<std::int32_t> reached;   // highest progress the child may have stored so far
  std::atomic<std::int32_t> finished;  // levels the child has left through their exit
};
static_assert(std::atomic<std::int32_t>::is_always_lock_free, "shared across processes");

using testing_support::slurp;

// The child: plays from the stored progress to the win screen. Exit 0 at the win screen, any
// other status for a failure of its own (the parent tells those from kills).
[[noreturn]] void play(const std::string& path, Shared* shared) {
  const int devnull = ::open("/dev/null", O_WRONLY);
  ::dup2(devnull, STDOUT_FILENO);  // the unlock lines of thousands of runs
  ::dup2(devnull, STDERR_FILENO);
  engine::SettingsStore store(path);
  engine::SettingsStore::setGlobal(&store);
  auto game = reliability::makeGame();
  const std::int32_t stored = store.getInt(kProgressKey, 0);
  const int level = stored < 1 ? 1 : stored;
  if (level > kLevelCount) ::_exit(0);
  if (!game->loadNow(std::string(levelSceneName(level)))) ::_exit(4);
  for (int frames = 0; frames < 100000; ++frames) {
    engine::Scene* scene = game->scene();
    if (!scene) ::_exit(5);
    if (scene->name() == "Win") ::_exit(0);
    const int n = reliability::levelOf(*scene);
    if (n == 0) ::_exit(6);
    // Play a few frames of each level, then walk into its exit.
    if (frames % 4 == 3) {
      std::int32_t r = shared->reached.load();
      if (n + 1 > r) shared->reached.store(n + 1);  // before the step in which the exit writes
      if (!reliability::walkIntoExit(*scene)) ::_exit(7);
    }
    const long long loads = game->loadCount();
    game->frame(1.0f / 60);
    if (game->loadCount() != loads) shared->finished.fetch_add(1);
  }
  ::_exit(8);
}

struct Observed {
  bool present = false;
  std::int32_t value = 0;
};

// Reads the file as the next start of the game would, and on its own as JSON: both must agree,
// and nothing may have been set aside as corrupt.
Observed observe(const fs::path& dir, const std::string& path, std::string& problem) {
  Observed o;
  if (!fs::exists(path)) return o;
  const std::string text = slurp(path);
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    problem = "not a JSON object: \"" + text + "\"";
    return o;
  }
  engine::SettingsStore store(path);
  o.present = store.hasKey(kProgressKey);
  o.value = store.getInt(kProgressKey, 0);
  if (o.present != j.contains(kProgressKey)) problem = "the store and the JSON disagree: " + text;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".corrupt-") != std::string::npos)
      problem = "a file was set aside as corrupt: " + e.path().filename().string();
  return o;
}

}  // namespace

TEST(ProgressKill, EveryKillLeavesProgressTheRunHadReachedAndNeverLess) {
  if (SDL_WasInit(0) != 0) GTEST_SKIP() << "run on its own: the players are forked from a process without SDL";
  const fs::path dir = fs::temp_directory_path() / ("boneyard-progress-kill-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "settings.json").string();

  void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* shared = new (mem) Shared{};

  std::mt19937 rng(std::random_device{}());
  const int target = testing_support::killCount("BONEYARD_PROGRESS_KILLS", 200);
  int kills = 0, wins = 0, advancedByKilledRuns = 0;
  Observed before;
  // Kill delays are drawn from 0 to `spanMicros`, which follows the machine: it grows while kills
  // land before any write and shrinks while they land after one, so most kills come during play.
  double spanMicros = 20000;
  while (kills < target) {
    shared->reached.store(before.present ? before.value : 0);
    shared->finished.store(0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) play(path, shared);
    const auto delay = std::uniform_real_distribution<double>(0, spanMicros)(rng);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delay)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    std::string problem;
    const Observed after = observe(dir, path, problem);
    ASSERT_TRUE(problem.empty()) << "after kill " << kills << ": " << problem;
    const std::int32_t reached = shared->reached.load();
    if (after.present) {
      ASSERT_GE(after.value, 2) << "after kill " << kills;
      ASSERT_LE(after.value, kLevelCount + 1) << "after kill " << kills;
      ASSERT_LE(after.value, reached) << "after kill " << kills << ": more than the run reached";
    }
    if (before.present) {
      ASSERT_TRUE(after.present) << "after kill " << kills << ": the progress " << before.value << " was lost";
      ASSERT_GE(after.value, before.value) << "after kill " << kills << ": the progress went down";
    }

    if (WIFSIGNALED(status)) {
      ++kills;
      const bool advanced = after.present && (!before.present || after.value > before.value);
      if (advanced) ++advancedByKilledRuns;
      spanMicros = std::clamp(spanMicros * (advanced ? 0.95 : 1.1), 1000.0, 5e6);
      before = after;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the player failed on its own, status " << status;
      ASSERT_TRUE(after.present && after.value == kLevelCount + 1) << "a run reached the win screen without 11";
      ++wins;
      spanMicros = std::clamp(spanMicros * 0.9, 1000.0, 5e6);
      // A new player on a fresh file.
      fs::remove(path);
      before = {};
    }
  }
  ::munmap(mem, sizeof(Shared));
  fs::remove_all(dir);
  std::printf(
      "progress kills: %d survived, %d runs to the win screen, %d killed runs had raised the progress "
      "(kill delays up to %.1f ms at the end)\n",
      kills, wins, advancedByKilledRuns, spanMicros / 1000);
  // The kills must land inside play, not all before the first write.
  EXPECT_GT(advancedByKilledRuns, target / 10) << "the kills came too early to test the writes";
}
