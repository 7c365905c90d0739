#pragma once
// TextureCache: the renderer's sprites, fonts and texts, and how long their textures live
// (engine-internal; the Renderer owns one and passes the game's scene changes on to it).
//
//   TextureCache cache(sdl, software);
//   TextureCache::Sized* t = cache.texture(cache.asset("bone"), 64, 64);   // made on first use
//   cache.beginFrame(scene);                      // each frame, before drawing
//   ... draw; if (cache.sweepDue()) { hold() what the scene has but did not draw; cache.sweep(); }
//
// A texture is made once per sprite and pixel size (SVGs are rasterised at the size drawn, in
// steps, so they stay sharp, through the disk cache of raster_cache.h), and kept while the
// scenes drawn use it. A missing sprite draws a magenta box and is logged once. Fonts are
// opened once for the program and shared.
//
// Sprites and fonts come from the store the scene drawn was loaded from (Scene::content()), by
// name ("bone", "ui/button"). When a new scene is drawn, what was read from another store is
// forgotten, and so is every sprite whose file's stamp is not the one it was read at: an SVG
// edited while the game runs shows when its scene is loaded again.
//
// When a frame draws another scene than the frame before (another Scene object, or the game's
// next load, told by sceneLoaded(), which may reuse the old one's address), the textures that
// scene neither drew in its first frame nor holds are freed at the end of that frame, with
// their tinted and mirrored copies and kept pixels, and so are the texts of widgets that are
// gone. It holds the texture of each sprite, widget and on-screen control it has at the size
// that would be drawn now, in view or not, shown or hidden, and of its animations' other
// frames: a restart keeps all it needs and makes nothing again. What is freed is made again
// when next drawn, from the disk cache.
//
// Refining (refineRasters(true): a window, as the runner opens it, the phone's way): an SVG
// raster the disk cache does not hold is asked of the raster workers (raster_workers.h): a
// stand-in, rasterised at a quarter of the size and scaled up to it, and the full raster, which
// they write to the disk cache. The frame that asked waits for its stand-ins, made side by side,
// and is recorded again with them (Renderer::render); the full rasters come in later frames:
// beginFrame() swaps them in, each a texture made, so a window draws the frame again.
// finishRefining() waits for every raster asked (a screenshot of a window). Off, every raster
// is made whole as the frame asks for it (offscreen images, screenshots, tests and benchmarks:
// the same pixels every run).
//
// With a software renderer (see painter.h) SVGs are rasterised at the exact size drawn (the
// first few sizes of each, stepped sizes beyond), and tinted or mirrored sprites blit a copy
// made once from the raster's pixels, which only world sprites keep (the background, tiled
// sprites and the UI are read straight into their textures).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/content/store.h"
#include "engine/core/game.h"
#include "engine/core/math.h"
#include "engine/render/raster_cache.h"
#include "engine/render/raster_workers.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace engine {

class Component;
class Scene;

/// A colour channel (0..1) as the byte SDL takes.
inline std::uint8_t colorByte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
/// Logs a drawing or content problem once per program: the first time `key` comes ("" takes the line as its key).
void reportOnce(const std::string& line, std::string_view key = {});

class TextureCache final : public SceneListener {
 public:
  /// `software`: the renderer blits (exact sizes, tinted and mirrored copies).
  TextureCache(SDL_Renderer* sdl, bool software);
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  struct Sized {
    int w = 0, h = 0;    // the size asked of the rasteriser (the cache key)
    int tw = 0, th = 0;  // the texture's own size
    SDL_Texture* texture = nullptr;
    bool opaque = false;  // every pixel has full alpha: drawn without blending
    // Software renderers: the raster's pixels, and copies of it tinted and/or mirrored, which
    // SDL blits in its fast path where a colour-modulated or flipped copy goes pixel by pixel.
    SDL_Surface* pixels = nullptr;
    struct Variant {
      std::uint32_t tint;  // r, g, b, a bytes
      bool mirror;
      SDL_Texture* texture;
    };
    std::vector<Variant> variants;
    unsigned long long scene = 0;  // the mark of the last scene that drew or held it
    unsigned long long frame = 0;  // the last frame that drew it (beginFrame counts them)
    std::uint64_t refining = 0;    // the worker's ticket of the full raster awaited (refining)
    std::uint64_t standIn = 0;     // and of the stand-in, until it comes (texture null meanwhile)
    bool wantsPixels = false;      // copies were asked: the rasters from the workers keep their pixels
  };
  struct Asset {
    std::string name;
    std::string file;      // its content name ("sprites/ui/button.svg"); "" when none was found
    FileStamp stamp;       // of `file` when it was read
    bool loaded = false;   // looked up and read from the store (or defined in code)
    bool defined = false;  // by defineSprite(): no file behind it
    bool missing = false;
    bool svg = false;
    float aspect = 1;               // width / height
    SvgFile svgFile;                // an SVG's bytes, read once
    SDL_Surface* source = nullptr;  // defined in code or a PNG, kept to remake textures
    std::vector<Sized> sizes;
  };

  /// The asset of `name`, looked up and read from the store on first use. Assets live as long
  /// as the cache (their textures may not), so callers may keep pointers to them.
  Asset& asset(std::string_view name);
  /// `a`, read from the store first when it is not loaded (a lookup remembered from before it was forgotten).
  Asset& ready(Asset& a);
  /// The asset of `name` when it is loaded already, else null (what a scene holds was loaded when drawn).
  Asset* loaded(std::string_view name);
  /// The texture of `a` for drawing at pixelW x pixelH (made on first use); null when missing.
  /// An asset keeps a few sizes (kSizesKept): a new one past them frees the one drawn least lately.
  /// `copies`: tinted or mirrored copies may be asked of it (variant()), so a software
  /// renderer keeps its pixels; without, an SVG's raster is read straight into its texture.
  Sized* texture(Asset& a, float pixelW, float pixelH, bool copies = false);
  /// Marks the textures of `a` that texture() would give for pixelW x pixelH, now or in a later
  /// frame, as held by the scene drawn; makes none.
  void hold(Asset& a, float pixelW, float pixelH);
  /// A tinted and/or mirrored copy of `s` (made once); null when `s` has too many already or no
  /// pixels. Past its first few copies a new tint is taken at the nearest of a few levels a
  /// channel, so a tint that animates (a fade) reuses copies.
  SDL_Texture* variant(Sized& s, const Color& c, bool mirror);
  /// The text drawn white at `pixelSize`, cached per widget until the text or size changes.
  /// Texts' textures are kept within a budget of bytes (kTextBudget in texture_cache.cpp): texts
  /// not drawn lately are freed first, and a text that would still not fit is not drawn (said once).
  SDL_Texture* text(const Component& owner, const std::string& text, const std::string& font, int pixelSize, int& w,
                    int& h);

  /// The game loaded a scene: the next frame drawn is that scene's first, even when it took the
  /// old scene's memory.
  void sceneLoaded(Scene& scene) override;
  /// Called before each frame draws `scene`; true on a new scene's first frame, which forgets
  /// what came from another store or from a file changed since.
  bool beginFrame(const Scene& scene);
  /// The frame begun is a new scene's first and there were textures before it: it ends with
  /// hold() of what the scene has and sweep().
  bool sweepDue() const { return sweepDue_; }
  /// The end of a new scene's first frame: frees the textures it neither drew nor held, and the
  /// texts of widgets that are gone.
  void sweep();

  /// Drops every texture; they are made again when next drawn.
  void invalidate();
  /// Whether rasters missing from the disk cache are drawn from a stand-in while a worker makes
  /// them (see the top of this file). Off by default.
  void refineRasters(bool on);
  bool refining() const { return inbox_ != nullptr; }
  /// Swaps in the rasters finished since the last call (beginFrame() calls it); true when any was.
  bool takeRefined();
  /// Stand-ins were asked since the last wait: the frame recorded has sizes with no texture yet.
  bool standInsDue() const { return standInsAsked_ > 0; }
  /// Waits for the stand-ins asked (made side by side by the workers) and swaps them in; a quit
  /// meanwhile or kMaxRasterSeconds ends the wait.
  void waitForStandIns();
  /// Waits for every full raster asked (at most kMaxRasterSeconds) and swaps them in; false
  /// when some were not finished by then.
  bool finishRefining();
  /// Stand-ins drawn so far (tests, bench).
  long long standInsMade() const { return standInsMade_; }
  /// Makes a sprite from a surface; the cache takes a copy.
  void defineSprite(const std::string& name, SDL_Surface* surface);

  long long texturesMade() const { return texturesMade_; }
  long long texturesFreed() const { return texturesFreed_; }
  std::size_t texturesAlive() const;
  long long variantsMade() const { return variantsMade_; }
  std::size_t textureBytes() const;

 private:
  void release(Sized& s);
  /// Looks `a` up in the store and reads it; a problem is logged once and leaves it missing.
  void load(Asset& a);
  /// Back to not loaded, its textures freed; the object stays, since sprites and widgets point to it.
  void forget(Asset& a);
  void checkContent(const Scene& scene);
  /// `s`, found made: given its pixels first when it was made without and `copies` are now asked.
  Sized* found(Asset& a, Sized& s, bool copies);
  /// The raster of `a` fitting w x h read or rasterised into a texture of its own size (tw x th).
  /// A streaming texture that `fill` writes straight into, locked, through the rows it asks for
  /// (tw x th, the size asked last); null when `fill` fails.
  SDL_Texture* intoStreamingTexture(const std::function<bool(const RasterRows&)>& fill, int& tw, int& th);
  SDL_Texture* rasteriseIntoTexture(const Asset& a, int w, int h, int& tw, int& th, bool& opaque);
  /// Refining: the texture of `a` at w x h from the disk cache (its pixels in `kept` when
  /// copies are asked), else null (nothing rasterised).
  SDL_Texture* cached(const Asset& a, int w, int h, bool copies, int& tw, int& th, bool& opaque, SDL_Surface*& kept);
  TTF_Font* font(std::string_view name, int pixelSize);
  /// Frees the texts of widgets that are gone (but `keep`'s): done when a widget is first seen,
  /// so the texts of the scenes before do not pile up.
  void dropDeadTexts(const void* keep);

  SDL_Renderer* sdl_;
  bool software_;
  // The store of the scenes drawn since the last change of store: sprites and fonts come from it.
  std::shared_ptr<const ContentStore> store_ = ContentStore::empty();
  std::map<std::string, std::unique_ptr<Asset>, std::less<>> assets_;
  struct FontKey {
    std::string name;
    int size;
    bool operator<(const FontKey& o) const { return size != o.size ? size < o.size : name < o.name; }
  };
  // Borrowed: fonts stay open for the program, shared by caches. Looked up again in each new scene.
  std::map<FontKey, TTF_Font*> fonts_;
  struct TextCache {
    std::weak_ptr<void> life;
    std::string text;
    std::string font;
    int size = 0;
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    unsigned long long frame = 0;  // the last frame that drew it
  };
  /// Frees texts not drawn in this frame, least recently drawn first, until `bytes` more fit in
  /// the texts' budget; false when they still do not.
  bool roomForText(std::size_t bytes);
  std::size_t textBytes_ = 0;     // of the texts' textures
  unsigned long long frame_ = 0;  // frames begun
  std::unordered_map<const void*, TextCache> texts_;
  // The scene the last frame drew; another address, or a load the game told of, is a new scene.
  const Scene* scene_ = nullptr;
  bool loaded_ = false;
  bool sweepDue_ = false;
  unsigned long long sceneMark_ = 0;  // bumped for each new scene drawn; a Sized::scene to compare
  long long texturesMade_ = 0, texturesFreed_ = 0, variantsMade_ = 0;
  bool ttfReady_ = false;
  std::unique_ptr<RasterInbox> inbox_;    // while refining
  std::vector<FinishedRaster> finished_;  // taken from the inbox, kept for its room
  long long standInsMade_ = 0;
  int standInsAsked_ = 0;
};

}  // namespace engine
