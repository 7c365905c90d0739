#pragma once
// Rasterised SVG sprites, kept on disk so each sprite is rasterised once per pixel size and
// every later start of the program (and every first visit of a level) reads pixels instead.
//
//   std::string bytes, problem;
//   if (store.read("sprites/bone.svg", bytes, problem)) {               // once per sprite
//     const engine::SvgFile svg = engine::svgFromBytes(std::move(bytes));
//     bool opaque = false;
//     SDL_Surface* s = engine::rasteriseSvg(svg, "bone", 64, 64, &opaque);  // per size; caller frees
//   }
//
// A cache file is <folder>/<name>-<w>x<h>-<hash of the SVG's bytes>.rgba (a '/' of the name
// written '+', so a sprite in a folder has a file of its own in the one folder): a small header
// (magic, version, size, format, the hash again, a checksum of the pixels) and the rows.
// A file that is short or long, has another version, size, format or hash, or whose pixels do
// not match their checksum is ignored and written again; an edited SVG has another hash, so a
// stale file is never read, and writing a raster removes the ones of that name and size made
// from other bytes, and the sizes of that name beyond the dozen written last. Files are read with readUserFile() and
// written with writeFileAtomically() (engine/base/files.h), so a crash leaves no half file. A write that fails (full or
// read-only storage) is logged once and otherwise silent.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct SDL_Surface;

namespace engine {

/// An SVG file's bytes and their hash, which names the file's rasters in the cache.
struct SvgFile {
  std::string bytes;
  std::uint64_t hash = 0;
};
/// An SVG's bytes (read by the caller, from the content store) with their hash.
SvgFile svgFromBytes(std::string bytes);

/// `svg` rasterised to fit `w` x `h` pixels keeping its aspect (as IMG_LoadSizedSVG_RW does),
/// in ARGB8888, from the disk cache when it holds that raster. `name` names the cache file.
/// `opaque` (when given) says whether every pixel has full alpha. Null when it cannot be
/// rasterised (IMG_GetError says why). The caller frees the surface.
SDL_Surface* rasteriseSvg(const SvgFile& svg, std::string_view name, int w, int h, bool* opaque = nullptr);

/// Room for a raster's rows, asked for once its size is known: `h` rows of `w` ARGB8888 pixels,
/// `pitch` bytes apart (set by the callee, at least w * 4), or null when there is none. Asked
/// once: a cached raster is checked before it is copied in, and a damaged one is rasterised
/// anew instead.
using RasterRows = std::function<void*(int w, int h, int& pitch)>;
/// Like rasteriseSvg(), but the pixels go straight into the caller's memory (a texture locked
/// for writing), with no surface in between. False when it cannot be rasterised or `rows` gave
/// no room.
bool rasteriseSvgInto(const SvgFile& svg, std::string_view name, int w, int h, const RasterRows& rows,
                      bool* opaque = nullptr);

/// The cache folder: by default <SDL preference folder>/cache/sprites/, found on first use.
/// "" turns the disk cache off (rasterising every time); tests point it at a scratch folder.
void setSpriteCacheFolder(std::string folder);
const std::string& spriteCacheFolder();

/// While writes are held, a raster made is kept in memory (and read from there when asked for
/// again) instead of written; releasing writes them all, in the order they were made, and
/// writes later rasters at once again. The runner holds them until its window's first frame is
/// presented: with an empty cache the menu shows before its rasters are written and synced.
/// A program that ends while writes are held has its rasters made again on its next start.
void holdSpriteCacheWrites();
void releaseSpriteCacheWrites();

/// Rasters read from the cache, and made by the rasteriser, since the program started (tests, bench).
long long spriteCacheHits();
long long spriteCacheMisses();

}  // namespace engine
