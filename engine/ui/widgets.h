#pragma once
// Screen-space widgets. Positions are in logical pixels from an anchored screen edge, inside
// the safe margin, so layouts hold from 16:9 to 21:9.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace engine {

/// The screen point a widget hangs from: a corner, an edge's middle or the centre.
enum class Anchor { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };
/// Content's names of the anchors, in the enum's order.
inline constexpr std::array<std::string_view, 9> kAnchorNames = {
    "top-left", "top", "top-right", "left", "center", "right", "bottom-left", "bottom", "bottom-right"};

/// How an image shows its fill amount.
enum class FillMethod { Horizontal, None };
inline constexpr std::array<std::string_view, 2> kFillMethodNames = {"horizontal", "none"};

/// Where a text sits in its rect.
enum class TextAlign { Left, Center, Right };
inline constexpr std::array<std::string_view, 3> kTextAlignNames = {"left", "center", "right"};

/// Placement shared by widgets.
struct UiRect {
  Anchor anchor = Anchor::TopLeft;
  float x = 0, y = 0;  ///< offset from the anchor, logical pixels (right/down positive)
  float width = 100, height = 40;
};

// Every widget has a `layer`: the widgets of a higher layer draw over all those of lower layers
// and take presses before them, so a dialog (layer 1) covers the menu (layer 0). Within a layer
// images draw first (by their `order`), then buttons with their labels, then texts.

class Image : public Component {
 public:
  UiRect rect;
  std::string sprite;
  Color color;
  FillMethod fillMethod = FillMethod::Horizontal;  ///< Horizontal: filled from the left
  bool visible = true;                             ///< a hidden image is not drawn
  int layer = 0;                                   ///< see above
  /// While shown, buttons of lower layers take no presses: the backdrop of a dialog, which keeps
  /// every press to itself (a press beside its own buttons does nothing).
  bool modal = false;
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
  std::string
      disabledSprite;  ///< drawn instead of `sprite` while not interactable (a locked level); empty dims `sprite`
  std::string label;
  Color color;
  bool interactable = true;
  bool visible = true;       ///< a hidden button is not drawn and takes no presses (dialogs open and close)
  int layer = 0;             ///< see above
  bool pauseButton = false;  ///< the pause key (Escape, P, Back, the pad's Start) presses it while visible
  /// A way-back key (Escape, Back, the pad's B) presses it while shown above any dialog, before
  /// the pause button: a dialog's "No", the pause panel's "Resume".
  bool cancelButton = false;
  /// The keyboard and gamepad focus is on it (set by the UI's dispatch, drawn as a highlight).
  bool focused = false;
  /// Binding: the operation `method` of the component `targetComponent` on `target`, with `argument`.
  GameObject* target = nullptr;
  std::string targetComponent;
  std::string method;
  int argument = 0;
  /// Presses the button as a player would (ignored when hidden; not interactable, it shakes).
  /// Returns whether it acted.
  bool press();
  /// Sideways offset of the short shake that answers a press on a disabled button (a locked
  /// level), logical pixels; 0 at rest.
  float shakeOffset() const;
  /// Time::time() of the last press refused because the button was not interactable, -1 for none.
  double refusedAt() const { return refusedAt_; }
  /// Resolves the binding; false with a message when the target has no such operation.
  bool bind(std::string& problem);

  void onAttach() override;
  void onDetach() override;

 private:
  // The resolved binding.
  Component* boundComponent_ = nullptr;
  void (*boundCall_)(Component&, int) = nullptr;
  std::weak_ptr<void> boundLife_;  // expires with the bound component
  double refusedAt_ = -1;
};

class Text : public Component {
 public:
  UiRect rect;
  std::string text;
  std::string font = "DejaVuSans";
  float fontSize = 32;  ///< logical pixels
  Color color;
  TextAlign align = TextAlign::Center;
  bool visible = true;  ///< a hidden text is not drawn
  int layer = 0;        ///< see above

  void onAttach() override;
  void onDetach() override;
};

/// Registers the screen-space widgets under their names (Image, Button, Text).
void registerUiComponents(class Registry& registry);

}  // namespace engine
