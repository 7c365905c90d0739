#include "engine/render/renderer.h"

#include <SDL.h>

#include "engine/render/camera.h"
#include "engine/ui/layout.h"

namespace engine {

Renderer::Renderer(SDL_Renderer* sdl)
    : sdl_(sdl),
      textures_(sdl, Painter::isSoftware(sdl)),
      painter_(sdl, textures_),
      world_(textures_, painter_),
      ui_(textures_, painter_) {}

bool Renderer::render(const Scene& scene, const ScreenLayout& layout, bool showControls) {
  if (textures_.beginFrame(scene)) world_.newScene();
  int fullW = 0, fullH = 0;
  SDL_GetRendererOutputSize(sdl_, &fullW, &fullH);
  // An output outside 4:3..21:9 gets black bars; the game draws in the view between them.
  const ViewRect view = ScreenLayout::viewOf(fullW, fullH);
  const bool boxed = view.w != fullW || view.h != fullH;
  const int outW = view.w, outH = view.h;
  const Camera* camera = WorldPass::cameraOf(scene);
  painter_.begin(camera ? camera->background : Color{0, 0, 0, 1}, boxed ? &view : nullptr);
  if (camera) world_.draw(scene, *camera, outW, outH);
  spritesDrawn_ = camera ? world_.spritesDrawn() : 0;
  ui_.draw(scene, layout, showControls);
  if (textures_.standInsDue()) {
    // Rasters the disk cache lacks (refining): their stand-ins made side by side, then the
    // frame recorded again with them.
    textures_.waitForStandIns();
    painter_.begin(camera ? camera->background : Color{0, 0, 0, 1}, boxed ? &view : nullptr);
    if (camera) world_.draw(scene, *camera, outW, outH);
    spritesDrawn_ = camera ? world_.spritesDrawn() : 0;
    ui_.draw(scene, layout, showControls);
  }
  const bool drawn = painter_.finish(textures_.texturesMade() + textures_.variantsMade());
  if (boxed) SDL_RenderSetViewport(sdl_, nullptr);  // reading the frame back takes the whole output
  if (!textures_.sweepDue()) return drawn;
  // A new scene's first frame: what it holds but did not draw is kept, the rest freed.
  if (camera) world_.hold(*camera, outW, outH);
  ui_.hold(scene, layout);
  textures_.sweep();
  return drawn;
}

}  // namespace engine
