#include "support/environment.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/register_all.h"
#include "engine/core/registry.h"

namespace bench_support {

std::shared_ptr<const engine::ContentStore> openGameContent(const char* who) {
  std::string problem;
  std::shared_ptr<const engine::ContentStore> store =
      engine::ContentStore::open(engine::defaultContentSources(), problem);
  if (store) return store;
  std::fprintf(stderr, "bench_%s: %s\n", who, problem.c_str());
  return engine::ContentStore::empty();
}

Environment::Environment(const char* name, bool dummyVideo) {
  if (dummyVideo) setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  registerAllComponents(engine::Registry::global());
  content = openGameContent(name);
  settingsFile_ = std::filesystem::temp_directory_path() /
                  ("boneyard-bench-" + std::string(name) + "-" + std::to_string(::getpid()) + ".json");
  settings_ = std::make_unique<engine::SettingsStore>(settingsFile_.string());
  engine::SettingsStore::setGlobal(settings_.get());
}

Environment::~Environment() {
  engine::SettingsStore::setGlobal(nullptr);
  engine::SettingsStore::removeFiles(settingsFile_.string());
}

}  // namespace bench_support
