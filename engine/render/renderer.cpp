#include "engine/render/renderer.h"

#include <SDL.h>

#include "engine/render/camera.h"

namespace engine {

Renderer::Renderer(SDL_Renderer* sdl)
    : sdl_(sdl), textures_(sdl, Painter::isSoftware(sdl)), painter_(sdl, textures_), world_(textures_, painter_),
      ui_(textures_, painter_) {}

bool Renderer::render(const Scene& scene, const ScreenLayout& layout, bool showControls) {
  if (textures_.beginFrame(scene)) world_.newScene();
  int outW = 0, outH = 0;
  SDL_GetRendererOutputSize(sdl_, &outW, &outH);
  const Camera* camera = WorldPass::cameraOf(scene);
  painter_.begin(camera ? camera->background : Color{0, 0, 0, 1});
  if (camera) world_.draw(scene, *camera, outW, outH);
  spritesDrawn_ = camera ? world_.spritesDrawn() : 0;
  ui_.draw(scene, layout, showControls);
  const bool drawn = painter_.finish(textures_.texturesMade() + textures_.variantsMade());
  if (!textures_.sweepDue()) return drawn;
  // A new scene's first frame: what it holds but did not draw is kept, the rest freed.
  if (camera) world_.hold(*camera, outW, outH);
  ui_.hold(scene, layout);
  textures_.sweep();
  return drawn;
}

}  // namespace engine
