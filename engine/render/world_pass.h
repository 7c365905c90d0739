#pragma once
// WorldPass: the scene's world as its camera sees it (engine-internal; part of the Renderer).
//
// The world is seen through the scene's first Camera: orthographic, `size` half the view height
// in world units, the width following the screen. Its parallax background is tiled sideways,
// the full view high, scrolling at `parallax` of the camera's speed. Sprites are sorted by layer
// (Background, Default, Foreground), then order in layer, then the order they were added; a
// sprite wholly off screen is skipped. A tiled sprite draws only the copies that reach the view.
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/painter.h"
#include "engine/render/texture_cache.h"

namespace engine {

class Camera;
class Scene;
class SpriteRenderer;

class WorldPass {
 public:
  WorldPass(TextureCache& cache, Painter& painter);

  /// The scene's first camera, or null.
  static const Camera* cameraOf(const Scene& scene);
  /// Draws the background and the sprites of `scene` into an outW x outH output.
  void draw(const Scene& scene, const Camera& camera, int outW, int outH);
  /// Holds (TextureCache::hold) the textures of every sprite drawn by the last draw(), in view
  /// or not, and of its animations' other frames at the sprite's size, and the background's.
  void hold(const Camera& camera, int outW, int outH);
  /// A new scene: the sprites' remembered lookups are dropped.
  void newScene() { found_.clear(); }
  /// Sprites drawn by the last draw() (tiled ones once).
  int spritesDrawn() const { return spritesDrawn_; }

 private:
  /// Where a sprite lands on screen, in pixels, drawn with the art of an asset of `aspect`.
  struct Placed {
    float cx, cy, hw, hh;
    float angle;
    bool mirror;
    float tileW;  // a tiled sprite's copy width in pixels (at least 1); 0 when not tiled
  };
  struct View {
    Vec3 cam;
    float ppu, halfW, halfH;
  };
  static View view(const Camera& camera, int outW, int outH);
  static Placed place(const SpriteRenderer& s, float aspect, const View& v);
  /// The asset of `s`'s sprite, its lookup remembered while the name stays the same.
  TextureCache::Asset& assetOf(const SpriteRenderer& s);
  /// The scene's sprites, in drawing order, into items_.
  void collect(const Scene& scene);
  void drawTiled(const SpriteRenderer& s, TextureCache::Asset& a, const Placed& p, int outW);

  TextureCache& cache_;
  Painter& painter_;
  struct Found {
    std::string name;
    TextureCache::Asset* asset = nullptr;
  };
  std::unordered_map<const SpriteRenderer*, Found> found_;
  struct DrawItem {
    const SpriteRenderer* sprite;
    int layer;
    int order;
    unsigned seq;
  };
  std::vector<DrawItem> items_;
  int spritesDrawn_ = 0;
};

}  // namespace engine
