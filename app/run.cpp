#include "app/run.h"

#include <SDL.h>

#include <algorithm>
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

#include "app/autopilot.h"
#include "app/content_cli.h"
#include "app/input_log.h"
#include "ads/ad_layer.h"
#include "app/register_all.h"
#include "engine/loader/tiled_loader.h"
#include "engine/loader/watch.h"
#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/content/store.h"
#include "engine/base/log.h"
#include "engine/runner/window.h"
#include "engine/settings/settings.h"
#include "engine/ui/widgets.h"
#include "engine/render/camera.h"
#include "flow/overlays.h"
#include "flow/scene_catalogue.h"

namespace {

/// Headless means SDL's dummy drivers; set before SDL starts so no window system is touched.
void useDummyDrivers() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

/// A scene that shows why the game cannot go on (a broken scene file): the player sees the
/// same messages the content check prints, never a crash or a blank screen.
std::unique_ptr<engine::Scene> errorScene(std::string_view name, int buildIndex,
                                          const std::vector<engine::ContentError>& errors) {
  // It bears the broken scene's name, so --watch keeps watching that file and reloads it.
  auto scene = std::make_unique<engine::Scene>(std::string(name), buildIndex);
  engine::Registry& registry = engine::Registry::global();
  auto& cam = scene->createObject("Camera");
  cam.addComponent(registry.create("Camera"));
  auto addText = [&](const std::string& text, float y, float size) {
    auto& o = scene->createObject("Message");
    auto& t = static_cast<engine::Text&>(o.addComponent(registry.create("Text")));
    t.text = text;
    t.rect.anchor = engine::Anchor::Top;
    t.rect.y = y;
    t.rect.width = 1200;
    t.rect.height = size * 1.4f;
    t.fontSize = size;
    t.color = {1, 0.85f, 0.6f, 1};
  };
  addText("This scene cannot be played:", 120, 36);
  float y = 200;
  for (std::size_t i = 0; i < errors.size() && i < 8; ++i, y += 44) addText(errors[i].text(), y, 22);
  if (errors.size() > 8) addText("... and " + std::to_string(errors.size() - 8) + " more (boneyard --check-content)", y, 22);
  return scene;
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

/// The headless game: the autopilot, a replay of a headless run's inputs, or just frames.
int runHeadless(const Options& o, engine::Game& game, engine::Runner& runner, bool autoplay, const InputLog* replay,
                const std::function<void()>& watch) {
  autoplay = (autoplay || o.autoplay) && o.replay.empty();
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
        watch();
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

/// A run recorded in a window, replayed headless: every frame's delta, input and screen as the
/// window had them, through the runner's controls and buttons. It ends where the log ends.
int replayWindowRun(const Options& o, engine::Game& game, engine::Runner& runner, const FrameLog& log,
                    const std::function<void()>& watch) {
  const long limit = o.frames >= 0 ? std::min(o.frames, log.frames()) : log.frames();
  FrameLog::Reader reader(log);
  const long frames = runner.replay(
      limit,
      [&](float& delta, engine::FrameInput& input, engine::ScreenLayout& screen) {
        watch();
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

/// The settings play reads, as they are now: a run in a window is recorded with them, and its
/// replay starts from them.
std::vector<std::pair<std::string, std::int32_t>> playSettings(const engine::SettingsStore& store) {
  std::vector<std::pair<std::string, std::int32_t>> out;
  for (std::string_view key : {kProgressKey, kSoundOnKey})
    if (store.hasKey(key)) out.emplace_back(std::string(key), store.getInt(key, 0));
  return out;
}

/// The folder or archive to read: --content, else the default; a designer's --watch wants the
/// folder that Tiled saves into, not a packed archive, unless told otherwise.
std::string contentSource(const Options& o) {
  if (!o.content.empty()) return o.content;
  if (o.watch && !std::getenv("BONEYARD_CONTENT")) return BONEYARD_SOURCE_CONTENT;
  return engine::defaultContentSource();
}

}  // namespace

int runProgram(const Options& o) {
  if (o.exportTiledTypes) return exportTiledTypes(std::cout);
  if (o.exportComponentDocs) return exportComponentDocs(std::cout);
  if (o.exportFamilies) return exportFamilies(std::cout);

  std::string problem;
  const std::shared_ptr<const engine::ContentStore> store = engine::ContentStore::open(engine::contentSources(contentSource(o)), problem);
  if (!store) {
    std::fprintf(stderr, "boneyard: %s\n", problem.c_str());
    return 2;
  }
  if (o.checkContent) return checkContent(std::cout, store);

  // A replay's log is read first: one recorded in a window brings the scene and the settings its
  // run started from.
  std::optional<AnyInputLog> replay;
  if (!o.replay.empty()) {
    replay = loadInputLog(o.replay, problem);
    if (!replay) {
      std::fprintf(stderr, "boneyard: %s\n", problem.c_str());
      return 2;
    }
  }
  const FrameLog* windowReplay = replay ? std::get_if<FrameLog>(&*replay) : nullptr;
  const InputLog* headlessReplay = replay ? std::get_if<InputLog>(&*replay) : nullptr;
  const std::string& startScene = windowReplay ? windowReplay->start().scene : o.startScene;

  const bool headless = o.headless || o.autoplay || !o.replay.empty();
  if (headless || !o.screenshotFile.empty()) useDummyDrivers();

  engine::Registry& registry = engine::Registry::global();
  registerAllComponents(registry);
  ads::AdLayer::setCurrent(&ads::platformLayer());

  const std::string settingsPath = o.settingsFile.empty() ? engine::SettingsStore::defaultPath() : o.settingsFile;
  // A window's run replays on its own settings, in memory: a bug report never changes the progress here.
  engine::SettingsStore settings(windowReplay ? std::string() : settingsPath);
  if (windowReplay)
    for (const auto& [key, value] : windowReplay->start().settings) settings.setInt(key, value);
  engine::SettingsStore::setGlobal(&settings);
  SoundToggle::applyStored();  // a game muted last time starts muted, in whichever scene

  // In a window a broken scene becomes a scene that shows its errors (the player sees the
  // message, never a crash); headless, the errors end the run with a non-zero status.
  bool showErrors = !headless && o.screenshotFile.empty();
  engine::Game game(sceneCatalogue(),
                    [showErrors = &showErrors, base = engine::tiledSceneFactory(store, registry)](
                        std::string_view name, int index, std::vector<engine::ContentError>& errors) {
                      auto scene = base(name, index, errors);
                      if (!*showErrors || (scene && errors.empty())) return scene;
                      for (const auto& e : errors) engine::logLine(e.text(), engine::LogLevel::Error);
                      auto shown = errorScene(name, index, errors);
                      errors.clear();
                      return shown;
                    });

  if (windowReplay && game.buildIndexOf(startScene) < 0) {
    std::fprintf(stderr, "boneyard: %s: line 2: the run starts in \"%s\", which is not a scene of this build\n",
                 o.replay.c_str(), startScene.c_str());
    engine::SettingsStore::setGlobal(nullptr);
    return 2;
  }

  // One runner drives the game at a time: renderScreenshot brings its own.
  if (!o.screenshotFile.empty()) {
    const int w = o.width ? o.width : 1280, h = o.height ? o.height : 720;
    bool ok = false;
    if (o.autoplay) {
      // A picture of play: the autopilot plays the scene for --frames frames (default 20 s) first.
      engine::Runner runner(game);
      ok = runner.openOffscreen(w, h) && game.loadNow(o.screenshotScene);
      if (ok) {
        Autopilot pilot(game);
        runner.runHeadless(o.frames >= 0 ? o.frames : 1200, [&](long f) { pilot.beforeFrame(f); });
        ok = runner.savePng(o.screenshotFile);
      }
    } else {
      ok = engine::renderScreenshot(game, o.screenshotScene, o.frames > 0 ? static_cast<int>(o.frames) : 3,
                                    o.screenshotFile, w, h);
    }
    engine::SettingsStore::setGlobal(nullptr);
    return ok ? 0 : 1;
  }

  engine::Runner runner(game);

  bool windowed = !headless;
  bool fellBack = false;
  if (windowed) {
    engine::WindowConfig config;
    if (o.width) config.width = o.width;
    if (o.height) config.height = o.height;
    config.fullscreen = o.fullscreen || engine::Prefs::GetInt(engine::kFullscreenKey, 0) != 0;
    if (!runner.openWindow(config)) {
      std::puts("No display found: the autopilot plays the game headless instead.");
      windowed = showErrors = false;
      fellBack = true;
    }
  }

  engine::SceneWatcher watcher(game, *store);
  auto watch = [&] {
    if (o.watch) watcher.poll(static_cast<double>(SDL_GetTicks64()) / 1000.0);
  };

  // A run in a window is recorded frame by frame, from the settings it starts with; a log holds
  // four hours at most, and the run ends there.
  std::optional<FrameLog> recording;
  long maxFrames = o.exitAfterFirstFrame ? 1 : o.frames;
  if (windowed && !o.record.empty()) {
    recording.emplace(FrameLog::Start{o.startScene, playSettings(settings)});
    runner.onFrame([&](float delta, const engine::FrameInput& input) { recording->record(delta, input, runner.layout()); });
    maxFrames = maxFrames < 0 ? InputLog::kMaxFrames : std::min(maxFrames, InputLog::kMaxFrames);
  }

  int status = 0;
  if (!game.loadNow(startScene)) {
    status = 1;
  } else if (windowed) {
    const long frames = runner.run(maxFrames, [&] {
      watch();
      return false;
    });
    if (recording) {
      // Written once the window has closed (its close button, Escape on the menu, SIGTERM):
      // atomically, so an earlier file of that name is replaced whole or not at all.
      runner.onFrame({});
      printFinalState(game, frames);
      if (o.frames < 0 && frames == InputLog::kMaxFrames) std::puts("record: four hours recorded, the longest a log holds: the run ends here");
      if (!recording->save(o.record, problem)) {
        std::fprintf(stderr, "boneyard: %s\n", problem.c_str());
        status = 1;
      }
    }
  } else if (windowReplay) {
    status = replayWindowRun(o, game, runner, *windowReplay, watch);
  } else {
    status = runHeadless(o, game, runner, fellBack, headlessReplay, watch);
  }
  engine::SettingsStore::setGlobal(nullptr);
  return status;
}
