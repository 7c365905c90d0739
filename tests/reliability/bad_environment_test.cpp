// Bad content and a bad environment, run through the real program (the built boneyard) on a
// copy of the content folder (--content DIR) broken one way per case: each case must end with
// its defined exit status and a message that names the problem, never with a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <vector>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

/// The camera's size in a level's map, whatever the level's framing sets it to.
const std::regex kCameraSize(R"("size": [0-9.]+,)");

void removeResource(const fs::path& folder, const std::string& stem) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().stem() == stem) fs::remove(e.path());
}

struct Case {
  const char* name;
  std::function<void(const fs::path& content, const fs::path& work)> breakIt;
  std::vector<std::string> args;  // after --content DIR; "@" stands for the work folder
  std::vector<std::pair<std::string, std::string>> env;
  int status;           // defined outcome: the exit status
  const char* message;  // a line that must be in the output
  /// What must hold afterwards, in the work folder and the output: "" when it does, else what does not.
  std::function<std::string(const fs::path& work, const std::string& output)> after = {};
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The bytes of the settings file s.json that a case starts with and must find again after it.
constexpr const char* kStoredProgress = "{\n  \"levelIsUnlocked\": 1\n}\n";  // finishing level 1 would raise it

std::string settingsUntouched(const fs::path& work, const std::string&) {
  if (slurp(work / "s.json") != kStoredProgress) return "s.json changed: " + slurp(work / "s.json");
  for (const auto& e : fs::directory_iterator(work))
    if (e.path().filename().string().starts_with("s.") && e.path().filename() != "s.json" &&
        e.path().filename() != "s.json.lock")
      return "a file was written beside it: " + e.path().filename().string();
  return "";
}

void storeProgress(const fs::path& work) { std::ofstream(work / "s.json") << kStoredProgress; }

/// The settings file named is a folder or a pipe: it is never renamed or removed, only left.
std::function<std::string(const fs::path&, const std::string&)> stillThere(bool (*is)(const fs::path&)) {
  return [is](const fs::path& work, const std::string&) -> std::string {
    if (!is(work / "s.json")) return "s.json is not what it was";
    for (const auto& e : fs::directory_iterator(work))
      if (e.path().filename().string().find("corrupt") != std::string::npos) return "set aside as " + e.path().string();
    return "";
  };
}

std::string notPlayed(const fs::path&, const std::string& output) {
  return output.find("final:") == std::string::npos ? "" : "the run was played before the refusal";
}

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BadEnvironment : public testing::TestWithParam<Case> {};

TEST_P(BadEnvironment, GivesAClearMessageAndADefinedOutcome) {
  const Case& c = GetParam();
  const fs::path work =
      fs::temp_directory_path() / ("boneyard-bad-" + std::string(c.name) + "-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path content = work / "content";
  fs::copy(BONEYARD_SOURCE_CONTENT, content, fs::copy_options::recursive);
  if (!fs::exists(content / "scenes" / "level1.tmj")) GTEST_SKIP() << "the shipped scenes are not in content/scenes";
  c.breakIt(content, work);

  // A full device of the test's own as root, where a write that regressed into a rename would
  // replace the node: never the system's /dev/full.
  std::string fullDevice = "/dev/full";
  if (::geteuid() == 0) {
    fullDevice = (work / "full").string();
    ASSERT_EQ(::mknod(fullDevice.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << std::strerror(errno);
  }
  auto expand = [&](const std::string& a) {
    if (a.rfind("%full", 0) == 0) return fullDevice + a.substr(5);
    return a == "@" ? work.string() : a.rfind("@/", 0) == 0 ? (work / a.substr(2)).string() : a;
  };
  std::vector<std::string> args{"--content", content.string()};
  for (const auto& a : c.args) args.push_back(expand(a));
  const std::string message = expand(c.message);
  testing_support::ProgramSetup setup;
  setup.folder = work.string();
  setup.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  for (const auto& e : c.env) setup.env.push_back(e);
  const testing_support::ProgramRun r = testing_support::runProgram(args, setup);

  ASSERT_EQ(r.problem, "");
  ASSERT_TRUE(r.exited) << c.name << ": the program died with signal " << r.status << "\n" << r.output;
  EXPECT_EQ(r.status, c.status) << r.output;
  EXPECT_NE(r.output.find(message), std::string::npos) << "no \"" << message << "\" in:\n" << r.output;
  if (c.after) {
    EXPECT_EQ(c.after(work, r.output), "") << r.output;
  }
  EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
  fs::remove_all(work);
}

const std::vector<std::string> kPlay = {"--headless", "--scene", "level1", "--frames", "30", "--settings", "@/s.json"};
auto noChange = [](const fs::path&, const fs::path&) {};

const Case kCases[] = {
    {"MissingSceneChecked",
     [](const fs::path& c, const fs::path&) { fs::remove(c / "scenes" / "level3.tmj"); },
     {"--check-content"},
     {},
     1,
     "scene \"level3\" of the catalogue (build index 3) has no file"},
    {"MissingSceneLoaded",
     [](const fs::path& c, const fs::path&) { fs::remove(c / "scenes" / "level3.tmj"); },
     {"--headless", "--scene", "level3", "--frames", "30", "--settings", "@/s.json"},
     {},
     1,
     "level3.tmj: cannot be opened"},
    {"MalformedScene",
     [](const fs::path& c, const fs::path&) { std::ofstream(c / "scenes" / "level1.tmj") << "{\"layers\": [ {"; },
     kPlay,
     {},
     1,
     "level1.tmj"},
    {"MissingSprite",
     [](const fs::path& c, const fs::path&) { removeResource(c / "sprites", "bone"); },
     kPlay,
     {},
     1,
     "no sprite named \"bone\""},
    {"MissingSound",
     [](const fs::path& c, const fs::path&) { removeResource(c / "sounds", "pain"); },
     kPlay,
     {},
     0,
     "sounds/pain: no such sound"},
    {"UnreadableFont",
     [](const fs::path& c, const fs::path&) {
       // Over the font the build provides: the content folder's own answers first.
       fs::create_directories(c / "fonts");
       std::ofstream(c / "fonts" / "DejaVuSans.ttf") << "not a font";
     },
     {"--screenshot", "Menu", "@/menu.png", "--settings", "@/s.json"},
     {},
     0,
     "DejaVuSans.ttf: cannot be opened"},
    {"CorruptSettings",
     [](const fs::path&, const fs::path& w) { std::ofstream(w / "s.json") << "{\"levelIsUnl"; },
     kPlay,
     {},
     0,
     "is corrupt"},
    {"UnwritablePreferenceFolder",
     [](const fs::path&, const fs::path& w) { std::ofstream(w / "home") << "a file"; },
     {"--headless", "--scene", "level1", "--frames", "30"},
     {{"XDG_DATA_HOME", "home/data"}, {"HOME", "home"}},
     0,
     "no preference folder"},
    {"NoAudioDevice", noChange, kPlay, {{"SDL_AUDIODRIVER", "no-such-audio-driver"}}, 0, "the game plays silently"},
    {"NoDisplay",
     noChange,
     {"--frames", "30", "--settings", "@/s.json"},
     {{"SDL_VIDEODRIVER", "no-such-video-driver"}},
     0,
     "No display found"},
    // Writes that fail are failures: the screenshot onto a device is refused, not reported done.
    {"ScreenshotOntoAFullDevice",
     noChange,
     {"--screenshot", "Menu", "%full", "--settings", "@/s.json"},
     {},
     1,
     "%full is not a regular file"},
    // A run whose log cannot be written is refused before play, not after it; a damaged log is refused.
    {"RecordInAWindowOntoAFullDevice",
     noChange,
     {"--record", "%full", "--frames", "30", "--settings", "@/s.json"},
     {},
     2,
     "%full: cannot be written (a device or a pipe",
     notPlayed},
    {"RecordIntoAMissingFolder",
     noChange,
     {"--record", "@/no/such/run.txt", "--frames", "30", "--settings", "@/s.json"},
     {},
     2,
     "run.txt: cannot be written (No such file or directory)",
     notPlayed},
    {"RecordHeadlessIntoAFolder",
     [](const fs::path&, const fs::path& w) { fs::create_directory(w / "run.txt"); },
     {"--headless", "--autoplay", "--record", "@/run.txt", "--settings", "@/s.json"},
     {},
     2,
     "run.txt: cannot be written (a folder",
     notPlayed},
    {"ReplayOfACutLog",
     [](const fs::path&, const fs::path& w) {
       std::ofstream(w / "run.txt") << "boneyard-input 2\nscene Menu\nsettings\n0 0.016\n1 0.01";
     },
     {"--replay", "@/run.txt", "--settings", "@/s.json"},
     {},
     2,
     "run.txt: line 5: cut short: no end line"},
    {"ReplayInAMissingScene",
     [](const fs::path&, const fs::path& w) {
       std::ofstream(w / "run.txt") << "boneyard-input 2\nscene level99\nsettings\n0 0.016\nend 1\n";
     },
     {"--replay", "@/run.txt", "--settings", "@/s.json"},
     {},
     2,
     "run.txt: line 2: the run starts in \"level99\", which is not a scene of this build"},
    // No display server at all: SDL then picks its offscreen driver, whose window nobody sees.
    {"NoDisplayServer",
     noChange,
     {"--frames", "30", "--settings", "@/s.json"},
     {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
     0,
     "No display found"},
    // Nothing but the player's own play writes the player's settings: a bug report that presses
    // "Reset progress" and "Yes" (ids 20 and 17 of the menu), and the autopilot that plays when
    // there is no display, run on the settings in memory.
    {"FormatOneReplayThatResets",
     [](const fs::path&, const fs::path& w) {
       storeProgress(w);
       std::ofstream(w / "run.txt") << "boneyard-input 1\n0 0 0 0\n5 0 0 0 20\n10 0 0 0 17\nend 30\n";
     },
     {"--replay", "@/run.txt", "--settings", "@/s.json"},
     {},
     0,
     "final: frame 31, scene Menu",
     settingsUntouched},
    {"FormatTwoReplayThatResets",
     [](const fs::path&, const fs::path& w) {
       storeProgress(w);
       std::ofstream(w / "run.txt")
           << "boneyard-input 2\nscene Menu\nsettings levelIsUnlocked 9\n0 0.016\n1 0.016\nend 2\n";
     },
     {"--replay", "@/run.txt", "--settings", "@/s.json"},
     {},
     0,
     "final: frame 2, scene Menu",
     settingsUntouched},
    {"NoDisplayFallbackLeavesTheSettings",
     [](const fs::path&, const fs::path& w) { storeProgress(w); },
     {"--scene", "level1", "--settings", "@/s.json"},
     {{"SDL_VIDEODRIVER", "no-such-video-driver"}},
     0,
     "autopilot: the level was finished",
     settingsUntouched},
    // An empty value is a script's unset variable: refused, never taken as "not given".
    {"EmptyScreenshotFile",
     [](const fs::path&, const fs::path& w) { storeProgress(w); },
     {"--screenshot", "Menu", "", "--settings", "@/s.json"},
     {{"SDL_VIDEODRIVER", "no-such-video-driver"}},
     2,
     "--screenshot needs a scene name and a PNG file, not an empty value",
     settingsUntouched},
    // Only a regular file is ever set aside as corrupt.
    {"SettingsFileIsAFolder",
     [](const fs::path&, const fs::path& w) { fs::create_directory(w / "s.json"); },
     kPlay,
     {},
     0,
     "is a folder, not a settings file",
     stillThere([](const fs::path& p) { return fs::is_directory(p); })},
    {"SettingsFileIsANamedPipe",
     [](const fs::path&, const fs::path& w) { ::mkfifo((w / "s.json").c_str(), 0644); },
     kPlay,
     {},
     0,
     "is a named pipe, not a settings file",
     stillThere([](const fs::path& p) { return fs::is_fifo(p); })},
    // An earlier build kept the sound switch beside the progress: it moves to the device's
    // preferences, where the progress reset leaves it.
    {"AnEarlierBuildsSoundSwitchIsKept",
     [](const fs::path&, const fs::path& w) {
       std::ofstream(w / "s.json") << R"({"levelIsUnlocked": 4, "soundOn": 0})";
     },
     kPlay,
     {},
     0,
     "final: frame 30",
     [](const fs::path& w, const std::string&) -> std::string {
       const std::string device = slurp(w / "s.device.json");
       return device.find("\"soundOn\": 0") == std::string::npos ? "s.device.json: " + device : "";
     }},
    // A camera's size sets the pixels per world unit: 0 is refused by the check and by the load.
    {"CameraOfSizeZeroChecked",
     [](const fs::path& c, const fs::path&) {
       std::string map = slurp(c / "scenes" / "level1.tmj");
       map = std::regex_replace(map, kCameraSize, "\"size\": 0,", std::regex_constants::format_first_only);
       std::ofstream(c / "scenes" / "level1.tmj") << map;
     },
     {"--check-content"},
     {},
     1,
     "size is 0: half the view height must be above 0 world units"},
    {"CameraOfSizeBelowZeroLoaded",
     [](const fs::path& c, const fs::path&) {
       std::string map = slurp(c / "scenes" / "level1.tmj");
       map = std::regex_replace(map, kCameraSize, "\"size\": -3,", std::regex_constants::format_first_only);
       std::ofstream(c / "scenes" / "level1.tmj") << map;
     },
     kPlay,
     {},
     1,
     "size is -3: half the view height must be above 0 world units"},
    // A log that went through Windows has CRLF line ends: read as the same log.
    {"ReplayWithCrlfLineEnds",
     [](const fs::path&, const fs::path& w) {
       std::ofstream(w / "run.txt") << "boneyard-input 1\r\n0 0 0 0\r\n5 0.5 0 0\r\nend 30\r\n";
     },
     {"--replay", "@/run.txt", "--settings", "@/s.json"},
     {},
     0,
     "final: frame 31, scene Menu"},
    {"WindowReplayWithCrlfLineEnds",
     [](const fs::path&, const fs::path& w) {
       std::ofstream(w / "run.txt") << "boneyard-input 2\r\nscene Menu\r\nsettings\r\n0 0.016\r\n1 0.016\r\nend 2\r\n";
     },
     {"--replay", "@/run.txt", "--settings", "@/s.json"},
     {},
     0,
     "final: frame 2, scene Menu"},
};

INSTANTIATE_TEST_SUITE_P(Table, BadEnvironment, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
