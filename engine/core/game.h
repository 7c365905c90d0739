#pragma once
// Game: the frame loop over the active scene and the scene catalogue.
//
// One frame (frame()) runs, in order: the frame's input (through the press gate, which keeps each
// press to the scene and the state it began in; then the keys' and the pad's axes, then the
// input listeners: the on-screen controls and the UI's button presses, also at time scale 0),
// easing of the virtual axes, physics in fixed steps of scaled time with contacts delivered
// after each step, start hooks of new components, frame ticks, due timers and end-of-frame
// removals, and finally a requested scene load, which replaces the whole scene. Platform events
// and rendering happen around frame(), in the window or the headless runner.
//
// Components reach the loader through SceneManager's class-wide operations.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/frame_input.h"
#include "engine/core/press_gate.h"
#include "engine/core/scene.h"

namespace engine {

/// Told of the game's scene changes, in order: a scene about to go (its objects still alive),
/// then the next one made and started. The renderer, the input layer and the autopilot listen,
/// so nothing has to guess a change from a scene's address or a counter.
class SceneListener {
 public:
  virtual void sceneUnloading(Scene& scene) { (void)scene; }
  virtual void sceneLoaded(Scene& scene) { (void)scene; }

 protected:
  ~SceneListener() = default;
};

/// Takes each frame's input first thing in the frame, before physics and also at time scale 0, in
/// the order added. The runner adds the on-screen controls, then the UI's buttons; a game without
/// listeners runs on scripted input alone (tests, benchmarks).
class FrameInputListener {
 public:
  virtual void frameInput(Scene& scene, const FrameInput& input) = 0;

 protected:
  ~FrameInputListener() = default;
};

class Game {
 public:
  /// Builds the scene of the given name and build index, or returns null with its errors.
  using SceneFactory =
      std::function<std::unique_ptr<Scene>(std::string_view name, int buildIndex, std::vector<ContentError>& errors)>;

  /// `catalogue`: scene names by build index.
  Game(std::vector<std::string> catalogue, SceneFactory factory);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  /// Replaces the scene at once (program start, tests). False when the scene is missing or broken;
  /// the errors are then in errors() and no scene is active.
  bool loadNow(std::string_view name);
  /// Requests a load at the end of the current frame; the caller's remaining steps still run.
  /// Unknown names and indices are logged and ignored.
  void requestLoad(std::string_view name);
  void requestLoad(int buildIndex);

  /// One frame. `realDelta` is the wall-clock time since the previous frame, in seconds; `input`
  /// is what the player did since then.
  void frame(float realDelta, const FrameInput& input);
  /// A frame without player input (tests, benchmarks, scripted runs).
  void frame(float realDelta);

  Scene* scene() const { return scene_.get(); }
  const std::vector<ContentError>& errors() const { return errors_; }
  const std::vector<std::string>& catalogue() const { return catalogue_; }
  /// -1 when the name is not in the catalogue.
  int buildIndexOf(std::string_view name) const;
  long long frameCount() const { return frames_; }
  /// Number of scene loads completed (tests).
  long long loadCount() const { return loads_; }

  /// Tells `listener` of every scene change from now on, until removed; it must outlive the
  /// game or be removed first.
  void addSceneListener(SceneListener& listener);
  void removeSceneListener(SceneListener& listener);
  /// Hands every frame's input to `listener` from now on, until removed; same lifetime rule.
  void addInputListener(FrameInputListener& listener);
  void removeInputListener(FrameInputListener& listener);

  /// The game whose frame is running (or the last one created); SceneManager goes through it.
  static Game* current();

 private:
  void applyPendingLoad();
  std::vector<std::string> catalogue_;
  SceneFactory factory_;
  std::unique_ptr<Scene> scene_;
  std::vector<ContentError> errors_;
  std::string pendingLoad_;
  bool hasPendingLoad_ = false;
  long long frames_ = 0;
  long long loads_ = 0;
  PressGate gate_;  // presses act only in the scene and state they began in
  std::vector<SceneListener*> listeners_;
  std::vector<FrameInputListener*> inputListeners_;
  Game* previous_;
};

/// The scene loader as components see it.
class SceneManager {
 public:
  static void loadScene(std::string_view name);
  static void loadScene(int buildIndex);
  /// Build index of the active scene, -1 when none.
  static int activeBuildIndex();
  static std::string_view activeSceneName();
};

}  // namespace engine
