// The fair floor of the game's cold start: a program that links and starts the libraries the
// game starts (SDL2 with its video, events and timer, SDL_image, SDL_mixer, SDL_ttf), opens the
// game's font and shows one frame with a line of text, drawn as the game draws without a GPU
// (SDL's software renderer onto the window surface) or, with --gl, on SDL's own choice of
// renderer. It then waits for the end (a closed window, SIGTERM), at most 10 s. What the game
// does beyond this (its content archive, its scene, its sprites) is the game's own start;
// below it is the libraries'.
//
//   fair_floor [--gl] [FONT]     (FONT: the font file, by default the one the game ships)
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  bool gl = false;
  const char* font = BONEYARD_FAIR_FLOOR_FONT;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--gl") == 0)
      gl = true;
    else
      font = argv[i];
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "fair_floor: %s\n", SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_PNG);
  Mix_Init(0);
  if (!gl) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = SDL_CreateWindow("fair floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* renderer =
      window ? SDL_CreateRenderer(window, -1,
                                  gl ? SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC : SDL_RENDERER_SOFTWARE)
             : nullptr;
  TTF_Font* f = TTF_OpenFont(font, 96);
  if (!renderer || !f) {
    std::fprintf(stderr, "fair_floor: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Surface* line = TTF_RenderUTF8_Blended(f, "Boneyard", SDL_Color{240, 226, 200, 255});
  SDL_Texture* text = line ? SDL_CreateTextureFromSurface(renderer, line) : nullptr;
  auto draw = [&] {
    SDL_SetRenderDrawColor(renderer, 20, 24, 40, 255);
    SDL_RenderClear(renderer);
    if (text) {
      const SDL_Rect at{640 - line->w / 2, 360 - line->h / 2, line->w, line->h};
      SDL_RenderCopy(renderer, text, nullptr, &at);
    }
    SDL_RenderPresent(renderer);
  };
  draw();
  // Drawn again when the window is shown or exposed, as the game does: a frame presented before
  // the window is mapped is lost.
  for (Uint64 end = SDL_GetTicks64() + 10000; SDL_GetTicks64() < end;) {
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, 100)) continue;
    if (e.type == SDL_QUIT) break;
    if (e.type == SDL_WINDOWEVENT) draw();
  }
  if (text) SDL_DestroyTexture(text);
  if (line) SDL_FreeSurface(line);
  TTF_CloseFont(f);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  Mix_Quit();
  IMG_Quit();
  TTF_Quit();
  SDL_Quit();
  return 0;
}
