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

#include "engine/render/painter.h"
#include "engine/render/texture_cache.h"

namespace engine {

class Image;
class Scene;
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
};

}  // namespace engine
