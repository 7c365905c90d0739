// Registration of the presentation components (rendering, animation, audio, input, UI) under
// their content names, with every public field and a one-line doc.
#include "engine/audio/audio.h"
#include "engine/content/store.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/engine.h"
#include "engine/input/input.h"
#include "engine/render/animator.h"
#include "engine/render/animator_controller.h"
#include "engine/render/camera.h"
#include "engine/render/sprite.h"
#include "engine/ui/widgets.h"

namespace engine {
namespace {

// Copies a fixed list of string views into strings the caller owns. The order is kept, so entry i
// of the result is entry i of the list.
template <std::size_t N>
std::vector<std::string> names(const std::array<std::string_view, N>& list) {
  // The iterator pair picks vector's range constructor, which builds each std::string explicitly;
  // a string_view does not convert to std::string implicitly.
  return {list.begin(), list.end()};
}

// UiRect members are flat fields of the widget: anchor, x, y, width, height.
template <class T>
void rectFields(TypeBuilder<T>& b) {
  // A default-constructed widget supplies the defaults, so a widget type whose rect starts out
  // differently registers its own values and none are repeated here. T must therefore be
  // default-constructible.
  const T probe;
  FieldValue anchor, x, y, w, h;
  // The anchor travels as an integer in i and the four measures as floats in f. The setters below
  // read the same members, so a changed field kind has to change on both sides.
  anchor.i = static_cast<int>(probe.rect.anchor);
  x.f = probe.rect.x;
  y.f = probe.rect.y;
  w.f = probe.rect.width;
  h.f = probe.rect.height;
  // Setters are needed here because a pointer to member cannot name a member of the nested rect,
  // as the plain field calls elsewhere do with direct members.
  b.customEnum("anchor", "Anchor", names(kAnchorNames),
               [](T& c, const FieldValue& v) { c.rect.anchor = static_cast<Anchor>(v.i); },
               "Screen point the rect hangs from, inside the safe margins", anchor);
  // This setter and the three after it write one member each, so the fields can be applied in any
  // order.
  b.custom("x", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.x = v.f; },
           "Horizontal offset from the anchor, logical pixels (right positive)", false, x);
  b.custom("y", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.y = v.f; },
           "Vertical offset from the anchor, logical pixels (down positive)", false, y);
  b.custom("width", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.width = v.f; },
           "Width in logical pixels (the screen is 720 high)", false, w);
  b.custom("height", FieldKind::Float, [](T& c, const FieldValue& v) { c.rect.height = v.f; },
           "Height in logical pixels", false, h);
}

// Shared by Image, Button and Text, so the wording has to stay true of all three.
constexpr const char* kLayerDoc =
    "Widget layer: a higher layer draws over every widget of lower ones and takes presses first (a dialog: 1)";

// Reports what would keep the animator from drawing, without changing the component: the
// controller is loaded into a local and dropped at the end. A missing name or a failed load ends
// the check with one problem; otherwise each frame whose sprite is not found adds one, so a sprite
// missing from two frames is listed twice.
void checkAnimator(Animator& a, std::vector<std::string>& problems) {
  // Tested before loading, so an unset name gets its own message instead of a loader's failure.
  if (a.controller.empty()) {
    problems.push_back("no controller is set (a name in animations/)");
    return;
  }
  // The store is reached through the object's scene, so the component must already sit on an
  // object in a scene when the check runs.
  const ContentStore& store = a.gameObject().scene().content();
  std::string problem;
  auto c = loadAnimationController(store, a.controller, problem);
  // There are no states to walk without a controller, and the loop below dereferences it.
  if (!c) {
    problems.push_back(problem);
    return;
  }
  // The lookup the renderer makes, so a frame the check accepts is a frame that is drawn.
  std::string file;
  // The walk goes on after a miss, so one run lists every bad frame. The message carries the
  // controller's file and the state's name because the same sprite may be used by several states.
  for (const auto& s : c->states)
    for (const auto& f : s.frames)
      if (!store.find(ResourceKind::Sprite, f, file, &problem))
        problems.push_back(c->file + ": state \"" + s.name + "\": " + problem);
}

}  // namespace

void registerPresentationComponents(Registry& registry) {
  registry.add<SpriteRenderer>("SpriteRenderer")
      .doc("Draws a sprite at the object's position, rotation and scale (negative x scale mirrors)")
      .resource("sprite", &SpriteRenderer::sprite, ResourceKind::Sprite, "The sprite drawn (sprites/<name>.svg or .png)")
      .field("color", &SpriteRenderer::color, "Tint multiplied into the sprite; channels above 1 saturate")
      .field("width", &SpriteRenderer::width, "Width in world units at scale 1; 0 takes the object's size")
      .field("height", &SpriteRenderer::height, "Height in world units at scale 1; 0 takes the object's size")
      .enumeration("sortingLayer", &SpriteRenderer::sortingLayer, "SortingLayer", names(kSortingLayerNames),
                   "Drawn behind (Background) or in front of (Foreground) the Default layer")
      .field("orderInLayer", &SpriteRenderer::orderInLayer, "Higher draws later (on top) within the layer")
      .field("flipX", &SpriteRenderer::flipX, "Mirrors the sprite horizontally")
      .field("tileWidth", &SpriteRenderer::tileWidth,
             "Repeats the sprite sideways every this many world units (at scale 1), e.g. a stretch of ground; 0 stretches it");

  registry.add<Animator>("Animator")
      .doc("Animation controller: float and bool parameters drive states of sprite frames")
      .resource("controller", &Animator::controller, ResourceKind::Animation, "The controller (animations/<name>.json)")
      .needs("SpriteRenderer")
      .check(checkAnimator);

  registry.add<Camera>("Camera")
      .doc("Orthographic view centred on its object")
      .field("size", &Camera::size, "Half the view height in world units")
      .field("background", &Camera::background, "Colour behind everything")
      .resource("backgroundSprite", &Camera::backgroundSprite, ResourceKind::Sprite,
             "Parallax background, tiled sideways at the full view height and centred on the screen (optional)")
      .field("parallax", &Camera::parallax, "Background scroll per unit of camera travel (0 fixed, 1 with the world)");

  registry.add<AudioSource>("AudioSource")
      .doc("Plays sound clips once, mixed over what it already plays")
      .field("volume", &AudioSource::volume, "Volume 0..1");

  registry.add<Joystick>("Joystick")
      .doc("On-screen joystick; its vertical value is positive up and 0 at rest or in the dead zone")
      .field("deadZone", &Joystick::deadZone, "Deflection below this fraction of the radius reads 0")
      .field("snapVertical", &Joystick::snapVertical, "Snaps the vertical value to -1, 0 or +1")
      .field("snapHorizontal", &Joystick::snapHorizontal, "Snaps the horizontal value to -1, 0 or +1")
      .field("pressPushesUp", &Joystick::pressPushesUp,
             "A jump button: a finger anywhere on it pushes it fully up while it stays down")
      .field("radius", &Joystick::radius, "Stick radius in logical pixels")
      .enumeration("anchor", &Joystick::anchor, "Anchor", names(kAnchorNames),
                   "Screen corner or edge the stick is placed from, e.g. bottom-right")
      .field("marginX", &Joystick::marginX, "Centre's distance from the anchored side edge, logical pixels")
      .field("marginY", &Joystick::marginY, "Centre's distance from the anchored top or bottom edge, logical pixels")
      .resource("baseSprite", &Joystick::baseSprite, ResourceKind::Sprite, "Ring drawn at the stick's place (empty: a disc)")
      .resource("knobSprite", &Joystick::knobSprite, ResourceKind::Sprite, "Knob that follows the finger (empty: a disc)");

  {
    auto b = registry.add<AxisButton>("AxisButton");
    b.doc("On-screen button that feeds a virtual axis while touched (the run arrows)")
        .field("axis", &AxisButton::axis, "Virtual axis fed, e.g. Horizontal")
        .field("value", &AxisButton::value, "Value fed while pressed: -1 or +1");
    rectFields(b);
    b.resource("sprite", &AxisButton::sprite, ResourceKind::Sprite, "Art of the button; empty draws an arrow")
        .field("color", &AxisButton::color, "Tint of the button");
  }

  {
    auto b = registry.add<Image>("Image");
    b.doc("Screen-space image; a horizontal fill shows a bar filled from the left");
    rectFields(b);
    FieldValue fill;
    fill.f = 1;
    b.resource("sprite", &Image::sprite, ResourceKind::Sprite, "The image; empty draws a plain rectangle of the colour")
        .field("color", &Image::color, "Tint (or the colour of a plain rectangle)")
        .enumeration("fillMethod", &Image::fillMethod, "FillMethod", names(kFillMethodNames),
                     "horizontal: filled from the left by the fill amount; none: drawn whole")
        .field("order", &Image::order, "Drawing order among the images of its layer: higher draws on top")
        .field("visible", &Image::visible, "False hides the image")
        .field("layer", &Image::layer, kLayerDoc)
        .field("modal", &Image::modal,
               "While shown, buttons of lower layers take no presses: a dialog's backdrop, which keeps every press")
        .custom("fillAmount", FieldKind::Float, [](Image& i, const FieldValue& v) { i.setFillAmount(v.f); },
                "Initial fill amount, held within 0..1", false, fill);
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
        .enumeration("align", &Text::align, "TextAlign", names(kTextAlignNames), "Where the text sits in its rect")
        .field("visible", &Text::visible, "False hides the text")
        .field("layer", &Text::layer, kLayerDoc);
  }
}

}  // namespace engine
