#include "engine/render/svg_budget.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/base/numbers.h"

namespace engine {
namespace {

constexpr double kPi = 3.14159265358979;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }

/// Reads the number at `at` of `text` (SVG's grammar: "-1.5e3", ".5", "+2"; "1.5.5" is two).
bool number(std::string_view text, std::size_t& at, double& out) {
  while (at < text.size() && isSpace(text[at])) ++at;
  std::size_t start = at, end = at;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  bool digits = false, dot = false;
  while (end < text.size()) {
    const char c = text[end];
    if (c >= '0' && c <= '9')
      digits = true;
    else if (c == '.' && !dot)
      dot = true;
    else
      break;
    ++end;
  }
  if (!digits) return false;
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
    std::size_t e = end + 1;
    if (e < text.size() && (text[e] == '-' || text[e] == '+')) ++e;
    if (e < text.size() && text[e] >= '0' && text[e] <= '9') {
      while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
      end = e;
    }
  }
  if (text[start] == '+') ++start;
  at = end;
  if (!parseDouble(text.substr(start, end - start), out)) out = 0;  // out of range or a tiny number
  if (!std::isfinite(out)) out = 0;
  return true;
}

/// The segments of a path's data and the length of its control polygon.
void pathCost(std::string_view d, std::size_t& segments, double& length) {
  double x = 0, y = 0, startX = 0, startY = 0;
  char command = 0;
  std::size_t at = 0;
  auto add = [&](double nx, double ny) {
    length += std::hypot(nx - x, ny - y);
    x = nx;
    y = ny;
  };
  while (at < d.size()) {
    while (at < d.size() && isSpace(d[at])) ++at;
    if (at >= d.size()) break;
    const char c = d[at];
    if (std::string_view("MmLlHhVvCcSsQqTtAaZz").find(c) != std::string_view::npos) {
      command = c;
      ++at;
      if (c == 'Z' || c == 'z') {
        ++segments;
        add(startX, startY);
      }
      continue;
    }
    const bool relative = command >= 'a' && command <= 'z';
    const double ox = relative ? x : 0, oy = relative ? y : 0;
    double a[7];
    int need = 0;
    switch (command) {
      case 'M':
      case 'm':
      case 'L':
      case 'l':
      case 'T':
      case 't':
        need = 2;
        break;
      case 'H':
      case 'h':
      case 'V':
      case 'v':
        need = 1;
        break;
      case 'C':
      case 'c':
        need = 6;
        break;
      case 'S':
      case 's':
      case 'Q':
      case 'q':
        need = 4;
        break;
      case 'A':
      case 'a':
        need = 7;
        break;
      default:
        return;  // numbers before any command: the rasteriser reads no further either
    }
    for (int k = 0; k < need; ++k)
      if (!number(d, at, a[k])) return;
    ++segments;
    switch (command) {
      case 'M':
      case 'm':
        x = ox + a[0];
        y = oy + a[1];
        startX = x;
        startY = y;
        command = relative ? 'l' : 'L';  // further pairs are lines
        break;
      case 'L':
      case 'l':
      case 'T':
      case 't':
        add(ox + a[0], oy + a[1]);
        break;
      case 'H':
      case 'h':
        add(ox + a[0], y);
        break;
      case 'V':
      case 'v':
        add(x, oy + a[0]);
        break;
      case 'C':
      case 'c':
        length += std::hypot(ox + a[0] - x, oy + a[1] - y) + std::hypot(a[2] - a[0], a[3] - a[1]);
        x = ox + a[2];
        y = oy + a[3];
        add(ox + a[4], oy + a[5]);
        break;
      case 'S':
      case 's':
      case 'Q':
      case 'q':
        length += std::hypot(ox + a[0] - x, oy + a[1] - y);
        x = ox + a[0];
        y = oy + a[1];
        add(ox + a[2], oy + a[3]);
        break;
      case 'A':
      case 'a': {
        // Up to four cubics; no longer than the circle of its larger radius and its chord.
        segments += 3;
        length += 2 * kPi * std::max(std::fabs(a[0]), std::fabs(a[1]));
        add(ox + a[5], oy + a[6]);
        break;
      }
      default:
        break;
    }
  }
}

/// The attributes of the tag starting at `at` (just past its name), up to its '>'.
std::map<std::string_view, std::string_view> attributes(std::string_view svg, std::size_t& at) {
  std::map<std::string_view, std::string_view> out;
  while (at < svg.size() && svg[at] != '>') {
    if (isSpace(svg[at]) || svg[at] == '/') {
      ++at;
      continue;
    }
    const std::size_t nameStart = at;
    while (at < svg.size() && !isSpace(svg[at]) && svg[at] != '=' && svg[at] != '>' && svg[at] != '/') ++at;
    const std::string_view name = svg.substr(nameStart, at - nameStart);
    while (at < svg.size() && isSpace(svg[at])) ++at;
    if (at >= svg.size() || svg[at] != '=') continue;
    ++at;
    while (at < svg.size() && isSpace(svg[at])) ++at;
    if (at >= svg.size() || (svg[at] != '"' && svg[at] != '\'')) continue;
    const char quote = svg[at++];
    const std::size_t end = svg.find(quote, at);
    if (end == std::string_view::npos) break;
    out[name] = svg.substr(at, end - at);
    at = end + 1;
  }
  return out;
}

double attribute(const std::map<std::string_view, std::string_view>& a, std::string_view name) {
  const auto it = a.find(name);
  if (it == a.end()) return 0;
  std::size_t at = 0;
  double v = 0;
  return number(it->second, at, v) ? std::fabs(v) : 0;
}

/// The length of one repeat of a dash pattern ("4 2", "0.0001"); 0 for none.
double dashPeriod(std::string_view pattern) {
  double sum = 0;
  int count = 0;
  std::size_t at = 0;
  double v = 0;
  while (number(pattern, at, v)) {
    sum += std::fabs(v);
    ++count;
    // Units and percentages after a number ("2px"): passed over.
    while (at < pattern.size() && !isSpace(pattern[at])) ++at;
  }
  if (count % 2) sum *= 2;      // an odd list is repeated to make it even
  return sum > 1e-6 ? sum : 0;  // the rasteriser draws a pattern below that as a solid line
}

/// The dash pattern of a "style" attribute's stroke-dasharray, when it has one.
std::string_view styleDashes(std::string_view style) {
  const std::size_t at = style.find("stroke-dasharray");
  if (at == std::string_view::npos) return {};
  const std::size_t colon = style.find(':', at);
  if (colon == std::string_view::npos) return {};
  const std::size_t end = std::min(style.find(';', colon), style.size());
  return style.substr(colon + 1, end - colon - 1);
}

std::string count(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  return buf;
}

}  // namespace

SvgCost svgCost(std::string_view svg) {
  SvgCost cost;
  double length = 0, period = 0;
  for (std::size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at)) {
    ++at;
    if (at >= svg.size() || svg[at] == '/' || svg[at] == '!' || svg[at] == '?') continue;
    const std::size_t nameStart = at;
    while (at < svg.size() && !isSpace(svg[at]) && svg[at] != '>' && svg[at] != '/') ++at;
    const std::string_view name = svg.substr(nameStart, at - nameStart);
    const auto a = attributes(svg, at);
    for (std::string_view pattern : {a.count("stroke-dasharray") ? a.at("stroke-dasharray") : std::string_view(),
                                     a.count("style") ? styleDashes(a.at("style")) : std::string_view()}) {
      const double p = dashPeriod(pattern);
      if (p > 0 && (period == 0 || p < period)) period = p;
    }
    std::size_t segments = 0;
    if (name == "path") {
      if (auto d = a.find("d"); d != a.end()) pathCost(d->second, segments, length);
    } else if (name == "polyline" || name == "polygon") {
      if (auto p = a.find("points"); p != a.end())
        pathCost(std::string("M") + std::string(p->second), segments, length);
    } else if (name == "rect") {
      segments = 8;  // four sides, four rounded corners
      length += 2 * (attribute(a, "width") + attribute(a, "height"));
    } else if (name == "circle" || name == "ellipse") {
      segments = 4;
      length += 2 * kPi * std::max({attribute(a, "r"), attribute(a, "rx"), attribute(a, "ry")});
    } else if (name == "line") {
      segments = 1;
      length += std::hypot(attribute(a, "x2") - attribute(a, "x1"), attribute(a, "y2") - attribute(a, "y1"));
    }
    cost.segments += segments;
    cost.largestShape = std::max(cost.largestShape, segments);
  }
  if (period > 0) cost.dashes = length / period;
  return cost;
}

bool svgWithinBudget(std::string_view svg, std::string& problem) {
  const SvgCost cost = svgCost(svg);
  const std::string unit = " (the time to rasterise one grows with the square of its segments)";
  if (cost.largestShape > kMaxShapeSegments) {
    problem = "one of its shapes has " + std::to_string(cost.largestShape) +
              " segments, more than a sprite's shape may (" + std::to_string(kMaxShapeSegments) + ")" + unit +
              "; split the shape or simplify it";
    return false;
  }
  if (cost.segments > kMaxSegments) {
    problem = "its shapes have " + std::to_string(cost.segments) + " segments, more than a sprite may (" +
              std::to_string(kMaxSegments) + "); simplify it";
    return false;
  }
  if (cost.dashes > kMaxDashes) {
    problem = "its dashed strokes (stroke-dasharray) would make some " + count(cost.dashes) +
              " dashes, more than a sprite may (" + count(kMaxDashes) + "); make the dashes longer";
    return false;
  }
  return true;
}

namespace {

/// A raster being made on its own thread; shared with that thread, which may outlive the wait.
struct RasterJob {
  std::string bytes;
  int w = 0, h = 0;
  std::mutex lock;
  std::condition_variable finished;
  bool done = false;
  bool abandoned = false;
  SDL_Surface* surface = nullptr;
  std::string error;
};

void rasteriseJob(const std::shared_ptr<RasterJob>& job) {
  SDL_RWops* rw = SDL_RWFromConstMem(job->bytes.data(), static_cast<int>(job->bytes.size()));
  SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, job->w, job->h) : nullptr;
  if (rw) SDL_RWclose(rw);
  const std::string error = s ? std::string() : std::string(SDL_GetError());  // SDL's errors are per thread
  std::lock_guard<std::mutex> hold(job->lock);
  if (job->abandoned) {
    if (s) SDL_FreeSurface(s);
    return;
  }
  job->surface = s;
  job->error = error;
  job->done = true;
  job->finished.notify_one();
}

/// The thread rasters are made on, kept between rasters. One whose raster was walked away
/// from is retired: it ends once that raster does, and the next raster starts a new one.
struct Worker {
  std::mutex lock;
  std::condition_variable wake;
  std::shared_ptr<RasterJob> job;
  bool retired = false;

  static void run(const std::shared_ptr<Worker>& self) {
    std::unique_lock<std::mutex> hold(self->lock);
    for (;;) {
      self->wake.wait(hold, [&] { return self->job || self->retired; });
      if (!self->job) return;
      std::shared_ptr<RasterJob> job = std::move(self->job);
      hold.unlock();
      rasteriseJob(job);
      hold.lock();
      if (self->retired) return;
    }
  }
};
std::shared_ptr<Worker> g_worker;

/// Hands `job` to the worker (started when there is none); false when no thread can be had.
bool hand(const std::shared_ptr<RasterJob>& job) {
  if (!g_worker) {
    auto worker = std::make_shared<Worker>();
    try {
      std::thread(Worker::run, worker).detach();
    } catch (const std::system_error&) {
      return false;
    }
    g_worker = std::move(worker);
  }
  {
    std::lock_guard<std::mutex> hold(g_worker->lock);
    g_worker->job = job;
  }
  g_worker->wake.notify_one();
  return true;
}

/// The worker is busy with a raster nobody waits for any more: it ends after it.
void retireWorker() {
  if (!g_worker) return;
  {
    std::lock_guard<std::mutex> hold(g_worker->lock);
    g_worker->retired = true;
  }
  g_worker->wake.notify_one();
  g_worker.reset();
}

/// Whether SDL holds a request to quit (SIGTERM or SIGINT, a closed window), left in its queue.
bool quitRequested() {
  if (!SDL_WasInit(SDL_INIT_EVENTS)) return false;
  SDL_PumpEvents();  // turns a signal SDL caught into its quit event
  return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0;
}

}  // namespace

SDL_Surface* rasteriseSvgAbandonably(std::string_view bytes, int w, int h) {
  auto job = std::make_shared<RasterJob>();
  job->bytes.assign(bytes);
  job->w = w;
  job->h = h;
  if (!hand(job)) rasteriseJob(job);  // no thread to be had: rasterised here
  const auto start = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> hold(job->lock);
  // Events are looked at only once a raster is slow: pumping them mid-frame is for a stall.
  constexpr auto kQuiet = std::chrono::milliseconds(100), kPoll = std::chrono::milliseconds(20);
  if (!job->finished.wait_for(hold, kQuiet, [&] { return job->done; })) {
    while (!job->done) {
      hold.unlock();
      const bool quit = quitRequested();
      const bool late = std::chrono::steady_clock::now() - start > std::chrono::seconds(kMaxRasterSeconds);
      hold.lock();
      if (job->done) break;
      if (quit || late) {
        job->abandoned = true;
        retireWorker();
        SDL_SetError(quit ? "rasterising was stopped: the program is quitting"
                          : "rasterising took more than %d s and was given up",
                     kMaxRasterSeconds);
        return nullptr;
      }
      job->finished.wait_for(hold, kPoll, [&] { return job->done; });
    }
  }
  if (!job->surface) SDL_SetError("%s", job->error.c_str());
  return job->surface;
}

}  // namespace engine
