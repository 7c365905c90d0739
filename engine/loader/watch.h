#pragma once
// Hot reload for level designers (`boneyard --watch`): the app calls poll() every frame; once a
// second it asks the content store which of the files it has read changed (the scene's map,
// its templates and prefabs, sprites, sounds, animation controllers) and, when one did (Tiled
// saved it), asks the game to reload the active scene at the end of the frame. The scene's own
// map is watched too while it is missing or broken, so saving a fixed file loads it. No
// threads: a stat() per file read, once a second, on the main thread.
//
//   engine::SceneWatcher watcher(game, *store);
//   while (running) { ...; watcher.poll(secondsOfAMonotonicClock); game.frame(dt); }
#include <string>

#include "engine/content/store.h"

namespace engine {

class Game;

class SceneWatcher {
 public:
  /// `store`: the store the game's scenes load from; both must outlive the watcher.
  SceneWatcher(Game& game, const ContentStore& store) : game_(game), store_(store) {}

  /// `nowSeconds`: a monotonic clock in seconds. Returns true when it requested a reload.
  bool poll(double nowSeconds);

 private:
  Game& game_;
  const ContentStore& store_;
  double nextCheck_ = 0;
  std::string scene_;  // the scene being watched
  FileStamp map_;      // its map as last seen
};

}  // namespace engine
