// Bad content and a bad environment, run through the real program (the built boneyard) on a
// copy of the content folder (--content DIR) broken one way per case: each case must end with
// its defined exit status and a message that names the problem, never with a crash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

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
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BadEnvironment : public testing::TestWithParam<Case> {};

TEST_P(BadEnvironment, GivesAClearMessageAndADefinedOutcome) {
  const Case& c = GetParam();
  const fs::path work = fs::temp_directory_path() /
                        ("boneyard-bad-" + std::string(c.name) + "-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  const fs::path content = work / "content";
  fs::copy(BONEYARD_SOURCE_CONTENT, content, fs::copy_options::recursive);
  if (!fs::exists(content / "scenes" / "level1.tmj")) GTEST_SKIP() << "the shipped scenes are not in content/scenes";
  c.breakIt(content, work);

  std::vector<std::string> args{"--content", content.string()};
  for (const auto& a : c.args) args.push_back(a == "@" ? work.string() : a.rfind("@/", 0) == 0 ? (work / a.substr(2)).string() : a);
  testing_support::ProgramSetup setup;
  setup.folder = work.string();
  setup.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  for (const auto& e : c.env) setup.env.push_back(e);
  const testing_support::ProgramRun r = testing_support::runProgram(args, setup);

  ASSERT_EQ(r.problem, "");
  ASSERT_TRUE(r.exited) << c.name << ": the program died with signal " << r.status << "\n" << r.output;
  EXPECT_EQ(r.status, c.status) << r.output;
  EXPECT_NE(r.output.find(c.message), std::string::npos) << "no \"" << c.message << "\" in:\n" << r.output;
  EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
  fs::remove_all(work);
}

const std::vector<std::string> kPlay = {"--headless", "--scene", "level1", "--frames", "30", "--settings", "@/s.json"};
auto noChange = [](const fs::path&, const fs::path&) {};

const Case kCases[] = {
    {"MissingSceneChecked", [](const fs::path& c, const fs::path&) { fs::remove(c / "scenes" / "level3.tmj"); },
     {"--check-content"}, {}, 1, "scene \"level3\" of the catalogue (build index 3) has no file"},
    {"MissingSceneLoaded", [](const fs::path& c, const fs::path&) { fs::remove(c / "scenes" / "level3.tmj"); },
     {"--headless", "--scene", "level3", "--frames", "30", "--settings", "@/s.json"}, {}, 1,
     "level3.tmj: cannot be opened"},
    {"MalformedScene",
     [](const fs::path& c, const fs::path&) { std::ofstream(c / "scenes" / "level1.tmj") << "{\"layers\": [ {"; },
     kPlay, {}, 1, "level1.tmj"},
    {"MissingSprite", [](const fs::path& c, const fs::path&) { removeResource(c / "sprites", "bone"); }, kPlay, {}, 1,
     "no sprite named \"bone\""},
    {"MissingSound", [](const fs::path& c, const fs::path&) { removeResource(c / "sounds", "pain"); }, kPlay, {}, 0,
     "sounds/pain: no such sound"},
    {"UnreadableFont",
     [](const fs::path& c, const fs::path&) {
       // Over the font the build provides: the content folder's own answers first.
       fs::create_directories(c / "fonts");
       std::ofstream(c / "fonts" / "DejaVuSans.ttf") << "not a font";
     },
     {"--screenshot", "Menu", "@/menu.png", "--settings", "@/s.json"}, {}, 0, "DejaVuSans.ttf: cannot be opened"},
    {"CorruptSettings", [](const fs::path&, const fs::path& w) { std::ofstream(w / "s.json") << "{\"levelIsUnl"; },
     kPlay, {}, 0, "is corrupt"},
    {"UnwritablePreferenceFolder", [](const fs::path&, const fs::path& w) { std::ofstream(w / "home") << "a file"; },
     {"--headless", "--scene", "level1", "--frames", "30"},
     {{"XDG_DATA_HOME", "home/data"}, {"HOME", "home"}}, 0, "no preference folder"},
    {"NoAudioDevice", noChange, kPlay, {{"SDL_AUDIODRIVER", "no-such-audio-driver"}}, 0, "the game plays silently"},
    {"NoDisplay", noChange, {"--frames", "30", "--settings", "@/s.json"}, {{"SDL_VIDEODRIVER", "no-such-video-driver"}},
     0, "No display found"},
    // Writes that fail are failures: the screenshot onto a device is refused, not reported done.
    {"ScreenshotOntoAFullDevice", noChange, {"--screenshot", "Menu", "/dev/full", "--settings", "@/s.json"}, {}, 1,
     "/dev/full is not a regular file"},
    // A run in a window whose log cannot be written says so and fails; a damaged log is refused.
    {"RecordInAWindowOntoAFullDevice", noChange, {"--record", "/dev/full", "--frames", "30", "--settings", "@/s.json"},
     {}, 1, "/dev/full: cannot be written"},
    {"ReplayOfACutLog",
     [](const fs::path&, const fs::path& w) {
       std::ofstream(w / "run.txt") << "boneyard-input 2\nscene Menu\nsettings\n0 0.016\n1 0.01";
     },
     {"--replay", "@/run.txt", "--settings", "@/s.json"}, {}, 2, "run.txt: line 5: cut short: no end line"},
    {"ReplayInAMissingScene",
     [](const fs::path&, const fs::path& w) {
       std::ofstream(w / "run.txt") << "boneyard-input 2\nscene level99\nsettings\n0 0.016\nend 1\n";
     },
     {"--replay", "@/run.txt", "--settings", "@/s.json"}, {}, 2,
     "run.txt: line 2: the run starts in \"level99\", which is not a scene of this build"},
    // No display server at all: SDL then picks its offscreen driver, whose window nobody sees.
    {"NoDisplayServer", noChange, {"--frames", "30", "--settings", "@/s.json"},
     {{"SDL_VIDEODRIVER", ""}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, 0, "No display found"},
};

INSTANTIATE_TEST_SUITE_P(Table, BadEnvironment, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
