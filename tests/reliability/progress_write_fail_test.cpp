// The game when its progress cannot be written: a full disk, a file size limit, a preference
// folder that cannot exist. The player finishes two levels; each exit's write fails, the game
// goes on to the next level with the progress held in memory, and the file keeps the old value.
// Each case runs in a forked child (its own mount namespace or resource limit).
#include <SDL.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/settings/settings.h"
#include "flow/scene_catalogue.h"
#include "tests/reliability/game_driver.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

/// Plays levels 3 and 4 to their exits on the store at `path` and checks that the game went on.
/// `oldValue` is what the file must still hold afterwards (0: no file at all).
std::string playTwoLevels(const std::string& path, std::int32_t oldValue) {
  engine::LogCapture log;
  {
    engine::SettingsStore store(path);
    engine::SettingsStore::setGlobal(&store);
    auto game = reliability::makeGame();
    if (!game->loadNow("level3")) return "level3 did not load";
    for (int frame = 0; frame < 600 && game->scene() && game->scene()->name() != "level5"; ++frame) {
      if (frame % 4 == 3 && !reliability::walkIntoExit(*game->scene())) return "no player or no exit";
      game->frame(1.0f / 60);
    }
    if (!game->scene() || game->scene()->name() != "level5") return "the game did not go on to level5";
    game->frame(1.0f / 60);
    if (store.getInt(kProgressKey, 0) != 5) return "the progress in memory is not 5";
    engine::SettingsStore::setGlobal(nullptr);
  }
  std::string text;
  for (const auto& line : log.lines()) text += line + "\n";
  if (!log.contains("LEVEL5 UNLOCKED")) return "no unlock line for level 5 in: " + text;
  if (!log.contains(path)) return "no log line names the settings file: " + text;
  if (oldValue == 0) return fs::exists(path) ? "a settings file appeared" : "";
  engine::SettingsStore reopened(path);
  const std::int32_t v = reopened.getInt(kProgressKey, -1);
  if (v != oldValue) return "the file holds " + std::to_string(v) + " instead of " + std::to_string(oldValue);
  return "";
}

std::string writeOld(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "{\"levelIsUnlocked\": 3}";
  return out ? "" : "cannot write the old file";
}

struct Case {
  const char* name;
  // Prepares the folder in the child and returns the settings path; "SKIP: ..." to skip.
  std::function<std::string(const fs::path& dir, std::string& path)> setUp;
  std::int32_t oldValue;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WriteFails : public testing::TestWithParam<Case> {};

TEST_P(WriteFails, OldValueSurvivesAndTheGameGoesOn) {
  if (SDL_WasInit(0) != 0) GTEST_SKIP() << "run on its own: the game is forked from a process without SDL";
  const fs::path dir = fs::temp_directory_path() / ("boneyard-write-fail-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string r = testing_support::runInChild([&]() -> std::string {
    std::string path;
    const std::string why = GetParam().setUp(dir, path);
    if (!why.empty()) return why;
    return playTwoLevels(path, GetParam().oldValue);
  });
  fs::remove_all(dir);
  EXPECT_CHILD_OK(r);
}

const Case kCases[] = {
    {"FullDisk",
     [](const fs::path& dir, std::string& path) -> std::string {
       // A tiny tmpfs in a mount namespace of the child's own, so nothing outside sees it.
       if (::unshare(CLONE_NEWNS) != 0) return std::string("SKIP: no mount namespace: ") + std::strerror(errno);
       if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
           ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
         return std::string("SKIP: cannot mount a tmpfs: ") + std::strerror(errno);
       path = (dir / "settings.json").string();
       if (std::string e = writeOld(path); !e.empty()) return e;
       std::ofstream filler(dir / "filler", std::ios::binary);
       const std::string block(4096, 'f');
       while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
       }
       return "";
     },
     3},
    {"FileSizeLimit",
     [](const fs::path& dir, std::string& path) -> std::string {
       path = (dir / "settings.json").string();
       if (std::string e = writeOld(path); !e.empty()) return e;
       std::signal(SIGXFSZ, SIG_IGN);  // EFBIG from write() instead of the signal
       const rlimit limit{8, 8};
       if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("SKIP: setrlimit: ") + std::strerror(errno);
       return "";
     },
     3},
    {"FolderIsAFile",
     [](const fs::path& dir, std::string& path) -> std::string {
       // Blocks writes for root too, where a folder without write permission would not.
       std::ofstream(dir / "prefs") << "not a folder";
       path = (dir / "prefs" / "settings.json").string();
       return "";
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(Progress, WriteFails, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
