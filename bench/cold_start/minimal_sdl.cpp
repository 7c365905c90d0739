// The least an SDL program does to show a frame: a window, a renderer as the game asks for one
// (accelerated, vsync; SDL's choice of driver), one frame cleared with a rectangle filled in,
// presented. It then waits for the end (a closed window, SIGTERM), at most 10 s. The cold-start
// benchmark's floor: SDL, the display and the renderer's start, with nothing of the game.
//
//   minimal_sdl [--software]     (--software: SDL's software renderer on the window surface)
#include <SDL.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool software = argc > 1 && std::strcmp(argv[1], "--software") == 0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(
                   window, -1, software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC)
             : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "minimal_sdl: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetRenderDrawColor(renderer, 20, 24, 40, 255);
  SDL_RenderClear(renderer);
  SDL_SetRenderDrawColor(renderer, 230, 200, 90, 255);
  const SDL_Rect rect{320, 180, 640, 360};
  SDL_RenderFillRect(renderer, &rect);
  SDL_RenderPresent(renderer);
  for (Uint64 end = SDL_GetTicks64() + 10000; SDL_GetTicks64() < end;) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100) && e.type == SDL_QUIT) break;
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
