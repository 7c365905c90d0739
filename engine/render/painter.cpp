#include "engine/render/painter.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/ui/layout.h"

namespace engine {
namespace {

// Below this rotation (radians) a sprite is drawn unrotated: 0.01 px at the edge of 200 px.
constexpr float kNoRotation = 1e-4f;

SDL_Color sdlColor(const Color& c) { return {colorByte(c.r), colorByte(c.g), colorByte(c.b), colorByte(c.a)}; }

}  // namespace

bool Painter::isSoftware(SDL_Renderer* sdl) {
  SDL_RendererInfo info{};
  return sdl && SDL_GetRendererInfo(sdl, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

Painter::Painter(SDL_Renderer* sdl, TextureCache& cache) : sdl_(sdl), cache_(cache), software_(isSoftware(sdl)) {
  // Room for 2048 quads of four vertices and six indices each. Both sets are reserved because
  // finish() swaps them every frame.
  for (auto* v : {&verts_, &lastVerts_}) v->reserve(4 * 2048);
  for (auto* i : {&indices_, &lastIndices_}) i->reserve(6 * 2048);
  for (auto* c : {&calls_, &lastCalls_}) c->reserve(512);
  // Shapes without a texture take the renderer's draw blend mode: a see-through colour (a
  // dialog's veil) blends like a sprite does.
  SDL_SetRenderDrawBlendMode(sdl_, SDL_BLENDMODE_BLEND);
}

Painter::~Painter() {
  for (StretchBuffer& b : stretch_) {
    if (b.pixels) SDL_FreeSurface(b.pixels);
    if (b.texture) SDL_DestroyTexture(b.texture);
  }
}

// Empties the current lists but keeps their capacity. The last frame's lists stay, as finish()
// compares against them.
void Painter::begin() {
  calls_.clear();
  verts_.clear();
  indices_.clear();
  batchVertex_ = batchIndex_ = 0;
  drawCalls_ = 0;
  batchTexture_ = nullptr;
  blitRun_ = nullptr;
}

void Painter::begin(const Color& clear, const ViewRect* view) {
  begin();
  const SDL_Color c = sdlColor(clear);
  // Packed as RGBA with red on top and alpha forced to 255. Red is cast first because a value of
  // 128 or more shifted by 24 would overflow a signed int.
  const std::uint32_t rgba = static_cast<std::uint32_t>(c.r) << 24 | c.g << 16 | c.b << 8 | 255;
  if (!view) {
    calls_.push_back({.kind = Call::Clear, .color = rgba});
    return;
  }
  // Letterboxed: the whole output black, then the game's part of it in the background colour,
  // every later call drawn inside it.
  calls_.push_back({.kind = Call::Clear, .color = 255});
  calls_.push_back({.kind = Call::Viewport, .dst = {view->x, view->y, view->w, view->h}});
  // A Fill and not a second Clear: SDL_RenderClear ignores the viewport and would paint over the
  // black bars as well.
  calls_.push_back({.kind = Call::Fill, .color = rgba});
}

// Closes the last batch, replays the calls if needed and returns whether anything was drawn; on
// false the caller has the same picture as before.
bool Painter::finish(long long textureMark) {
  closeBatch();
  // A frame is skipped only if the caller's texture mark, the calls, the indices and the vertex
  // bytes all match. Vertices are compared as raw bytes, so 0.0 and -0.0 count as different, which
  // costs no more than a redraw. The sizes are compared first, so memcmp stays within both arrays.
  const bool same = skipUnchanged_ && !redraw_ && textureMark == lastMark_ && calls_ == lastCalls_ &&
                    indices_ == lastIndices_ && verts_.size() == lastVerts_.size() &&
                    std::memcmp(verts_.data(), lastVerts_.data(), verts_.size() * sizeof(SDL_Vertex)) == 0;
  if (!same) {
    for (const Call& c : calls_) issue(c);
  }
  // Swapping hands the recorded frame over without copying it and gives the next begin() the older
  // buffers, with their capacity, to clear.
  calls_.swap(lastCalls_);
  verts_.swap(lastVerts_);
  indices_.swap(lastIndices_);
  lastMark_ = textureMark;
  redraw_ = false;
  return !same;
}

void Painter::issue(const Call& c) {
  const Uint8 r = c.color >> 24, g = c.color >> 16 & 255, b = c.color >> 8 & 255, a = c.color & 255;
  switch (c.kind) {
    case Call::Clear:
      SDL_SetRenderDrawColor(sdl_, r, g, b, a);
      SDL_RenderClear(sdl_);
      break;
    case Call::Viewport: {
      const SDL_Rect view{c.dst[0], c.dst[1], c.dst[2], c.dst[3]};
      SDL_RenderSetViewport(sdl_, &view);
      break;
    }
    case Call::Fill:
      SDL_SetRenderDrawColor(sdl_, r, g, b, a);
      SDL_RenderFillRect(sdl_, nullptr);
      break;
    case Call::Stretch:
    case Call::Blit: {
      const SDL_Rect src{c.src[0], c.src[1], c.src[2], c.src[3]}, dst{c.dst[0], c.dst[1], c.dst[2], c.dst[3]};
      if (c.kind == Call::Stretch && src.w == c.pixels->w &&
          stretched(c.pixels, dst, c.mirror, c.color, c.opaque && a == 255))
        break;
      SDL_SetTextureColorMod(c.texture, r, g, b);
      SDL_SetTextureAlphaMod(c.texture, a);
      SDL_SetTextureBlendMode(c.texture, c.opaque && a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
      const int failed = c.mirror ? SDL_RenderCopyEx(sdl_, c.texture, &src, &dst, 0, nullptr, SDL_FLIP_HORIZONTAL)
                                  : SDL_RenderCopy(sdl_, c.texture, &src, &dst);
      if (failed != 0) reportOnce(std::string("drawing failed: ") + SDL_GetError(), "SDL_RenderCopy");
      break;
    }
    case Call::Triangles:
      if (SDL_RenderGeometry(sdl_, c.texture, verts_.data() + c.firstVertex, c.vertices, indices_.data() + c.firstIndex,
                             c.indices) != 0) {
        reportOnce(std::string("drawing failed: ") + SDL_GetError(), "SDL_RenderGeometry");
      }
      break;
  }
}

// Takes a centre and half extents in screen pixels. The software renderer gets a plain copy from
// the top-left corner when the angle is negligible; otherwise the corners are rotated and batched.
// Without a texture the shape is drawn in the missing colour, so it stays visible.
void Painter::sprite(TextureCache::Sized* t, float cx, float cy, float hw, float hh, float angle, bool mirror,
                     const Color& c) {
  SDL_Texture* tex = t ? t->texture : nullptr;
  if (tex && software_ && std::fabs(angle) < kNoRotation) {
    blit(*t, cx - hw, cy - hh, 2 * hw, 2 * hh, mirror, c);
    return;
  }
  const float cs = std::cos(angle), sn = std::sin(angle);
  // World y is up, screen y down: a counter-clockwise world rotation is clockwise on screen.
  auto corner = [&](float lx, float ly) { return Vec2{cx + lx * cs - ly * sn, cy - (lx * sn + ly * cs)}; };
  const Vec2 corners[4] = {corner(-hw, hh), corner(hw, hh), corner(hw, -hh), corner(-hw, -hh)};
  if (tex) {
    // Mirroring swaps the left and right texture coordinates; the corners stay where they are.
    quad(tex, corners, mirror ? 1.0f : 0.0f, mirror ? 0.0f : 1.0f, 0, 1, c);
  } else {
    quad(nullptr, corners, 0, 1, 0, 1, kMissingColor);
  }
}

void Painter::tile(TextureCache::Sized* t, float x, float y, float w, float h, float u1, bool mirror, const Color& c) {
  SDL_Texture* tex = t ? t->texture : nullptr;
  if (tex && software_) {
    // Tinted or mirrored at the raster's size: a copy made once, as for sprites, so the same
    // texture is never blitted with other modulation than elsewhere in the frame (SDL maps its
    // blit anew on each change, which allocates). A mirrored copy cut short would show the
    // wrong end of it: that one is flipped as it is blitted.
    const SDL_Color col = sdlColor(c);
    const bool plain = col.r == 255 && col.g == 255 && col.b == 255 && col.a == 255;
    const bool exact = std::fabs(w / std::max(u1, 1e-6f) - static_cast<float>(t->tw)) < 1 &&
                       std::fabs(h - static_cast<float>(t->th)) < 1;
    if ((!plain || mirror) && exact && (!mirror || u1 >= 1)) {
      if (SDL_Texture* v = cache_.variant(*t, c, mirror)) {
        blit(v, t->tw, t->th, x, y, w, h, u1, false, Color{}, false, t->texture);
        return;
      }
    }
    blit(tex, t->tw, t->th, x, y, w, h, u1, mirror, c, false);
    return;
  }
  const Vec2 corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  if (tex) {
    quad(tex, corners, mirror ? u1 : 0.0f, mirror ? 0.0f : u1, 0, 1, c);
  } else {
    quad(nullptr, corners, 0, 1, 0, 1, kMissingColor);
  }
}

void Painter::background(const TextureCache::Sized* t, float tileW, float tileH, float scroll, int outW) {
  if (tileW < 1) return;
  SDL_Texture* tex = t ? t->texture : nullptr;
  if (tex && software_) {
    // Blitted 1:1 where the raster has the tile's size, stepping by the texture's own width
    // so the tiles meet exactly; an opaque background is copied without blending.
    const bool exact =
        std::fabs(static_cast<float>(t->tw) - tileW) < 1 && std::fabs(static_cast<float>(t->th) - tileH) < 1;
    const float step = exact ? static_cast<float>(t->tw) : tileW;
    float offset = std::fmod(scroll, step);
    if (offset > 0) offset -= step;
    for (float x = offset; x < static_cast<float>(outW); x += step)
      blit(tex, t->tw, t->th, x, 0, step, tileH, 1, false, Color{}, t->opaque);
    return;
  }
  float offset = std::fmod(scroll, tileW);
  if (offset > 0) offset -= tileW;
  for (float x = offset; x < static_cast<float>(outW); x += tileW) {
    const Vec2 c[4] = {{x, 0}, {x + tileW, 0}, {x + tileW, tileH}, {x, tileH}};
    quad(tex, c, 0, 1, 0, 1, tex ? Color{} : kMissingColor);
  }
}

// Turns the vertices added since the last batch into one Triangles call. With nothing pending it
// returns early and leaves blitRun_ alone, so copies in a row still count as one run although each
// of them calls this.
void Painter::closeBatch() {
  const int vertices = static_cast<int>(verts_.size()) - batchVertex_;
  if (vertices == 0) return;
  calls_.push_back({.kind = Call::Triangles,
                    .texture = batchTexture_,
                    .firstVertex = batchVertex_,
                    .vertices = vertices,
                    .firstIndex = batchIndex_,
                    .indices = static_cast<int>(indices_.size()) - batchIndex_});
  ++drawCalls_;
  batchVertex_ = static_cast<int>(verts_.size());
  batchIndex_ = static_cast<int>(indices_.size());
  blitRun_ = nullptr;
}

// Chooses how a software copy is made: a ready-made variant for a tinted or mirrored sprite at its
// own size, a direct copy, or a stretch when scaled.
void Painter::blit(TextureCache::Sized& t, float x, float y, float w, float h, bool mirror, const Color& c) {
  const SDL_Color col = sdlColor(c);
  const bool plain = col.r == 255 && col.g == 255 && col.b == 255 && col.a == 255;
  // A copy pays only where the blit is 1:1; a scaled blit takes SDL's slow path either way.
  const bool exact = std::fabs(w - static_cast<float>(t.tw)) < 1 && std::fabs(h - static_cast<float>(t.th)) < 1;
  if ((!plain || mirror) && exact) {
    if (SDL_Texture* v = cache_.variant(t, c, mirror)) {
      // The variant was requested with the tint and mirroring, so neither is passed again. The
      // original texture is given as the run, so differently tinted copies of one sprite count as
      // a single draw call.
      blit(v, t.tw, t.th, x, y, w, h, 1, false, Color{}, false, t.texture);
      return;
    }
  }
  blit(t.texture, t.tw, t.th, x, y, w, h, 1, mirror, c, t.opaque && plain);
  // Scaled and tinted, blended or mirrored: stretched through the painter's buffer when drawn
  // (SDL stretches an opaque plain one straight into the target).
  const bool copied = t.opaque && plain && !mirror;
  // The last call is checked before it is changed, because the inner blit() records nothing for a
  // rectangle it rejects.
  if (!exact && !copied && t.pixels && !calls_.empty() && calls_.back().kind == Call::Blit &&
      calls_.back().texture == t.texture) {
    calls_.back().kind = Call::Stretch;
    calls_.back().pixels = t.pixels;
  }
}

std::size_t Painter::stretchBytes() const {
  std::size_t n = 0;
  for (const StretchBuffer& b : stretch_)
    if (b.pixels) n += static_cast<std::size_t>(b.pixels->pitch) * static_cast<std::size_t>(b.pixels->h);
  return n;
}

Painter::StretchBuffer* Painter::stretchBuffer(int flags, int w, int h) {
  StretchBuffer& b = stretch_[flags];
  if (b.texture && b.pixels->w >= w && b.pixels->h >= h) return &b;
  // Grown to the largest stretch asked for; the viewport's size at most.
  w = std::max(w, b.pixels ? b.pixels->w : 0);
  h = std::max(h, b.pixels ? b.pixels->h : 0);
  if (b.pixels) SDL_FreeSurface(b.pixels);
  if (b.texture) SDL_DestroyTexture(b.texture);
  b = {};
  b.texture = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  void* pixels = nullptr;
  int pitch = 0;
  if (!b.texture || SDL_LockTexture(b.texture, nullptr, &pixels, &pitch) != 0) return nullptr;
  b.pixels = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
  SDL_UnlockTexture(b.texture);
  return b.pixels ? &b : nullptr;
}

namespace {

/// The part of a stretch of `from` to the whole of `dst` that falls in `part` (inside `dst`),
/// sampled bilinearly into `out` (part.w x part.h, `pitch` bytes a row), mirrored when asked.
void stretchPart(const SDL_Surface* from, const SDL_Rect& dst, const SDL_Rect& part, bool mirror, Uint8* out,
                 int pitch) {
  const auto* src = static_cast<const Uint8*>(from->pixels);
  const double sx = static_cast<double>(from->w) / dst.w, sy = static_cast<double>(from->h) / dst.h;
  auto pixel = [&](int x, int y) { return reinterpret_cast<const Uint32*>(src + y * from->pitch)[x]; };
  for (int y = 0; y < part.h; ++y) {
    const double v = std::clamp((part.y - dst.y + y + 0.5) * sy - 0.5, 0.0, from->h - 1.0);
    const int y0 = static_cast<int>(v), y1 = std::min(y0 + 1, from->h - 1);
    const int fy = static_cast<int>((v - y0) * 256);
    auto* row = reinterpret_cast<Uint32*>(out + y * pitch);
    for (int x = 0; x < part.w; ++x) {
      const int local = part.x - dst.x + x;
      const double u = std::clamp(((mirror ? dst.w - 1 - local : local) + 0.5) * sx - 0.5, 0.0, from->w - 1.0);
      const int x0 = static_cast<int>(u), x1 = std::min(x0 + 1, from->w - 1);
      const int fx = static_cast<int>((u - x0) * 256);
      const Uint32 p00 = pixel(x0, y0), p10 = pixel(x1, y0), p01 = pixel(x0, y1), p11 = pixel(x1, y1);
      Uint32 result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const int top = static_cast<int>(p00 >> shift & 255) * (256 - fx) + static_cast<int>(p10 >> shift & 255) * fx;
        const int bottom =
            static_cast<int>(p01 >> shift & 255) * (256 - fx) + static_cast<int>(p11 >> shift & 255) * fx;
        result |= static_cast<Uint32>((top * (256 - fy) + bottom * fy + (1 << 15)) >> 16) << shift;
      }
      row[x] = result;
    }
  }
}

}  // namespace

bool Painter::stretched(SDL_Surface* from, const SDL_Rect& dst, bool mirror, std::uint32_t rgba, bool opaque) {
  if (from->format->format != SDL_PIXELFORMAT_ARGB8888) return false;
  const Uint8 r = rgba >> 24, g = rgba >> 16 & 255, b = rgba >> 8 & 255, a = rgba & 255;
  SDL_Rect view{};
  SDL_RenderGetViewport(sdl_, &view);
  // Larger than the viewport: only what shows is stretched (SDL's own stretch takes whole rects).
  const bool clipped = dst.w > view.w || dst.h > view.h;
  SDL_Rect part{0, 0, dst.w, dst.h};
  if (clipped) {
    const SDL_Rect screen{0, 0, view.w, view.h};
    if (!SDL_IntersectRect(&dst, &screen, &part)) return true;  // nothing of it shows
  }
  const int flags = (r != 255 || g != 255 || b != 255 ? 1 : 0) | (a != 255 ? 2 : 0) | (opaque ? 4 : 0);
  StretchBuffer* buffer = stretchBuffer(flags, part.w, part.h);
  if (!buffer) return false;
  // Locking waits for the draws queued with the buffer's last contents.
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(buffer->texture, nullptr, &pixels, &pitch) != 0 || pixels != buffer->pixels->pixels) return false;
  SDL_Rect into{0, 0, part.w, part.h};
  bool done = true;
  if (clipped) {
    stretchPart(from, dst, part, mirror, static_cast<Uint8*>(pixels), pitch);
  } else {
    SDL_Rect src{0, 0, from->w, from->h};
    done = SDL_SoftStretchLinear(from, &src, buffer->pixels, &into) == 0;
    if (done && mirror)
      for (int y = 0; y < dst.h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch);
        std::reverse(row, row + dst.w);
      }
  }
  SDL_UnlockTexture(buffer->texture);
  if (!done) return false;
  SDL_SetTextureColorMod(buffer->texture, r, g, b);
  SDL_SetTextureAlphaMod(buffer->texture, a);
  SDL_SetTextureBlendMode(buffer->texture, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  if (clipped) {
    const SDL_Rect at{part.x, part.y, part.w, part.h};
    SDL_RenderCopy(sdl_, buffer->texture, &into, &at);
  } else {
    SDL_RenderCopy(sdl_, buffer->texture, &into, &dst);
  }
  return true;
}

void Painter::blit(SDL_Texture* tex, int tw, int th, float x, float y, float w, float h, float u1, bool mirror,
                   const Color& c, bool opaque, const SDL_Texture* run) {
  closeBatch();  // what was batched before draws first
  if (!run) run = tex;
  // Consecutive copies from one source count as a single draw call, in line with how quads are
  // batched.
  if (run != blitRun_) {
    ++drawCalls_;
    blitRun_ = run;
  }
  // A rect this far out or this large is no picture (a size from a broken file): not drawn,
  // and never made an int it does not fit.
  constexpr float kFar = 1 << 24;
  // Written as a negation so that NaN is refused too: all comparisons with NaN are false.
  if (!(std::fabs(x) < kFar && std::fabs(y) < kFar && std::fabs(w) < kFar && std::fabs(h) < kFar)) return;
  SDL_Rect src{0, 0, tw, th};
  // With a texture 64 wide and u1 at 0.5, the source is 32 pixels wide. A negative u1 gives zero,
  // and the size check below drops the copy.
  if (u1 < 1) src.w = static_cast<int>(std::lround(static_cast<float>(tw) * std::max(0.0f, u1)));
  SDL_Rect dst{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), 0, 0};
  if (std::fabs(w - static_cast<float>(src.w)) < 1 && std::fabs(h - static_cast<float>(th)) < 1) {
    dst.w = src.w;  // 1:1, SDL's fast path
    dst.h = th;
  } else {
    // Scaled: the edges rounded as a neighbour's are, so sprites side by side leave no gap.
    dst.w = static_cast<int>(std::lround(x + w)) - dst.x;
    // Both edges are rounded, not the height: y 10.4 with h 20.3 runs from 10 to 31, height 21,
    // and a neighbour starting at 30.7 also rounds to 31.
    dst.h = static_cast<int>(std::lround(y + h)) - dst.y;
  }
  // Rounding can leave nothing to draw, for instance when both edges of a thin shape fall on the
  // same pixel.
  if (src.w <= 0 || dst.w <= 0 || dst.h <= 0) return;
  const SDL_Color col = sdlColor(c);
  calls_.push_back({.kind = Call::Blit,
                    .mirror = mirror,
                    .opaque = opaque,
                    .color = static_cast<std::uint32_t>(col.r) << 24 | col.g << 16 | col.b << 8 | col.a,
                    .texture = tex,
                    .src = {src.x, src.y, src.w, src.h},
                    .dst = {dst.x, dst.y, dst.w, dst.h}});
}

// Adds two triangles to the open batch. A different texture closes the batch first, and must do so
// before batchTexture_ changes, because closeBatch() records the old texture from it.
void Painter::quad(SDL_Texture* tex, const Vec2 corners[4], float u0, float u1, float v0, float v1, const Color& c) {
  if (tex != batchTexture_) {
    closeBatch();
    batchTexture_ = tex;
  }
  const SDL_Color col = sdlColor(c);
  // Counted from the start of the batch: the second quad has base 4, giving indices 4, 5, 6 and 4,
  // 6, 7.
  const int base = static_cast<int>(verts_.size()) - batchVertex_;
  // corners: top-left, top-right, bottom-right, bottom-left
  verts_.push_back({{corners[0].x, corners[0].y}, col, {u0, v0}});
  verts_.push_back({{corners[1].x, corners[1].y}, col, {u1, v0}});
  verts_.push_back({{corners[2].x, corners[2].y}, col, {u1, v1}});
  verts_.push_back({{corners[3].x, corners[3].y}, col, {u0, v1}});
  for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

// Scales a screen rectangle by `ppu` into pixels. A bare texture doesn't carry its size, so it is
// queried for the software copy; if that query fails, the quad is used, which doesn't need it.
void Painter::rect(SDL_Texture* tex, const ScreenRect& r, float u1, const Color& c, float ppu) {
  const float x0 = r.x * ppu, y0 = r.y * ppu, x1 = (r.x + r.w) * ppu, y1 = (r.y + r.h) * ppu;
  int tw = 0, th = 0;
  if (tex && software_ && SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) == 0) {
    blit(tex, tw, th, x0, y0, x1 - x0, y1 - y0, u1, false, c);
    return;
  }
  const Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  quad(tex, corners, 0, u1, 0, 1, c);
}

}  // namespace engine
