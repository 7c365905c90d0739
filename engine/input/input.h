#pragma once
// Virtual inputs fed by on-screen controls, keyboard and gamepad.
//   const AxisId h = Input::axisId("Horizontal");   // resolve once, in start()
//   float x = Input::axis(h);                        // per frame, no lookup by name
// The axis eases toward the value pressed (unscaled time) and settles on exactly 0 shortly
// after release; an axis that nothing feeds reads 0.
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/widgets.h"

namespace engine {

using AxisId = int;

class Input {
 public:
  /// Id of a named virtual axis ("Horizontal"); -1 for an unknown name (reads 0).
  static AxisId axisId(std::string_view name);
  static float axis(AxisId id);
  static float getAxis(std::string_view name) { return axis(axisId(name)); }

  // Raw targets from the input layer (controls, keys, gamepad, tests, autopilot).
  /// Sets the value the axis eases toward (-1..1) from a source; sources are summed and clamped.
  static void setAxisTarget(AxisId id, int source, float value);
  /// Advances easing by `unscaledDelta` seconds (the game loop calls it once per frame).
  static void update(float unscaledDelta);
  static void reset();
  static constexpr int kSourceTouch = 0, kSourceKeyboard = 1, kSourceGamepad = 2, kSourceScript = 3;
  static constexpr int kSources = 4;
  /// Easing: the axis moves toward its target at kEaseRate units per second (full travel in
  /// 1/kEaseRate s), then snaps to the target once within kSnap, so a release reads exactly 0.
  static constexpr float kEaseRate = 8.0f, kSnap = 0.01f;
};

/// The on-screen joystick; its vertical value is positive up, 0 at rest or inside the dead zone.
class Joystick : public Component {
 public:
  float deadZone = 0.2f;   ///< fraction of the stick radius
  bool snapVertical = false;  ///< snap the vertical value to -1, 0 or +1
  bool snapHorizontal = false;
  float radius = 90;        ///< logical pixels
  Anchor anchor = Anchor::BottomRight;
  float marginX = 200, marginY = 160;  ///< centre's distance from the anchored screen edges, logical pixels
  std::string baseSprite;  ///< resource name of the ring drawn at the stick's place; empty draws a disc
  std::string knobSprite;  ///< resource name of the knob that follows the finger; empty draws a disc

  float horizontal() const { return horizontal_; }
  float vertical() const { return vertical_; }
  /// Sets the raw stick deflection (-1..1 each); applies dead zone and snap. Input layer and tests.
  void setRaw(float x, float y);
  /// The raw deflection last set (drawing the knob).
  float rawX() const { return rawX_; }
  float rawY() const { return rawY_; }

  void onAttach() override;
  void onDetach() override;

  // Engine-internal: whether real input (finger, key, pad) set the value last frame, so the
  // input layer releases it once and otherwise leaves values set by scripts alone.
  bool inputDriven = false;

 private:
  float rawX_ = 0, rawY_ = 0;
  float horizontal_ = 0, vertical_ = 0;
};

}  // namespace engine

namespace engine {

/// An on-screen button that feeds a virtual axis while a finger (or the mouse) is on it: the
/// left and right arrows feed "Horizontal" with -1 and +1. Each finger counts on its own, so
/// two fingers on two controls act together, and a finger sliding from one control to the
/// next moves the axis with it.
class AxisButton : public Component {
 public:
  std::string axis = "Horizontal";
  float value = 1;  ///< what a press feeds: -1 or +1
  UiRect rect{Anchor::BottomLeft, 0, 0, 140, 140};
  std::string sprite;  ///< resource name; empty draws an arrow
  Color color{1, 1, 1, 0.6f};

  /// Whether a finger is on it this frame (drawing, tests).
  bool pressed() const { return pressed_; }

  void onAttach() override;
  void onDetach() override;

  // Engine-internal.
  AxisId axisIdCached = -2;
  bool pressed_ = false;
};

}  // namespace engine
