#pragma once
// The pixels a renderer drew, for the tests that look at a frame.
#include <SDL.h>

#include <cstddef>
#include <vector>

#include "engine/ui/layout.h"

namespace render_test {

/// The renderer's target, every pixel (ARGB8888); empty when it cannot be read.
inline std::vector<Uint32> screen(SDL_Renderer* sdl) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl, &w, &h);
  std::vector<Uint32> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  if (SDL_RenderReadPixels(sdl, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4) != 0) pixels.clear();
  return pixels;
}

/// Every `step`th pixel of the renderer's target inside `rect`, `inset` pixels in from each
/// edge (past a panel's rounded corners and frame), row by row; zeros when it cannot be read.
inline std::vector<Uint32> pixelsInside(SDL_Renderer* sdl, const engine::ScreenRect& rect, int inset = 24,
                                        int step = 3) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(sdl, &w, &h);
  const std::vector<Uint32> px = screen(sdl);
  std::vector<Uint32> out;
  for (int y = static_cast<int>(rect.y) + inset; y < static_cast<int>(rect.y + rect.h) - inset; y += step)
    for (int x = static_cast<int>(rect.x) + inset; x < static_cast<int>(rect.x + rect.w) - inset; x += step)
      out.push_back(px.empty() || x < 0 || y < 0 || x >= w || y >= h
                        ? 0
                        : px[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]);
  return out;
}

}  // namespace render_test
