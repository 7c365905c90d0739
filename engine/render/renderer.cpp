#include "engine/render/renderer.h"

#include <SDL.h>

#include "engine/render/camera.h"
#include "engine/ui/layout.h"

namespace engine {

Renderer::Renderer(SDL_Renderer* sdl)
    : sdl_(sdl), textures_(sdl, Painter::isSoftware(sdl)), painter_(sdl, textures_), world_(textures_, painter_),
      ui_(textures_, painter_) {}

void Renderer::render(const Scene& scene, const ScreenLayout& layout, bool showControls) {
  if (textures_.beginFrame(scene)) world_.newScene();
  painter_.begin();
  int fullW = 0, fullH = 0;
  SDL_GetRendererOutputSize(sdl_, &fullW, &fullH);
  // An output outside 4:3..21:9 gets black bars; the game draws in the view between them.
  const ViewRect view = ScreenLayout::viewOf(fullW, fullH);
  const bool boxed = view.w != fullW || view.h != fullH;
  const int outW = view.w, outH = view.h;
  const Camera* camera = WorldPass::cameraOf(scene);
  const Color bg = camera ? camera->background : Color{0, 0, 0, 1};
  const Color clear = boxed ? Color{0, 0, 0, 1} : bg;
  SDL_SetRenderDrawColor(sdl_, colorByte(clear.r), colorByte(clear.g), colorByte(clear.b), 255);
  SDL_RenderClear(sdl_);  // the whole output, the bars too
  if (boxed) {
    const SDL_Rect r{view.x, view.y, view.w, view.h};
    SDL_RenderSetViewport(sdl_, &r);
    SDL_SetRenderDrawColor(sdl_, colorByte(bg.r), colorByte(bg.g), colorByte(bg.b), 255);
    SDL_RenderFillRect(sdl_, nullptr);
  }
  if (camera) world_.draw(scene, *camera, outW, outH);
  spritesDrawn_ = camera ? world_.spritesDrawn() : 0;
  ui_.draw(scene, layout, showControls);
  painter_.flush();
  if (boxed) SDL_RenderSetViewport(sdl_, nullptr);  // reading the frame back takes the whole output
  if (!textures_.sweepDue()) return;
  // A new scene's first frame: what it holds but did not draw is kept, the rest freed.
  if (camera) world_.hold(*camera, outW, outH);
  ui_.hold(scene, layout);
  textures_.sweep();
}

}  // namespace engine
