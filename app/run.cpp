#include "app/run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ads/ad_layer.h"
#include "app/autopilot.h"
#include "app/content_cli.h"
#include "app/error_scene.h"
#include "app/input_log.h"
#include "app/register_all.h"
#include "engine/base/log.h"
#include "engine/content/store.h"
#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/loader/tiled_loader.h"
#include "engine/loader/watch.h"
#include "engine/render/camera.h"
#include "engine/runner/runner.h"
#include "engine/settings/settings.h"
#include "engine/ui/widgets.h"
#include "flow/overlays.h"
#include "flow/scene_catalogue.h"

namespace {

/// What the program does, chosen once from the options (and the replay's kind).
enum class Mode {
  ExportTiledTypes,
  ExportComponentDocs,
  ExportFamilies,
  CheckContent,
  Screenshot,    ///< a picture of a scene (after the autopilot's play, with --autoplay)
  Window,        ///< the game in a window, the player's own play (the autopilot headless when there is no display)
  WindowReplay,  ///< a run recorded in a window, replayed headless
  Headless,      ///< the autopilot, a replay of a headless run, or just frames
};

Mode chooseMode(const Options& o, const AnyInputLog* replay) {
  if (o.exportTiledTypes) return Mode::ExportTiledTypes;
  if (o.exportComponentDocs) return Mode::ExportComponentDocs;
  if (o.exportFamilies) return Mode::ExportFamilies;
  if (o.checkContent) return Mode::CheckContent;
  if (!o.screenshotFile.empty()) return Mode::Screenshot;
  if (replay && std::holds_alternative<FrameLog>(*replay)) return Mode::WindowReplay;
  if (replay || o.headless || o.autoplay) return Mode::Headless;
  return Mode::Window;
}

/// Headless means SDL's dummy drivers; set before SDL starts so no window system is touched.
void useDummyDrivers() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

/// The folder or archive to read: --content, else the default; a designer's --watch wants the
/// folder that Tiled saves into, not a packed archive, unless told otherwise.
std::string contentSource(const Options& o) {
  if (!o.content.empty()) return o.content;
  // A build that runs from its build tree knows the repo's folder; a shipped one is told (--content).
  if (const char* source = engine::buildTreeContent().source; o.watch && source && !std::getenv("BONEYARD_CONTENT"))
    return source;
  return engine::defaultContentSource();
}

/// The device's own preferences, kept apart from the game's settings so that the progress reset
/// leaves them. Earlier builds kept them beside the progress: they are taken over from there.
constexpr std::string_view kDeviceKeys[] = {kSoundOnKey, engine::kFullscreenKey};

bool isDeviceKey(std::string_view key) {
  return std::find(std::begin(kDeviceKeys), std::end(kDeviceKeys), key) != std::end(kDeviceKeys);
}

void takeOverDevicePreferences(const engine::SettingsStore& settings, engine::SettingsStore& device) {
  for (std::string_view key : kDeviceKeys)
    if (!device.hasKey(key) && settings.hasKey(key)) device.setInt(key, settings.getInt(key, 0));
}

/// The settings play reads, as they are now: a run in a window is recorded with them, and its
/// replay starts from them.
std::vector<std::pair<std::string, std::int32_t>> playSettings(const engine::SettingsStore& settings,
                                                               const engine::SettingsStore& device) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  if (settings.hasKey(kProgressKey)) out.emplace_back(std::string(kProgressKey), settings.getInt(kProgressKey, 0));
  if (device.hasKey(kSoundOnKey)) out.emplace_back(std::string(kSoundOnKey), device.getInt(kSoundOnKey, 0));
  return out;
}

/// Where the player is, to compare a replay with the run it recorded.
void printFinalState(const engine::Game& game, long frames) {
  const engine::Scene* scene = game.scene();
  const engine::GameObject* player = scene ? scene->find("Player") : nullptr;
  if (player) {
    const engine::Vec3 p = player->position();
    std::printf("final: frame %ld, scene %s, player at (%.9g, %.9g)\n", frames, scene->name().c_str(), p.x, p.y);
  } else {
    std::printf("final: frame %ld, scene %s\n", frames, scene ? scene->name().c_str() : "(none)");
  }
}

/// What the modes that run the game share: the content, the two settings stores (set as the
/// class-wide ones while it lives) and the game over the scene catalogue.
class Session {
 public:
  static constexpr int kLastChanceLockWaitMs = 15000;

  Session(const Options& o, std::shared_ptr<const engine::ContentStore> store, engine::SettingsStore settings,
          engine::SettingsStore device, bool showErrors)
      : o_(o),
        store_(std::move(store)),
        settings_(std::move(settings)),
        device_(std::move(device)),
        showErrors_(showErrors),
        game_(sceneCatalogue(),
              [this, base = engine::tiledSceneFactory(store_, engine::Registry::global())](
                  std::string_view name, int index, std::vector<engine::ContentError>& errors) {
                // In a window a broken scene becomes a scene that shows its errors (the player sees
                // the message, never a crash); headless, the errors end the run with a non-zero status.
                auto scene = base(name, index, errors);
                if (!showErrors_ || (scene && errors.empty())) return scene;
                for (const auto& e : errors) engine::logLine(e.text(), engine::LogLevel::Error);
                auto shown = makeErrorScene(name, index, errors, store_);
                errors.clear();
                return shown;
              }),
        watcher_(game_, *store_) {
    takeOverDevicePreferences(settings_, device_);
    setGlobal();
  }
  ~Session() {
    // A write that could not take the lock in time gets its last chance here, where no frame
    // waits for it: the other game's write (a slow card's fsync) has longer to end.
    for (engine::SettingsStore* store : {&settings_, &device_})
      if (!store->flush(kLastChanceLockWaitMs))
        engine::logf(engine::LogLevel::Error,
                     "settings: this run's last changes to %s are not written; the file keeps what it had",
                     store->path().c_str());
    engine::SettingsStore::setGlobal(nullptr);
    engine::SettingsStore::setDevice(nullptr);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  engine::Game& game() { return game_; }
  engine::SettingsStore& settings() { return settings_; }
  engine::SettingsStore& device() { return device_; }

  /// From here on the run is not the player's own play (no display after all): what it
  /// changes stays in memory.
  void detachSettings() {
    settings_ = settings_.detached();
    device_ = device_.detached();
    setGlobal();
  }
  void stopShowingErrors() { showErrors_ = false; }
  /// --watch: reloads the scene when a file it uses changed.
  void watch() {
    if (o_.watch) watcher_.poll(engine::Time::realSeconds());
  }

 private:
  void setGlobal() {
    engine::SettingsStore::setGlobal(&settings_);
    engine::SettingsStore::setDevice(&device_);
    SoundToggle::applyStored();  // a game muted last time starts muted, in whichever scene
  }
  const Options& o_;
  std::shared_ptr<const engine::ContentStore> store_;
  engine::SettingsStore settings_, device_;
  bool showErrors_;
  engine::Game game_;
  engine::SceneWatcher watcher_;
};

/// The player's own settings file: --settings, or the one in SDL's preference folder.
std::string playerSettingsPath(const Options& o) {
  return o.settingsFile.empty() ? engine::SettingsStore::defaultPath() : o.settingsFile;
}

/// The stores a run that is not the player's own play starts from: a file named with --settings
/// is the developer's to write; without one, the player's file is read into memory and never
/// written (a headless run, a screenshot of play).
std::pair<engine::SettingsStore, engine::SettingsStore> inMemoryCopies(const std::string& path) {
  return {engine::SettingsStore::inMemoryCopyOf(path),
          engine::SettingsStore::inMemoryCopyOf(engine::SettingsStore::devicePathFor(path))};
}

std::pair<engine::SettingsStore, engine::SettingsStore> headlessSettings(const Options& o) {
  if (o.settingsFile.empty()) return inMemoryCopies(engine::SettingsStore::defaultPath());
  return {engine::SettingsStore(o.settingsFile),
          engine::SettingsStore(engine::SettingsStore::devicePathFor(o.settingsFile))};
}

/// The headless game: the autopilot, a replay of a headless run's inputs, or just frames.
int runHeadless(const Options& o, Session& session, engine::Runner& runner, bool autoplay, const InputLog* replay) {
  engine::Game& game = session.game();
  std::string problem;
  InputLog recording;
  std::unique_ptr<Autopilot> pilot;
  // Started in a level, the autopilot plays that level only.
  const bool singleLevel = o.startScene.starts_with("level");
  if (autoplay) {
    const bool human = o.human >= 0;
    pilot = std::make_unique<Autopilot>(game, human ? Autopilot::kHumanLevelLimit : Autopilot::kDefaultLevelLimit);
    if (human)
      pilot->setHuman({static_cast<unsigned>(o.human), static_cast<float>(o.reactionMs) / 1000.0f,
                       static_cast<float>(o.jitterMs) / 1000.0f});
    pilot->setSingleLevel(singleLevel);
    pilot->setProgressOutput(stdout);
    if (!o.record.empty()) pilot->setRecorder(&recording);
  }
  // Without the autopilot nothing feeds input headless: the log holds the run's length.
  const bool recordIdle = !pilot && !o.record.empty();
  // The autopilot ends the run itself (or fails on its per-level limit); a replay ends with its log.
  const long unbounded = InputLog::kMaxFrames;
  const long limit = o.frames >= 0 ? o.frames : replay ? replay->lastFrame() + 1 : unbounded;
  const long frames = runner.runHeadless(
      limit,
      [&](long frame) {
        session.watch();
        if (pilot) pilot->beforeFrame(frame);
        if (replay) InputLog::apply(game, replay->at(frame));
        if (recordIdle) recording.record(frame, RecordedInput{});
      },
      [&] { return !game.scene() || (pilot && (pilot->done() || pilot->failed())); });
  printFinalState(game, frames);
  if (!o.record.empty() && !recording.save(o.record, problem)) {
    std::fprintf(stderr, "boneyard: %s\n", problem.c_str());
    return 1;
  }
  if (!game.scene()) return 1;
  if (pilot) {
    if (pilot->failed() || (o.frames < 0 && !pilot->done())) {
      std::puts(singleLevel ? "autopilot: the level was not finished" : "autopilot: the game was not finished");
      return 1;
    }
    if (pilot->done() && singleLevel) std::puts("autopilot: the level was finished");
    if (pilot->done() && !singleLevel) std::printf("autopilot: all %zu levels finished\n", pilot->results().size());
  }
  return 0;
}

/// --headless, --autoplay, or --replay of a headless run's log.
int headlessMode(const Options& o, std::shared_ptr<const engine::ContentStore> store, const InputLog* replay) {
  useDummyDrivers();
  // A replay is a bug report: it starts from the player's settings, in memory, and writes none.
  auto [settings, device] = replay ? inMemoryCopies(playerSettingsPath(o)) : headlessSettings(o);
  Session session(o, std::move(store), std::move(settings), std::move(device), false);
  engine::Runner runner(session.game());
  if (!session.game().loadNow(o.startScene)) return 1;
  return runHeadless(o, session, runner, o.autoplay && !replay, replay);
}

/// A run recorded in a window, replayed headless: every frame's delta, input and screen as the
/// window had them, through the runner's controls and buttons, on the settings the run started
/// with, in memory (a bug report never changes the progress here). It ends where the log ends.
int windowReplayMode(const Options& o, std::shared_ptr<const engine::ContentStore> store, const FrameLog& log) {
  useDummyDrivers();
  engine::SettingsStore settings{std::string()}, device{std::string()};
  for (const auto& [key, value] : log.start().settings) (isDeviceKey(key) ? device : settings).setInt(key, value);
  Session session(o, std::move(store), std::move(settings), std::move(device), false);
  engine::Game& game = session.game();
  const std::string& startScene = log.start().scene;
  if (game.buildIndexOf(startScene) < 0) {
    std::fprintf(stderr, "boneyard: %s: line 2: the run starts in \"%s\", which is not a scene of this build\n",
                 o.replay.c_str(), startScene.c_str());
    return 2;
  }
  engine::Runner runner(game);
  if (!game.loadNow(startScene)) return 1;
  const long limit = o.frames >= 0 ? std::min(o.frames, log.frames()) : log.frames();
  FrameLog::Reader reader(log);
  const long frames = runner.replay(
      limit,
      [&](float& delta, engine::FrameInput& input, engine::ScreenLayout& screen) {
        session.watch();
        return reader.next(delta, input, screen);
      },
      [&] { return !game.scene(); });
  printFinalState(game, frames);
  if (!game.scene()) return 1;
  if (frames < limit) {
    std::printf("replay: the game stopped after %ld of the %ld frames replayed\n", frames, limit);
    return 1;
  }
  return 0;
}

/// --screenshot SCENE FILE: the first frames of SCENE, or with --autoplay the autopilot's play of it.
int screenshotMode(const Options& o, std::shared_ptr<const engine::ContentStore> store) {
  useDummyDrivers();
  auto [settings, device] = headlessSettings(o);
  Session session(o, std::move(store), std::move(settings), std::move(device), false);
  engine::Game& game = session.game();
  const int w = o.width ? o.width : 1280, h = o.height ? o.height : 720;
  if (!o.autoplay)
    return engine::renderScreenshot(game, o.screenshotScene, o.frames > 0 ? static_cast<int>(o.frames) : 3,
                                    o.screenshotFile, w, h)
               ? 0
               : 1;
  // A picture of play: the autopilot plays the scene for --frames frames (default 20 s) first.
  engine::Runner runner(game);
  if (!runner.openOffscreen(w, h) || !game.loadNow(o.screenshotScene)) return 1;
  Autopilot pilot(game);
  runner.runHeadless(o.frames >= 0 ? o.frames : 1200, [&](long f) { pilot.beforeFrame(f); });
  return runner.savePng(o.screenshotFile) ? 0 : 1;
}

/// The player's own play in a window, on the player's settings; recorded with --record. With no
/// display the autopilot plays headless instead, on those settings in memory.
int windowMode(const Options& o, std::shared_ptr<const engine::ContentStore> store) {
  const std::string path = playerSettingsPath(o);
  Session session(o, std::move(store), engine::SettingsStore(path),
                  engine::SettingsStore(engine::SettingsStore::devicePathFor(path)), true);
  engine::Game& game = session.game();
  engine::Runner runner(game);

  engine::WindowConfig config;
  if (o.width) config.width = o.width;
  if (o.height) config.height = o.height;
  config.fullscreen = o.fullscreen || session.device().getInt(engine::kFullscreenKey, 0) != 0;
  if (!runner.openWindow(config)) {
    std::puts(
        "No display found: the autopilot plays the game headless instead, on the settings in memory (the "
        "settings file is not changed).");
    session.detachSettings();
    session.stopShowingErrors();
    if (!game.loadNow(o.startScene)) return 1;
    return runHeadless(o, session, runner, true, nullptr);
  }

  // A run in a window is recorded frame by frame, from the settings it starts with; a log holds
  // four hours at most, and the run ends there.
  std::optional<FrameLog> recording;
  long maxFrames = o.exitAfterFirstFrame ? 1 : o.frames;
  if (!o.record.empty()) {
    recording.emplace(FrameLog::Start{o.startScene, playSettings(session.settings(), session.device())});
    runner.onFrame(
        [&](float delta, const engine::FrameInput& input) { recording->record(delta, input, runner.layout()); });
    maxFrames = maxFrames < 0 ? InputLog::kMaxFrames : std::min(maxFrames, InputLog::kMaxFrames);
  }
  if (!game.loadNow(o.startScene)) return 1;
  const long frames = runner.run(maxFrames, [&] {
    session.watch();
    return false;
  });
  if (!recording) return 0;
  // Written once the window has closed (its close button, Escape on the menu, SIGTERM):
  // atomically, so an earlier file of that name is replaced whole or not at all.
  runner.onFrame({});
  printFinalState(game, frames);
  if (o.frames < 0 && frames == InputLog::kMaxFrames)
    std::puts("record: four hours recorded, the longest a log holds: the run ends here");
  std::string problem;
  if (!recording->save(o.record, problem)) {
    std::fprintf(stderr, "boneyard: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int runProgram(const Options& o) {
  std::string problem;
  // A replay's log is read first: its kind chooses the mode, and a damaged one stops nothing else.
  std::optional<AnyInputLog> replay;
  if (!o.replay.empty()) {
    replay = loadInputLog(o.replay, problem);
    if (!replay) {
      std::fprintf(stderr, "boneyard: %s\n", problem.c_str());
      return 2;
    }
  }
  const Mode mode = chooseMode(o, replay ? &*replay : nullptr);
  switch (mode) {
    case Mode::ExportTiledTypes:
      return exportTiledTypes(std::cout);
    case Mode::ExportComponentDocs:
      return exportComponentDocs(std::cout);
    case Mode::ExportFamilies:
      return exportFamilies(std::cout);
    default:
      break;
  }
  // The log of --record is written when the run ends: whether it can be is asked before play.
  if (!o.record.empty() && (mode == Mode::Window || mode == Mode::Headless) && !logCanBeWritten(o.record, problem)) {
    std::fprintf(stderr, "boneyard: --record %s\n", problem.c_str());
    return 2;
  }

  const std::shared_ptr<const engine::ContentStore> store =
      engine::ContentStore::open(engine::contentSources(contentSource(o)), problem);
  if (!store) {
    std::fprintf(stderr, "boneyard: %s\n", problem.c_str());
    return 2;
  }
  if (mode == Mode::CheckContent) return checkContent(std::cout, store);

  registerAllComponents(engine::Registry::global());
  ads::AdLayer::setCurrent(&ads::platformLayer());
  switch (mode) {
    case Mode::Screenshot:
      return screenshotMode(o, store);
    case Mode::WindowReplay:
      return windowReplayMode(o, store, std::get<FrameLog>(*replay));
    case Mode::Headless:
      return headlessMode(o, store, replay ? std::get_if<InputLog>(&*replay) : nullptr);
    case Mode::Window:
      return windowMode(o, store);
    default:
      return 2;
  }
}
