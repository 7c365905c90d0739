// Crash safety of the settings store: a child process writes increasing progress values in a
// loop and is killed with SIGKILL at random moments, hundreds of times. After every kill the file
// must parse and hold a value the child had reached: never less than before, never garbage.
//
// BONEYARD_SETTINGS_KILLS=N in the environment changes the number of kills (default 500).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "engine/base/log.h"
#include "engine/settings/settings.h"
#include "tests/support/kill_runs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "levelIsUnlocked";
constexpr const char* kOtherKey = "volume";
constexpr std::int32_t kOtherValue = 12345;  // written once; every later file must still hold it

// Shared between the parent and the writing child (an anonymous shared mapping survives fork).
struct Shared {
  std::atomic<std::int32_t> attempted;  // the value the child is writing or has written last
};
static_assert(std::atomic<std::int32_t>::is_always_lock_free, "shared across processes");

using testing_support::slurp;

/// How long one write of the store takes here, on average, in microseconds.
int writeMicroseconds(const fs::path& path) {
  constexpr int kWrites = 20;
  engine::SettingsStore store(path.string());
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kWrites; ++i) store.setInt(kKey, i);
  const auto took = std::chrono::steady_clock::now() - start;
  fs::remove(path);
  fs::remove(path.string() + ".lock");
  return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(took).count() / kWrites);
}

[[noreturn]] void writeForever(const std::string& path, Shared* shared) {
  engine::SettingsStore store(path);
  std::int32_t v = store.getInt(kKey, -1);
  if (v < 0 || store.getInt(kOtherKey, 0) != kOtherValue) ::_exit(2);  // the parent sees an exit, not a kill
  for (;;) {
    ++v;
    shared->attempted.store(v);  // before the write: a kill may land anywhere inside it
    if (!store.setInt(kKey, v)) ::_exit(3);
  }
}

}  // namespace

TEST(SettingsKill, EveryKillLeavesTheOldOrTheNewValue) {
  const fs::path dir = fs::temp_directory_path() / ("boneyard-settings-kill-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "settings.json").string();
  {
    engine::SettingsStore store(path);
    ASSERT_TRUE(store.setInt(kOtherKey, kOtherValue));
    ASSERT_TRUE(store.setInt(kKey, 0));
  }
  void* mem = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* shared = new (mem) Shared{};

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng(seed);
  // A write (temporary file, fsync, rename, fsync of the folder) takes from tens of microseconds
  // (tmpfs) to milliseconds (a real disk), and longer under an emulator; delays up to
  // 3 ms, or ten writes when a write is slower, put kills before, inside and between writes.
  const int writeUs = writeMicroseconds(dir / "timing.json");
  std::uniform_int_distribution<int> delayUs(0, std::max(3000, 10 * writeUs));
  std::uniform_int_distribution<int> mode(0, 3);

  const int kills = testing_support::killCount("BONEYARD_SETTINGS_KILLS", 500);
  std::int32_t lastSeen = 0;
  int progressed = 0;     // kills after which the value had moved on
  int midWrite = 0;       // kills that left a temporary file: the child died inside a write
  int duringStartup = 0;  // kills before the child's first write
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kills; ++i) {
    SCOPED_TRACE("kill " + std::to_string(i));
    shared->attempted.store(lastSeen);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) writeForever(path, shared);
    // One kill in four may land while the child is still opening the store; the rest wait for its
    // first write to begin.
    if (mode(rng) != 0) {
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (shared->attempted.load() == lastSeen && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the writer stopped by itself (exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1) << ")";
    const std::int32_t attempted = shared->attempted.load();
    if (attempted == lastSeen) ++duringStartup;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().find(".tmp-") != std::string::npos) ++midWrite;

    // The raw file, read without the store: always one whole JSON object.
    const auto doc = nlohmann::json::parse(slurp(path), nullptr, false);
    ASSERT_TRUE(doc.is_object()) << "garbage in the file: " << slurp(path);
    ASSERT_TRUE(doc.contains(kKey) && doc[kKey].is_number_integer()) << doc.dump();
    ASSERT_EQ(doc.value(kOtherKey, 0), kOtherValue) << doc.dump();

    engine::LogCapture log;
    engine::SettingsStore fresh(path);
    ASSERT_TRUE(log.lines().empty()) << log.lines().front();
    const std::int32_t v = fresh.getInt(kKey, -1);
    ASSERT_GE(v, lastSeen) << "progress went back";
    ASSERT_LE(v, attempted) << "a value the writer never wrote";
    ASSERT_EQ(doc[kKey].get<std::int32_t>(), v);
    if (v > lastSeen) ++progressed;
    lastSeen = v;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "settings kill test: %d kills in %.1f s (a write takes %d us), %d with progress, %d inside a write, "
      "%d during start-up, final value %d\n",
      kills, seconds, writeUs, progressed, midWrite, duringStartup, lastSeen);
  RecordProperty("kills", kills);
  RecordProperty("inside_a_write", midWrite);
  // Each fresh store removes the temporaries of the dead writers, so nothing piles up (the lock
  // file stays: it is the same file every time).
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename() != "settings.json.lock") {
      EXPECT_EQ(e.path().filename(), "settings.json");
    }
  // Three kills in four come after the first write began, so nearly all of those land inside a
  // write or after one finished; fewer would mean the kills miss the writes and the test shows little.
  EXPECT_GT(progressed + midWrite, kills / 2) << progressed << " with progress, " << midWrite << " inside a write";

  ::munmap(mem, sizeof(Shared));
  fs::remove_all(dir);
}
