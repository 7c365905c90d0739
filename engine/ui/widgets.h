#pragma once
// Screen-space widgets. Positions are in logical pixels from an anchored screen edge, inside
// the safe margin, so layouts hold from 16:9 to 21:9.
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

/// Placement shared by widgets.
struct UiRect {
  std::string anchor = "top-left";  ///< top-left, top, top-right, left, center, right, bottom-left, bottom, bottom-right
  float x = 0, y = 0;               ///< offset from the anchor, logical pixels (right/down positive)
  float width = 100, height = 40;
};

class Image : public Component {
 public:
  UiRect rect;
  std::string sprite;
  Color color;
  std::string fillMethod = "horizontal";  ///< horizontal (from the left) or none
  bool visible = true;  ///< a hidden image is not drawn
  int order = 0;  ///< drawing order among images: higher draws on top (a bar's fill over its frame)
  float fillAmount() const { return fill_; }
  /// Held within 0..1.
  void setFillAmount(float amount) { fill_ = amount < 0 ? 0 : (amount > 1 ? 1 : amount); }

  void onAttach() override;
  void onDetach() override;

 private:
  float fill_ = 1;
};

class Button : public Component {
 public:
  UiRect rect;
  std::string sprite;
  std::string disabledSprite;  ///< drawn instead of `sprite` while not interactable (a locked level); empty dims `sprite`
  std::string label;
  Color color;
  bool interactable = true;
  bool visible = true;  ///< a hidden button is not drawn and takes no presses (dialogs open and close)
  /// Binding: the operation `method` of the component `targetComponent` on `target`, with `argument`.
  GameObject* target = nullptr;
  std::string targetComponent;
  std::string method;
  int argument = 0;
  /// Presses the button as a player would (ignored when hidden or not interactable). Returns whether it acted.
  bool press();
  /// Resolves the binding; false with a message when the target has no such operation.
  bool bind(std::string& problem);

  // Engine-internal: resolved binding.
  Component* boundComponent = nullptr;
  void (*boundCall)(Component&, int) = nullptr;
  std::weak_ptr<void> boundLife;  ///< expires with the bound component

  void onAttach() override;
  void onDetach() override;
};

class Text : public Component {
 public:
  UiRect rect;
  std::string text;
  std::string font = "DejaVuSans";
  float fontSize = 32;  ///< logical pixels
  Color color;
  std::string align = "center";  ///< left, center, right
  bool visible = true;  ///< a hidden text is not drawn

  void onAttach() override;
  void onDetach() override;
};

}  // namespace engine
