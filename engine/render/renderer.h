#pragma once
// Renderer: draws a scene through an SDL_Renderer (engine-internal; the runner owns one).
//
//   Renderer r(sdlRenderer);     // borrows the SDL renderer
//   r.render(scene, layout);     // world (camera, parallax, sprites), then UI, then on-screen controls
//
// A frame is the world pass (world_pass.h), then the UI pass (ui_pass.h), both drawing through
// the painter (painter.h: batched triangles, or 1:1 blits on a software renderer), with the
// textures of the texture cache (texture_cache.h: what is kept across a restart and what a new
// scene frees). The runner passes the game's scene loads on (sceneLoaded()).
#include <string>

#include "engine/core/game.h"
#include "engine/render/painter.h"
#include "engine/render/texture_cache.h"
#include "engine/render/ui_pass.h"
#include "engine/render/world_pass.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace engine {

class Scene;
struct ScreenLayout;

class Renderer final : public SceneListener {
 public:
  explicit Renderer(SDL_Renderer* sdl);
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Clears to the camera's background and draws the whole scene. `showControls` draws the
  /// on-screen joystick and axis buttons (hidden while keys or a gamepad are in use). False
  /// when, with skipUnchangedFrames(true), the frame is the last one again and was not drawn.
  bool render(const Scene& scene, const ScreenLayout& layout, bool showControls = true);
  /// Whether a frame like the last one drawn is skipped (a window: what it shows stays; see
  /// painter.h). Off by default, so offscreen images and benchmarks draw every frame.
  void skipUnchangedFrames(bool on) { painter_.skipUnchanged(on); }
  /// The next frame is drawn whatever it holds (the window lost its pixels).
  void redraw() { painter_.redraw(); }
  /// The game loaded a scene: the next frame drawn is that scene's first, even when it took the
  /// old scene's memory (the runner listens for it; see Game::addSceneListener).
  void sceneLoaded(Scene& scene) override { textures_.sceneLoaded(scene); }
  /// Drops every texture; they are made again when next drawn (after SDL_RENDER_DEVICE_RESET
  /// or SDL_RENDER_TARGETS_RESET, whose old textures are gone).
  void invalidateTextures() { textures_.invalidate(); }
  /// Whether SVG rasters the disk cache lacks are drawn from a quick stand-in while workers make
  /// them whole (a window; texture_cache.h), and waiting for those (a window's screenshot).
  void refineRasters(bool on) { textures_.refineRasters(on); }
  bool finishRefining() { return textures_.finishRefining(); }
  long long standInsMade() const { return textures_.standInsMade(); }
  /// Makes a sprite from a surface (tests, benchmarks); the renderer takes a copy.
  void defineSprite(const std::string& name, SDL_Surface* surface) { textures_.defineSprite(name, surface); }

  SDL_Renderer* sdl() const { return sdl_; }
  /// Textures made since construction, freed since (another scene drawn, a text changed, the
  /// device lost), and how many are alive (tests of the cache): one per sprite and size, and per
  /// text; made - freed = alive. The tinted and mirrored copies a software renderer blits are
  /// counted apart, in variantsMade(), and go with the texture they copy.
  long long texturesMade() const { return textures_.texturesMade(); }
  long long texturesFreed() const { return textures_.texturesFreed(); }
  std::size_t texturesAlive() const { return textures_.texturesAlive(); }
  long long variantsMade() const { return textures_.variantsMade(); }
  /// Bytes of pixels held for drawing: textures, their copies and the pixels kept to make copies
  /// (tests, bench; a walk over every texture).
  std::size_t textureBytes() const { return textures_.textureBytes(); }
  /// Sprites drawn and draw calls issued in the last render() (bench, tests).
  int spritesDrawn() const { return spritesDrawn_; }
  int drawCalls() const { return painter_.drawCalls(); }

 private:
  SDL_Renderer* sdl_;
  TextureCache textures_;
  Painter painter_;
  WorldPass world_;
  UiPass ui_;
  int spritesDrawn_ = 0;
};

}  // namespace engine
