#include "app/run.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

#include "app/content_cli.h"
#include "app/register_all.h"
#include "engine/content/catalogue.h"
#include "engine/content/tiled_loader.h"
#include "engine/content/watch.h"
#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/platform/content_files.h"
#include "engine/platform/log.h"
#include "engine/platform/window.h"
#include "engine/settings/settings.h"
#include "engine/ui/widgets.h"
#include "engine/render/camera.h"

namespace {

/// Headless means SDL's dummy drivers; set before SDL starts so no window system is touched.
void useDummyDrivers() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
}

/// A scene that shows why the game cannot go on (a broken scene file): the player sees the
/// same messages the content check prints, never a crash or a blank screen.
std::unique_ptr<engine::Scene> errorScene(const std::vector<engine::ContentError>& errors) {
  auto scene = std::make_unique<engine::Scene>("Error", 0);
  engine::Registry& registry = engine::Registry::global();
  auto& cam = scene->createObject("Camera");
  cam.addComponent(registry.create("Camera"));
  auto addText = [&](const std::string& text, float y, float size) {
    auto& o = scene->createObject("Message");
    auto& t = static_cast<engine::Text&>(o.addComponent(registry.create("Text")));
    t.text = text;
    t.rect.anchor = "top";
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

int showErrorScreen(engine::Runner& windowed, const std::vector<engine::ContentError>& errors) {
  // A game of its own with one scene, so nothing of the broken scene is touched again.
  engine::Game errorGame({"Error"}, [&](std::string_view, int, std::vector<engine::ContentError>&) {
    return errorScene(errors);
  });
  (void)windowed;
  engine::Runner runner(errorGame);
  if (!runner.openWindow({})) return 1;
  errorGame.loadNow("Error");
  runner.run();
  return 1;
}

}  // namespace

int runProgram(const Options& o) {
  if (!o.contentDir.empty()) engine::setContentRoot(o.contentDir);
  if (o.exportTiledTypes) return exportTiledTypes(std::cout);
  if (o.exportComponentDocs) return exportComponentDocs(std::cout);
  if (o.checkContent) return checkContent(std::cout);

  const bool headless = o.headless || o.autoplay || !o.replay.empty();
  if (headless || !o.screenshotFile.empty()) useDummyDrivers();

  engine::Registry& registry = engine::Registry::global();
  registerAllComponents(registry);

  const std::string settingsPath = o.settingsFile.empty() ? engine::SettingsStore::defaultPath() : o.settingsFile;
  engine::SettingsStore settings(settingsPath);
  engine::SettingsStore::setGlobal(&settings);

  engine::Game game(engine::sceneCatalogue(), engine::tiledSceneFactory(registry));
  engine::Runner runner(game);

  if (!o.screenshotFile.empty()) {
    const int w = o.width ? o.width : 1280, h = o.height ? o.height : 720;
    const bool ok = engine::renderScreenshot(game, o.screenshotScene, 3, o.screenshotFile, w, h);
    engine::SettingsStore::setGlobal(nullptr);
    return ok ? 0 : 1;
  }

  bool windowed = !headless;
  if (windowed) {
    engine::WindowConfig config;
    if (o.width) config.width = o.width;
    if (o.height) config.height = o.height;
    if (!runner.openWindow(config)) {
      std::puts("No display found: the autopilot plays the game headless instead.");
      windowed = false;
    }
  }

  int status = 0;
  if (!game.loadNow(o.startScene)) {
    for (const auto& e : game.errors()) std::fprintf(stderr, "%s\n", e.text().c_str());
    status = windowed ? showErrorScreen(runner, game.errors()) : 1;
    engine::SettingsStore::setGlobal(nullptr);
    return status;
  }

  engine::SceneWatcher watcher(game);
  auto watch = [&] {
    if (o.watch) watcher.poll(static_cast<double>(SDL_GetTicks64()) / 1000.0);
  };

  if (windowed) {
    long frames = runner.run(o.exitAfterFirstFrame ? 1 : o.frames, [&] {
      watch();
      return !game.scene() && !game.errors().empty();
    });
    (void)frames;
    if (!game.scene() && !game.errors().empty()) status = showErrorScreen(runner, game.errors());
  } else {
    const long limit = o.frames >= 0 ? o.frames : (o.exitAfterFirstFrame ? 1 : 60L * 60 * 60);
    runner.runHeadless(limit, [&](long) { watch(); }, [&] { return !game.scene(); });
    if (!game.scene()) status = 1;
  }
  engine::SettingsStore::setGlobal(nullptr);
  return status;
}
