#pragma once
// Test harness: a Game on SDL's dummy drivers with scenes built in code (or loaded from files),
// run frame by frame with a fixed delta.
//
//   TestGame t;
//   t.scene("level1", [](engine::Scene& s) { auto& o = s.createObject("Player"); ... });
//   t.load("level1");
//   t.frames(60);
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/store.h"
#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace testing_support {

/// Starts SDL with the dummy video and audio drivers once per process.
void ensureSdl();

/// The game's catalogue: "Menu", "level1".."level10", "Win", then test-only scenes.
std::vector<std::string> catalogueWith(std::vector<std::string> extra = {"Test", "Other"});

class TestGame {
 public:
  using Build = std::function<void(engine::Scene&)>;
  /// Its scenes carry `content` (the game's own content when null).
  explicit TestGame(std::vector<std::string> catalogue = catalogueWith(),
                    std::shared_ptr<const engine::ContentStore> content = nullptr);
  ~TestGame();

  /// Registers a scene built in code under `name` (must be in the catalogue).
  void scene(const std::string& name, Build build);
  bool load(const std::string& name);
  /// Runs `n` frames of `dt` seconds each.
  void frames(int n, float dt = 1.0f / 60.0f);
  /// Runs frames until `done` holds; false when `maxFrames` passed first.
  bool runUntil(const std::function<bool()>& done, int maxFrames, float dt = 1.0f / 60.0f);

  engine::Game& game() { return game_; }
  engine::Scene& active() { return *game_.scene(); }
  engine::GameObject& object(const std::string& name);

 private:
  std::shared_ptr<const engine::ContentStore> content_;
  std::map<std::string, Build> builders_;
  engine::Game game_;
};

/// The store of the game's own content, as the program opens it (engine::defaultContentSource():
/// the content/ folder, or the archive that BONEYARD_CONTENT names), opened once per process.
std::shared_ptr<const engine::ContentStore> gameContent();
/// Packs every entry of `folder` into the zip `archive` (cmake -E tar); false, with the command
/// run, when it fails.
bool packArchive(const std::string& folder, const std::string& archive, std::string& command);

/// `folder` first, then the game's own content: a folder of test files over the game's.
std::vector<std::string> overGameContent(const std::string& folder);
/// A store over `sources` (folders or archives, the first answering first); the test fails,
/// and an empty store comes back, when one cannot be opened.
std::shared_ptr<const engine::ContentStore> contentAt(const std::vector<std::string>& sources);

/// The global registry with every engine and game component registered.
engine::Registry& registry();

}  // namespace testing_support
