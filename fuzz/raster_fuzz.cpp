// libFuzzer target: arbitrary bytes as the cached raster of a sprite, read back by the raster
// cache when the sprite is drawn at that size. Whatever the bytes, the raster must come out no
// larger than the size asked for (from the cache when the file is whole, rasterised anew when
// not), without a crash, an over-read or an allocation sized by the file.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/render/raster_cache.h"
#include "fuzz/support/scratch.h"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;
fs::path g_file;  // the cache file of the sprite at 16 x 16
engine::SvgFile g_svg;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz_support::startScratch("raster", {});
  engine::setSpriteCacheFolder(g_folder.string());
  g_svg = engine::svgFromBytes(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="4" fill="#ff0000"/></svg>)");
  // Made once for real, so the file's name is the one the cache looks for.
  if (SDL_Surface* s = engine::rasteriseSvg(g_svg, "fuzz", 16, 16)) SDL_FreeSurface(s);
  for (const auto& e : fs::directory_iterator(g_folder)) g_file = e.path();
  if (g_file.empty()) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_support::write(g_file, data, size);
  bool opaque = false;
  SDL_Surface* s = engine::rasteriseSvg(g_svg, "fuzz", 16, 16, &opaque);
  if (!s || s->w > 16 || s->h > 16 || s->w < 1 || s->h < 1) std::abort();
  SDL_FreeSurface(s);
  return 0;
}
