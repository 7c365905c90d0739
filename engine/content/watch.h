#pragma once
// Hot reload for level designers (`boneyard --watch`): the app calls poll() every frame; once a
// second it compares the active scene file's modification time and size with what it saw, and
// when they changed (Tiled saved the map) it asks the game to reload that scene at the end of
// the frame. No threads: one stat() a second on the main thread.
//
//   engine::SceneWatcher watcher(game);
//   while (running) { ...; watcher.poll(SDL_GetTicks64() / 1000.0); game.frame(dt); }
#include <string>

namespace engine {

class Game;

class SceneWatcher {
 public:
  explicit SceneWatcher(Game& game) : game_(game) {}

  /// `nowSeconds`: a monotonic clock in seconds. Returns true when it requested a reload.
  /// A scene that failed to load stays watched, so saving a fixed file loads it.
  bool poll(double nowSeconds);

 private:
  Game& game_;
  double nextCheck_ = 0;
  std::string scene_;  // the scene being watched
  long long stamp_ = -1;  // modification time (ns) of the file as last seen; -1: no file
  long long size_ = -1;
};

}  // namespace engine
