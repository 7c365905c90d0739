#include "engine/render/raster_workers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <system_error>
#include <thread>

namespace engine {

struct RasterInbox::Shared {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<FinishedRaster> done;
  std::size_t pending = 0, pendingStandIns = 0;
  bool closed = false;

  /// A raster finished (or dropped, `r.surface` null and no ticket) for this inbox.
  void arrive(FinishedRaster r, bool standIn, bool dropped) {
    std::lock_guard<std::mutex> hold(lock);
    --pending;
    if (standIn) --pendingStandIns;
    if (closed || dropped) {
      if (r.surface) SDL_FreeSurface(r.surface);
    } else {
      done.push_back(std::move(r));
    }
    changed.notify_all();
  }
};

namespace {

struct Job {
  std::shared_ptr<RasterInbox::Shared> inbox;
  std::uint64_t ticket = 0;
  std::string folder;  // the raster cache's, taken on the main thread
  SvgFile svg;
  std::string name;
  int w = 0, h = 0;
  bool standIn = false;
};

/// The workers and their queue. Shared with the threads, so that it outlives the program's
/// statics for as long as a raster is still being made.
struct Pool {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Job> standIns, queue;  // stand-ins first
  int threads = 0, idle = 0;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> busy{0};  // jobs queued or being made
};

std::shared_ptr<Pool>& currentPool() {
  // Never destroyed: its workers keep their own reference.
  static auto* pool = new std::shared_ptr<Pool>;
  return *pool;
}
std::atomic<std::size_t> g_busyBefore{0};  // jobs still running in pools that were stopped

/// A side of the stand-in of a w x h raster: a quarter of it, or less, so that a stand-in has
/// at most kStandInPixels (a background 1280 x 720: 160 x 90). The rasteriser's time grows with
/// the pixels: a background's quarter took 3.5 ms, the longest of a level's first frame, its
/// eighth 2.2 ms with its scaling up (docs/performance.md, "A cheap first frame").
int standInSide(int side, int w, int h) {
  constexpr double kStandInPixels = 16384;
  const double area = static_cast<double>(w) * static_cast<double>(h);
  const int divisor = std::max(4, static_cast<int>(std::ceil(std::sqrt(area / kStandInPixels))));
  return std::max(1, (side + divisor - 1) / divisor);
}

/// `job` made on this thread.
FinishedRaster make(const Job& job, const std::atomic<bool>* cancel) {
  FinishedRaster r;
  r.ticket = job.ticket;
  r.standIn = job.standIn;
  if (!job.standIn) {
    r.surface =
        rasteriseSvgOnThisThread(job.folder, job.svg, job.name, job.w, job.h, &r.opaque, cancel, &r.writeFailed);
  } else if (SDL_Surface* quick = rasteriseSvgUncached(job.svg, standInSide(job.w, job.w, job.h),
                                                       standInSide(job.h, job.w, job.h), &r.opaque)) {
    // Scaled up to the size asked, so that the frame blits it as it would the full raster.
    r.surface = SDL_CreateRGBSurfaceWithFormat(0, job.w, job.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (r.surface && SDL_SoftStretchLinear(quick, nullptr, r.surface, nullptr) != 0) {
      SDL_FreeSurface(r.surface);
      r.surface = nullptr;
    }
    SDL_FreeSurface(quick);
  }
  if (!r.surface) r.problem = SDL_GetError();  // SDL's errors are per thread
  return r;
}

void work(const std::shared_ptr<Pool>& pool) {
  std::unique_lock<std::mutex> hold(pool->lock);
  for (;;) {
    ++pool->idle;
    pool->wake.wait(hold, [&] { return !pool->standIns.empty() || !pool->queue.empty() || pool->stopping; });
    --pool->idle;
    if (pool->stopping) return;
    std::deque<Job>& from = pool->standIns.empty() ? pool->queue : pool->standIns;
    Job job = std::move(from.front());
    from.pop_front();
    hold.unlock();
    FinishedRaster r = make(job, &pool->stopping);
    job.inbox->arrive(std::move(r), job.standIn, pool->stopping);
    hold.lock();
    --pool->busy;
    if (pool->stopping) {
      --g_busyBefore;
      return;
    }
  }
}

int workerLimit() {
  const int cores = SDL_GetCPUCount();
  return std::clamp(cores - 1, 1, kMaxRasterWorkers);
}

}  // namespace

RasterInbox::RasterInbox() : shared_(std::make_shared<Shared>()) {}

RasterInbox::~RasterInbox() {
  std::lock_guard<std::mutex> hold(shared_->lock);
  shared_->closed = true;
  for (FinishedRaster& r : shared_->done)
    if (r.surface) SDL_FreeSurface(r.surface);
  shared_->done.clear();
}

std::uint64_t RasterInbox::submit(const SvgFile& svg, const std::string& name, int w, int h, bool standIn) {
  std::shared_ptr<Pool>& pool = currentPool();
  if (!pool) pool = std::make_shared<Pool>();
  const std::uint64_t ticket = nextTicket_++;
  {
    std::lock_guard<std::mutex> hold(shared_->lock);
    ++shared_->pending;
    if (standIn) ++shared_->pendingStandIns;
  }
  std::unique_lock<std::mutex> hold(pool->lock);
  std::deque<Job>& to = standIn ? pool->standIns : pool->queue;
  to.push_back({shared_, ticket, spriteCacheFolder(), svg, name, w, h, standIn});
  ++pool->busy;
  if (pool->idle == 0 && pool->threads < workerLimit()) {
    try {
      std::thread(work, pool).detach();
      ++pool->threads;
    } catch (const std::system_error&) {
      // No thread to be had: the first worker's, if any, takes it; else it is made right here.
      if (pool->threads == 0) {
        Job job = std::move(to.back());
        to.pop_back();
        --pool->busy;
        hold.unlock();
        shared_->arrive(make(job, nullptr), standIn, false);
        return ticket;
      }
    }
  }
  hold.unlock();
  pool->wake.notify_one();
  return ticket;
}

void RasterInbox::take(std::vector<FinishedRaster>& out) {
  out.clear();
  std::lock_guard<std::mutex> hold(shared_->lock);
  if (shared_->done.empty()) return;
  out.swap(shared_->done);
}

std::size_t RasterInbox::pending() const {
  std::lock_guard<std::mutex> hold(shared_->lock);
  return shared_->pending + shared_->done.size();
}

bool RasterInbox::waitAll(double seconds) {
  std::unique_lock<std::mutex> hold(shared_->lock);
  return shared_->changed.wait_for(hold, std::chrono::duration<double>(seconds), [&] { return shared_->pending == 0; });
}

bool RasterInbox::waitStandIns(double seconds) {
  std::unique_lock<std::mutex> hold(shared_->lock);
  return shared_->changed.wait_for(hold, std::chrono::duration<double>(seconds),
                                   [&] { return shared_->pendingStandIns == 0; });
}

void stopRasterWorkers() {
  std::shared_ptr<Pool> pool = std::move(currentPool());
  currentPool().reset();
  if (!pool) return;
  std::deque<Job> dropped;
  {
    // Taken with the cache's write lock: once this returns, no worker of this pool writes.
    std::lock_guard<std::mutex> writes(spriteCacheWriteLock());
    std::lock_guard<std::mutex> hold(pool->lock);
    pool->stopping = true;
    dropped.swap(pool->queue);
    for (Job& job : pool->standIns) dropped.push_back(std::move(job));
    pool->standIns.clear();
    pool->busy -= dropped.size();
    g_busyBefore += pool->busy;
  }
  pool->wake.notify_all();
  for (Job& job : dropped) job.inbox->arrive({}, job.standIn, true);
}

std::size_t rasterWorkersBusy() {
  const std::shared_ptr<Pool>& pool = currentPool();
  return g_busyBefore + (pool ? pool->busy.load() : 0);
}

}  // namespace engine
