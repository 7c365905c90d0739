#pragma once
// A widget's placement (UiRect) as registered fields, for the registration of every component
// that has a `rect`: the widgets here and the on-screen controls' axis buttons.
#include "engine/core/registry.h"
#include "engine/ui/widgets.h"

namespace engine {

// UiRect members are flat fields of the widget: anchor, x, y, width, height.
template <class T>
void rectFields(TypeBuilder<T>& b) {
  const T probe;
  FieldValue anchor, x, y, w, h;
  anchor.i = static_cast<int>(probe.rect.anchor);
  x.f = probe.rect.x;
  y.f = probe.rect.y;
  w.f = probe.rect.width;
  h.f = probe.rect.height;
  b.customEnum("anchor", "Anchor", enumNames(kAnchorNames),
               [](T& c, const FieldValue& v) { c.rect.anchor = static_cast<Anchor>(v.i); },
               "Screen point the rect hangs from, inside the safe margins", anchor);
  b.custom("x", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.x = v.f; },
           "Horizontal offset from the anchor, logical pixels (right positive)", false, x);
  b.custom("y", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.y = v.f; },
           "Vertical offset from the anchor, logical pixels (down positive)", false, y);
  b.custom("width", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.width = v.f; },
           "Width in logical pixels (the screen is 720 high)", false, w);
  b.custom("height", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.height = v.f; },
           "Height in logical pixels", false, h);
}

}  // namespace engine
