#pragma once
// Rasterised SVG sprites, kept on disk so each sprite is rasterised once per pixel size and
// every later start of the program (and every first visit of a level) reads pixels instead.
//
//   bool opaque = false;
//   SDL_Surface* s = engine::rasteriseSvg(path, "bone", 64, 64, &opaque);  // caller frees
//
// A cache file is <folder>/<name>-<w>x<h>-<hash of the SVG's bytes>.rgba: a small header
// (magic, version, size, format, the hash again, a checksum of the pixels) and the rows.
// A file that is short, has another size, format or hash, or whose pixels do not match their
// checksum is ignored and written again; an edited SVG has another hash, so a stale file is
// never read. Writes go to a temporary file renamed into place, so a crash leaves no half file.
// A write that fails (full or read-only storage) is logged once and otherwise silent.
#include <string>
#include <string_view>

struct SDL_Surface;

namespace engine {

/// The SVG file at `path` rasterised to fit `w` x `h` pixels keeping its aspect (as
/// IMG_LoadSizedSVG_RW does), from the disk cache when it holds that raster. `name` names the
/// cache file. `opaque` (when given) says whether every pixel has full alpha. Null when the file
/// cannot be read or rasterised (IMG_GetError says why).
SDL_Surface* rasteriseSvg(const std::string& path, std::string_view name, int w, int h, bool* opaque = nullptr);

/// The cache folder: by default <SDL preference folder>/cache/sprites/, found on first use.
/// "" turns the disk cache off (rasterising every time); tests point it at a scratch folder.
void setSpriteCacheFolder(std::string folder);
const std::string& spriteCacheFolder();

/// Rasters read from the cache, and made by the rasteriser, since the program started (tests, bench).
long long spriteCacheHits();
long long spriteCacheMisses();

}  // namespace engine
