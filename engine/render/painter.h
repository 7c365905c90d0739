#pragma once
// Painter: how the passes' sprites, tiles and rectangles reach the SDL renderer (engine-internal).
//
//   Painter p(sdl, cache);
//   p.begin(background);                         // each frame: the screen cleared to it
//   p.sprite(t, cx, cy, hw, hh, angle, mirror, color);
//   p.finish(cache.texturesMade() + cache.variantsMade());   // the frame drawn
//
// A frame's calls are recorded and drawn at finish(). With skipUnchanged(true) (a window) a frame
// that is the last one again, call for call, with no texture made since (a texture freed and
// another made at its address is a new texture), is not drawn: an idle menu costs nothing.
//
// Triangles are batched per texture and drawn with SDL_RenderGeometry. SDL's software renderer
// fills textured triangles pixel by pixel but blits fast, so there unrotated sprites, the
// background and the UI are blitted 1:1 (the texture cache rasterising SVGs at the exact size
// drawn); tinted or mirrored sprites blit a copy made once (TextureCache::variant()). Rotated
// sprites and untextured shapes stay triangles. drawCalls() counts runs of one texture either way.
// A null texture (a missing sprite) draws a magenta box.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/layout.h"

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

  /// A new frame, cleared to `clear`: the draw calls counted from zero.
  /// `view`, when given: the part of the output the game draws in (the rest is cleared black);
  /// `clear` then fills only it.
  void begin(const Color& clear, const ViewRect* view = nullptr);
  /// A frame drawn over what the target holds, without clearing it first.
  void begin();
  /// Draws the frame recorded since begin(), unless skipUnchanged() is on and it is the frame
  /// drawn last with no texture made since (`textureMark` counts the textures made) and no
  /// redraw() asked for. True when it was drawn.
  bool finish(long long textureMark);
  /// Whether a frame like the last is left undrawn (off: every frame is drawn).
  void skipUnchanged(bool on) { skipUnchanged_ = on; }
  /// The next frame is drawn whatever it holds (the window lost its pixels, a picture is taken).
  void redraw() { redraw_ = true; }
  /// Draw calls issued since begin().
  int drawCalls() const { return drawCalls_; }
  /// Bytes of the stretch buffers (software renderers): a viewport's worth each at most.
  std::size_t stretchBytes() const;

  /// A sprite centred at (cx, cy) pixels, hw x hh half-size, rotated by `angle` (world
  /// radians, counter-clockwise), mirrored sideways when asked, times `c`; `t` null draws it missing.
  void sprite(TextureCache::Sized* t, float cx, float cy, float hw, float hh, float angle, bool mirror, const Color& c);
  /// One copy of a tiled sprite in the pixel rectangle (x, y, w, h): the left `u1` of the
  /// texture (the last copy cut off), mirrored when asked.
  void tile(TextureCache::Sized* t, float x, float y, float w, float h, float u1, bool mirror, const Color& c);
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
  void blit(SDL_Texture* tex, int tw, int th, float x, float y, float w, float h, float u1, bool mirror, const Color& c,
            bool opaque = false, const SDL_Texture* run = nullptr);
  void blit(TextureCache::Sized& t, float x, float y, float w, float h, bool mirror, const Color& c);
  /// Software renderers: `from` scaled into `dst`, tinted, blended or mirrored. SDL would stretch it
  /// into a surface made and freed for each call, then blit that 1:1; the same two steps here go
  /// through a buffer kept across frames, `opaque` copying without blending. Only the part of
  /// `dst` inside the viewport is stretched when `dst` is larger than the viewport (a sprite far
  /// larger than the screen), so a buffer is never larger than the screen. False (nothing
  /// drawn) when it cannot (then the call is a plain blit).
  bool stretched(SDL_Surface* from, const SDL_Rect& dst, bool mirror, std::uint32_t rgba, bool opaque);

  /// One call to SDL: a clear, a blit (software renderers) or a batch of triangles.
  struct Call {
    enum Kind : std::uint8_t { Clear, Viewport, Fill, Blit, Stretch, Triangles } kind = Clear;
    bool mirror = false;
    bool opaque = false;
    std::uint32_t color = 0;  // r, g, b, a bytes
    SDL_Texture* texture = nullptr;
    SDL_Surface* pixels = nullptr;                                   // a stretch: the raster it is stretched from
    int src[4] = {}, dst[4] = {};                                    // blits, the viewport: x, y, w, h
    int firstVertex = 0, vertices = 0, firstIndex = 0, indices = 0;  // triangles
    bool operator==(const Call&) const = default;
  };
  /// The frame's open batch of triangles, as one call.
  void closeBatch();
  void issue(const Call& c);

  SDL_Renderer* sdl_;
  TextureCache& cache_;
  bool software_;
  // This frame's calls and the vertices and indices of its triangles (indices from the batch's
  // first vertex), and the last frame drawn's: swapped, so the frame path keeps its buffers.
  std::vector<Call> calls_, lastCalls_;
  std::vector<SDL_Vertex> verts_, lastVerts_;
  std::vector<int> indices_, lastIndices_;
  long long lastMark_ = -1;
  bool skipUnchanged_ = false;
  bool redraw_ = true;
  int batchVertex_ = 0, batchIndex_ = 0;  // where the open batch starts
  SDL_Texture* batchTexture_ = nullptr;
  const SDL_Texture* blitRun_ = nullptr;  // the texture of the last blit: a run of one texture is one draw call
  // The stretch buffers of stretched(): a streaming texture, and its pixels seen as a surface.
  // One for each set of SDL's blit flags (colour modulated, alpha modulated, copied without
  // blending): a buffer blitted with other flags than its last blit has SDL map its blit anew,
  // which allocates. Each grows to the largest part of the screen stretched into it.
  struct StretchBuffer {
    SDL_Texture* texture = nullptr;
    SDL_Surface* pixels = nullptr;
  };
  StretchBuffer stretch_[8];
  /// The buffer for `flags`, at least w x h; null when it cannot be had.
  StretchBuffer* stretchBuffer(int flags, int w, int h);
  int drawCalls_ = 0;
};

}  // namespace engine
