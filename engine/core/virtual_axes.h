#pragma once
// Virtual axes, fed by the on-screen controls, keys, a gamepad and scripts:
//   const AxisId h = VirtualAxes::axisId("Horizontal");   // resolve once, in start()
//   float x = VirtualAxes::axis(h);                        // per frame, no lookup by name
// The axis eases toward the value pressed (unscaled time) and settles on exactly 0 shortly
// after release; an axis that nothing feeds reads 0. Class-wide like the clock: the game loop
// eases them, components read them.
#include <string_view>

namespace engine {

using AxisId = int;

class VirtualAxes {
 public:
  static constexpr int kAxes = 2;  ///< "Horizontal" (0) and "Vertical" (1)

  /// Id of a named virtual axis ("Horizontal"); -1 for an unknown name (reads 0).
  static AxisId axisId(std::string_view name);
  static float axis(AxisId id);
  static float getAxis(std::string_view name) { return axis(axisId(name)); }

  // Raw targets from the input layer (controls, keys, gamepad, tests, autopilot).
  /// Sets the value the axis eases toward (-1..1) from a source; sources are summed and clamped.
  static void setAxisTarget(AxisId id, int source, float value);
  /// Advances easing by `unscaledDelta` seconds (the game loop calls it once per frame).
  static void update(float unscaledDelta);
  /// The player's presses (touch, keys, pad) end at once, with no easing back from them: a new
  /// scene starts with none (Game does it on each load). An axis only scripts push is left as it is.
  static void dropPresses();
  static void reset();
  static constexpr int kSourceTouch = 0, kSourceKeyboard = 1, kSourceGamepad = 2, kSourceScript = 3;
  static constexpr int kSources = 4;
  /// Easing: the axis moves toward its target at kEaseRate units per second (full travel in
  /// 1/kEaseRate s), then snaps to the target once within kSnap, so a release reads exactly 0.
  static constexpr float kEaseRate = 8.0f, kSnap = 0.01f;
};

}  // namespace engine
