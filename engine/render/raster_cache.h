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
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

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
/// in ARGB8888, from the disk cache when it holds that raster (else written there). `name` names the cache file.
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

/// The raster rasteriseSvgInto() would give, but from the disk cache only: false when the cache
/// holds none that can be trusted (nothing is rasterised; `rows` may have been asked for room).
bool readCachedSvg(const SvgFile& svg, std::string_view name, int w, int h, const RasterRows& rows,
                   bool* opaque = nullptr);

/// `svg` fitting w x h made by the rasteriser on the calling thread (a raster worker), neither
/// read from the disk cache nor written to it: a stand-in (engine/render/raster_workers.h).
SDL_Surface* rasteriseSvgUncached(const SvgFile& svg, int w, int h, bool* opaque = nullptr);

/// rasteriseSvg() for a raster worker: the cache in `folder` (taken on the main thread; "" for
/// none), else the rasteriser right on the calling thread, which nothing waits on. The file is
/// written under spriteCacheWriteLock() unless `cancel` is set by then (the program is
/// stopping). Nothing is logged from here: a write that failed leaves its file and the reason
/// in `failed`, for the main thread to report with reportSpriteCacheWriteFailure().
SDL_Surface* rasteriseSvgOnThisThread(const std::string& folder, const SvgFile& svg, std::string_view name, int w,
                                      int h, bool* opaque, const std::atomic<bool>* cancel,
                                      std::pair<std::string, std::string>* failed);
/// Says once per program that a raster `file` could not be written, and why.
void reportSpriteCacheWriteFailure(const std::string& file, const std::string& why);
/// Held while a raster's file is written and the files it supersedes removed, on any thread.
std::mutex& spriteCacheWriteLock();

/// Rasters read from the cache, and made by the rasteriser, since the program started (tests, bench).
long long spriteCacheHits();
long long spriteCacheMisses();

}  // namespace engine
