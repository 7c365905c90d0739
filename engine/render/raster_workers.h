#pragma once
// Rasters made on worker threads for the texture cache's refining (texture_cache.h): a quick
// stand-in of a raster the disk cache lacks, rasterised at a quarter of its size and scaled up
// to it, and the full raster. A level's first frame with an empty raster cache spent 42-52 ms
// rasterising its SVGs on the main thread one after the other as the frame asked for them;
// now the frame's stand-ins are made side by side and the full rasters after them, while the
// game goes on (docs/performance.md, "A cheap first frame").
//
//   RasterInbox inbox;                                        // one per texture cache
//   const std::uint64_t quick = inbox.submit(svg, "bone", 64, 64, true);   // stand-ins go first
//   const std::uint64_t whole = inbox.submit(svg, "bone", 64, 64, false);
//   inbox.waitStandIns(0.1);                                  // the frame's stand-ins made
//   ... each frame: inbox.take(done);                         // rasters finished since, each once
//   inbox.waitAll(10);                                        // a screenshot: every raster made
//
// A few threads (kMaxRasterWorkers at most, fewer on a machine of fewer cores), started on the
// first raster asked and kept. A worker reads the raster cache first (the size may have been
// written since) and writes the raster it makes there, as rasteriseSvg() does, under the cache's
// write lock. Nothing here ever waits for a raster to finish but waitAll(): stopRasterWorkers()
// (the program is ending) drops the rasters not begun and lets the ones being made finish
// without writing them; an inbox closed (its cache gone) frees what arrives after.
#include <SDL.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/render/raster_cache.h"

namespace engine {

/// Threads that make rasters, at most; one core stays the game's.
inline constexpr int kMaxRasterWorkers = 3;

/// A raster finished by a worker: owned by whoever takes it (null when it could not be made:
/// `problem` says why).
struct FinishedRaster {
  std::uint64_t ticket = 0;
  bool standIn = false;
  SDL_Surface* surface = nullptr;
  bool opaque = false;
  std::string problem;
  std::pair<std::string, std::string> writeFailed;  ///< the file and why, when it could not be written
};

class RasterInbox {
 public:
  RasterInbox();
  /// Closes the inbox: rasters finished later are freed by their worker.
  ~RasterInbox();
  RasterInbox(const RasterInbox&) = delete;
  RasterInbox& operator=(const RasterInbox&) = delete;

  /// Asks a worker for `svg` fitting w x h (`name` names its cache file); the ticket (never 0)
  /// comes back with the raster. A stand-in (made before any full raster waiting) is the SVG
  /// rasterised at a quarter of w x h and scaled up to w x h, neither read from the disk cache
  /// nor written to it.
  std::uint64_t submit(const SvgFile& svg, const std::string& name, int w, int h, bool standIn);
  /// Moves the rasters finished since the last call into `out` (cleared first).
  void take(std::vector<FinishedRaster>& out);
  /// Rasters asked and neither taken nor dropped.
  std::size_t pending() const;
  /// Blocks until every raster asked is finished (or dropped by stopRasterWorkers), at most
  /// `seconds`; false when some are still being made then.
  bool waitAll(double seconds);
  /// The same for the stand-ins asked.
  bool waitStandIns(double seconds);

  struct Shared;  // with the workers, which may outlive the inbox

 private:
  std::shared_ptr<Shared> shared_;
  std::uint64_t nextTicket_ = 1;
};

/// The program is ending: rasters not begun are dropped (every inbox's: their waits end), those
/// being made are not written when they finish. Returns at once (after a write in progress, if
/// any); the next submit starts new workers. Stand-ins asked while every worker is busy wait for
/// one to finish its raster (a level loaded within some 25 ms of the menu's first frame with an
/// empty cache would wait for the menu's background).
void stopRasterWorkers();
/// Rasters being made or waiting for a worker, over every inbox (tests).
std::size_t rasterWorkersBusy();

}  // namespace engine
