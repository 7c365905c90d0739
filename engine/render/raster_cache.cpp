#include "engine/render/raster_cache.h"

#include "engine/content/resources.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__unix__) && !defined(__ANDROID__)
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#endif

#include "engine/platform/cache_folder.h"
#include "engine/platform/log.h"

namespace engine {
namespace {

constexpr char kMagic[8] = {'B', 'Y', 'R', 'A', 'S', 'T', 'E', 'R'};
// 2: the SVG hash and the pixel checksum take words in four lanes (files of version 1 are made again).
// 3: the pixels have a sum of their own (PixelSum), several times cheaper than the SVG's hash.
constexpr std::uint32_t kVersion = 3;
constexpr std::uint32_t kOpaque = 1;
constexpr int kMaxSide = 8192;  // a header claiming more is corrupt, not a sprite
// The rows are read and checked this many bytes at a time, so that the checksum reads them
// while they are still in the processor's cache (measured: 256 and 512 kB alike, 128 kB and
// one read of all 3.7 MB of a background a little slower).
constexpr std::size_t kReadChunk = 256 * 1024;
constexpr std::string_view kExtension = ".rgba";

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

CacheFolder& cacheFolder() {
  static CacheFolder f("sprites", "sprite cache", "sprites are rasterised on every start",
                       "sprites are rasterised again on the next start");
  return f;
}
long long g_hits = 0, g_misses = 0;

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
  std::uint64_t lane[4] = {seed, seed ^ 0x9E3779B97F4A7C15ull, seed ^ 0xC2B2AE3D27D4EB4Full, seed ^ 0x165667B19E3779F9ull};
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
/// how many follow it. That is two additions a word, done two lanes at a time by SSE2: the
/// sum keeps up with the file being read, where the SVG's hash takes a multiplication a word.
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
#if defined(__SSE2__)
    __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a_));
    __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a_ + 2));
    __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b_));
    __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b_ + 2));
    for (; count > 0; --count, p += sizeof buffer_) {
      a0 = _mm_add_epi64(a0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      a1 = _mm_add_epi64(a1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
      b0 = _mm_add_epi64(b0, a0);
      b1 = _mm_add_epi64(b1, a1);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a_), a0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a_ + 2), a1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b_), b0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(b_ + 2), b1);
#else
    for (; count > 0; --count, p += sizeof buffer_) {
      for (int k = 0; k < 4; ++k) {
        std::uint64_t v;
        std::memcpy(&v, p + 8 * k, 8);
        a_[k] += v;
        b_[k] += a_[k];
      }
    }
#endif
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

/// A `w` x `h` ARGB8888 surface whose pixels are left as they come (the caller writes every
/// row), sparing the clearing that SDL_CreateRGBSurfaceWithFormat does. The pixels are
/// allocated as SDL allocates a surface's own and handed to the surface: SDL_FreeSurface frees them.
SDL_Surface* uninitialisedSurface(int w, int h) {
  const int pitch = w * 4;
  void* pixels = SDL_SIMDAlloc(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(h));
  if (!pixels) {
    SDL_OutOfMemory();
    return nullptr;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, pitch, SDL_PIXELFORMAT_ARGB8888);
  if (!s) {
    SDL_SIMDFree(pixels);
    return nullptr;
  }
  // Not the caller's memory any more (SDL_PREALLOC) but the surface's, from SDL_SIMDAlloc.
  s->flags = (s->flags & ~static_cast<Uint32>(SDL_PREALLOC)) | SDL_SIMD_ALIGNED;
  return s;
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

/// "<name>-<w>x<h>-": how the names of every raster of that sprite and size begin.
std::string filePrefix(std::string_view name, int w, int h) {
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out += plain ? c : '_';
  }
  char size[32];
  std::snprintf(size, sizeof size, "-%dx%d-", w, h);
  return out + size;
}

std::string fileName(std::string_view name, int w, int h, std::uint64_t hash) {
  char tail[32];
  std::snprintf(tail, sizeof tail, "%016llx", static_cast<unsigned long long>(hash));
  return filePrefix(name, w, h) + tail + std::string(kExtension);
}

/// A cache file open for reading, in pieces of known size. On desktop open, read and close:
/// SDL's RWops go through stdio, which splits each piece into two reads around a 4 kB buffer
/// and copies through it. Elsewhere (Android) SDL's RWops.
class CacheReader {
 public:
  explicit CacheReader(const std::string& file) {
#if defined(__unix__) && !defined(__ANDROID__)
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
#else
    rw_ = SDL_RWFromFile(file.c_str(), "rb");
#endif
  }
  ~CacheReader() {
#if defined(__unix__) && !defined(__ANDROID__)
    if (fd_ >= 0) ::close(fd_);
#else
    if (rw_) SDL_RWclose(rw_);
#endif
  }
  CacheReader(const CacheReader&) = delete;
  CacheReader& operator=(const CacheReader&) = delete;

#if defined(__unix__) && !defined(__ANDROID__)
  bool isOpen() const { return fd_ >= 0; }

  /// The next `n` bytes into `p`; false when the file ends first. With `last` also false when
  /// anything follows them: the call asks for one byte more, so the end costs no call of its
  /// own. (A regular file's read stops short only at its end; were one ever to stop short
  /// before, the rows read would still have to match their checksum, so they are the raster.)
  bool read(void* p, std::size_t n, bool last = false) {
    auto* out = static_cast<unsigned char*>(p);
    unsigned char spare;
    std::size_t have = 0;
    while (have < n || last) {
      iovec io[2];
      io[0].iov_base = out + have;
      io[0].iov_len = n - have;
      io[1].iov_base = &spare;
      io[1].iov_len = 1;
      const ssize_t got = ::readv(fd_, io, last ? 2 : 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return got == 0 && have == n;
      have += static_cast<std::size_t>(got);
      if (have > n) return false;  // a byte after the rows: not a file this program wrote
      if (have == n && last) return true;
    }
    return true;
  }

 private:
  int fd_ = -1;
#else
  bool isOpen() const { return rw_ != nullptr; }

  bool read(void* p, std::size_t n, bool last = false) {
    auto* out = static_cast<unsigned char*>(p);
    for (std::size_t have = 0; have < n;) {
      const std::size_t got = SDL_RWread(rw_, out + have, 1, n - have);
      if (got == 0) return false;
      have += got;
    }
    unsigned char more;
    return !last || SDL_RWread(rw_, &more, 1, 1) == 0;
  }

 private:
  SDL_RWops* rw_ = nullptr;
#endif
};

/// Reads the cached raster into `rows`; false when there is none that can be trusted.
bool readCached(const std::string& file, std::uint64_t hash, const RasterRows& rows, bool& opaque) {
  CacheReader in(file);
  if (!in.isOpen()) return false;
  Header h{};
  if (!in.read(&h, sizeof h)) return false;
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion || h.svgHash != hash) return false;
  if (h.w == 0 || h.h == 0 || h.w > kMaxSide || h.h > kMaxSide) return false;
  if (h.format != SDL_PIXELFORMAT_ARGB8888) return false;
  const int w = static_cast<int>(h.w), height = static_cast<int>(h.h);
  int pitch = 0;
  auto* pixels = static_cast<unsigned char*>(rows(w, height, pitch));
  if (!pixels) return false;
  const std::size_t row = static_cast<std::size_t>(w) * 4, size = row * static_cast<std::size_t>(height);
  // Rows that follow each other as in the file are read and checked a chunk at a time, others
  // a row at a time. Nothing may follow them: a longer file is not one this program wrote either.
  const bool packed = static_cast<std::size_t>(pitch) == row;
  PixelSum sum = pixelChecksum(w, height);
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = packed ? std::min(kReadChunk, size - at) : row;
    unsigned char* to = packed ? pixels + at : pixels + at / row * static_cast<std::size_t>(pitch);
    if (!in.read(to, n, at + n == size)) return false;
    sum.add(to, n);
    at += n;
  }
  if (sum.result() != h.pixelSum) return false;
  opaque = (h.flags & kOpaque) != 0;
  return true;
}

/// Writes the raster to `file`; false (logged once) when it cannot.
bool writeCached(const std::string& folder, const std::string& file, std::uint64_t hash, const SDL_Surface* s,
                 bool opaque) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    cacheFolder().reportWriteFailure(file, ec.message());
    return false;
  }
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.w = static_cast<std::uint32_t>(s->w);
  h.h = static_cast<std::uint32_t>(s->h);
  h.format = s->format->format;
  h.svgHash = hash;
  h.pixelSum = pixelSum(s);
  h.flags = opaque ? kOpaque : 0;
  const std::string temp = file + ".tmp" + std::to_string(static_cast<unsigned long long>(SDL_GetPerformanceCounter()));
  SDL_RWops* rw = SDL_RWFromFile(temp.c_str(), "wb");
  if (!rw) {
    cacheFolder().reportWriteFailure(file, SDL_GetError());
    return false;
  }
  bool ok = SDL_RWwrite(rw, &h, sizeof h, 1) == 1;
  const std::size_t row = static_cast<std::size_t>(s->w) * 4;
  for (int y = 0; ok && y < s->h; ++y)
    ok = SDL_RWwrite(rw, static_cast<const unsigned char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch, row, 1) == 1;
  ok = SDL_RWclose(rw) == 0 && ok;
  if (ok) {
    fs::rename(temp, file, ec);
    ok = !ec;
  }
  if (!ok) {
    cacheFolder().reportWriteFailure(file, ec ? ec.message() : std::string("a short write"));
    fs::remove(temp, ec);
  }
  return ok;
}

}  // namespace

void setSpriteCacheFolder(std::string path) { cacheFolder().set(std::move(path)); }

const std::string& spriteCacheFolder() { return cacheFolder().path(); }

long long spriteCacheHits() { return g_hits; }
long long spriteCacheMisses() { return g_misses; }

bool readSvgFile(const std::string& path, SvgFile& out) {
  std::string problem;
  if (!readFile(path, out.bytes, problem)) {
    SDL_SetError("%s", problem.c_str());
    return false;
  }
  if (out.bytes.empty()) {
    SDL_SetError("the SVG file is empty");
    return false;
  }
  out.hash = svgHash(out.bytes);
  return true;
}

SDL_Surface* rasteriseSvg(const std::string& path, std::string_view name, int w, int h, bool* opaque) {
  SvgFile svg;
  if (!readSvgFile(path, svg)) return nullptr;
  return rasteriseSvg(svg, name, w, h, opaque);
}

namespace {

/// The cache file of that raster, or "" when the cache is off.
std::string cacheFile(const SvgFile& svg, std::string_view name, int w, int h) {
  const std::string& folder = spriteCacheFolder();
  return folder.empty() ? std::string() : folder + fileName(name, w, h, svg.hash);
}

/// The raster made by the rasteriser (a cache miss), in ARGB8888, written to `file` unless that is "".
SDL_Surface* rasteriseAnew(const SvgFile& svg, std::string_view name, int w, int h, const std::string& file,
                           bool& opaque) {
  SDL_RWops* rw = SDL_RWFromConstMem(svg.bytes.data(), static_cast<int>(svg.bytes.size()));
  SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
  if (rw) SDL_RWclose(rw);
  if (!s) return nullptr;
  ++g_misses;
  // ARGB8888, the format of the screens and images drawn into: SDL blends a blit between two
  // surfaces of one format in its fast path, any other pair pixel by pixel.
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!(s = converted)) return nullptr;
  }
  opaque = allOpaque(s);
  if (!file.empty() && writeCached(spriteCacheFolder(), file, svg.hash, s, opaque))
    // Rasters made from other bytes (an edited SVG) or by another version of this code.
    cacheFolder().removeSuperseded(filePrefix(name, w, h), kExtension, fileName(name, w, h, svg.hash));
  return s;
}

}  // namespace

SDL_Surface* rasteriseSvg(const SvgFile& svg, std::string_view name, int w, int h, bool* opaque) {
  const std::string file = cacheFile(svg, name, w, h);
  bool solid = false;
  if (!file.empty()) {
    SDL_Surface* cached = nullptr;
    auto rows = [&](int cw, int ch, int& pitch) -> void* {
      if (cached) SDL_FreeSurface(cached);
      if (!(cached = uninitialisedSurface(cw, ch))) return nullptr;
      pitch = cached->pitch;
      return cached->pixels;
    };
    if (readCached(file, svg.hash, rows, solid)) {
      ++g_hits;
      if (opaque) *opaque = solid;
      return cached;
    }
    if (cached) SDL_FreeSurface(cached);
  }
  SDL_Surface* s = rasteriseAnew(svg, name, w, h, file, solid);
  if (s && opaque) *opaque = solid;
  return s;
}

bool rasteriseSvgInto(const SvgFile& svg, std::string_view name, int w, int h, const RasterRows& rows, bool* opaque) {
  const std::string file = cacheFile(svg, name, w, h);
  bool solid = false;
  if (!file.empty() && readCached(file, svg.hash, rows, solid)) {
    ++g_hits;
    if (opaque) *opaque = solid;
    return true;
  }
  SDL_Surface* s = rasteriseAnew(svg, name, w, h, file, solid);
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
