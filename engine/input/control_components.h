#pragma once
// The on-screen controls: the joystick and the axis buttons (the run arrows). The input layer
// (OnScreenControls) lays the frame's fingers over them; the virtual axes they feed are core's
// (engine/core/virtual_axes.h).
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/virtual_axes.h"
#include "engine/ui/widgets.h"

namespace engine {

struct ScreenLayout;
class OnScreenControls;

/// The on-screen joystick; its vertical value is positive up, 0 at rest or inside the dead zone.
class Joystick : public Component {
 public:
  float deadZone = 0.2f;      ///< fraction of the stick radius
  bool snapVertical = false;  ///< snap the vertical value to -1, 0 or +1
  bool snapHorizontal = false;
  /// A jump button rather than a stick: a finger anywhere on its touch area pushes it fully up
  /// (vertical 1, horizontal 0) for as long as it stays down, and the knob is drawn up.
  bool pressPushesUp = false;
  float radius = 90;  ///< logical pixels
  Anchor anchor = Anchor::BottomRight;
  float marginX = 200, marginY = 160;  ///< centre's distance from the anchored screen edges, logical pixels
  std::string baseSprite;              ///< resource name of the ring drawn at the stick's place; empty draws a disc
  std::string knobSprite;              ///< resource name of the knob that follows the finger; empty draws a disc

  float horizontal() const { return horizontal_; }
  float vertical() const { return vertical_; }
  /// Sets the raw stick deflection (-1..1 each); applies dead zone and snap. Input layer and tests.
  void setRaw(float x, float y);
  /// The raw deflection last set (drawing the knob).
  float rawX() const { return rawX_; }
  float rawY() const { return rawY_; }
  /// The stick's centre on `layout`: `marginX`, `marginY` in from the anchored edges of the safe area.
  Vec2 centre(const ScreenLayout& layout) const;
  /// A finger going down this far from the centre grabs the stick (its touch area), logical pixels.
  float reach() const { return radius * kGrabReach; }
  static constexpr float kGrabReach = 1.5f;  ///< the touch area's radius, in stick radii

  void onAttach() override;
  void onDetach() override;

 private:
  friend class OnScreenControls;
  float rawX_ = 0, rawY_ = 0;
  float horizontal_ = 0, vertical_ = 0;
  // Whether real input (finger, key, pad) set the value last frame, so the input layer releases
  // it once and otherwise leaves values set by scripts alone.
  bool inputDriven_ = false;
};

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

 private:
  friend class OnScreenControls;
  AxisId axisId_ = -2;  // `axis` resolved on the first frame it is walked
  bool pressed_ = false;
};

/// Registers the on-screen controls under their names (Joystick, AxisButton).
void registerInputComponents(class Registry& registry);

}  // namespace engine
