#include "engine/render/raster_cache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

#include "engine/base/cache_folder.h"
#include "engine/base/files.h"
#include "engine/base/log.h"
#include "engine/render/svg_budget.h"

namespace engine {
namespace {

constexpr char kMagic[8] = {'B', 'Y', 'R', 'A', 'S', 'T', 'E', 'R'};
// 2: the SVG hash and the pixel checksum take words in four lanes (files of version 1 are made again).
// 3: the pixels have a sum of their own (PixelSum), several times cheaper than the SVG's hash.
constexpr std::uint32_t kVersion = 3;
constexpr std::uint32_t kOpaque = 1;
constexpr int kMaxSide = 4096;  // twice the renderer's largest texture: a header claiming more is corrupt
constexpr std::string_view kExtension = ".rgba";
// Rasters kept on disk per sprite: a window's sizes and a few more, so a player who resizes the
// window or plays on two screens reads rasters, and the folder does not grow with every size.
constexpr std::size_t kSizesOnDisk = 12;

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t w, h;
  std::uint32_t format;
  std::uint64_t svgHash;
  std::uint64_t pixelSum;
  std::uint32_t flags;
  std::uint32_t reserved;
};
static_assert(sizeof(Header) == 48);
constexpr std::size_t kMaxFileBytes = sizeof(Header) + std::size_t{4} * kMaxSide * kMaxSide;

CacheFolder& cacheFolder() {
  static CacheFolder f("sprites", "sprite cache", "sprites are rasterised on every start",
                       "sprites are rasterised again on the next start");
  return f;
}
// Counted on every thread that reads or makes rasters (the main thread, the raster workers).
std::atomic<long long> g_hits{0}, g_misses{0};

/// A 64-bit hash of an SVG's bytes, for the names of its rasters. Words of eight bytes go round
/// four lanes, so the processor works on four at once; each step is one-to-one both in the lane
/// and in the word, and the lanes are folded the same way, so a change confined to one word
/// always changes the result; the byte count is folded in as well.
std::uint64_t svgHash(const std::string& bytes) {
  auto step = [](std::uint64_t h, std::uint64_t v) {
    h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 29);
  };
  auto word = [](const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  };
  constexpr std::uint64_t seed = 1469598103934665603ull;
  std::uint64_t lane[4] = {seed, seed ^ 0x9E3779B97F4A7C15ull, seed ^ 0xC2B2AE3D27D4EB4Full,
                           seed ^ 0x165667B19E3779F9ull};
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 32; p += 32, n -= 32)
    for (int k = 0; k < 4; ++k) lane[k] = step(lane[k], word(p + 8 * k));
  for (; n >= 8; p += 8, n -= 8) lane[0] = step(lane[0], word(p));
  if (n > 0) {
    std::uint64_t last = 0;  // padded with zeros: the byte count tells them from data
    std::memcpy(&last, p, n);
    lane[0] = step(lane[0], last);
  }
  return step(step(step(step(bytes.size(), lane[0]), lane[1]), lane[2]), lane[3]);
}

/// The checksum of a raster's rows, fed in pieces of any size (the same bytes give the same
/// value however they are split): Fletcher's two sums over words of eight bytes, modulo 2^64,
/// in four lanes (word i goes to lane i % 4): a += word, then b += a, so b weighs each word by
/// how many follow it. That is two additions a word: the sum keeps up with the file being
/// read, where the SVG's hash takes a multiplication a word.
/// A change confined to one word moves its lane's a by some d != 0 and its b by d * m; the
/// lane is folded as a + kWeight * b, which moves by d * (1 + kWeight * m), odd times d and so
/// never zero; the folding of the lanes is one-to-one in each, so the result always changes.
/// The byte count is folded in as well; the seed starts the lanes.
class PixelSum {
 public:
  explicit PixelSum(std::uint64_t seed)
      : a_{seed, seed ^ 0x9E3779B97F4A7C15ull, seed ^ 0xC2B2AE3D27D4EB4Full, seed ^ 0x165667B19E3779F9ull} {}

  void add(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    total_ += n;
    if (pending_ > 0) {
      const std::size_t take = std::min(n, sizeof buffer_ - pending_);
      std::memcpy(buffer_ + pending_, p, take);
      pending_ += take;
      p += take;
      n -= take;
      if (pending_ < sizeof buffer_) return;
      blocks(buffer_, 1);
      pending_ = 0;
    }
    const std::size_t whole = n / sizeof buffer_;
    blocks(p, whole);
    p += whole * sizeof buffer_;
    n -= whole * sizeof buffer_;
    std::memcpy(buffer_, p, n);
    pending_ = n;
  }

  std::uint64_t result() const {
    PixelSum last = *this;
    if (pending_ > 0) {  // padded with zeros: the byte count tells them from data
      std::memset(last.buffer_ + pending_, 0, sizeof buffer_ - pending_);
      last.blocks(last.buffer_, 1);
    }
    std::uint64_t h = total_;
    for (int k = 0; k < 4; ++k) h = step(h, last.a_[k] + kWeight * last.b_[k]);
    return h;
  }

 private:
  // Even, so that 1 + kWeight * m is odd for every m.
  static constexpr std::uint64_t kWeight = 0x9E3779B97F4A7C16ull;

  static std::uint64_t step(std::uint64_t h, std::uint64_t v) {
    h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    return h ^ (h >> 29);
  }

  /// `count` blocks of 32 bytes from `p`.
  void blocks(const unsigned char* p, std::size_t count) {
    for (; count > 0; --count, p += sizeof buffer_) {
      for (int k = 0; k < 4; ++k) {
        std::uint64_t v;
        std::memcpy(&v, p + 8 * k, 8);
        a_[k] += v;
        b_[k] += a_[k];
      }
    }
  }

  std::uint64_t a_[4];
  std::uint64_t b_[4] = {0, 0, 0, 0};
  unsigned char buffer_[32];
  std::size_t pending_ = 0;
  std::uint64_t total_ = 0;
};

/// The checksum of the rows of a `w` x `h` raster, seeded with its size.
PixelSum pixelChecksum(int w, int h) {
  return PixelSum(0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(w) << 32 ^ static_cast<std::uint64_t>(h));
}

std::uint64_t pixelSum(const SDL_Surface* s) {
  PixelSum sum = pixelChecksum(s->w, s->h);
  const std::size_t row = static_cast<std::size_t>(s->w) * 4;
  for (int y = 0; y < s->h; ++y)
    sum.add(static_cast<const unsigned char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch, row);
  return sum.result();
}

bool allOpaque(const SDL_Surface* s) {
  if (!s->format->Amask) return true;
  const Uint32 mask = s->format->Amask;
  for (int y = 0; y < s->h; ++y) {
    const auto* p = reinterpret_cast<const Uint32*>(static_cast<const unsigned char*>(s->pixels) +
                                                    static_cast<std::size_t>(y) * s->pitch);
    Uint32 all = mask;
    for (int x = 0; x < s->w; ++x) all &= p[x];
    if (all != mask) return false;
  }
  return true;
}

/// "<name>": how the names of every raster of that sprite begin. A folder's '/' becomes '+',
/// which no other character becomes, so "ui/button" and "ui_button" stay apart.
std::string fileStem(std::string_view name) {
  std::string out;
  for (char c : name) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out += plain ? c : c == '/' ? '+' : '_';
  }
  return out;
}

/// "<name>-<w>x<h>-": how the names of every raster of that sprite and size begin.
std::string filePrefix(std::string_view name, int w, int h) {
  char size[32];
  std::snprintf(size, sizeof size, "-%dx%d-", w, h);
  return fileStem(name) + size;
}

/// Keeps the kSizesOnDisk rasters of sprite `name` written last in `folder` and removes the rest:
/// a size drawn once (a window resized again and again, a scale that animated) is not kept for
/// ever. A size removed and drawn again is rasterised and written again.
void dropOldSizes(const std::string& folder, std::string_view name) {
  const std::string stem = fileStem(name) + "-";
  struct Entry {
    std::filesystem::file_time_type written;
    std::filesystem::path path;
  };
  std::vector<Entry> sizes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (!file.starts_with(stem) || !file.ends_with(kExtension)) continue;
    // "<stem><w>x<h>-<16 hex digits>.rgba", so "bone" does not take "bone-big"'s files.
    const std::string_view rest = std::string_view(file).substr(stem.size());
    const std::size_t x = rest.find('x'), dash = rest.find('-');
    auto digits = [](std::string_view d) {
      return !d.empty() && std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (x == std::string_view::npos || dash == std::string_view::npos || x > dash || !digits(rest.substr(0, x)) ||
        !digits(rest.substr(x + 1, dash - x - 1)) || rest.size() != dash + 1 + 16 + kExtension.size())
      continue;
    std::error_code timeError;
    const auto written = it->last_write_time(timeError);
    if (!timeError) sizes.push_back({written, it->path()});
  }
  if (sizes.size() <= kSizesOnDisk) return;
  std::sort(sizes.begin(), sizes.end(), [](const Entry& a, const Entry& b) { return a.written > b.written; });
  for (std::size_t i = kSizesOnDisk; i < sizes.size(); ++i) std::filesystem::remove(sizes[i].path, ec);
}

std::string fileName(std::string_view name, int w, int h, std::uint64_t hash) {
  char tail[32];
  std::snprintf(tail, sizeof tail, "%016llx", static_cast<unsigned long long>(hash));
  return filePrefix(name, w, h) + tail + std::string(kExtension);
}

/// Reads the cached raster into `rows`; false when there is none that can be trusted. The whole
/// file is checked before `rows` is asked for room, so a damaged one costs the caller nothing.
bool readCached(const std::string& file, std::uint64_t hash, int wantW, int wantH, const RasterRows& rows,
                bool& opaque) {
  // Read in pieces: the rows go straight into the texture the caller gives, so a background's
  // megabytes are neither zeroed, copied nor faulted in twice (a level's first visit reads a
  // dozen of them).
  UserFileReader in;
  std::string problem;
  if (in.open(file, problem, kMaxFileBytes) != UserFileRead::Read || in.size() < sizeof(Header)) return false;
  Header h{};
  if (!in.read(&h, sizeof h)) return false;
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion || h.svgHash != hash) return false;
  // No larger than the size asked for (the rasteriser keeps the aspect, so it may give a pixel
  // less): a file claiming more would size the texture by what it says.
  if (h.w == 0 || h.h == 0 || h.w > kMaxSide || h.h > kMaxSide) return false;
  if (static_cast<int>(h.w) > wantW || static_cast<int>(h.h) > wantH) return false;
  if (h.format != SDL_PIXELFORMAT_ARGB8888) return false;
  const int w = static_cast<int>(h.w), height = static_cast<int>(h.h);
  const std::size_t row = static_cast<std::size_t>(w) * 4, size = row * static_cast<std::size_t>(height);
  // Nothing may follow the rows: a longer file is not one this program wrote either.
  if (in.size() != sizeof h + size) return false;
  int pitch = 0;
  auto* pixels = static_cast<unsigned char*>(rows(w, height, pitch));
  if (!pixels) return false;
  PixelSum sum = pixelChecksum(w, height);
  if (static_cast<std::size_t>(pitch) == row) {
    if (!in.read(pixels, size)) return false;
    sum.add(pixels, size);
  } else {
    for (int y = 0; y < height; ++y) {
      unsigned char* to = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch);
      if (!in.read(to, row)) return false;
      sum.add(to, row);
    }
  }
  // A damaged file leaves garbage in the rows, which the caller then rasterises over.
  if (sum.result() != h.pixelSum) return false;
  opaque = (h.flags & kOpaque) != 0;
  return true;
}

/// The bytes of the cache file of raster `s`: the header, then the rows.
std::string encodeCached(std::uint64_t hash, const SDL_Surface* s, bool opaque) {
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.w = static_cast<std::uint32_t>(s->w);
  h.h = static_cast<std::uint32_t>(s->h);
  h.format = s->format->format;
  h.svgHash = hash;
  h.pixelSum = pixelSum(s);
  h.flags = opaque ? kOpaque : 0;
  const std::size_t row = static_cast<std::size_t>(s->w) * 4;
  std::string bytes;
  bytes.reserve(sizeof h + row * static_cast<std::size_t>(s->h));
  bytes.append(reinterpret_cast<const char*>(&h), sizeof h);
  for (int y = 0; y < s->h; ++y)
    bytes.append(static_cast<const char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch, row);
  return bytes;
}

/// Writes a cache file's `bytes` to `file`; false, with `problem`, when it cannot.
bool writeCached(const std::string& folder, const std::string& file, const std::string& bytes, std::string& problem) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    problem = ec.message();
    return false;
  }
  return writeFileAtomically(file, bytes, problem);
}

/// Writes raster `name` at `w` x `h` (its file's `bytes`) and removes what it supersedes: the
/// rasters of that name and size made from other bytes (an edited SVG) or by another version of
/// this code, and the sizes of that name beyond the dozen written last. The caller holds
/// spriteCacheWriteLock(). False, with `problem`, when the file cannot be written.
bool store(const std::string& folder, std::string_view name, int w, int h, std::uint64_t hash, const std::string& bytes,
           std::string& problem) {
  if (!writeCached(folder, folder + fileName(name, w, h, hash), bytes, problem)) return false;
  cacheFolder().removeSuperseded(filePrefix(name, w, h), kExtension, fileName(name, w, h, hash));
  dropOldSizes(folder, name);
  return true;
}

}  // namespace

std::mutex& spriteCacheWriteLock() {
  // Never destroyed: a raster worker may still take it while the program's statics go.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

void setSpriteCacheFolder(std::string path) {
  std::lock_guard<std::mutex> hold(spriteCacheWriteLock());
  cacheFolder().set(std::move(path));
}

const std::string& spriteCacheFolder() { return cacheFolder().path(); }

void reportSpriteCacheWriteFailure(const std::string& file, const std::string& why) {
  cacheFolder().reportWriteFailure(file, why);
}

long long spriteCacheHits() { return g_hits; }
long long spriteCacheMisses() { return g_misses; }

SvgFile svgFromBytes(std::string bytes) {
  SvgFile svg;
  svg.hash = svgHash(bytes);
  svg.bytes = std::move(bytes);
  return svg;
}

namespace {

/// The cache file of that raster, or "" when the cache is off.
std::string cacheFile(const SvgFile& svg, std::string_view name, int w, int h) {
  const std::string& folder = spriteCacheFolder();
  return folder.empty() ? std::string() : folder + fileName(name, w, h, svg.hash);
}

/// Gives the first gradient of `svg` that has just one stop a second copy of it; false when
/// none has. SDL_image 2.6's rasteriser reads past the stops of such a gradient (a crash now and
/// then, found by fuzzing); one stop means one colour, and so do two equal ones.
bool addSecondStop(std::string& svg) {
  constexpr auto npos = std::string::npos;
  for (const char* kind : {"linearGradient", "radialGradient"}) {
    const std::string open = std::string("<") + kind, close = std::string("</") + kind;
    for (std::size_t at = svg.find(open); at != npos; at = svg.find(open, at + 1)) {
      const std::size_t tagEnd = svg.find('>', at);
      if (tagEnd == npos || svg[tagEnd - 1] == '/') continue;  // no stops of its own (a reference)
      const std::size_t end = svg.find(close, tagEnd);
      const std::size_t first = svg.find("<stop", tagEnd);
      if (end == npos || first == npos || first > end) continue;
      const std::size_t second = svg.find("<stop", first + 1);
      if (second != npos && second < end) continue;
      // The stop's start tag ends at its first '>' ("<stop .../>" or "<stop ...>"); the copy
      // is a self-closing one right after it, as the rasteriser counts start tags.
      const std::size_t gt = svg.find('>', first);
      if (gt == npos || gt > end || gt - first > 1024) continue;  // a real stop is a line
      const std::size_t attributesEnd = svg[gt - 1] == '/' ? gt - 1 : gt;
      svg.insert(gt + 1, svg.substr(first, attributesEnd - first) + "/>");
      return true;
    }
  }
  return false;
}

/// `svg` with every one-stop gradient given a second stop; empty when none needed it.
std::string withSecondStops(std::string_view svg) {
  if (svg.find("Gradient") == std::string_view::npos) return {};
  std::string out(svg);
  // Each pass leaves one gradient fewer with one stop (the copy holds no '<' but its own), and a
  // file has a handful of gradients; the bound only keeps a hostile one from taking long.
  int passes = 0;
  while (passes < 256 && addSecondStop(out)) ++passes;
  return passes > 0 ? out : std::string();
}

/// `svg` rasterised to fit w x h, in ARGB8888, by the rasteriser: abandonably (the main thread,
/// which sees a quit meanwhile) or right on the calling thread (a raster worker).
SDL_Surface* rasteriseRaw(const SvgFile& svg, int w, int h, bool here, bool& opaque) {
  const std::string patched = withSecondStops(svg.bytes);
  const std::string& bytes = patched.empty() ? svg.bytes : patched;
  SDL_Surface* s = nullptr;
  if (here) {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
    if (rw) SDL_RWclose(rw);
  } else {
    s = rasteriseSvgAbandonably(bytes, w, h);
  }
  if (!s) return nullptr;
  // ARGB8888, the format of the screens and images drawn into: SDL blends a blit between two
  // surfaces of one format in its fast path, any other pair pixel by pixel.
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!(s = converted)) return nullptr;
  }
  opaque = allOpaque(s);
  return s;
}

/// The raster made by the rasteriser (a cache miss), in ARGB8888, written to `folder` unless
/// that is "" or `cancel` is set by then; a write that fails leaves its file and reason in
/// `failed` (nothing is logged on a worker's thread).
SDL_Surface* rasteriseAnew(const SvgFile& svg, std::string_view name, int w, int h, const std::string& folder,
                           bool here, bool& opaque, const std::atomic<bool>* cancel,
                           std::pair<std::string, std::string>& failed) {
  SDL_Surface* s = rasteriseRaw(svg, w, h, here, opaque);
  if (!s) return nullptr;
  ++g_misses;
  if (folder.empty()) return s;
  const std::string encoded = encodeCached(svg.hash, s, opaque);
  std::lock_guard<std::mutex> hold(spriteCacheWriteLock());
  if (cancel && cancel->load()) return s;
  std::string problem;
  if (!store(folder, name, w, h, svg.hash, encoded, problem))
    failed = {folder + fileName(name, w, h, svg.hash), problem};
  return s;
}

/// rasteriseSvg() on the main thread (`here` false) or on the calling one: the disk cache, else the rasteriser.
SDL_Surface* rasterise(const std::string& folder, const SvgFile& svg, std::string_view name, int w, int h, bool here,
                       bool* opaque, const std::atomic<bool>* cancel, std::pair<std::string, std::string>& failed) {
  bool solid = false;
  if (!folder.empty()) {
    SDL_Surface* cached = nullptr;
    auto rows = [&](int cw, int ch, int& pitch) -> void* {
      if (cached) SDL_FreeSurface(cached);
      if (!(cached = SDL_CreateRGBSurfaceWithFormat(0, cw, ch, 32, SDL_PIXELFORMAT_ARGB8888))) return nullptr;
      pitch = cached->pitch;
      return cached->pixels;
    };
    if (readCached(folder + fileName(name, w, h, svg.hash), svg.hash, w, h, rows, solid)) {
      ++g_hits;
      if (opaque) *opaque = solid;
      return cached;
    }
    if (cached) SDL_FreeSurface(cached);
  }
  SDL_Surface* s = rasteriseAnew(svg, name, w, h, folder, here, solid, cancel, failed);
  if (s && opaque) *opaque = solid;
  return s;
}

/// Logs a failed write of the main thread's.
void reportFailed(const std::pair<std::string, std::string>& failed) {
  if (!failed.first.empty()) reportSpriteCacheWriteFailure(failed.first, failed.second);
}

}  // namespace

SDL_Surface* rasteriseSvg(const SvgFile& svg, std::string_view name, int w, int h, bool* opaque) {
  std::pair<std::string, std::string> failed;
  SDL_Surface* s = rasterise(spriteCacheFolder(), svg, name, w, h, false, opaque, nullptr, failed);
  reportFailed(failed);
  return s;
}

SDL_Surface* rasteriseSvgOnThisThread(const std::string& folder, const SvgFile& svg, std::string_view name, int w,
                                      int h, bool* opaque, const std::atomic<bool>* cancel,
                                      std::pair<std::string, std::string>* failed) {
  std::pair<std::string, std::string> problem;
  SDL_Surface* s = rasterise(folder, svg, name, w, h, true, opaque, cancel, problem);
  if (failed) *failed = std::move(problem);
  return s;
}

SDL_Surface* rasteriseSvgUncached(const SvgFile& svg, int w, int h, bool* opaque) {
  bool solid = false;
  SDL_Surface* s = rasteriseRaw(svg, w, h, true, solid);
  if (s && opaque) *opaque = solid;
  return s;
}

bool readCachedSvg(const SvgFile& svg, std::string_view name, int w, int h, const RasterRows& rows, bool* opaque) {
  const std::string file = cacheFile(svg, name, w, h);
  bool solid = false;
  if (file.empty() || !readCached(file, svg.hash, w, h, rows, solid)) return false;
  ++g_hits;
  if (opaque) *opaque = solid;
  return true;
}

bool rasteriseSvgInto(const SvgFile& svg, std::string_view name, int w, int h, const RasterRows& rows, bool* opaque) {
  if (readCachedSvg(svg, name, w, h, rows, opaque)) return true;
  bool solid = false;
  std::pair<std::string, std::string> failed;
  SDL_Surface* s = rasteriseAnew(svg, name, w, h, spriteCacheFolder(), false, solid, nullptr, failed);
  reportFailed(failed);
  if (!s) return false;
  int pitch = 0;
  auto* out = static_cast<unsigned char*>(rows(s->w, s->h, pitch));
  const std::size_t row = static_cast<std::size_t>(s->w) * 4;
  for (int y = 0; out && y < s->h; ++y)
    std::memcpy(out + static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch),
                static_cast<const unsigned char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch, row);
  SDL_FreeSurface(s);
  if (out && opaque) *opaque = solid;
  return out != nullptr;
}

}  // namespace engine
