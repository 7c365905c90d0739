#include "engine/render/raster_cache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "engine/platform/log.h"

namespace engine {
namespace {

constexpr char kMagic[8] = {'B', 'Y', 'R', 'A', 'S', 'T', 'E', 'R'};
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kOpaque = 1;
constexpr int kMaxSide = 8192;  // a header claiming more is corrupt, not a sprite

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

std::string g_folder;
bool g_folderKnown = false;
bool g_writeFailReported = false;
long long g_hits = 0, g_misses = 0;

std::uint64_t fnv1a(const void* data, std::size_t n) {
  std::uint64_t h = 1469598103934665603ull;
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

/// A checksum of the pixel rows, eight bytes at a time (a 4 MB background in about a millisecond).
std::uint64_t pixelSum(const SDL_Surface* s) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(s->w) << 32 ^ static_cast<std::uint64_t>(s->h);
  const std::size_t row = static_cast<std::size_t>(s->w) * 4;
  for (int y = 0; y < s->h; ++y) {
    const auto* p = static_cast<const unsigned char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch;
    std::size_t i = 0;
    for (; i + 8 <= row; i += 8) {
      std::uint64_t v;
      std::memcpy(&v, p + i, 8);
      h = (h ^ v) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 29;
    }
    for (; i < row; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  return h;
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

std::string fileName(std::string_view name, int w, int h, std::uint64_t hash) {
  std::string out;
  for (char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out += plain ? c : '_';
  }
  char tail[64];
  std::snprintf(tail, sizeof tail, "-%dx%d-%016llx.rgba", w, h, static_cast<unsigned long long>(hash));
  return out + tail;
}

bool readSvg(const std::string& path, std::string& bytes) {
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) return false;
  const Sint64 size = SDL_RWsize(rw);
  bytes.clear();
  if (size > 0) bytes.resize(static_cast<std::size_t>(size));
  const std::size_t n = size > 0 ? SDL_RWread(rw, bytes.data(), 1, bytes.size()) : 0;
  SDL_RWclose(rw);
  if (size <= 0 || n != bytes.size()) {
    SDL_SetError("cannot read the SVG file");
    return false;
  }
  return true;
}

/// The cached raster, or null when there is none that can be trusted.
SDL_Surface* readCached(const std::string& file, std::uint64_t hash, bool& opaque) {
  SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
  if (!rw) return nullptr;
  std::unique_ptr<SDL_RWops, int (*)(SDL_RWops*)> closer(rw, SDL_RWclose);
  Header h{};
  if (SDL_RWread(rw, &h, sizeof h, 1) != 1) return nullptr;
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion || h.svgHash != hash) return nullptr;
  if (h.w == 0 || h.h == 0 || h.w > kMaxSide || h.h > kMaxSide) return nullptr;
  if (h.format != SDL_PIXELFORMAT_ARGB8888) return nullptr;
  const std::size_t row = static_cast<std::size_t>(h.w) * 4;
  if (SDL_RWsize(rw) != static_cast<Sint64>(sizeof h + row * h.h)) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(h.w), static_cast<int>(h.h), 32, h.format);
  if (!s) return nullptr;
  bool ok = true;
  if (static_cast<std::size_t>(s->pitch) == row) {
    ok = SDL_RWread(rw, s->pixels, row * h.h, 1) == 1;
  } else {
    for (int y = 0; ok && y < s->h; ++y)
      ok = SDL_RWread(rw, static_cast<unsigned char*>(s->pixels) + static_cast<std::size_t>(y) * s->pitch, row, 1) == 1;
  }
  if (!ok || pixelSum(s) != h.pixelSum) {
    SDL_FreeSurface(s);
    return nullptr;
  }
  opaque = (h.flags & kOpaque) != 0;
  return s;
}

void reportWriteFailure(const std::string& file, const std::string& why) {
  if (g_writeFailReported) return;
  g_writeFailReported = true;
  logf(LogLevel::Warning, "sprite cache: cannot write %s (%s); sprites are rasterised again on the next start",
       file.c_str(), why.c_str());
}

void writeCached(const std::string& folder, const std::string& file, std::uint64_t hash, const SDL_Surface* s,
                 bool opaque) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    reportWriteFailure(file, ec.message());
    return;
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
    reportWriteFailure(file, SDL_GetError());
    return;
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
    reportWriteFailure(file, ec ? ec.message() : std::string("a short write"));
    fs::remove(temp, ec);
  }
}

}  // namespace

void setSpriteCacheFolder(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  g_folder = std::move(folder);
  g_folderKnown = true;
}

const std::string& spriteCacheFolder() {
  if (!g_folderKnown) {
    g_folderKnown = true;
    if (char* base = SDL_GetPrefPath("boneyard-studio", "boneyard")) {
      g_folder = std::string(base) + "cache/sprites/";
      SDL_free(base);
    } else {
      logf(LogLevel::Warning, "sprite cache: no preference folder (%s); sprites are rasterised on every start",
           SDL_GetError());
    }
  }
  return g_folder;
}

long long spriteCacheHits() { return g_hits; }
long long spriteCacheMisses() { return g_misses; }

SDL_Surface* rasteriseSvg(const std::string& path, std::string_view name, int w, int h, bool* opaque) {
  std::string bytes;
  if (!readSvg(path, bytes)) return nullptr;
  const std::uint64_t hash = fnv1a(bytes.data(), bytes.size());
  const std::string& folder = spriteCacheFolder();
  const std::string file = folder.empty() ? std::string() : folder + fileName(name, w, h, hash);
  bool solid = false;
  if (!file.empty()) {
    if (SDL_Surface* s = readCached(file, hash, solid)) {
      ++g_hits;
      if (opaque) *opaque = solid;
      return s;
    }
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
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
  solid = allOpaque(s);
  if (opaque) *opaque = solid;
  if (!file.empty()) writeCached(folder, file, hash, s, solid);
  return s;
}

}  // namespace engine
