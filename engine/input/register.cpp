// Registration of the on-screen controls (joystick, axis buttons) under their content names,
// with every public field and a one-line doc.
#include "engine/core/registry.h"
#include "engine/input/control_components.h"
#include "engine/ui/rect_fields.h"

namespace engine {

void registerInputComponents(Registry& registry) {
  registry.add<Joystick>("Joystick")
      .doc("On-screen joystick; its vertical value is positive up and 0 at rest or in the dead zone")
      .field("deadZone", &Joystick::deadZone, "Deflection below this fraction of the radius reads 0")
      .field("snapVertical", &Joystick::snapVertical, "Snaps the vertical value to -1, 0 or +1")
      .field("snapHorizontal", &Joystick::snapHorizontal, "Snaps the horizontal value to -1, 0 or +1")
      .field("pressPushesUp", &Joystick::pressPushesUp,
             "A jump button: a finger anywhere on it pushes it fully up while it stays down")
      .field("radius", &Joystick::radius, "Stick radius in logical pixels")
      .enumeration("anchor", &Joystick::anchor, "Anchor", enumNames(kAnchorNames),
                   "Screen corner or edge the stick is placed from, e.g. bottom-right")
      .field("marginX", &Joystick::marginX, "Centre's distance from the anchored side edge, logical pixels")
      .field("marginY", &Joystick::marginY, "Centre's distance from the anchored top or bottom edge, logical pixels")
      .resource("baseSprite", &Joystick::baseSprite, ResourceKind::Sprite,
                "Ring drawn at the stick's place (empty: a disc)")
      .resource("knobSprite", &Joystick::knobSprite, ResourceKind::Sprite,
                "Knob that follows the finger (empty: a disc)");

  {
    auto b = registry.add<AxisButton>("AxisButton");
    b.doc("On-screen button that feeds a virtual axis while touched (the run arrows)")
        .field("axis", &AxisButton::axis, "Virtual axis fed, e.g. Horizontal")
        .field("value", &AxisButton::value, "Value fed while pressed: -1 or +1");
    rectFields(b);
    b.resource("sprite", &AxisButton::sprite, ResourceKind::Sprite, "Art of the button; empty draws an arrow")
        .field("color", &AxisButton::color, "Tint of the button");
  }
}

}  // namespace engine
