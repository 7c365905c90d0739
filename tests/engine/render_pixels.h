#pragma once
// The pixels a renderer drew, for the render tests.
#include <SDL.h>

#include <cstddef>
#include <vector>

namespace render_test {

/// The renderer's target, every pixel (ARGB8888); empty when it cannot be read.
inline std::vector<Uint32> screen(SDL_Renderer* sdl) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl, &w, &h);
  std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) != 0) pixels.clear();
  return pixels;
}

}  // namespace render_test
