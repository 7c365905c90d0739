#include "engine/render/texture_cache.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "engine/base/log.h"
#include "engine/content/store.h"
#include "engine/core/component.h"
#include "engine/core/scene.h"
#include "engine/render/raster_cache.h"
#include "engine/render/svg_budget.h"

namespace engine {
namespace {

constexpr int kMaxTexture = 2048;
constexpr int kMaxTextSide = 4096;  // pixels of a rendered text, either way
// Exact-size rasters per SVG (software renderers): a sprite drawn at more sizes than this (a
// scale that animates) takes the stepped sizes beyond them, drawn scaled.
constexpr std::size_t kExactSizes = 6;
// Tinted or mirrored copies per raster (software renderers). The first kExactVariants tints
// are copied as asked (a row of scenery tinted once); a tint asked beyond them, one that
// animates (a hit's flash fading), takes the nearest of kTintSteps + 1 levels a channel, so a
// fade reuses a few copies from hit to hit instead of making one a frame. Beyond kMaxVariants a
// tint is drawn colour-modulated.
constexpr std::size_t kExactVariants = 4;
// Sizes kept per sprite: a sprite drawn at more (a scale that animates, a window resized again
// and again) frees the size drawn least lately, so its textures stay a small multiple of what a
// frame draws of it.
constexpr std::size_t kSizesKept = 8;
// The texts' textures, bytes: a level's texts take well under a megabyte, a screen full of large
// ones (1280x720) 3.7 MB. Past it, texts not drawn in the frame are freed first.
constexpr std::size_t kTextBudget = 32u << 20;
constexpr int kTintSteps = 8;
constexpr std::size_t kMaxVariants = 24;

/// Bytes of a w x h texture (ARGB8888).
std::size_t bytes(int w, int h) { return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4; }

/// `v` (a colour byte) at the nearest of kTintSteps + 1 levels from 0 to 255.
std::uint8_t tintStep(std::uint8_t v) {
  const int step = (v * kTintSteps + 127) / 255;
  return static_cast<std::uint8_t>((step * 255 + kTintSteps / 2) / kTintSteps);
}

// Rasterised SVG sizes come in steps (a quarter octave), so a sprite whose scale animates
// reuses a few textures instead of making one per frame.
/// `px` rounded up to whole pixels within 1..kMaxTexture, compared as a float first: a size
/// from a broken file may be far beyond an int, or not a number.
int pixelsWithin(float px) {
  if (!(px > 1)) return 1;
  if (px >= static_cast<float>(kMaxTexture)) return kMaxTexture;
  return static_cast<int>(std::ceil(px));
}

/// `px` rounded to the nearest whole pixel, within 1..kMaxTexture the same way.
int roundedWithin(float px) {
  if (!(px > 1)) return 1;
  if (px >= static_cast<float>(kMaxTexture)) return kMaxTexture;
  return static_cast<int>(std::lround(px));
}

int sizeStep(float px) {
  const int need = pixelsWithin(px);
  if (need <= 16) return 16;
  int octave = 16;
  while (octave * 2 < need) octave *= 2;
  const int step = std::max(4, octave / 4);
  return std::min(kMaxTexture, (need + step - 1) / step * step);
}

/// ARGB8888 pixels times a tint, each channel c * m / 255 as SDL's colour modulation computes
/// it (so a tinted copy blits the pixels a colour-modulated blit would), mirrored when asked.
class Tint {
 public:
  explicit Tint(SDL_Color c) {
    const Uint32 m[4] = {c.a, c.r, c.g, c.b};
    for (Uint32 v = 0; v < 256; ++v)
      for (int k = 0; k < 4; ++k) table_[k][v] = (v * m[k] / 255) << (24 - 8 * k);
  }

  /// `w` pixels of `in` into `out`, read right to left when `mirror`.
  void row(const Uint32* in, Uint32* out, int w, bool mirror) const {
    // A table per channel, already shifted into place.
    for (int x = 0; x < w; ++x) {
      const Uint32 p = in[mirror ? w - 1 - x : x];
      out[x] = table_[0][p >> 24] | table_[1][(p >> 16) & 255] | table_[2][(p >> 8) & 255] | table_[3][p & 255];
    }
  }

 private:
  Uint32 table_[4][256];
};

/// Whether the PNG behind `rw` is one to decode: its header read first (then `rw` is back at
/// the start), as a header claiming 30000 x 30000 would have the decoder ask for 3.5 GB.
bool pngWithinLimit(SDL_RWops* rw, std::string& problem) {
  constexpr std::uint32_t kMaxSide = 4096;  // twice the largest texture drawn
  unsigned char head[24];
  const bool read = SDL_RWread(rw, head, 1, sizeof head) == sizeof head;
  SDL_RWseek(rw, 0, RW_SEEK_SET);
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (!read || std::memcmp(head, kSignature, sizeof kSignature) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    problem = "is not a PNG file";
    return false;
  }
  auto be32 = [&](int at) {
    return std::uint32_t{head[at]} << 24 | std::uint32_t{head[at + 1]} << 16 | std::uint32_t{head[at + 2]} << 8 |
           std::uint32_t{head[at + 3]};
  };
  const std::uint32_t w = be32(16), h = be32(20);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) {
    problem = "is " + std::to_string(w) + " x " + std::to_string(h) + " pixels; a sprite may be at most " +
              std::to_string(kMaxSide) + " x " + std::to_string(kMaxSide);
    return false;
  }
  return true;
}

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
  // A length in an absolute unit, in CSS pixels (96 to the inch) as the rasteriser reads it.
  // Only the ratio is used: the sprite is rasterised at the size it is drawn, so "9000mm" costs
  // no more than "34px".
  auto length = [](const std::string& v, float& out) {
    struct Unit {
      std::string_view name;
      float px;
    };
    static constexpr Unit kUnits[] = {
        {"", 1}, {"px", 1}, {"pt", 96.0f / 72}, {"pc", 16}, {"mm", 96.0f / 25.4f}, {"cm", 96.0f / 2.54f}, {"in", 96}};
    char* end = nullptr;
    out = std::strtof(v.c_str(), &end);
    if (end == v.c_str() || !(out > 0) || !std::isfinite(out)) return false;
    for (const Unit& u : kUnits)
      if (std::string_view(end) == u.name) {
        out *= u.px;
        return std::isfinite(out);
      }
    return false;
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

}  // namespace

void reportOnce(const std::string& line, std::string_view key) {
  static std::set<std::string, std::less<>> reported;
  if (reported.insert(std::string(key.empty() ? std::string_view(line) : key)).second) logLine(line, LogLevel::Warning);
}

TextureCache::TextureCache(SDL_Renderer* sdl, bool software) : sdl_(sdl), software_(software) {
  if (TTF_WasInit() || TTF_Init() == 0) {
    ttfReady_ = true;
  } else {
    logf(LogLevel::Warning, "text is not drawn: SDL_ttf failed to start (%s)", TTF_GetError());
  }
}

TextureCache::~TextureCache() {
  invalidate();
  for (auto& [key, a] : assets_)
    if (a->source) SDL_FreeSurface(a->source);
}

std::size_t TextureCache::texturesAlive() const {
  std::size_t n = 0;
  for (const auto& [k, a] : assets_)
    for (const auto& s : a->sizes) n += s.texture ? 1 : 0;
  for (const auto& [k, t] : texts_) n += t.texture ? 1 : 0;
  return n;
}

std::size_t TextureCache::textureBytes() const {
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

void TextureCache::invalidate() {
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
  textBytes_ = 0;
}

void TextureCache::release(Sized& s) {
  if (s.texture) {
    SDL_DestroyTexture(s.texture);
    ++texturesFreed_;
  }
  for (auto& v : s.variants) SDL_DestroyTexture(v.texture);
  if (s.pixels) SDL_FreeSurface(s.pixels);
  s = Sized{};
}

SDL_Texture* TextureCache::variant(Sized& s, const Color& c, bool mirror) {
  SDL_Color col{colorByte(c.r), colorByte(c.g), colorByte(c.b), colorByte(c.a)};
  auto key = [](const SDL_Color& k) {
    return static_cast<std::uint32_t>(k.r) << 24 | static_cast<std::uint32_t>(k.g) << 16 |
           static_cast<std::uint32_t>(k.b) << 8 | k.a;
  };
  auto find = [&](std::uint32_t tint) -> SDL_Texture* {
    for (const auto& v : s.variants)
      if (v.tint == tint && v.mirror == mirror) return v.texture;
    return nullptr;
  };
  std::uint32_t tint = key(col);
  if (SDL_Texture* found = find(tint)) return found;
  if (s.variants.size() >= kExactVariants) {
    col = {tintStep(col.r), tintStep(col.g), tintStep(col.b), tintStep(col.a)};
    tint = key(col);
    if (SDL_Texture* found = find(tint)) return found;
  }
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

void TextureCache::defineSprite(const std::string& name, SDL_Surface* surface) {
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

TextureCache::Asset& TextureCache::asset(std::string_view name) {
  auto it = assets_.find(name);
  if (it == assets_.end()) {
    it = assets_.emplace(std::string(name), std::make_unique<Asset>()).first;
    it->second->name = std::string(name);
  }
  return ready(*it->second);
}

TextureCache::Asset* TextureCache::loaded(std::string_view name) {
  auto it = assets_.find(name);
  return it != assets_.end() && it->second->loaded ? it->second.get() : nullptr;
}

TextureCache::Asset& TextureCache::ready(Asset& a) {
  if (!a.loaded) load(a);
  return a;
}

void TextureCache::load(Asset& a) {
  a.loaded = true;
  const ContentStore& store = *store_;
  std::string problem;
  if (!store.find(ResourceKind::Sprite, a.name, a.file, &problem)) {
    a.missing = true;
    a.file.clear();
    std::string why;
    if (ContentStore::validName("sprites/" + a.name + ".svg", why))
      reportOnce(store.where("sprites/" + a.name) +
                 ": no such sprite (looked for .svg and .png); drawn as a magenta box");
    else
      reportOnce(problem + "; drawn as a magenta box");
    return;
  }
  const std::string where = store.where(a.file);
  a.svg = a.file.size() > 4 && a.file.compare(a.file.size() - 4, 4, ".svg") == 0;
  // Taken before the read: an edit made while it reads is seen at the next check.
  a.stamp = store.stamp(a.file);
  if (a.svg) {
    // The bytes are kept to hash once and to rasterise every size from. An SVG's size is read
    // from its root element: rasterising it at its natural size only to learn that would cost
    // tens of milliseconds for a background.
    std::string bytes;
    if (!store.read(a.file, bytes, problem) || bytes.empty()) {
      a.missing = true;
      reportOnce(where + ": cannot be read (" + (bytes.empty() && problem.empty() ? "the file is empty" : problem) +
                 "); drawn as a magenta box");
      return;
    }
    a.svgFile = svgFromBytes(std::move(bytes));
    if (!svgWithinBudget(a.svgFile.bytes, problem)) {
      a.missing = true;
      reportOnce(where + ": " + problem + "; drawn as a magenta box");
      return;
    }
    if (svgAspect(a.svgFile.bytes, a.aspect)) return;
    // Not rasterised at its natural size to learn it: a size in other units ("50em", "80%")
    // can be any number of pixels.
    a.missing = true;
    reportOnce(where +
               ": its <svg> element gives no size that can be read (width and height in px, pt, pc, mm, cm or in, "
               "or a viewBox); drawn as a magenta box");
    return;
  }
  SDL_RWops* rw = store.openRW(a.file, problem);
  if (rw && !pngWithinLimit(rw, problem)) {
    SDL_RWclose(rw);
    a.missing = true;
    reportOnce(where + ": " + problem + "; drawn as a magenta box");
    return;
  }
  if (!rw) {
    a.missing = true;
    reportOnce(where + ": cannot be read (" + (problem.empty() ? std::string(SDL_GetError()) : problem) +
               "); drawn as a magenta box");
    return;
  }
  // A PNG keeps its surface to make its one texture.
  SDL_Surface* s = IMG_Load_RW(rw, 1);
  if (!s) {
    a.missing = true;
    reportOnce(where + ": cannot be read (" + IMG_GetError() + "); drawn as a magenta box");
    return;
  }
  a.aspect = static_cast<float>(s->w) / static_cast<float>(std::max(1, s->h));
  // In the screen's format, so the software renderer blends it in its fast path.
  a.source = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  if (!a.source) {
    a.missing = true;
    reportOnce(where + ": cannot be converted (" + SDL_GetError() + "); drawn as a magenta box");
  }
}

void TextureCache::forget(Asset& a) {
  for (auto& s : a.sizes) release(s);
  if (a.source) SDL_FreeSurface(a.source);
  std::string name = std::move(a.name);
  a = Asset{};
  a.name = std::move(name);
}

void TextureCache::sceneLoaded(Scene&) { loaded_ = true; }

bool TextureCache::beginFrame(const Scene& scene) {
  ++frame_;
  takeRefined();
  // Another scene than the last frame's: the textures its first frame uses carry a new mark.
  sweepDue_ = false;
  if (&scene == scene_ && !loaded_) return false;
  scene_ = &scene;
  loaded_ = false;
  ++sceneMark_;
  checkContent(scene);
  // Textures made before it (none on a renderer's first scene) are what the sweep looks at.
  sweepDue_ = texturesMade_ != texturesFreed_;
  return true;
}

void TextureCache::sweep() {
  sweepDue_ = false;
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
}

void TextureCache::checkContent(const Scene& scene) {
  const bool same = scene.contentStore() == store_;
  store_ = scene.contentStore();
  fonts_.clear();
  for (auto& [name, a] : assets_) {
    if (a->defined || !a->loaded) continue;
    // A missing sprite is looked for again: the file may be there now.
    if (!same || a->missing || store_->stamp(a->file) != a->stamp) forget(*a);
  }
}

namespace {

/// The size an SVG of `aspect` is rasterised at to be drawn at pixelW x pixelH: the larger side
/// picks it with `size` (the exact size or a step) so both stay sharp; the other follows the aspect.
void fit(float aspect, float pixelW, float pixelH, int (*size)(float), int& w, int& h) {
  if (aspect >= 1) {
    w = size(std::max(pixelW, pixelH * aspect));
    h = roundedWithin(static_cast<float>(w) / aspect);
  } else {
    h = size(std::max(pixelH, pixelW / aspect));
    w = roundedWithin(static_cast<float>(h) * aspect);
  }
}

// The exact size drawn (rounded up, so tiles side by side leave no gap), blitted 1:1.
int exactSize(float px) { return pixelsWithin(px - 0.01f); }

}  // namespace

TextureCache::Sized* TextureCache::texture(Asset& a, float pixelW, float pixelH, bool copies) {
  if (a.missing) return nullptr;
  int w = 0, h = 0;
  if (a.svg) {
    if (software_) {
      fit(a.aspect, pixelW, pixelH, exactSize, w, h);
      for (auto& s : a.sizes)
        if (s.w == w && s.h == h) return found(a, s, copies);
      // Sizes left from the scene before (until its first frame ends) take no exact slot.
      std::size_t exact = 0;
      for (const auto& s : a.sizes) exact += s.scene == sceneMark_ ? 1 : 0;
      if (exact >= kExactSizes) fit(a.aspect, pixelW, pixelH, sizeStep, w, h);
    } else {
      fit(a.aspect, pixelW, pixelH, sizeStep, w, h);
    }
  }
  for (auto& s : a.sizes)
    if (s.w == w && s.h == h) return found(a, s, copies);
  bool opaque = false;
  SDL_Texture* tex = nullptr;
  SDL_Surface* kept = nullptr;
  int tw = 0, th = 0;
  std::uint64_t quick = 0, whole = 0;  // refining: the workers' tickets
  if (a.svg && inbox_) {
    tex = cached(a, w, h, copies, tw, th, opaque, kept);
    if (!tex) {
      // Not on disk: asked of the raster workers, a stand-in first. Until it comes the size
      // has no texture (the renderer waits for the frame's stand-ins and draws it again).
      quick = inbox_->submit(a.svgFile, a.name, w, h, true);
      whole = inbox_->submit(a.svgFile, a.name, w, h, false);
      ++standInsAsked_;
    }
  } else if (a.svg && software_ && !copies) {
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
  if (!tex && !whole) {
    a.missing = true;
    reportOnce((a.file.empty() ? a.name : store_->where(a.file)) + ": no texture could be made (" + SDL_GetError() +
               "); drawn as a magenta box");
    return nullptr;
  }
  if (tex) {
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    ++texturesMade_;
  }
  if (a.sizes.size() >= kSizesKept) {
    // The size drawn least lately goes, unless this frame drew it (the painter holds its texture).
    auto oldest = a.sizes.end();
    for (auto it = a.sizes.begin(); it != a.sizes.end(); ++it)
      if (it->frame != frame_ && (oldest == a.sizes.end() || it->frame < oldest->frame)) oldest = it;
    if (oldest != a.sizes.end()) {
      release(*oldest);
      a.sizes.erase(oldest);
    }
  }
  a.sizes.push_back({w, h, tw, th, tex, opaque, kept, {}, sceneMark_, frame_, whole, quick, copies});
  return &a.sizes.back();
}

void TextureCache::hold(Asset& a, float pixelW, float pixelH) {
  if (a.missing) return;
  auto mark = [&](int w, int h) {
    for (auto& s : a.sizes) s.scene = s.w == w && s.h == h ? sceneMark_ : s.scene;
  };
  if (!a.svg) {
    mark(0, 0);
    return;
  }
  int w = 0, h = 0;
  if (software_) {
    // A later frame takes the exact size or the stepped one, as the exact slots are by then: both are held.
    fit(a.aspect, pixelW, pixelH, exactSize, w, h);
    mark(w, h);
  }
  fit(a.aspect, pixelW, pixelH, sizeStep, w, h);
  mark(w, h);
}

TextureCache::Sized* TextureCache::found(Asset& a, Sized& s, bool copies) {
  s.scene = sceneMark_;
  s.frame = frame_;
  if (s.refining) {
    // The full raster keeps its pixels when copies were asked (software); a stand-in's come with it.
    s.wantsPixels = s.wantsPixels || copies;
    return &s;
  }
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

SDL_Texture* TextureCache::intoStreamingTexture(const std::function<bool(const RasterRows&)>& fill, int& tw, int& th) {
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
  const bool ok = fill(rows);
  if (tex) SDL_UnlockTexture(tex);
  if (!ok && tex) {
    SDL_DestroyTexture(tex);
    tex = nullptr;
  }
  return tex;
}

SDL_Texture* TextureCache::rasteriseIntoTexture(const Asset& a, int w, int h, int& tw, int& th, bool& opaque) {
  return intoStreamingTexture(
      [&](const RasterRows& rows) { return rasteriseSvgInto(a.svgFile, a.name, w, h, rows, &opaque); }, tw, th);
}

SDL_Texture* TextureCache::cached(const Asset& a, int w, int h, bool copies, int& tw, int& th, bool& opaque,
                                  SDL_Surface*& kept) {
  // As texture() makes it otherwise: straight into the texture, or through a surface kept for copies.
  if (software_ && !copies) {
    return intoStreamingTexture(
        [&](const RasterRows& rows) { return readCachedSvg(a.svgFile, a.name, w, h, rows, &opaque); }, tw, th);
  }
  SDL_Surface* surface = nullptr;
  auto rows = [&](int cw, int ch, int& pitch) -> void* {
    if (surface) SDL_FreeSurface(surface);
    if (!(surface = SDL_CreateRGBSurfaceWithFormat(0, cw, ch, 32, SDL_PIXELFORMAT_ARGB8888))) return nullptr;
    pitch = surface->pitch;
    return surface->pixels;
  };
  SDL_Texture* tex = nullptr;
  if (readCachedSvg(a.svgFile, a.name, w, h, rows, &opaque) && surface) {
    tex = SDL_CreateTextureFromSurface(sdl_, surface);
    tw = surface->w;
    th = surface->h;
    if (tex && software_ && copies) {
      kept = surface;
      surface = nullptr;
    }
  }
  if (surface) SDL_FreeSurface(surface);
  return tex;
}

void TextureCache::refineRasters(bool on) {
  if (on && !inbox_) inbox_ = std::make_unique<RasterInbox>();
  if (!on && inbox_) {
    finishRefining();
    inbox_.reset();
  }
}

namespace {

/// Whether SDL holds a request to quit (SIGTERM or SIGINT, a closed window), left in its queue.
bool quitAsked() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

}  // namespace

void TextureCache::waitForStandIns() {
  standInsAsked_ = 0;
  if (!inbox_) return;
  // As a raster made on the main thread: a quit meanwhile, or kMaxRasterSeconds, ends the wait
  // (what is not there by then is drawn when it comes).
  if (!inbox_->waitStandIns(0.1)) {
    const Uint64 start = SDL_GetTicks64();
    while (!inbox_->waitStandIns(0.02))
      if (quitAsked() || SDL_GetTicks64() - start > 1000u * kMaxRasterSeconds) break;
  }
  takeRefined();
}

bool TextureCache::takeRefined() {
  if (!inbox_ || inbox_->pending() == 0) return false;
  inbox_->take(finished_);
  bool any = false;
  for (FinishedRaster& r : finished_) {
    if (!r.writeFailed.first.empty()) reportSpriteCacheWriteFailure(r.writeFailed.first, r.writeFailed.second);
    Asset* owner = nullptr;
    Sized* s = nullptr;
    for (auto& [name, a] : assets_)
      for (Sized& sized : a->sizes)
        if ((r.standIn ? sized.standIn : sized.refining) == r.ticket) {
          owner = a.get();
          s = &sized;
        }
    // Freed meanwhile (the full raster is on disk for the next time it is drawn), or a stand-in
    // come after its full raster: dropped.
    if (!s || (r.standIn && s->texture)) {
      if (s) s->standIn = 0;
      if (r.surface) SDL_FreeSurface(r.surface);
      continue;
    }
    (r.standIn ? s->standIn : s->refining) = 0;
    if (!r.standIn) s->standIn = 0;
    SDL_Texture* tex = r.surface ? SDL_CreateTextureFromSurface(sdl_, r.surface) : nullptr;
    if (!tex) {
      reportOnce((owner->file.empty() ? owner->name : store_->where(owner->file)) + ": " +
                 (r.standIn ? "its first, smaller raster" : "its raster") + " could not be made (" +
                 (r.surface ? std::string(SDL_GetError()) : r.problem) + ")");
      if (r.surface) SDL_FreeSurface(r.surface);
      continue;
    }
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    if (s->texture) {
      SDL_DestroyTexture(s->texture);
      ++texturesFreed_;
    }
    for (auto& v : s->variants) SDL_DestroyTexture(v.texture);
    s->variants.clear();
    if (s->pixels) SDL_FreeSurface(s->pixels);
    s->texture = tex;
    s->tw = r.surface->w;
    s->th = r.surface->h;
    s->opaque = r.opaque;
    s->pixels = software_ && s->wantsPixels ? r.surface : nullptr;
    if (!s->pixels) SDL_FreeSurface(r.surface);
    ++texturesMade_;  // what is drawn changed: a window draws the frame again
    if (r.standIn) ++standInsMade_;
    any = true;
  }
  finished_.clear();
  return any;
}

bool TextureCache::finishRefining() {
  standInsAsked_ = 0;
  if (!inbox_) return true;
  const bool all = inbox_->waitAll(kMaxRasterSeconds);
  takeRefined();
  return all;
}

TTF_Font* TextureCache::font(std::string_view name, int pixelSize) {
  if (!ttfReady_) return nullptr;
  FontKey key{std::string(name), pixelSize};
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  TTF_Font* f = nullptr;
  std::string file, problem;
  if (!store_->find(ResourceKind::Font, name, file, &problem)) {
    std::string why;
    if (ContentStore::validName("fonts/" + key.name + ".ttf", why))
      reportOnce(store_->where("fonts/" + key.name) + ": no such font (looked for .ttf and .otf); text is not drawn");
    else
      reportOnce(problem + "; text is not drawn");
  } else if (!(f = sharedFonts().open(*store_, file, pixelSize, problem))) {
    reportOnce(store_->where(file) + ": cannot be opened (" + problem + "); text is not drawn");
  }
  fonts_.emplace(std::move(key), f);
  return f;
}

SDL_Texture* TextureCache::text(const Component& owner, const std::string& text, const std::string& fontName,
                                int pixelSize, int& w, int& h) {
  auto [it, added] = texts_.try_emplace(&owner);
  if (added) dropDeadTexts(&owner);
  TextCache& c = it->second;
  // A widget destroyed and another made at the same address must not reuse the old texture.
  const bool same = !c.life.expired() && !c.life.owner_before(owner.life()) && !owner.life().owner_before(c.life);
  c.frame = frame_;
  if (!(same && c.size == pixelSize && c.text == text && c.font == fontName)) {
    if (c.texture) {
      SDL_DestroyTexture(c.texture);
      textBytes_ -= bytes(c.w, c.h);
      ++texturesFreed_;
    }
    c = TextCache{owner.life(), text, fontName, pixelSize, nullptr, 0, 0, frame_};
    TTF_Font* f = text.empty() ? nullptr : font(fontName, pixelSize);
    // A label, a title or a line of help is a few hundred pixels; a text that would make a
    // surface larger than any texture (a page pasted into a field) is drawn as nothing, said once.
    int tw = 0, th = 0;
    if (f && TTF_SizeUTF8(f, text.c_str(), &tw, &th) == 0 && (tw > kMaxTextSide || th > kMaxTextSide)) {
      reportOnce(owner.gameObject().scene().name() + ": object " + std::to_string(owner.gameObject().id()) + " \"" +
                     owner.gameObject().name() + "\": a text of " + std::to_string(text.size()) + " bytes would be " +
                     std::to_string(tw) + " x " + std::to_string(th) + " pixels (at most " +
                     std::to_string(kMaxTextSide) + " a side); not drawn",
                 text);
      f = nullptr;
    }
    if (f && tw > 0 && th > 0 && !roomForText(bytes(tw, th))) {
      reportOnce(owner.gameObject().scene().name() + ": the texts drawn at once would take over " +
                     std::to_string(kTextBudget >> 20) + " MB of textures; object " +
                     std::to_string(owner.gameObject().id()) + " \"" + owner.gameObject().name() +
                     "\" and others like it are not drawn",
                 "text budget");
      f = nullptr;
    }
    if (SDL_Surface* s = f ? TTF_RenderUTF8_Blended(f, text.c_str(), SDL_Color{255, 255, 255, 255}) : nullptr) {
      c.texture = SDL_CreateTextureFromSurface(sdl_, s);
      c.w = s->w;
      c.h = s->h;
      SDL_FreeSurface(s);
      if (c.texture) {
        ++texturesMade_;
        textBytes_ += bytes(c.w, c.h);
      }
    }
  }
  w = c.w;
  h = c.h;
  return c.texture;
}

bool TextureCache::roomForText(std::size_t wanted) {
  while (textBytes_ + wanted > kTextBudget) {
    TextCache* oldest = nullptr;
    for (auto& [owner, c] : texts_)
      if (c.texture && c.frame != frame_ && (!oldest || c.frame < oldest->frame)) oldest = &c;
    if (!oldest) return false;
    SDL_DestroyTexture(oldest->texture);
    textBytes_ -= bytes(oldest->w, oldest->h);
    ++texturesFreed_;
    *oldest = TextCache{};  // made again when drawn again
  }
  return true;
}

void TextureCache::dropDeadTexts(const void* keep) {
  for (auto it = texts_.begin(); it != texts_.end();) {
    if (it->first != keep && it->second.life.expired()) {
      if (it->second.texture) {
        SDL_DestroyTexture(it->second.texture);
        textBytes_ -= bytes(it->second.w, it->second.h);
        ++texturesFreed_;
      }
      it = texts_.erase(it);
    } else {
      ++it;
    }
  }
}
}  // namespace engine
