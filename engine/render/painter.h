#pragma once
// Painter: how the passes' sprites, tiles and rectangles reach the SDL renderer (engine-internal).
//
//   Painter p(sdl, cache);
//   p.begin();                                   // each frame
//   p.sprite(t, cx, cy, hw, hh, angle, mirror, color);
//   p.flush();                                   // the frame's last batch
//
// Triangles are batched per texture and drawn with SDL_RenderGeometry. SDL's software renderer
// fills textured triangles pixel by pixel but blits fast, so there unrotated sprites, the
// background and the UI are blitted 1:1 (the texture cache rasterising SVGs at the exact size
// drawn); tinted or mirrored sprites blit a copy made once (TextureCache::variant()). Rotated
// sprites and untextured shapes stay triangles. drawCalls() counts runs of one texture either way.
// A null texture (a missing sprite) draws a magenta box.
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture_cache.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Vertex;

namespace engine {

struct ScreenRect;

/// What a missing sprite is drawn as.
inline constexpr Color kMissingColor{1, 0, 1, 1};

class Painter {
 public:
  Painter(SDL_Renderer* sdl, TextureCache& cache);
  ~Painter();
  Painter(const Painter&) = delete;
  Painter& operator=(const Painter&) = delete;

  /// SDL's software renderer: blits where it can.
  static bool isSoftware(SDL_Renderer* sdl);
  bool software() const { return software_; }

  /// A new frame: the draw calls counted from zero.
  void begin();
  /// Draws what is batched.
  void flush();
  /// Draw calls issued since begin().
  int drawCalls() const { return drawCalls_; }

  /// A sprite centred at (cx, cy) pixels, hw x hh half-size, rotated by `angle` (world
  /// radians, counter-clockwise), mirrored sideways when asked, times `c`; `t` null draws it missing.
  void sprite(TextureCache::Sized* t, float cx, float cy, float hw, float hh, float angle, bool mirror,
              const Color& c);
  /// One copy of a tiled sprite in the pixel rectangle (x, y, w, h): the left `u1` of the
  /// texture (the last copy cut off), mirrored when asked.
  void tile(const TextureCache::Sized* t, float x, float y, float w, float h, float u1, bool mirror, const Color& c);
  /// A background tiled sideways over `outW` pixels, tileW x tileH each, shifted by `scroll` pixels.
  void background(const TextureCache::Sized* t, float tileW, float tileH, float scroll, int outW);
  /// The texture (or, null, a flat colour) over a UI rectangle in logical units, its left `u1` when partly filled.
  void rect(SDL_Texture* tex, const ScreenRect& r, float u1, const Color& c, float ppu);
  /// An untextured quad (corners: top-left, top-right, bottom-right, bottom-left, in pixels).
  void shape(const Vec2 corners[4], const Color& c) { quad(nullptr, corners, 0, 1, 0, 1, c); }

 private:
  void quad(SDL_Texture* tex, const Vec2 corners[4], float u0, float u1, float v0, float v1, const Color& c);
  /// Software renderers only: the texture copied into the pixel rectangle (x, y, w, h) through
  /// SDL's blitter, 1:1 when the texture has that size (left `u1` of it for a partial fill).
  /// `run` is the texture this one is a copy of (a tinted or mirrored variant), for counting runs.
  void blit(SDL_Texture* tex, int tw, int th, float x, float y, float w, float h, float u1, bool mirror,
            const Color& c, bool opaque = false, const SDL_Texture* run = nullptr);
  void blit(TextureCache::Sized& t, float x, float y, float w, float h, bool mirror, const Color& c);
  /// Software renderers: `t` scaled into `dst`, tinted, blended or mirrored. SDL would stretch it
  /// into a surface made and freed for each call, then blit that 1:1; the same two steps here go
  /// through a buffer kept across frames, `opaque` copying without blending. False (nothing
  /// drawn) when `t` keeps no pixels.
  bool stretched(const TextureCache::Sized& t, const SDL_Rect& dst, bool mirror, const Color& c, bool opaque);

  SDL_Renderer* sdl_;
  TextureCache& cache_;
  bool software_;
  std::vector<SDL_Vertex> verts_;
  std::vector<int> indices_;
  SDL_Texture* batchTexture_ = nullptr;
  const SDL_Texture* blitRun_ = nullptr;  // the texture of the last blit: a run of one texture is one draw call
  // The stretch buffer of stretched(): a streaming texture, and its pixels seen as a surface.
  SDL_Texture* stretch_ = nullptr;
  SDL_Surface* stretchPixels_ = nullptr;
  int drawCalls_ = 0;
};

}  // namespace engine
