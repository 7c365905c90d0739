#pragma once
// The frame clock. All values are in seconds.
// - deltaTime(): this frame's real delta (clamped) times the time scale.
// - fixedTime(): the fixed-step clock, advanced by kFixedStep with every physics step.
// - timeScale(): global, survives scene loads; 0 freezes delta time, physics and the fixed clock.
// Only the game loop advances the clock; components read it.

namespace engine {

class Time {
 public:
  static constexpr float kFixedStep = 0.02f;
  /// A stall (debugger, app in background) never advances the world by more than this per frame.
  static constexpr float kMaxRealDelta = 0.1f;
  /// Physics steps per frame are capped so a slow frame cannot spiral.
  static constexpr int kMaxStepsPerFrame = 5;

  static float deltaTime() { return delta_; }
  static float unscaledDeltaTime() { return unscaledDelta_; }
  /// Scaled time since program start.
  static double time() { return time_; }
  static float fixedTime() { return static_cast<float>(fixedSteps_ * static_cast<double>(kFixedStep)); }
  static long long fixedStepCount() { return fixedSteps_; }
  static float timeScale() { return scale_; }
  static void setTimeScale(float scale) { scale_ = scale < 0 ? 0 : scale; }

  /// Real seconds on a monotonic clock, from an arbitrary start, whatever the time scale: for
  /// what the program does on the wall clock (the scene watcher's once a second).
  static double realSeconds();

  // Game loop only.
  static void beginFrame(float realDelta);
  static void advanceFixedStep() { ++fixedSteps_; }
  /// Back to program-start state (tests).
  static void reset();

 private:
  static inline float delta_ = 0, unscaledDelta_ = 0, scale_ = 1;
  static inline double time_ = 0;
  static inline long long fixedSteps_ = 0;
};

}  // namespace engine
