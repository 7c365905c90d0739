// Registration of the screen-space widgets (image, button, text) under their content names,
// with every public field and a one-line doc.
#include "engine/core/registry.h"
#include "engine/ui/rect_fields.h"
#include "engine/ui/widgets.h"

namespace engine {
namespace {

constexpr const char* kLayerDoc =
    "Widget layer: a higher layer draws over every widget of lower ones and takes presses first (a dialog: 1)";

}  // namespace

void registerUiComponents(Registry& registry) {
  {
    auto b = registry.add<Image>("Image");
    b.doc("Screen-space image; a horizontal fill shows a bar filled from the left");
    rectFields(b);
    b.resource("sprite", &Image::sprite, ResourceKind::Sprite, "The image; empty draws a plain rectangle of the colour")
        .field("color", &Image::color, "Tint (or the colour of a plain rectangle)")
        .enumeration("fillMethod", &Image::fillMethod, "FillMethod", enumNames(kFillMethodNames),
                     "horizontal: filled from the left by the fill amount; none: drawn whole")
        .field("order", &Image::order, "Drawing order among the images of its layer: higher draws on top")
        .field("visible", &Image::visible, "False hides the image")
        .field("layer", &Image::layer, kLayerDoc)
        .field("modal", &Image::modal,
               "While shown, buttons of lower layers take no presses: a dialog's backdrop, which keeps every press")
        .custom(
            "fillAmount", FieldKind::Float, [](Image& i, const FieldValue& v) { i.setFillAmount(std::get<float>(v)); },
            "Initial fill amount, held within 0..1", false, 1.0f);
  }

  {
    auto b = registry.add<Button>("Button");
    b.doc("Screen-space button; a press calls the bound operation with its argument, also while paused");
    rectFields(b);
    b.resource("sprite", &Button::sprite, ResourceKind::Sprite, "Art of the button; empty draws a framed panel")
        .field("label", &Button::label, "Text on the button")
        .field("color", &Button::color, "Tint of the button")
        .field("interactable", &Button::interactable, "False shows the button dimmed and ignores presses")
        .resource("disabledSprite", &Button::disabledSprite, ResourceKind::Sprite,
                  "Drawn instead of the sprite while not interactable (empty: the sprite, dimmed)")
        .field("visible", &Button::visible, "False hides the button; a hidden button takes no presses")
        .field("layer", &Button::layer, kLayerDoc)
        .field("pauseButton", &Button::pauseButton,
               "Marks the scene's pause button: the pause key (Escape, P, Back, a gamepad's Start) presses it")
        .field("cancelButton", &Button::cancelButton,
               "Marks a dialog's way back (its No): Escape, Back or a gamepad's B presses it while it is shown")
        .field("target", &Button::target, "Object whose component's operation a press calls")
        .field("targetComponent", &Button::targetComponent, "Class of the component on the target (empty: any)")
        .field("method", &Button::method, "Operation called on a press, e.g. LoadLevel or pauseGame")
        .field("argument", &Button::argument, "Integer passed to operations that take one")
        .check([](Button& button, std::vector<std::string>& problems) {
          std::string problem;
          if (!button.bind(problem)) problems.push_back(problem);
        });
  }

  {
    auto b = registry.add<Text>("Text");
    b.doc("Screen-space text drawn with SDL2_ttf");
    rectFields(b);
    b.field("text", &Text::text, "The text shown")
        .resource("font", &Text::font, ResourceKind::Font, "The font (fonts/<name>.ttf)")
        .field("fontSize", &Text::fontSize, "Size in logical pixels")
        .field("color", &Text::color, "Colour of the text")
        .enumeration("align", &Text::align, "TextAlign", enumNames(kTextAlignNames), "Where the text sits in its rect")
        .field("visible", &Text::visible, "False hides the text")
        .field("layer", &Text::layer, kLayerDoc);
  }
}

}  // namespace engine
