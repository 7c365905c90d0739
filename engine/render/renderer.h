#pragma once
// Renderer: draws a scene through an SDL_Renderer (engine-internal; the runner owns one).
//
//   Renderer r(sdlRenderer);     // borrows the SDL renderer
//   r.prepare(scene, layout);     // optional, while loading: every texture of the next frame
//   r.render(scene, layout);      // world (camera, parallax, sprites), then UI, then on-screen controls
//
// The world is seen through the scene's first Camera: orthographic, `size` half the view height
// in world units, the width following the screen. Sprites are sorted by layer (Background,
// Default, Foreground), then order in layer, then the order they were added, and drawn in
// batches of one texture each with SDL_RenderGeometry. A texture is made once per sprite and
// pixel size (SVGs are rasterised at the size drawn, in steps, so they stay sharp, through the
// disk cache of raster_cache.h), and kept while the scenes drawn use it. A missing sprite
// draws a magenta box and is logged once. Fonts are opened once for the program and shared.
//
// Sprites and fonts come from the store the scene drawn was loaded from (Scene::content()), by
// name ("bone", "ui/button"). When a new scene is drawn, what was read from another store is
// forgotten, and so is every sprite whose file's stamp is not the one it was read at: an SVG
// edited while the game runs shows when its scene is loaded again.
//
// When a frame draws another scene than the frame before (another Scene object, or the game's
// next load, which may reuse the old one's address), the textures that scene neither drew in
// its first frame nor holds are freed at the end of that frame, with their tinted and mirrored
// copies and kept pixels, and so are the texts of widgets that are gone. It holds the texture
// of each sprite, widget and on-screen control it has at the size that would be drawn now, in
// view or not, shown or hidden, and of its animations' other frames: a restart keeps all it
// needs and makes nothing again. What is freed is made again when next drawn, from the disk cache.
//
// SDL's software renderer fills textured triangles pixel by pixel but blits fast, so there
// SVGs are rasterised at the exact size drawn (the first few sizes of each) and unrotated
// sprites, the background and the UI are blitted 1:1; tinted or mirrored sprites blit a copy
// made once from the raster's pixels, which only world sprites keep (the background, tiled
// sprites and the UI are read straight into their textures). Rotated sprites and untextured
// shapes stay triangles. drawCalls() counts runs of one texture either way.
#include <cstdint>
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

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Vertex;
typedef struct _TTF_Font TTF_Font;

namespace engine {

class Scene;
class Camera;
class Text;
struct ScreenLayout;
struct ScreenRect;

class Renderer : public SceneListener {
 public:
  explicit Renderer(SDL_Renderer* sdl);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Clears to the camera's background and draws the whole scene. `showControls` draws the
  /// on-screen joystick and axis buttons (hidden while keys or a gamepad are in use).
  void render(const Scene& scene, const ScreenLayout& layout, bool showControls = true);
  /// Makes every texture (sprite sizes, tinted and mirrored copies, texts) that render() with
  /// the same arguments would make for the scene as it stands, and draws nothing: a scene
  /// prepared while it loads shows its first frame without rasterising or reading a file.
  /// spritesDrawn() and drawCalls() keep describing the last render().
  void prepare(const Scene& scene, const ScreenLayout& layout, bool showControls = true);
  /// The game loaded a scene: the next frame drawn is that scene's first, even when it took the
  /// old scene's memory (the runner listens for it; see Game::addSceneListener).
  void sceneLoaded(Scene& scene) override;
  /// Drops every texture; they are made again when next drawn (after SDL_RENDER_DEVICE_RESET
  /// or SDL_RENDER_TARGETS_RESET, whose old textures are gone).
  void invalidateTextures();
  /// Makes a sprite from a surface (tests, benchmarks); the renderer takes a copy.
  void defineSprite(const std::string& name, SDL_Surface* surface);

  SDL_Renderer* sdl() const { return sdl_; }
  /// Textures made since construction, freed since (another scene drawn, a text changed, the
  /// device lost), and how many are alive (tests of the cache): one per sprite and size, and per
  /// text; made - freed = alive. The tinted and mirrored copies a software renderer blits are
  /// counted apart, in variantsMade(), and go with the texture they copy.
  long long texturesMade() const { return texturesMade_; }
  long long texturesFreed() const { return texturesFreed_; }
  std::size_t texturesAlive() const;
  long long variantsMade() const { return variantsMade_; }
  /// Bytes of pixels held for drawing: textures, their copies and the pixels kept to make copies
  /// (tests, bench; a walk over every texture).
  std::size_t textureBytes() const;
  /// Sprites drawn and draw calls issued in the last render() (bench, tests).
  int spritesDrawn() const { return spritesDrawn_; }
  int drawCalls() const { return drawCalls_; }

 private:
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
    unsigned long long scene = 0;  // the sceneMark_ of the last scene that drew or held it
  };
  void release(Sized& s);
  /// A tinted and/or mirrored copy of `s` (made once); null when `s` has too many already.
  SDL_Texture* variant(Sized& s, const Color& c, bool mirror);
  struct Asset {
    std::string name;
    std::string file;      // its content name ("sprites/ui/button.svg"); "" when none was found
    FileStamp stamp;       // of `file` when it was read
    bool loaded = false;   // looked up and read from store_ (or defined in code)
    bool defined = false;  // by defineSprite(): no file behind it
    bool missing = false;
    bool svg = false;
    float aspect = 1;  // width / height
    SvgFile svgFile;   // an SVG's bytes, read once
    SDL_Surface* source = nullptr;  // defined in code or a PNG, kept to remake textures
    std::vector<Sized> sizes;
  };
  /// The asset of `name`, looked up and read from store_ on first use.
  Asset& asset(std::string_view name);
  /// `a`, read from store_ first when it is not loaded (a lookup remembered from before it was forgotten).
  Asset& ready(Asset& a);
  /// Looks `a` up in store_ and reads it; a problem is logged once and leaves it missing.
  void load(Asset& a);
  /// Back to not loaded, its textures freed; the object stays, since sprites and widgets point to it.
  void forget(Asset& a);
  /// A new scene's first frame: forgets what came from another store or from a file changed since.
  void checkContent(const Scene& scene);
  /// Logs a content problem once per program.
  void report(const std::string& line);
  /// The texture of `a` for drawing at pixelW x pixelH (made on first use); null when missing.
  /// `copies`: tinted or mirrored copies may be asked of it (blit(Sized&)), so a software
  /// renderer keeps its pixels; without, an SVG's raster is read straight into its texture.
  Sized* texture(Asset& a, float pixelW, float pixelH, bool copies = false);
  /// `s`, found made: given its pixels first when it was made without and `copies` are now asked.
  Sized* found(Asset& a, Sized& s, bool copies);
  /// The raster of `a` fitting w x h read or rasterised into a texture of its own size (tw x th).
  SDL_Texture* rasteriseIntoTexture(const Asset& a, int w, int h, int& tw, int& th, bool& opaque);
  TTF_Font* font(std::string_view name, int pixelSize);
  /// The text drawn white at `pixelSize`, cached per widget until the text or size changes.
  SDL_Texture* textTexture(const class Component& owner, const std::string& text, const std::string& font,
                           int pixelSize, int& w, int& h);
  /// Frees the texts of widgets that are gone (but `keep`'s): done when a widget is first seen,
  /// so the texts of the scenes before do not pile up.
  void dropDeadTexts(const void* keep);
  /// The end of a new scene's first frame: frees the textures it neither drew nor holds (see the top).
  void dropUnheld();

  void quad(SDL_Texture* tex, const Vec2 corners[4], float u0, float u1, float v0, float v1, const Color& c);
  void rect(SDL_Texture* tex, const ScreenRect& r, float u1, const Color& c, float ppu);
  /// Software renderers only: the texture copied into the pixel rectangle (x, y, w, h) through
  /// SDL's blitter, 1:1 when the texture has that size (left `u1` of it for a partial fill).
  /// `run` is the texture this one is a copy of (a tinted or mirrored variant), for counting runs.
  void blit(SDL_Texture* tex, int tw, int th, float x, float y, float w, float h, float u1, bool mirror,
            const Color& c, bool opaque = false, const SDL_Texture* run = nullptr);
  void blit(Sized& t, float x, float y, float w, float h, bool mirror, const Color& c);
  void flush();
  /// render() and prepare(): one walk over the scene, drawing only when `draw` is set; on a new
  /// scene's first frame, a second walk holding what it did not draw, and dropUnheld().
  void frame(const Scene& scene, const ScreenLayout& layout, bool showControls, bool draw);
  void walk(const Scene& scene, const ScreenLayout& layout, bool showControls, bool draw);
  /// The holding walk's UI: marks the textures of every widget and control of the scene, shown or not.
  void holdUi(const Scene& scene, const ScreenLayout& layout);
  void drawWorld(const Scene& scene, const Camera* camera, int outW, int outH);
  void drawUi(const Scene& scene, const ScreenLayout& layout, bool showControls);
  /// A sprite repeated sideways every `tileW` pixels over the rectangle (x, y, w, h), in pixels.
  void drawTiled(const class SpriteRenderer& s, Asset& a, float x, float y, float w, float h, float tileW,
                 bool mirror, int outW);

  SDL_Renderer* sdl_;
  unsigned long long serial_;  ///< tells sprites' cached lookups of another renderer from ours
  // The store of the scenes drawn since the last change of store: sprites and fonts come from it.
  std::shared_ptr<const ContentStore> store_ = ContentStore::empty();
  std::map<std::string, std::unique_ptr<Asset>, std::less<>> assets_;
  struct FontKey {
    std::string name;
    int size;
    bool operator<(const FontKey& o) const { return size != o.size ? size < o.size : name < o.name; }
  };
  // Borrowed: fonts stay open for the program, shared by renderers. Looked up again in each new scene.
  std::map<FontKey, TTF_Font*> fonts_;
  struct TextCache {
    std::weak_ptr<void> life;
    std::string text;
    std::string font;
    int size = 0;
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
  };
  std::unordered_map<const void*, TextCache> texts_;
  std::vector<const class Image*> images_;  // this frame's images in drawing order
  struct WidgetSprite {
    std::string name;
    Asset* asset = nullptr;  // assets live as long as the renderer (their textures may not)
  };
  std::vector<WidgetSprite> widgetSprites_;  // drawUi's sprites by name, in drawing order
  std::vector<SDL_Vertex> verts_;
  std::vector<int> indices_;
  SDL_Texture* batchTexture_ = nullptr;
  // SDL's software renderer draws textured triangles pixel by pixel but has fast blits: there,
  // unrotated sprites and the UI are blitted and SVGs rasterised at the exact size drawn.
  bool software_ = false;
  bool drawing_ = true;                   // false while prepare() walks the scene: textures are made, nothing drawn
  // While the holding walk goes: textures found are marked held, none made, nothing drawn,
  // no sprite skipped as off screen, and each animation's other frames looked at too.
  bool holding_ = false;
  const SDL_Texture* blitRun_ = nullptr;  // the texture of the last blit: a run of one texture is one draw call
  struct DrawItem {
    const class SpriteRenderer* sprite;
    int layer;
    int order;
    unsigned seq;
  };
  std::vector<DrawItem> items_;
  // The scene the last frame drew; another address, or a load the game told of, is a new scene.
  const Scene* scene_ = nullptr;
  bool loaded_ = false;
  unsigned long long sceneMark_ = 0;  // bumped for each new scene drawn; a Sized::scene to compare
  long long texturesMade_ = 0, texturesFreed_ = 0, variantsMade_ = 0;
  int spritesDrawn_ = 0, drawCalls_ = 0;
  bool ttfReady_ = false;
};

}  // namespace engine
