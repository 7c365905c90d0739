#pragma once
// What the benchmarks that run the whole game stand on, made once per program:
//   Environment& environment() { static bench_support::Environment env("levels", true); return env; }
//   engine::tiledSceneFactory(environment().content, engine::Registry::global());
#include <filesystem>
#include <memory>

#include "engine/content/store.h"
#include "engine/settings/settings.h"

namespace bench_support {

/// The game's content as the program opens it; an empty store (every load then names the file
/// it missed) when it cannot be opened, after saying why on stderr as `who`.
std::shared_ptr<const engine::ContentStore> openGameContent(const char* who);

/// SDL's dummy audio driver (and its dummy video driver when `dummyVideo`: no window is
/// opened), every component registered, progress kept in a scratch settings file of this
/// process (removed at the end), the game's content open.
class Environment {
 public:
  /// `name` names the scratch file and the messages ("levels": bench_levels).
  Environment(const char* name, bool dummyVideo);
  ~Environment();
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  std::shared_ptr<const engine::ContentStore> content;

 private:
  std::filesystem::path settingsFile_;
  std::unique_ptr<engine::SettingsStore> settings_;
};

}  // namespace bench_support
