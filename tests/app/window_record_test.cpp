// Runs recorded in a window and replayed headless: a window (SDL's dummy video driver) played
// through real SDL events on the screen's clock replays to the same frames, scenes and settings;
// the program records and replays the same way (a SIGTERM still writes the log, a headless log
// of version 1 still replays), and a damaged log is refused with the file and the line.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "app/input_log.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/settings/settings.h"
#include "engine/ui/widgets.h"
#include "flow/overlays.h"
#include "flow/scene_catalogue.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/child_process.h"
#include "tests/support/real_game.h"

namespace fs = std::filesystem;

namespace {

/// A folder of the test's own in the temporary folder, removed after.
struct WorkFolder {
  explicit WorkFolder(const std::string& name)
      : path(fs::temp_directory_path() / ("boneyard-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~WorkFolder() { fs::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
  fs::path path;
};

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

/// The "final: ..." line a run of the program printed, "" when none.
std::string finalLine(const std::string& output) {
  const std::size_t at = output.find("final: ");
  return at == std::string::npos ? "" : output.substr(at, output.find('\n', at) - at);
}

testing_support::ProgramRun runBoneyard(const WorkFolder& work, const std::vector<std::string>& args,
                                        std::chrono::milliseconds terminateAfter = {}) {
  testing_support::ProgramSetup setup;
  setup.folder = work.path.string();
  setup.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  setup.terminateAfter = terminateAfter;
  return testing_support::runProgram(args, setup);
}

/// Where the player stands (or the scene alone where there is none), a line per frame.
std::string stateLine(engine::Game& game) {
  const engine::Scene* s = game.scene();
  if (!s) return "(no scene)";
  char buf[128];
  const engine::GameObject* p = s->find("Player");
  std::snprintf(buf, sizeof buf, "%s %.9g %.9g %.9g", s->name().c_str(), p ? p->position().x : 0.0,
                p ? p->position().y : 0.0, static_cast<double>(engine::Time::timeScale()));
  return buf;
}

/// The centre of the named object's button or run arrow, in logical pixels.
engine::Vec2 centreOf(kit::RealGame& g, const std::string& name) {
  engine::GameObject* o = g.game.scene()->find(name);
  if (!o) throw std::runtime_error("no " + name + " in " + g.game.scene()->name());
  const engine::UiRect* rect = nullptr;
  if (auto* b = o->getComponent<engine::Button>()) rect = &b->rect;
  if (auto* a = o->getComponent<engine::AxisButton>()) rect = &a->rect;
  if (!rect) throw std::runtime_error(name + " is neither a button nor a run arrow");
  const engine::ScreenRect r = g.runner.layout().place(*rect);
  return {r.x + r.w / 2, r.y + r.h / 2};
}

// A player's session in a window, on the screen's clock: level 3 (open only with the progress
// the run starts with) from the menu by touch, run and jump by keys, a held finger on the run
// arrow, a pause by Escape and a resume by P, a pause by the pause button, the sound switched
// off and back to the menu on the pause panel, an arrow on the menu, and Escape leaving.
TEST(WindowRecording, ARunInAWindowReplaysToTheSameFramesScenesAndSettings) {
  WorkFolder work("window-record");
  const std::string logFile = work.file("run.txt");
  std::vector<std::string> recorded;
  long recordedFrames = 0;
  std::int32_t recordedSound = -1;
  {
    kit::RealGame g;
    ASSERT_TRUE(g.settings.store().setInt(kProgressKey, 3));
    engine::WindowConfig config;
    ASSERT_TRUE(g.runner.openWindow(config)) << "the dummy driver opens windows";
    FrameLog log(FrameLog::Start{"Menu", {{std::string(kProgressKey), 3}}});
    g.runner.onFrame([&](float delta, const engine::FrameInput& in) { log.record(delta, in, g.runner.layout()); });
    ASSERT_TRUE(g.game.loadNow("Menu"));
    window_test::flushEvents();
    using window_test::pushFinger, window_test::pushKey;
    long n = 0;
    std::string failure;
    auto at = [&](const std::string& scene) {
      if (g.game.scene()->name() != scene && failure.empty())
        failure = "frame " + std::to_string(n) + ": in " + g.game.scene()->name() + ", not " + scene;
      return g.game.scene()->name() == scene;
    };
    engine::Vec2 p;
    const long frames = g.runner.run(600, [&] {
      recorded.push_back(stateLine(g.game));
      // The screen's clock, unevenly: frames of 16 to 40 ms, and one stall the game clamps.
      SDL_Delay(static_cast<Uint32>((n % 4) * 8 + (n == 60 ? 150 : 0)));
      switch (n) {
        case 3:
          if (at("Menu")) p = centreOf(g, "Level3"), pushFinger(SDL_FINGERDOWN, 1, p.x, p.y);
          break;
        case 5:
          pushFinger(SDL_FINGERUP, 1, p.x, p.y);
          break;
        case 20:
          if (at("level3")) pushKey(SDL_KEYDOWN, SDLK_RIGHT);
          break;
        case 40:
          pushKey(SDL_KEYDOWN, SDLK_SPACE);
          break;
        case 46:
          pushKey(SDL_KEYUP, SDLK_SPACE);
          break;
        case 70:
          pushKey(SDL_KEYUP, SDLK_RIGHT);
          break;
        case 75:
          p = centreOf(g, "RightButton"), pushFinger(SDL_FINGERDOWN, 2, p.x, p.y);
          break;
        case 110:
          pushFinger(SDL_FINGERUP, 2, p.x + 3, p.y);
          break;
        case 120:
          pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
          break;
        case 121:
          pushKey(SDL_KEYUP, SDLK_ESCAPE);
          break;
        case 135:
          pushKey(SDL_KEYDOWN, SDLK_p);
          break;
        case 136:
          pushKey(SDL_KEYUP, SDLK_p);
          break;
        case 150:
          p = centreOf(g, "PauseButton"), pushFinger(SDL_FINGERDOWN, 3, p.x, p.y);
          break;
        case 151:
          pushFinger(SDL_FINGERUP, 3, p.x, p.y);
          break;
        case 160:  // down and up between two frames: a tap within one
          p = centreOf(g, "PauseSound"), pushFinger(SDL_FINGERDOWN, 4, p.x, p.y), pushFinger(SDL_FINGERUP, 4, p.x, p.y);
          break;
        case 175:
          p = centreOf(g, "MenuButton"), pushFinger(SDL_FINGERDOWN, 5, p.x, p.y);
          break;
        case 176:
          pushFinger(SDL_FINGERUP, 5, p.x, p.y);
          break;
        case 190:
          if (at("Menu")) pushKey(SDL_KEYDOWN, SDLK_RIGHT);
          break;
        case 191:
          pushKey(SDL_KEYUP, SDLK_RIGHT);
          break;
        case 200:
          pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
          break;
        default:
          if (n > 76 && n < 110) pushFinger(SDL_FINGERMOTION, 2, p.x + static_cast<float>(n % 3), p.y);
      }
      if (n >= 80 && n < 110 && g.game.scene()->find("Player") && engine::Time::timeScale() == 0 && failure.empty())
        failure = "frame " + std::to_string(n) + ": paused too soon";
      if (n == 125 && engine::Time::timeScale() != 0 && failure.empty()) failure = "Escape did not pause";
      if (n == 140 && engine::Time::timeScale() == 0 && failure.empty()) failure = "P did not resume";
      ++n;
      return false;
    });
    g.runner.onFrame({});
    ASSERT_EQ(failure, "");
    EXPECT_LT(frames, 600) << "Escape on the menu ends the run";
    EXPECT_EQ(log.frames(), frames);
    recordedFrames = frames;
    recordedSound = engine::SettingsStore::device().getInt(kSoundOnKey, 1);
    EXPECT_EQ(recordedSound, 0) << "the sound was switched off on the pause panel";
    std::string problem;
    ASSERT_TRUE(log.save(logFile, problem)) << problem;
  }
  const std::string text = readText(logFile);
  for (const char* word : {" pause", " back", " nav 1 0", " fingers 1 ", " du", " keys ", " up 1", " 0.100000001"})
    EXPECT_NE(text.find(word), std::string::npos) << "the log has no \"" << word << "\"";

  // Replayed here, on the settings it started with: the same state before every frame.
  std::string problem;
  auto any = loadInputLog(logFile, problem);
  ASSERT_TRUE(any) << problem;
  const FrameLog* log = std::get_if<FrameLog>(&*any);
  ASSERT_NE(log, nullptr);
  {
    kit::RealGame g;
    for (const auto& [key, value] : log->start().settings) ASSERT_TRUE(g.settings.store().setInt(key, value));
    ASSERT_TRUE(g.game.loadNow(log->start().scene));
    FrameLog::Reader reader(*log);
    std::vector<std::string> replayed;
    const long frames = g.runner.replay(
        InputLog::kMaxFrames,
        [&](float& d, engine::FrameInput& in, engine::ScreenLayout& s) { return reader.next(d, in, s); },
        [&] {
          replayed.push_back(stateLine(g.game));
          return false;
        });
    EXPECT_EQ(frames, recordedFrames);
    EXPECT_TRUE(g.runner.quitRequested()) << "Escape on the menu left the replay too";
    ASSERT_EQ(replayed.size(), recorded.size());
    for (std::size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(replayed[i], recorded[i]) << "before frame " << i;
    EXPECT_EQ(engine::SettingsStore::device().getInt(kSoundOnKey, 1), recordedSound);
    EXPECT_EQ(engine::SettingsStore::current().getInt(kProgressKey, 1), 3);
  }

  // And by the program, which starts where the log says, on its settings, touching no file of them.
  const std::string settings = work.file("untouched.json");
  const auto r = runBoneyard(work, {"--replay", logFile, "--settings", settings});
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(finalLine(r.output), "final: frame " + std::to_string(recordedFrames) + ", scene Menu") << r.output;
  EXPECT_FALSE(fs::exists(settings)) << "a replay wrote the settings";
}

// Every field of a frame's input, each frame's delta and the screen read back as recorded,
// however each group changes or holds from one frame to the next.
TEST(WindowRecording, EveryFieldOfAFrameReadsBackExactly) {
  WorkFolder work("frame-log");
  std::vector<engine::FrameInput> inputs;
  std::vector<float> deltas;
  std::vector<engine::ScreenLayout> screens;
  engine::ScreenLayout screen;
  for (int f = 0; f < 40; ++f) {
    engine::FrameInput in = inputs.empty() ? engine::FrameInput{} : inputs.back();
    in.pause = f % 7 == 3, in.back = f % 11 == 5, in.confirm = f % 5 == 1, in.suspend = f == 17;
    in.navX = f % 9 == 2 ? -1 : 0, in.navY = f % 13 == 4 ? 1 : 0;
    if (f % 6 == 0) in.keys[0] = f % 12 == 0 ? 1.0f : -0.0f;
    if (f % 4 == 1) in.pad[1] = -0.333333343f * static_cast<float>(f % 3);
    if (f % 10 == 9) in.up = !in.up;
    // Fingers: held, moved, lifted (gone the frame after), a tap within a frame, none at all.
    engine::FrameInput held;
    for (const engine::Pointer& p : in.fingers())
      if (!p.up)
        held.pointers[static_cast<std::size_t>(held.pointerCount++)] = {p.finger, p.pos, p.downPos, false, false};
    in.pointers = held.pointers, in.pointerCount = held.pointerCount;
    if (f % 8 == 2 && in.pointerCount < engine::FrameInput::kMaxPointers) {
      const engine::Vec2 at{100.5f + static_cast<float>(f), 600.25f};
      in.pointers[static_cast<std::size_t>(in.pointerCount++)] = {1000000000000LL + f, at, at, true, f % 16 == 2};
    }
    if (f % 3 == 0 && in.pointerCount > 0) in.pointers[0].pos.x += 1.0f / 3.0f;
    if (f % 8 == 6 && in.pointerCount > 0) in.pointers[static_cast<std::size_t>(in.pointerCount - 1)].up = true;
    if (f == 30) in.pointerCount = 0;                                 // dropped without lifting (focus lost)
    if (f == 12) screen.width = 1600, screen.safe = {40, 44, 0, 12};  // the window resized
    inputs.push_back(in);
    deltas.push_back(f == 0 ? 0.0f : f == 9 ? engine::Time::kMaxRealDelta : 1.0f / (45 + static_cast<float>(f)));
    screens.push_back(screen);
  }
  FrameLog log(FrameLog::Start{"level2", {{"levelIsUnlocked", 4}, {"soundOn", 0}}});
  for (std::size_t i = 0; i < inputs.size(); ++i) ASSERT_TRUE(log.record(deltas[i], inputs[i], screens[i]));
  std::string problem;
  ASSERT_TRUE(log.save(work.file("log.txt"), problem)) << problem;
  auto any = loadInputLog(work.file("log.txt"), problem);
  ASSERT_TRUE(any) << problem;
  const FrameLog& back = std::get<FrameLog>(*any);
  EXPECT_EQ(back.start().scene, "level2");
  EXPECT_EQ(back.start().settings, log.start().settings);
  ASSERT_EQ(back.frames(), static_cast<long>(inputs.size()));
  FrameLog::Reader reader(back);
  engine::ScreenLayout s;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    float d = -1;
    engine::FrameInput in;
    ASSERT_TRUE(reader.next(d, in, s));
    const engine::FrameInput& want = inputs[i];
    EXPECT_EQ(d, deltas[i]);
    EXPECT_EQ(in.keys, want.keys);
    EXPECT_EQ(in.pad, want.pad);
    EXPECT_EQ(in.up, want.up);
    EXPECT_EQ(in.pause, want.pause);
    EXPECT_EQ(in.back, want.back);
    EXPECT_EQ(in.navX, want.navX);
    EXPECT_EQ(in.navY, want.navY);
    EXPECT_EQ(in.confirm, want.confirm);
    EXPECT_EQ(in.suspend, want.suspend);
    ASSERT_EQ(in.pointerCount, want.pointerCount);
    for (int k = 0; k < in.pointerCount; ++k) {
      const engine::Pointer &a = in.pointers[static_cast<std::size_t>(k)],
                            &b = want.pointers[static_cast<std::size_t>(k)];
      EXPECT_TRUE(a.finger == b.finger && a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.downPos.x == b.downPos.x &&
                  a.downPos.y == b.downPos.y && a.down == b.down && a.up == b.up)
          << "finger " << k;
    }
    EXPECT_EQ(s.width, screens[i].width);
    EXPECT_EQ(s.safe.left, screens[i].safe.left);
    EXPECT_EQ(s.safe.right, screens[i].safe.right);
    EXPECT_EQ(s.safe.bottom, screens[i].safe.bottom);
  }
  float d;
  engine::FrameInput in;
  EXPECT_FALSE(reader.next(d, in, s)) << "past the last frame";
}

/// `log` written to `file` and read back, or a failure.
std::optional<FrameLog> throughAFile(const FrameLog& log, const std::string& file) {
  std::string problem;
  if (!log.save(file, problem)) {
    ADD_FAILURE() << problem;
    return std::nullopt;
  }
  auto any = loadInputLog(file, problem);
  if (!any || !std::holds_alternative<FrameLog>(*any)) {
    ADD_FAILURE() << problem;
    return std::nullopt;
  }
  return std::get<FrameLog>(*any);
}

// Each number of the screen changed on its own from one frame to the next (a window resized in
// one direction only, a cut-out appearing on one edge) reads back, and holds on the frame after.
TEST(WindowRecording, AScreenChangeOfOneNumberAloneReadsBack) {
  WorkFolder work("frame-log-screen");
  struct Field {
    const char* name;
    float engine::ScreenLayout::*size;
    float engine::SafeMargins::*margin;
  };
  const Field fields[] = {
      {"width", &engine::ScreenLayout::width, nullptr}, {"height", &engine::ScreenLayout::height, nullptr},
      {"left", nullptr, &engine::SafeMargins::left},    {"right", nullptr, &engine::SafeMargins::right},
      {"top", nullptr, &engine::SafeMargins::top},      {"bottom", nullptr, &engine::SafeMargins::bottom}};
  auto numbers = [](const engine::ScreenLayout& s) {
    return std::vector<float>{s.width, s.height, s.safe.left, s.safe.right, s.safe.top, s.safe.bottom};
  };
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    engine::ScreenLayout before;
    before.safe = {32, 32, 4, 8};
    engine::ScreenLayout after = before;
    if (f.size)
      after.*f.size += 60;
    else
      after.safe.*f.margin += 24;
    FrameLog log;
    const engine::ScreenLayout screens[] = {before, after, after};
    for (const engine::ScreenLayout& s : screens) ASSERT_TRUE(log.record(1.0f / 60, engine::FrameInput{}, s));
    const auto back = throughAFile(log, work.file(std::string(f.name) + ".txt"));
    ASSERT_TRUE(back);
    FrameLog::Reader reader(*back);
    engine::ScreenLayout got;
    for (const engine::ScreenLayout& want : screens) {
      float delta = 0;
      engine::FrameInput in;
      ASSERT_TRUE(reader.next(delta, in, got));
      EXPECT_EQ(numbers(got), numbers(want));
    }
  }
}

// A frame holds up to FrameInput::kMaxPointers fingers: a frame with all of them reads back.
TEST(WindowRecording, AFrameWithTheMostFingersReadsBack) {
  WorkFolder work("frame-log-fingers");
  engine::FrameInput full;
  for (int k = 0; k < engine::FrameInput::kMaxPointers; ++k) {
    const engine::Vec2 at{100.0f + 50 * static_cast<float>(k), 360.5f};
    full.pointers[static_cast<std::size_t>(k)] = {k + 1, at, at, true, false};
  }
  full.pointerCount = engine::FrameInput::kMaxPointers;
  FrameLog log;
  ASSERT_TRUE(log.record(1.0f / 60, full, engine::ScreenLayout{}));
  const auto back = throughAFile(log, work.file("log.txt"));
  ASSERT_TRUE(back);
  FrameLog::Reader reader(*back);
  float delta = 0;
  engine::FrameInput in;
  engine::ScreenLayout screen;
  ASSERT_TRUE(reader.next(delta, in, screen));
  ASSERT_EQ(in.pointerCount, engine::FrameInput::kMaxPointers);
  for (int k = 0; k < in.pointerCount; ++k) {
    const engine::Pointer& p = in.pointers[static_cast<std::size_t>(k)];
    EXPECT_EQ(p.finger, k + 1);
    EXPECT_EQ(p.pos.x, full.pointers[static_cast<std::size_t>(k)].pos.x);
    EXPECT_TRUE(p.down);
  }
}

// A recording stops at the longest log there may be, and that log, full to the last frame it
// took, reads back: a four-hour session's bug report is never refused by the replay.
TEST(WindowRecording, ARecordingFullToTheLimitStillReads) {
  WorkFolder work("frame-log-longest");
  FrameLog log;
  const engine::FrameInput none;
  const engine::ScreenLayout screen;
  for (long f = 0; f < InputLog::kMaxFrames; ++f) ASSERT_TRUE(log.record(0, none, screen)) << "frame " << f;
  EXPECT_FALSE(log.record(0, none, screen)) << "a frame beyond the longest log was kept";
  EXPECT_EQ(log.frames(), InputLog::kMaxFrames);
  const auto back = throughAFile(log, work.file("log.txt"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frames(), InputLog::kMaxFrames);
}

// --frames cuts a window run's replay short, and never lengthens it: the smaller of the two.
TEST(WindowRecording, FramesReplaysTheSmallerOfItsCountAndTheLogs) {
  WorkFolder work("frame-log-limit");
  FrameLog log(FrameLog::Start{"Menu", {}});
  for (int f = 0; f < 10; ++f) ASSERT_TRUE(log.record(1.0f / 60, engine::FrameInput{}, engine::ScreenLayout{}));
  std::string problem;
  ASSERT_TRUE(log.save(work.file("run.txt"), problem)) << problem;
  const struct {
    const char* frames;
    const char* final;
  } cases[] = {{"4", "final: frame 4, scene Menu"}, {"50", "final: frame 10, scene Menu"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("--frames ") + c.frames);
    const auto run =
        runBoneyard(work, {"--replay", work.file("run.txt"), "--frames", c.frames, "--settings", work.file("s.json")});
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(finalLine(run.output), c.final) << run.output;
  }
}

struct BadLog {
  const char* name;
  std::string text;
  const char* expected;  // in the message, after the file's name
};

void PrintTo(const BadLog& c, std::ostream* os) { *os << c.name; }

const std::string kTop = "boneyard-input 2\nscene Menu\nsettings levelIsUnlocked 2\n";

/// A log claiming one frame more than a log may hold, a short line each.
std::string beyondTheLongestRun() {
  std::string s = kTop;
  for (long f = 0; f <= InputLog::kMaxFrames; ++f) s += std::to_string(f) + " 0\n";
  return s + "end " + std::to_string(InputLog::kMaxFrames + 1) + "\n";
}

class DamagedLog : public testing::TestWithParam<BadLog> {};

TEST_P(DamagedLog, IsRefusedNamingTheFileAndTheProblem) {
  const BadLog& c = GetParam();
  WorkFolder work(std::string("bad-log-") + c.name);
  const std::string file = work.file("run.txt");
  writeText(file, c.text);
  std::string problem;
  EXPECT_FALSE(loadInputLog(file, problem));
  EXPECT_EQ(problem.rfind(file + ": ", 0), 0u) << problem;
  EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedLog,
    testing::Values(
        BadLog{"UnknownVersion", "boneyard-input 3\nscene Menu\n", "line 1: an input log of version \"3\""},
        BadLog{"NotALog", "{\"levelIsUnlocked\": 2}\n", "line 1: not an input log"},
        BadLog{"Empty", "", "line 1: not an input log"},
        BadLog{"NoScene", "boneyard-input 2\nsettings\n0 0.016\nend 1\n", "line 2: expected the scene"},
        BadLog{"BadSetting", "boneyard-input 2\nscene Menu\nsettings levelIsUnlocked many\n", "line 3: settings"},
        BadLog{"CutShort", kTop + "0 0.016\n1 0.017\n", "cut short: no end line after frame 1"},
        BadLog{"CutInALine", kTop + "0 0.016 fingers 1 7 100.5", "line 4: fingers: finger 1 of 1"},
        BadLog{"NegativeDelta", kTop + "0 -0.016\nend 1\n", "line 4: a delta of -0.016 s"},
        BadLog{"NanDelta", kTop + "0 nan\nend 1\n", "line 4: the delta is not a number"},
        BadLog{"InfiniteDelta", kTop + "0 inf\nend 1\n", "line 4: the delta is not a number"},
        BadLog{"HugeDelta", kTop + "0 5\nend 1\n", "line 4: a delta of 5 s"},
        BadLog{"DeltaBeyondAFloat", kTop + "0 1e40\nend 1\n", "line 4: the delta is not a number"},
        BadLog{"NoDelta", kTop + "0\nend 1\n", "line 4: the delta is not a number"},
        BadLog{"FrameSkipped", kTop + "0 0.016\n2 0.016\nend 2\n", "line 5: expected frame 1"},
        BadLog{"WrongEnd", kTop + "0 0.016\n1 0.016\nend 5\n", "line 6: the end line should say 2 frames"},
        BadLog{"AfterTheEnd", kTop + "0 0.016\nend 1\n1 0.016\n", "line 6: a line after the end line"},
        BadLog{"AxisBeyondOne", kTop + "0 0.016 keys 2 0\nend 1\n", "line 4: keys: expected 2 axes from -1 to 1"},
        BadLog{"TooManyFingers", kTop + "0 0.016 fingers 11\nend 1\n",
               "line 4: fingers: expected a count from 0 to 10"},
        BadLog{"BadFingerFlags", kTop + "0 0.016 fingers 1 7 1 2 1 2 x\nend 1\n", "line 4: fingers: finger 1 of 1"},
        BadLog{"BadNav", kTop + "0 0.016 nav 3 0\nend 1\n", "line 4: nav"},
        BadLog{"BadScreen", kTop + "0 0.016 screen 0 720 32 32 0 0\nend 1\n", "line 4: screen"},
        BadLog{"UnknownWord", kTop + "0 0.016 jump\nend 1\n", "line 4: unknown word \"jump\""},
        BadLog{"BeyondTheLongestRun", beyondTheLongestRun(), "a frame beyond 864000"}),
    [](const testing::TestParamInfo<BadLog>& i) { return std::string(i.param.name); });

// The program in a window on SDL's dummy driver, ended by SIGTERM as a session's end would: the
// log is written whole, with the settings the run started from, and replays to the same frame.
TEST(WindowRecording, TheProgramWritesTheLogWhenASignalEndsTheWindow) {
  WorkFolder work("record-sigterm");
  const std::string logFile = work.file("run.txt"), settings = work.file("s.json");
  writeText(settings, "{\"levelIsUnlocked\": 2, \"soundOn\": 0}");
  const auto rec = runBoneyard(work, {"--record", logFile, "--settings", settings}, std::chrono::milliseconds(2500));
  ASSERT_TRUE(rec.exited) << "died with signal " << rec.status << "\n" << rec.output;
  EXPECT_EQ(rec.status, 0) << rec.output;
  const std::string recorded = finalLine(rec.output);
  ASSERT_NE(recorded.find(", scene Menu"), std::string::npos) << rec.output;
  const std::string text = readText(logFile);
  EXPECT_EQ(text.rfind("boneyard-input 2\nscene Menu\nsettings levelIsUnlocked 2 soundOn 0\n", 0), 0u)
      << text.substr(0, 200);

  const auto rep = runBoneyard(work, {"--replay", logFile, "--settings", work.file("other.json")});
  ASSERT_TRUE(rep.exited) << rep.output;
  EXPECT_EQ(rep.status, 0) << rep.output;
  EXPECT_EQ(finalLine(rep.output), recorded) << rep.output;
}

// A headless run's log (version 1, the autopilot's) still replays through the program to where
// the run ended, the player at the same point.
TEST(WindowRecording, AHeadlessLogStillReplays) {
  WorkFolder work("record-headless");
  const std::string logFile = work.file("run.txt");
  const auto rec = runBoneyard(work, {"--headless", "--autoplay", "--scene", "level2", "--frames", "400", "--record",
                                      logFile, "--settings", work.file("a.json")});
  ASSERT_TRUE(rec.exited) << rec.output;
  EXPECT_EQ(rec.status, 0) << rec.output;
  EXPECT_EQ(readText(logFile).rfind("boneyard-input 1\n", 0), 0u);
  const std::string recorded = finalLine(rec.output);
  ASSERT_NE(recorded.find("frame 400, scene level2, player at"), std::string::npos) << rec.output;
  const auto rep =
      runBoneyard(work, {"--headless", "--scene", "level2", "--replay", logFile, "--settings", work.file("b.json")});
  ASSERT_TRUE(rep.exited) << rep.output;
  EXPECT_EQ(rep.status, 0) << rep.output;
  EXPECT_EQ(finalLine(rep.output), recorded) << rep.output;
}

}  // namespace
