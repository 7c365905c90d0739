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
  b.customEnum(
      "anchor", "Anchor", enumNames(kAnchorNames),
      [](T& c, const FieldValue& v) { c.rect.anchor = static_cast<Anchor>(std::get<int>(v)); },
      "Screen point the rect hangs from, inside the safe margins", FieldValue(static_cast<int>(probe.rect.anchor)));
  b.custom(
      "x", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.x = std::get<float>(v); },
      "Horizontal offset from the anchor, logical pixels (right positive)", false, probe.rect.x);
  b.custom(
      "y", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.y = std::get<float>(v); },
      "Vertical offset from the anchor, logical pixels (down positive)", false, probe.rect.y);
  b.custom(
      "width", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.width = std::get<float>(v); },
      "Width in logical pixels (the screen is 720 high)", false, probe.rect.width);
  b.custom(
      "height", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.height = std::get<float>(v); },
      "Height in logical pixels", false, probe.rect.height);
}

}  // namespace engine
