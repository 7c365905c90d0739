#include "tests/support/harness.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/register_all.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "flow/scene_catalogue.h"

namespace testing_support {

void ensureSdl() {
  // The static's initializer runs once, so a failed start is reported to the first caller and not
  // tried again.
  static bool started = [] {
    // The 0 keeps a driver already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_TIMER) != 0) {
      ADD_FAILURE() << "SDL_Init failed: " << SDL_GetError();
      return false;
    }
    return true;
  }();
  (void)started;
}

std::vector<std::string> catalogueWith(std::vector<std::string> extra) {
  std::vector<std::string> c = sceneCatalogue();
  for (auto& e : extra) c.push_back(std::move(e));
  return c;
}

std::shared_ptr<const engine::ContentStore> gameContent() {
  static std::shared_ptr<const engine::ContentStore> store = contentAt(engine::defaultContentSources());
  return store;
}

bool packArchive(const std::string& folder, const std::string& archive, std::string& command) {
  command = "cd '" + folder + "' && '" + BONEYARD_CMAKE + "' -E tar cf '" + archive + "' --format=zip";
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    command += " '" + e.path().filename().string() + "'";
  return !ec && std::system(command.c_str()) == 0;
}

std::vector<std::string> overGameContent(const std::string& folder) {
  std::vector<std::string> sources{folder};
  for (std::string& s : engine::defaultContentSources()) sources.push_back(std::move(s));
  return sources;
}

std::shared_ptr<const engine::ContentStore> contentAt(const std::vector<std::string>& sources) {
  std::string problem;
  std::shared_ptr<const engine::ContentStore> store = engine::ContentStore::open(sources, problem);
  if (!store) {
    ADD_FAILURE() << problem;
    // The failure doesn't stop the test, so callers still get a store to use.
    return engine::ContentStore::empty();
  }
  return store;
}

engine::Registry& registry() {
  registerAllComponents(engine::Registry::global());
  return engine::Registry::global();
}

TestGame::TestGame(std::vector<std::string> catalogue, std::shared_ptr<const engine::ContentStore> content)
    : content_(content ? std::move(content) : gameContent()),
      game_(std::move(catalogue),
            [this](std::string_view name, int index,
                   std::vector<engine::ContentError>& errors) -> std::unique_ptr<engine::Scene> {
              auto it = builders_.find(std::string(name));
              if (it == builders_.end()) {
                errors.push_back({std::string(name), 0, {}, "no test scene of this name"});
                return nullptr;
              }
              auto s = std::make_unique<engine::Scene>(std::string(name), index, content_);
              it->second(*s);
              return s;
            }) {
  ensureSdl();
  registry();
  engine::Time::reset();
  engine::VirtualAxes::reset();
}

TestGame::~TestGame() = default;

void TestGame::scene(const std::string& name, Build build) { builders_[name] = std::move(build); }

bool TestGame::load(const std::string& name) { return game_.loadNow(name); }

void TestGame::frames(int n, float dt) {
  for (int i = 0; i < n; ++i) game_.frame(dt);
}

bool TestGame::runUntil(const std::function<bool()>& done, int maxFrames, float dt) {
  // Checks before each frame and once after the last: maxFrames 3 gives up to four checks, 0 just
  // one.
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    game_.frame(dt);
  }
  return done();
}

engine::GameObject& TestGame::object(const std::string& name) {
  engine::GameObject* o = game_.scene() ? game_.scene()->find(name) : nullptr;
  if (!o) throw std::runtime_error("no object named " + name);
  return *o;
}

}  // namespace testing_support
