#pragma once
// UiPass: the scene's widgets over the world, then the on-screen controls (engine-internal;
// part of the Renderer).
//
// Images go in order (equal orders in the order they were added), a horizontally filled one
// cut at its fill amount; then buttons (a disabled one dimmed and faded, or shown with its own
// disabled sprite), with their labels; then texts. The on-screen joystick and axis buttons come
// last, when the caller shows them (hidden while keys or a gamepad are in use), or just below
// the layer of an open dialog's veil (a modal image), which covers them with the level; without
// sprites they are drawn as shapes. The joystick is the jump control: its base is drawn as a
// button, and its knob only while something pushes it. A widget whose sprite is missing draws a magenta box.
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/painter.h"
#include "engine/render/texture_cache.h"

struct SDL_Texture;

namespace engine {

class AxisButton;
class Button;
class Image;
class Joystick;
class Scene;
class Text;
struct ScreenLayout;
struct ScreenRect;

class UiPass {
 public:
  UiPass(TextureCache& cache, Painter& painter);

  void draw(const Scene& scene, const ScreenLayout& layout, bool showControls);
  /// Holds (TextureCache::hold) the textures of every widget and control of the scene at the
  /// size draw() would ask for, shown or not.
  void hold(const Scene& scene, const ScreenLayout& layout);

 private:
  TextureCache& cache_;
  Painter& painter_;
  std::vector<const Image*> images_;  // this frame's images in drawing order
  std::vector<int> layers_;           // this frame's widget layers, lowest first
  struct WidgetSprite {
    std::string name;
    TextureCache::Asset* asset = nullptr;
  };
  std::vector<WidgetSprite> widgetSprites_;  // draw()'s sprites by name, in drawing order
  std::size_t slot_ = 0;                     // the next of widgetSprites_ this frame
  float ppu_ = 1;                            // this frame's output pixels per logical pixel

  /// The texture of sprite `name` at the size of `r` through the next slot; null for no name or
  /// a missing sprite.
  SDL_Texture* spriteTexture(const std::string& name, const ScreenRect& r);
  /// This frame's visible images in drawing order (images_) and the layers in use (layers_).
  void gatherLayers(const Scene& scene);
  void drawImage(const Image& img, const ScreenLayout& layout);
  void drawButton(const Button& b, const ScreenLayout& layout);
  void drawText(const Text& t, const ScreenLayout& layout);
  /// The axis buttons, then the joysticks.
  void drawControls(const Scene& scene, const ScreenLayout& layout);
  void drawAxisButton(const AxisButton& b, const ScreenLayout& layout);
  void drawJoystick(const Joystick& j, const ScreenLayout& layout);
  /// A filled disc of logical `radius` about `centre`, as 12 quads.
  void disc(Vec2 centre, float radius, const Color& color);
};

}  // namespace engine
