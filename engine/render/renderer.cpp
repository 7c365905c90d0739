#include "engine/render/renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/content/store.h"
#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/base/live_list.h"
#include "engine/base/log.h"
#include "engine/render/animator.h"
#include "engine/render/animator_controller.h"
#include "engine/render/camera.h"
#include "engine/render/raster_cache.h"
#include "engine/render/sprite.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace engine {
namespace {

constexpr int kMaxTexture = 2048;
// Exact-size rasters per SVG (software renderers): a sprite drawn at more sizes than this (a
// scale that animates) takes the stepped sizes beyond them, drawn scaled.
constexpr std::size_t kExactSizes = 6;
// Tinted or mirrored copies per raster (software renderers): a tint that animates (a fade)
// is drawn colour-modulated beyond them.
constexpr std::size_t kMaxVariants = 8;
// Below this rotation (radians) a sprite is drawn unrotated: 0.01 px at the edge of 200 px.
constexpr float kNoRotation = 1e-4f;
constexpr Color kMissing{1, 0, 1, 1};
constexpr float kPi = 3.14159265f;
const std::string kLabelFont = "DejaVuSans";

Uint8 channel(float v) { return static_cast<Uint8>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
SDL_Color sdlColor(const Color& c) { return {channel(c.r), channel(c.g), channel(c.b), channel(c.a)}; }
Color times(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Rasterised SVG sizes come in steps (a quarter octave), so a sprite whose scale animates
// reuses a few textures instead of making one per frame.
int sizeStep(float px) {
  const int need = std::clamp(static_cast<int>(std::ceil(px)), 1, kMaxTexture);
  if (need <= 16) return 16;
  int octave = 16;
  while (octave * 2 < need) octave *= 2;
  const int step = std::max(4, octave / 4);
  return std::min(kMaxTexture, (need + step - 1) / step * step);
}

std::set<std::string, std::less<>>& reported() {
  static std::set<std::string, std::less<>> r;
  return r;
}

void reportOnce(std::string_view key, const std::string& line) {
  if (reported().insert(std::string(key)).second) logLine(line, LogLevel::Warning);
}

/// ARGB8888 pixels times a tint, each channel c * m / 255 as SDL's colour modulation computes
/// it (so a tinted copy blits the pixels a colour-modulated blit would), mirrored when asked.
class Tint {
 public:
  explicit Tint(SDL_Color c) : m_{c.a, c.r, c.g, c.b} {
    for (Uint32 v = 0; v < 256; ++v)
      for (int k = 0; k < 4; ++k) table_[k][v] = (v * m_[k] / 255) << (24 - 8 * k);
  }

  /// `w` pixels of `in` into `out`, read right to left when `mirror`.
  void row(const Uint32* in, Uint32* out, int w, bool mirror) const {
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, their bytes widened to 16 bits: x * 0x8081 >> 23 is exactly x / 255
    // for every product of two bytes. Memory holds each pixel as B, G, R, A.
    const auto b = static_cast<short>(m_[3]), g = static_cast<short>(m_[2]), r = static_cast<short>(m_[1]),
               a = static_cast<short>(m_[0]);
    const __m128i mul = _mm_setr_epi16(b, g, r, a, b, g, r, a);
    const __m128i magic = _mm_set1_epi16(static_cast<short>(0x8081));
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= w; x += 4) {
      __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + (mirror ? w - 4 - x : x)));
      if (mirror) p = _mm_shuffle_epi32(p, _MM_SHUFFLE(0, 1, 2, 3));
      const __m128i lo = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), mul), magic), 7);
      const __m128i hi = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), mul), magic), 7);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // A table per channel, already shifted into place.
    for (; x < w; ++x) {
      const Uint32 p = in[mirror ? w - 1 - x : x];
      out[x] = table_[0][p >> 24] | table_[1][(p >> 16) & 255] | table_[2][(p >> 8) & 255] | table_[3][p & 255];
    }
  }

 private:
  Uint32 m_[4];  // a, r, g, b
  Uint32 table_[4][256];
};

/// Width / height of an SVG from the width and height (or viewBox) of its root element, as the
/// rasteriser sizes it, looked for in the first 2 KB of the file. False when it has none that can be read.
bool svgAspect(std::string_view file, float& aspect) {
  const std::string_view text = file.substr(0, 2047);
  const std::size_t open = text.find("<svg");
  if (open == std::string_view::npos) return false;
  const std::size_t close = text.find('>', open);
  if (close == std::string_view::npos) return false;
  const std::string_view tag = text.substr(open, close - open);
  // The value of attribute `name` (preceded by a space, so "width" does not match "stroke-width").
  auto attribute = [&](std::string_view name) -> std::string {
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
      const std::size_t eq = at + name.size();
      if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1])) || eq + 1 >= tag.size() || tag[eq] != '=')
        continue;
      const char quote = tag[eq + 1];
      const std::size_t end = tag.find(quote, eq + 2);
      if ((quote != '"' && quote != '\'') || end == std::string_view::npos) return {};
      return std::string(tag.substr(eq + 2, end - eq - 2));
    }
    return {};
  };
  // A plain length (optionally "px"); percentages and other units are left to the rasteriser.
  auto length = [](const std::string& v, float& out) {
    char* end = nullptr;
    out = std::strtof(v.c_str(), &end);
    return end != v.c_str() && (*end == 0 || std::string_view(end) == "px") && out > 0 && std::isfinite(out);
  };
  float w = 0, h = 0;
  if (length(attribute("width"), w) && length(attribute("height"), h)) {
    aspect = w / h;
    return true;
  }
  if (!attribute("width").empty() || !attribute("height").empty()) return false;
  float box[4];
  const std::string viewBox = attribute("viewBox");
  const char* p = viewBox.c_str();
  for (float& v : box) {
    char* end = nullptr;
    v = std::strtof(p, &end);
    if (end == p) return false;
    p = end;
    while (*p == ',' || std::isspace(static_cast<unsigned char>(*p))) ++p;
  }
  if (!(box[2] > 0 && box[3] > 0 && std::isfinite(box[2]) && std::isfinite(box[3]))) return false;
  aspect = box[2] / box[3];
  return true;
}

/// Fonts open for the whole program, shared by every renderer: opening a font and loading its
/// glyphs at a size takes about a millisecond, and a renderer is made per window, screenshot and
/// benchmark run. Each file is read into memory once, so that FreeType's many small reads are
/// copies instead of a read through the store each. A file is known by where it is and by its
/// stamp: another store's font of the same name, or the file edited, is another font.
class SharedFonts {
 public:
  ~SharedFonts() {
    // Closed before their bytes go; after TTF_Quit the fonts went with FreeType already.
    if (TTF_WasInit())
      for (auto& [key, f] : fonts_) TTF_CloseFont(f);
  }
  /// The font `file` of `store` at `pixelSize`, opened on first use; null, with `problem`, when it cannot be.
  TTF_Font* open(const ContentStore& store, const std::string& file, int pixelSize, std::string& problem) {
    const FileStamp stamp = store.stamp(file);
    const std::string id = store.where(file) + '\n' + std::to_string(stamp.size) + ':' +
                           std::to_string(stamp.modified) + ':' + std::to_string(stamp.file);
    auto key = std::make_pair(id, pixelSize);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    auto known = files_.find(id);
    if (known == files_.end()) {
      std::string bytes;
      if (!store.read(file, bytes, problem)) return nullptr;
      if (bytes.empty()) {
        problem = "the file is empty";
        return nullptr;
      }
      known = files_.emplace(id, std::move(bytes)).first;
    }
    const std::string& bytes = known->second;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    TTF_Font* f = rw ? TTF_OpenFontRW(rw, 1, pixelSize) : nullptr;
    if (!f) {
      problem = TTF_GetError();
      return nullptr;
    }
    fonts_.emplace(std::move(key), f);
    return f;
  }

 private:
  std::map<std::string, std::string> files_;  // node-based: a file's bytes never move
  std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
};

SharedFonts& sharedFonts() {
  static SharedFonts fonts;
  return fonts;
}

unsigned long long g_renderers = 0;  // serial numbers: an address may be reused, a serial is not

}  // namespace

Renderer::Renderer(SDL_Renderer* sdl) : sdl_(sdl), serial_(++g_renderers) {
  SDL_RendererInfo info{};
  software_ = sdl && SDL_GetRendererInfo(sdl, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  verts_.reserve(4 * 2048);
  images_.reserve(64);
  indices_.reserve(6 * 2048);
  items_.reserve(2048);
  if (TTF_WasInit() || TTF_Init() == 0) {
    ttfReady_ = true;
  } else {
    logf(LogLevel::Warning, "text is not drawn: SDL_ttf failed to start (%s)", TTF_GetError());
  }
}

Renderer::~Renderer() {
  invalidateTextures();
  for (auto& [key, a] : assets_)
    if (a->source) SDL_FreeSurface(a->source);
}

std::size_t Renderer::texturesAlive() const {
  std::size_t n = 0;
  for (const auto& [k, a] : assets_)
    for (const auto& s : a->sizes) n += s.texture ? 1 : 0;
  for (const auto& [k, t] : texts_) n += t.texture ? 1 : 0;
  return n;
}

std::size_t Renderer::textureBytes() const {
  auto bytes = [](int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4; };
  std::size_t n = 0;
  for (const auto& [k, a] : assets_)
    for (const auto& s : a->sizes) {
      if (s.texture) n += bytes(s.tw, s.th);
      if (s.pixels) n += bytes(s.pixels->w, s.pixels->h);
      n += s.variants.size() * bytes(s.tw, s.th);
    }
  for (const auto& [k, t] : texts_)
    if (t.texture) n += bytes(t.w, t.h);
  return n;
}

void Renderer::invalidateTextures() {
  for (auto& [k, a] : assets_) {
    for (auto& s : a->sizes) release(s);
    a->sizes.clear();
  }
  for (auto& [k, t] : texts_)
    if (t.texture) {
      SDL_DestroyTexture(t.texture);
      ++texturesFreed_;
    }
  texts_.clear();
  batchTexture_ = nullptr;
  blitRun_ = nullptr;
}

void Renderer::release(Sized& s) {
  if (s.texture) {
    SDL_DestroyTexture(s.texture);
    ++texturesFreed_;
  }
  for (auto& v : s.variants) SDL_DestroyTexture(v.texture);
  if (s.pixels) SDL_FreeSurface(s.pixels);
  s = Sized{};
}

SDL_Texture* Renderer::variant(Sized& s, const Color& c, bool mirror) {
  const SDL_Color col = sdlColor(c);
  const std::uint32_t tint = static_cast<std::uint32_t>(col.r) << 24 | static_cast<std::uint32_t>(col.g) << 16 |
                             static_cast<std::uint32_t>(col.b) << 8 | col.a;
  for (const auto& v : s.variants)
    if (v.tint == tint && v.mirror == mirror) return v.texture;
  if (!s.pixels || s.variants.size() >= kMaxVariants) return nullptr;
  const int w = s.pixels->w, h = s.pixels->h;
  // Written straight into the texture's pixels: no surface to clear, fill and copy over.
  SDL_Texture* tex = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  void* pixels = nullptr;
  int pitch = 0;
  if (!tex || SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
    if (tex) SDL_DestroyTexture(tex);
    return nullptr;
  }
  const Tint times(col);
  for (int y = 0; y < h; ++y)
    times.row(reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s.pixels->pixels) + y * s.pixels->pitch),
              reinterpret_cast<Uint32*>(static_cast<Uint8*>(pixels) + y * pitch), w, mirror);
  SDL_UnlockTexture(tex);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  ++variantsMade_;
  s.variants.push_back({tint, mirror, tex});
  return tex;
}

void Renderer::defineSprite(const std::string& name, SDL_Surface* surface) {
  // Replaced in place: sprites and widgets keep pointers to their assets.
  auto [it, added] = assets_.try_emplace(name);
  if (added) it->second = std::make_unique<Asset>();
  Asset& a = *it->second;
  a.name = name;
  forget(a);
  a.loaded = a.defined = true;
  a.source = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
  a.missing = a.source == nullptr;
  if (a.source) a.aspect = static_cast<float>(a.source->w) / static_cast<float>(std::max(1, a.source->h));
}

Renderer::Asset& Renderer::asset(std::string_view name) {
  auto it = assets_.find(name);
  if (it == assets_.end()) {
    it = assets_.emplace(std::string(name), std::make_unique<Asset>()).first;
    it->second->name = std::string(name);
  }
  return ready(*it->second);
}

Renderer::Asset& Renderer::ready(Asset& a) {
  if (!a.loaded) load(a);
  return a;
}

void Renderer::load(Asset& a) {
  a.loaded = true;
  const ContentStore& store = *store_;
  std::string problem;
  if (!store.find(ResourceKind::Sprite, a.name, a.file, &problem)) {
    a.missing = true;
    a.file.clear();
    std::string why;
    if (ContentStore::validName("sprites/" + a.name + ".svg", why))
      report(store.where("sprites/" + a.name) + ": no such sprite (looked for .svg and .png); drawn as a magenta box");
    else
      report(problem + "; drawn as a magenta box");
    return;
  }
  const std::string where = store.where(a.file);
  a.svg = a.file.size() > 4 && a.file.compare(a.file.size() - 4, 4, ".svg") == 0;
  // Taken before the read: an edit made while it reads is seen at the next check.
  a.stamp = store.stamp(a.file);
  SDL_RWops* rw = nullptr;
  if (a.svg) {
    // The bytes are kept to hash once and to rasterise every size from. An SVG's size is read
    // from its root element: rasterising it at its natural size only to learn that (the
    // fallback) costs tens of milliseconds for a background.
    std::string bytes;
    if (!store.read(a.file, bytes, problem) || bytes.empty()) {
      a.missing = true;
      report(where + ": cannot be read (" + (bytes.empty() && problem.empty() ? "the file is empty" : problem) +
             "); drawn as a magenta box");
      return;
    }
    a.svgFile = svgFromBytes(std::move(bytes));
    if (svgAspect(a.svgFile.bytes, a.aspect)) return;
    rw = SDL_RWFromConstMem(a.svgFile.bytes.data(), static_cast<int>(a.svgFile.bytes.size()));
  } else {
    rw = store.openRW(a.file, problem);
  }
  if (!rw) {
    a.missing = true;
    report(where + ": cannot be read (" + (problem.empty() ? std::string(SDL_GetError()) : problem) +
           "); drawn as a magenta box");
    return;
  }
  // The natural size gives the aspect ratio; PNGs keep the surface to make their one texture.
  SDL_Surface* s = IMG_Load_RW(rw, 1);
  if (!s) {
    a.missing = true;
    report(where + ": cannot be read (" + IMG_GetError() + "); drawn as a magenta box");
    return;
  }
  a.aspect = static_cast<float>(s->w) / static_cast<float>(std::max(1, s->h));
  if (a.svg) {
    SDL_FreeSurface(s);
    return;
  }
  // In the screen's format, so the software renderer blends it in its fast path.
  a.source = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!a.source) {
    a.missing = true;
    report(where + ": cannot be converted (" + SDL_GetError() + "); drawn as a magenta box");
  }
}

void Renderer::forget(Asset& a) {
  for (auto& s : a.sizes) release(s);
  if (a.source) SDL_FreeSurface(a.source);
  std::string name = std::move(a.name);
  a = Asset{};
  a.name = std::move(name);
}

void Renderer::sceneLoaded(Scene&) { loaded_ = true; }

void Renderer::checkContent(const Scene& scene) {
  const bool same = scene.contentStore() == store_;
  store_ = scene.contentStore();
  fonts_.clear();
  for (auto& [name, a] : assets_) {
    if (a->defined || !a->loaded) continue;
    // A missing sprite is looked for again: the file may be there now.
    if (!same || a->missing || store_->stamp(a->file) != a->stamp) forget(*a);
  }
}

void Renderer::report(const std::string& line) { reportOnce(line, line); }

Renderer::Sized* Renderer::texture(Asset& a, float pixelW, float pixelH, bool copies) {
  if (a.missing) return nullptr;
  int w = 0, h = 0;
  if (a.svg) {
    // The larger side picks the size so both stay sharp; the other follows the aspect.
    auto fit = [&](int (*size)(float)) {
      if (a.aspect >= 1) {
        w = size(std::max(pixelW, pixelH * a.aspect));
        h = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) / a.aspect)));
      } else {
        h = size(std::max(pixelH, pixelW / a.aspect));
        w = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * a.aspect)));
      }
    };
    if (software_) {
      // The exact size drawn (rounded up, so tiles side by side leave no gap), blitted 1:1.
      fit([](float px) { return std::clamp(static_cast<int>(std::ceil(px - 0.01f)), 1, kMaxTexture); });
      if (holding_) {
        // A later frame takes the exact size or the stepped one, as the exact slots are by then: both are held.
        for (auto& s : a.sizes) s.scene = s.w == w && s.h == h ? sceneMark_ : s.scene;
        fit(sizeStep);
        for (auto& s : a.sizes) s.scene = s.w == w && s.h == h ? sceneMark_ : s.scene;
        return nullptr;
      }
      for (auto& s : a.sizes)
        if (s.w == w && s.h == h) return found(a, s, copies);
      // Sizes left from the scene before (until its first frame ends) take no exact slot.
      std::size_t exact = 0;
      for (const auto& s : a.sizes) exact += s.scene == sceneMark_ ? 1 : 0;
      if (exact >= kExactSizes) fit(sizeStep);
    } else {
      fit(sizeStep);
    }
  }
  for (auto& s : a.sizes)
    if (s.w == w && s.h == h) return found(a, s, copies);
  if (holding_) return nullptr;  // only what is made already is held
  bool opaque = false;
  SDL_Texture* tex = nullptr;
  SDL_Surface* kept = nullptr;
  int tw = 0, th = 0;
  if (a.svg && software_ && !copies) {
    tex = rasteriseIntoTexture(a, w, h, tw, th, opaque);
  } else {
    SDL_Surface* surface = a.svg ? rasteriseSvg(a.svgFile, a.name, w, h, &opaque) : a.source;
    if (surface) {
      tex = SDL_CreateTextureFromSurface(sdl_, surface);
      tw = surface->w;
      th = surface->h;
    }
    if (tex && software_ && copies) kept = a.svg ? surface : SDL_DuplicateSurface(surface);
    if (a.svg && surface && surface != kept) SDL_FreeSurface(surface);
  }
  if (!tex) {
    a.missing = true;
    report((a.file.empty() ? a.name : store_->where(a.file)) + ": no texture could be made (" + SDL_GetError() +
           "); drawn as a magenta box");
    return nullptr;
  }
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  ++texturesMade_;
  a.sizes.push_back({w, h, tw, th, tex, opaque, kept, {}, sceneMark_});
  return &a.sizes.back();
}

Renderer::Sized* Renderer::found(Asset& a, Sized& s, bool copies) {
  s.scene = sceneMark_;
  if (holding_) return nullptr;
  // Made for drawing as it is, then asked for copies: its pixels are read again (from the disk cache).
  if (copies && software_ && !s.pixels) {
    SDL_Surface* p = a.svg ? rasteriseSvg(a.svgFile, a.name, s.w, s.h) : SDL_DuplicateSurface(a.source);
    if (p && p->w == s.tw && p->h == s.th) {
      s.pixels = p;
    } else if (p) {
      SDL_FreeSurface(p);
    }
  }
  return &s;
}

SDL_Texture* Renderer::rasteriseIntoTexture(const Asset& a, int w, int h, int& tw, int& th, bool& opaque) {
  SDL_Texture* tex = nullptr;
  auto rows = [&](int rw, int rh, int& pitch) -> void* {
    if (tex) SDL_DestroyTexture(tex);  // a second request replaces the first
    void* pixels = nullptr;
    tex = SDL_CreateTexture(sdl_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, rw, rh);
    if (tex && SDL_LockTexture(tex, nullptr, &pixels, &pitch) != 0) {
      SDL_DestroyTexture(tex);
      tex = nullptr;
    }
    tw = rw;
    th = rh;
    return tex ? pixels : nullptr;
  };
  const bool ok = rasteriseSvgInto(a.svgFile, a.name, w, h, rows, &opaque);
  if (tex) SDL_UnlockTexture(tex);
  if (!ok && tex) {
    SDL_DestroyTexture(tex);
    tex = nullptr;
  }
  return tex;
}

TTF_Font* Renderer::font(std::string_view name, int pixelSize) {
  if (!ttfReady_) return nullptr;
  FontKey key{std::string(name), pixelSize};
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  TTF_Font* f = nullptr;
  std::string file, problem;
  if (!store_->find(ResourceKind::Font, name, file, &problem)) {
    std::string why;
    if (ContentStore::validName("fonts/" + key.name + ".ttf", why))
      report(store_->where("fonts/" + key.name) + ": no such font (looked for .ttf and .otf); text is not drawn");
    else
      report(problem + "; text is not drawn");
  } else if (!(f = sharedFonts().open(*store_, file, pixelSize, problem))) {
    report(store_->where(file) + ": cannot be opened (" + problem + "); text is not drawn");
  }
  fonts_.emplace(std::move(key), f);
  return f;
}

SDL_Texture* Renderer::textTexture(const Component& owner, const std::string& text, const std::string& fontName,
                                   int pixelSize, int& w, int& h) {
  auto [it, added] = texts_.try_emplace(&owner);
  if (added) dropDeadTexts(&owner);
  TextCache& c = it->second;
  // A widget destroyed and another made at the same address must not reuse the old texture.
  const bool same = !c.life.expired() && !c.life.owner_before(owner.life()) && !owner.life().owner_before(c.life);
  if (!(same && c.size == pixelSize && c.text == text && c.font == fontName)) {
    if (c.texture) {
      SDL_DestroyTexture(c.texture);
      ++texturesFreed_;
    }
    c = TextCache{owner.life(), text, fontName, pixelSize, nullptr, 0, 0};
    TTF_Font* f = text.empty() ? nullptr : font(fontName, pixelSize);
    if (SDL_Surface* s = f ? TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr) {
      c.texture = SDL_CreateTextureFromSurface(sdl_, s);
      c.w = s->w;
      c.h = s->h;
      SDL_FreeSurface(s);
      if (c.texture) ++texturesMade_;
    }
  }
  w = c.w;
  h = c.h;
  return c.texture;
}

void Renderer::dropDeadTexts(const void* keep) {
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (it->first != keep && it->second.life.expired()) {
      if (it->second.texture) {
        SDL_DestroyTexture(it->second.texture);
        ++texturesFreed_;
      }
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}

void Renderer::flush() {
  if (verts_.empty()) return;
  if (drawing_ && SDL_RenderGeometry(sdl_, batchTexture_, verts_.data(), static_cast<int>(verts_.size()),
                                     indices_.data(), static_cast<int>(indices_.size())) != 0) {
    reportOnce("SDL_RenderGeometry", std::string("drawing failed: ") + SDL_GetError());
  }
  ++drawCalls_;
  verts_.clear();
  indices_.clear();
  blitRun_ = nullptr;
}

void Renderer::blit(Sized& t, float x, float y, float w, float h, bool mirror, const Color& c) {
  const SDL_Color col = sdlColor(c);
  const bool plain = col.r == 255 && col.g == 255 && col.b == 255 && col.a == 255;
  // A copy pays only where the blit is 1:1; a scaled blit takes SDL's slow path either way.
  const bool exact = std::fabs(w - static_cast<float>(t.tw)) < 1 && std::fabs(h - static_cast<float>(t.th)) < 1;
  if ((!plain || mirror) && exact) {
    if (SDL_Texture* v = variant(t, c, mirror)) {
      blit(v, t.tw, t.th, x, y, w, h, 1, false, Color{}, false, t.texture);
      return;
    }
  }
  blit(t.texture, t.tw, t.th, x, y, w, h, 1, mirror, c, t.opaque && plain);
}

void Renderer::blit(SDL_Texture* tex, int tw, int th, float x, float y, float w, float h, float u1, bool mirror,
                    const Color& c, bool opaque, const SDL_Texture* run) {
  flush();  // what was batched before draws first
  if (!run) run = tex;
  if (run != blitRun_) {
    ++drawCalls_;
    blitRun_ = run;
  }
  SDL_Rect src{0, 0, tw, th};
  if (u1 < 1) src.w = static_cast<int>(std::lround(static_cast<float>(tw) * std::max(0.0f, u1)));
  SDL_Rect dst{static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), 0, 0};
  if (std::fabs(w - static_cast<float>(src.w)) < 1 && std::fabs(h - static_cast<float>(th)) < 1) {
    dst.w = src.w;  // 1:1, SDL's fast path
    dst.h = th;
  } else {
    // Scaled: the edges rounded as a neighbour's are, so sprites side by side leave no gap.
    dst.w = static_cast<int>(std::lround(x + w)) - dst.x;
    dst.h = static_cast<int>(std::lround(y + h)) - dst.y;
  }
  if (src.w <= 0 || dst.w <= 0 || dst.h <= 0 || !drawing_) return;
  const SDL_Color col = sdlColor(c);
  SDL_SetTextureColorMod(tex, col.r, col.g, col.b);
  SDL_SetTextureAlphaMod(tex, col.a);
  SDL_SetTextureBlendMode(tex, opaque && col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const int failed = mirror ? SDL_RenderCopyEx(sdl_, tex, &src, &dst, 0, nullptr, SDL_FLIP_HORIZONTAL)
                            : SDL_RenderCopy(sdl_, tex, &src, &dst);
  if (failed != 0) reportOnce("SDL_RenderCopy", std::string("drawing failed: ") + SDL_GetError());
}

void Renderer::quad(SDL_Texture* tex, const Vec2 corners[4], float u0, float u1, float v0, float v1, const Color& c) {
  if (holding_) return;
  if (tex != batchTexture_) {
    flush();
    batchTexture_ = tex;
  }
  const SDL_Color col = sdlColor(c);
  const int base = static_cast<int>(verts_.size());
  // corners: top-left, top-right, bottom-right, bottom-left
  verts_.push_back({{corners[0].x, corners[0].y}, col, {u0, v0}});
  verts_.push_back({{corners[1].x, corners[1].y}, col, {u1, v0}});
  verts_.push_back({{corners[2].x, corners[2].y}, col, {u1, v1}});
  verts_.push_back({{corners[3].x, corners[3].y}, col, {u0, v1}});
  for (int i : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + i);
}

void Renderer::rect(SDL_Texture* tex, const ScreenRect& r, float u1, const Color& c, float ppu) {
  const float x0 = r.x * ppu, y0 = r.y * ppu, x1 = (r.x + r.w) * ppu, y1 = (r.y + r.h) * ppu;
  int tw = 0, th = 0;
  if (tex && software_ && SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) == 0) {
    blit(tex, tw, th, x0, y0, x1 - x0, y1 - y0, u1, false, c);
    return;
  }
  const Vec2 corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  quad(tex, corners, 0, u1, 0, 1, c);
}

void Renderer::render(const Scene& scene, const ScreenLayout& layout, bool showControls) {
  frame(scene, layout, showControls, true);
}

void Renderer::prepare(const Scene& scene, const ScreenLayout& layout, bool showControls) {
  const int sprites = spritesDrawn_, calls = drawCalls_;
  frame(scene, layout, showControls, false);
  spritesDrawn_ = sprites;
  drawCalls_ = calls;
}

void Renderer::frame(const Scene& scene, const ScreenLayout& layout, bool showControls, bool draw) {
  // Another scene than the last frame's: the textures its first frame uses carry a new mark.
  const bool first = &scene != scene_ || loaded_;
  if (first) {
    scene_ = &scene;
    loaded_ = false;
    ++sceneMark_;
    checkContent(scene);
  }
  // Textures made before it (none on a renderer's first scene) are what the drop looks at.
  const bool older = first && texturesMade_ != texturesFreed_;
  walk(scene, layout, showControls, draw);
  if (!older) return;
  // Then what the scene holds but did not draw: a walk that marks the textures made for it.
  const int sprites = spritesDrawn_, calls = drawCalls_;
  holding_ = true;
  walk(scene, layout, true, false);
  holding_ = false;
  spritesDrawn_ = sprites;
  drawCalls_ = calls;
  dropUnheld();
}

void Renderer::walk(const Scene& scene, const ScreenLayout& layout, bool showControls, bool draw) {
  drawing_ = draw;
  spritesDrawn_ = 0;
  drawCalls_ = 0;
  batchTexture_ = nullptr;
  blitRun_ = nullptr;
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(sdl_, &outW, &outH);
  const Camera* camera = nullptr;
  for (const Camera* c : liveList<Camera>())
    if (&c->gameObject().scene() == &scene) {
      camera = c;
      break;
    }
  if (drawing_) {
    const SDL_Color bg = sdlColor(camera ? camera->background : Color{0, 0, 0, 1});
    SDL_SetRenderDrawColor(sdl_, bg.r, bg.g, bg.b, 255);
    SDL_RenderClear(sdl_);
  }
  if (camera) drawWorld(scene, camera, outW, outH);
  if (holding_) {
    holdUi(scene, layout);
  } else {
    drawUi(scene, layout, showControls);
  }
  flush();
  drawing_ = true;
}

void Renderer::holdUi(const Scene& scene, const ScreenLayout& layout) {
  // The sizes drawUi would ask for, whether the widget shows now or not.
  const float ppu = layout.pixelsPerUnit;
  auto hold = [&](const std::string& name, const ScreenRect& r) {
    if (name.empty()) return;
    if (auto it = assets_.find(name); it != assets_.end() && it->second->loaded)
      texture(*it->second, r.w * ppu, r.h * ppu);
  };
  auto mine = [&](const Component* c) { return &c->gameObject().scene() == &scene; };
  for (const Image* img : liveList<Image>())
    if (mine(img)) hold(img->sprite, layout.place(img->rect));
  for (const Button* b : liveList<Button>())
    if (mine(b)) {
      const ScreenRect r = layout.place(b->rect);
      hold(b->sprite, r);
      hold(b->disabledSprite, r);
    }
  for (const AxisButton* b : liveList<AxisButton>())
    if (mine(b)) hold(b->sprite, layout.place(b->rect));
  for (const Joystick* j : liveList<Joystick>())
    if (mine(j)) {
      const float base = j->radius, knob = j->radius * 0.45f;
      hold(j->baseSprite, {0, 0, 2 * base, 2 * base});
      hold(j->knobSprite, {0, 0, 2 * knob, 2 * knob});
    }
}

void Renderer::dropUnheld() {
  for (auto& [name, a] : assets_) {
    auto unheld = [&](Sized& sized) {
      if (sized.scene == sceneMark_) return false;
      release(sized);
      return true;
    };
    a->sizes.erase(std::remove_if(a->sizes.begin(), a->sizes.end(), unheld), a->sizes.end());
    if (a->sizes.empty()) std::vector<Sized>().swap(a->sizes);
  }
  dropDeadTexts(nullptr);
  batchTexture_ = nullptr;
  blitRun_ = nullptr;
}

void Renderer::drawWorld(const Scene& scene, const Camera* camera, int outW, int outH) {
  const Vec3 cam = camera->gameObject().position();
  const float ppu = static_cast<float>(outH) / (2.0f * std::max(0.01f, camera->size));
  const float halfW = static_cast<float>(outW) * 0.5f, halfH = static_cast<float>(outH) * 0.5f;

  // Parallax background: tiled sideways, the full view high, scrolling at `parallax` of the camera.
  if (!camera->backgroundSprite.empty()) {
    Asset& a = asset(camera->backgroundSprite);
    const float tileH = static_cast<float>(outH), tileW = tileH * a.aspect;
    const Sized* t = texture(a, tileW, tileH);
    SDL_Texture* tex = t ? t->texture : nullptr;
    if (tex && software_ && tileW >= 1) {
      // Blitted 1:1 where the raster has the tile's size, stepping by the texture's own width
      // so the tiles meet exactly; an opaque background is copied without blending.
      const bool exact = std::fabs(static_cast<float>(t->tw) - tileW) < 1 && std::fabs(static_cast<float>(t->th) - tileH) < 1;
      const float step = exact ? static_cast<float>(t->tw) : tileW;
      float offset = std::fmod(-cam.x * camera->parallax * ppu, step);
      if (offset > 0) offset -= step;
      for (float x = offset; x < static_cast<float>(outW); x += step)
        blit(tex, t->tw, t->th, x, 0, step, tileH, 1, false, Color{}, t->opaque);
    } else if (tileW >= 1) {
      float offset = std::fmod(-cam.x * camera->parallax * ppu, tileW);
      if (offset > 0) offset -= tileW;
      for (float x = offset; x < static_cast<float>(outW); x += tileW) {
        const Vec2 c[4] = {{x, 0}, {x + tileW, 0}, {x + tileW, tileH}, {x, tileH}};
        quad(tex, c, 0, 1, 0, 1, tex ? Color{} : kMissing);
      }
    }
  }

  items_.clear();
  for (const SpriteRenderer* s : liveList<SpriteRenderer>()) {
    if (&s->gameObject().scene() != &scene || s->sprite.empty()) continue;
    items_.push_back({s, static_cast<int>(s->sortingLayer), s->orderInLayer, s->drawSeq});
  }
  std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.seq < b.seq;
  });

  // One sprite drawn with the art of `a`: its own, or, holding, another frame of its animation.
  auto one = [&](const SpriteRenderer& s, Asset& a) {
    const GameObject& o = s.gameObject();
    float w = s.width > 0 ? s.width : o.size().x;
    float h = s.height > 0 ? s.height : o.size().y;
    if (w <= 0 && h <= 0) h = 1;
    if (w <= 0) w = h * a.aspect;
    if (h <= 0) h = w / a.aspect;
    const Vec3 scale = o.localScale();
    w *= std::fabs(scale.x);
    h *= std::fabs(scale.y);
    const Vec3 p = o.position();
    const float cx = halfW + (p.x - cam.x) * ppu, cy = halfH - (p.y - cam.y) * ppu;
    const float hw = w * 0.5f * ppu, hh = h * 0.5f * ppu;
    // Off screen: skipped (the radius covers any rotation), but held.
    const float reach = std::sqrt(hw * hw + hh * hh);
    if (!holding_ && (cx + reach < 0 || cx - reach > static_cast<float>(outW) || cy + reach < 0 ||
                      cy - reach > static_cast<float>(outH)))
      return;
    const float angle = o.rotation().angleZ();
    const bool mirror = (scale.x < 0) != s.flipX;
    if (s.tileWidth > 0) {
      drawTiled(s, a, cx - hw, cy - hh, 2 * hw, 2 * hh, s.tileWidth * std::fabs(scale.x) * ppu, mirror, outW);
      return;
    }
    const float cs = std::cos(angle), sn = std::sin(angle);
    // World y is up, screen y down: a counter-clockwise world rotation is clockwise on screen.
    auto corner = [&](float lx, float ly) { return Vec2{cx + lx * cs - ly * sn, cy - (lx * sn + ly * cs)}; };
    const Vec2 c[4] = {corner(-hw, hh), corner(hw, hh), corner(hw, -hh), corner(-hw, -hh)};
    Sized* t = texture(a, 2 * hw, 2 * hh, true);
    SDL_Texture* tex = t ? t->texture : nullptr;
    if (tex && software_ && std::fabs(angle) < kNoRotation) {
      blit(*t, cx - hw, cy - hh, 2 * hw, 2 * hh, mirror, s.color);
    } else if (tex) {
      quad(tex, c, mirror ? 1.0f : 0.0f, mirror ? 0.0f : 1.0f, 0, 1, s.color);
    } else {
      quad(nullptr, c, 0, 1, 0, 1, kMissing);
    }
    ++spritesDrawn_;
  };

  for (const DrawItem& item : items_) {
    const SpriteRenderer& s = *item.sprite;
    auto* sr = const_cast<SpriteRenderer*>(&s);
    if (!s.cachedAsset || s.cachedBy != serial_ || s.cachedName != s.sprite) {
      sr->cachedAsset = &asset(s.sprite);
      sr->cachedName = s.sprite;
      sr->cachedBy = serial_;
    }
    Asset& a = ready(*static_cast<Asset*>(const_cast<void*>(s.cachedAsset)));
    one(s, a);
    if (!holding_) continue;
    // The frames of its animation it does not show now, at the sprite's size, if made before.
    const Animator* animator = s.gameObject().getComponent<Animator>();
    if (!animator || !animator->definition) continue;
    for (const auto& state : static_cast<const AnimationController*>(animator->definition.get())->states)
      for (const std::string& frame : state.frames)
        if (auto it = assets_.find(frame); it != assets_.end() && it->second->loaded && it->second.get() != &a)
          one(s, *it->second);
  }
}

void Renderer::drawTiled(const SpriteRenderer& s, Asset& a, float x, float y, float w, float h, float tileW,
                         bool mirror, int outW) {
  if (tileW < 1) tileW = 1;
  Sized* t = texture(a, tileW, h);
  SDL_Texture* tex = t ? t->texture : nullptr;
  // Only the copies that reach the view are drawn; the last one shows the part that fits.
  const float first = std::max(0.0f, std::floor(-x / tileW));
  for (float left = x + first * tileW; left < x + w - 0.5f && left < static_cast<float>(outW); left += tileW) {
    const float piece = std::min(tileW, x + w - left), u1 = piece / tileW;
    if (tex && software_) {
      blit(tex, t->tw, t->th, left, y, piece, h, u1, mirror, s.color, false);
    } else {
      const Vec2 c[4] = {{left, y}, {left + piece, y}, {left + piece, y + h}, {left, y + h}};
      if (tex) {
        quad(tex, c, mirror ? u1 : 0.0f, mirror ? 0.0f : u1, 0, 1, s.color);
      } else {
        quad(nullptr, c, 0, 1, 0, 1, kMissing);
      }
    }
  }
  ++spritesDrawn_;
}

void Renderer::drawUi(const Scene& scene, const ScreenLayout& layout, bool showControls) {
  const float ppu = layout.pixelsPerUnit;
  auto mine = [&](const Component* c) { return &c->gameObject().scene() == &scene && !c->gameObject().isRemoving(); };
  // Each sprite drawn takes the next slot of widgetSprites_, which remembers the asset of the
  // name drawn there the frame before: no lookup by name while the UI stays the same.
  std::size_t slot = 0;
  auto spriteTexture = [&](const std::string& name, const ScreenRect& r) -> SDL_Texture* {
    if (name.empty()) return nullptr;
    if (slot == widgetSprites_.size()) widgetSprites_.emplace_back();
    WidgetSprite& w = widgetSprites_[slot++];
    if (!w.asset || w.name != name) w = {name, &asset(name)};
    const Sized* t = texture(ready(*w.asset), r.w * ppu, r.h * ppu);
    return t ? t->texture : nullptr;
  };

  // Insertion by order keeps equal orders in attach order and needs no buffer of its own.
  images_.clear();
  for (const Image* img : liveList<Image>()) {
    if (!mine(img) || !img->visible) continue;
    images_.push_back(img);
    for (std::size_t i = images_.size() - 1; i > 0 && images_[i - 1]->order > images_[i]->order; --i)
      std::swap(images_[i - 1], images_[i]);
  }
  for (const Image* img : images_) {
    ScreenRect r = layout.place(img->rect);
    float u1 = 1;
    if (img->fillMethod == FillMethod::Horizontal) {
      u1 = img->fillAmount();
      r.w *= u1;
    }
    if (r.w <= 0) continue;
    SDL_Texture* t = spriteTexture(img->sprite, layout.place(img->rect));
    const bool missing = !img->sprite.empty() && !t;
    rect(t, r, u1, missing ? kMissing : img->color, ppu);
  }

  for (const Button* b : liveList<Button>()) {
    if (!mine(b) || !b->visible) continue;
    const ScreenRect r = layout.place(b->rect);
    // A disabled button is dimmed and faded, so the player sees it will not react.
    const bool ownLook = !b->interactable && !b->disabledSprite.empty();
    const Color look = b->interactable || ownLook ? Color{1, 1, 1, 1} : Color{0.45f, 0.45f, 0.45f, 0.7f};
    SDL_Texture* t = spriteTexture(ownLook ? b->disabledSprite : b->sprite, r);
    if (t) {
      rect(t, r, 1, times(b->color, look), ppu);
    } else {
      if (!b->sprite.empty()) {
        rect(nullptr, r, 1, kMissing, ppu);
      } else {
        rect(nullptr, r, 1, times(times(Color{0.85f, 0.85f, 0.95f, 0.95f}, b->color), look), ppu);
        rect(nullptr, r.grown(-4), 1, times(times(Color{0.16f, 0.14f, 0.24f, 0.95f}, b->color), look), ppu);
      }
    }
    if (!b->label.empty()) {
      const int px = std::max(1, static_cast<int>(std::lround(r.h * 0.45f * ppu)));
      int tw = 0, th = 0;
      if (SDL_Texture* tex = textTexture(*b, b->label, kLabelFont, px, tw, th)) {
        const float lw = static_cast<float>(tw) / ppu, lh = static_cast<float>(th) / ppu;
        rect(tex, {r.x + (r.w - lw) / 2, r.y + (r.h - lh) / 2, lw, lh}, 1, look, ppu);
      }
    }
  }

  for (const Text* t : liveList<Text>()) {
    if (!mine(t) || !t->visible || t->text.empty()) continue;
    const ScreenRect r = layout.place(t->rect);
    const int px = std::max(1, static_cast<int>(std::lround(t->fontSize * ppu)));
    int tw = 0, th = 0;
    SDL_Texture* tex = textTexture(*t, t->text, t->font, px, tw, th);
    if (!tex) continue;
    const float lw = static_cast<float>(tw) / ppu, lh = static_cast<float>(th) / ppu;
    float x = r.x + (r.w - lw) / 2;
    if (t->align == TextAlign::Left) x = r.x;
    if (t->align == TextAlign::Right) x = r.x + r.w - lw;
    rect(tex, {x, r.y + (r.h - lh) / 2, lw, lh}, 1, t->color, ppu);
  }

  if (!showControls) return;
  for (const AxisButton* b : liveList<AxisButton>()) {
    if (!mine(b)) continue;
    const ScreenRect r = layout.place(b->rect);
    const Color tint = b->pressed() ? Color{1, 1, 1, 1} : Color{1, 1, 1, 0.7f};
    if (SDL_Texture* t = spriteTexture(b->sprite, r)) {
      rect(t, r, 1, times(b->color, tint), ppu);
      continue;
    }
    rect(nullptr, r, 1, times(times(b->color, tint), Color{0.2f, 0.2f, 0.3f, 0.6f}), ppu);
    // An arrow pointing the way the button pushes.
    const float dir = b->value < 0 ? -1.0f : 1.0f;
    const float mx = (r.x + r.w / 2) * ppu, my = (r.y + r.h / 2) * ppu, s = std::min(r.w, r.h) * 0.3f * ppu;
    const Vec2 tri[4] = {{mx - dir * s * 0.8f, my - s}, {mx + dir * s, my}, {mx + dir * s, my}, {mx - dir * s * 0.8f, my + s}};
    quad(nullptr, tri, 0, 1, 0, 1, times(b->color, tint));
  }
  for (const Joystick* j : liveList<Joystick>()) {
    if (!mine(j)) continue;
    const Vec2 c = j->centre(layout);
    auto disc = [&](Vec2 centre, float radius, const Color& col) {
      constexpr int kSegments = 24;
      for (int i = 0; i < kSegments; i += 2) {
        auto at = [&](int k) {
          const float a = 2 * kPi * static_cast<float>(k) / kSegments;
          return Vec2{(centre.x + std::cos(a) * radius) * ppu, (centre.y + std::sin(a) * radius) * ppu};
        };
        const Vec2 q[4] = {{centre.x * ppu, centre.y * ppu}, at(i), at(i + 1), at(i + 2)};
        quad(nullptr, q, 0, 1, 0, 1, col);
      }
    };
    const Vec2 knob{c.x + j->rawX() * j->radius * 0.6f, c.y - j->rawY() * j->radius * 0.6f};
    auto part = [&](const std::string& sprite, Vec2 centre, float radius, const Color& fallback) {
      const ScreenRect r{centre.x - radius, centre.y - radius, 2 * radius, 2 * radius};
      if (SDL_Texture* t = spriteTexture(sprite, r)) {
        rect(t, r, 1, Color{1, 1, 1, 1}, ppu);
      } else {
        disc(centre, radius, fallback);
      }
    };
    part(j->baseSprite, c, j->radius, Color{0.2f, 0.2f, 0.3f, 0.45f});
    part(j->knobSprite, knob, j->radius * 0.45f, Color{0.9f, 0.9f, 1, 0.75f});
  }
}

}  // namespace engine
