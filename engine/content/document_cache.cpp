#include "engine/content/document_cache.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "engine/content/resources.h"
#include "engine/platform/cache_folder.h"

namespace engine {
namespace {

constexpr char kMagic[8] = {'B', 'Y', 'D', 'O', 'C', 'K', 'E', 'P'};
constexpr std::uint32_t kVersion = 1;
// Below this a text parses in about the time a cache file takes to read: not kept.
constexpr std::size_t kMinText = 4 * 1024;
constexpr std::string_view kExtension = ".doc";

struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t reserved;
  std::uint64_t textSize;
  std::uint64_t textHash;
  std::uint64_t imageSize;
  std::uint64_t imageHash;
};
static_assert(sizeof(Header) == 48);

CacheFolder& cacheFolder() {
  // No preference folder: the sprite cache has said so.
  static CacheFolder f("documents", "document cache", nullptr, "content files are parsed again on the next start");
  return f;
}
long long g_hits = 0, g_writes = 0;

std::uint64_t hashOf(std::string_view bytes) { return std::hash<std::string_view>{}(bytes); }

/// The path as the cache knows it: relative to the content root when it lies under it, so that
/// another copy of the same content (a test's, say) uses and replaces the same cache files
/// instead of adding its own.
std::string_view keyPath(const std::string& path) {
  std::string_view root = contentRoot();
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  if (!root.empty() && path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/')
    return std::string_view(path).substr(root.size() + 1);
  return path;
}

/// "<file name>-<hash of its path>-": how every cache file of that content file begins.
std::string filePrefix(const std::string& path) {
  const std::string_view key = keyPath(path);
  const std::size_t slash = key.find_last_of("/\\");
  std::string name(key.substr(slash == std::string_view::npos ? 0 : slash + 1, 48));
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!plain) c = '_';
  }
  char tail[24];
  std::snprintf(tail, sizeof tail, "-%016llx-", static_cast<unsigned long long>(hashOf(key)));
  return name + tail;
}

std::string fileName(const std::string& path, std::uint64_t textHash) {
  char hash[24];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(textHash));
  return filePrefix(path) + hash + std::string(kExtension);
}

}  // namespace

void setDocumentCacheFolder(std::string path) { cacheFolder().set(std::move(path)); }

const std::string& documentCacheFolder() { return cacheFolder().path(); }

std::shared_ptr<const JsonDocument> cachedDocument(const std::string& path, std::string_view text) {
  const std::string& folder = documentCacheFolder();
  if (folder.empty() || text.size() < kMinText) return nullptr;
  const std::uint64_t textHash = hashOf(text);
  std::string bytes, problem;
  if (!readFile(folder + fileName(path, textHash), bytes, problem) || bytes.size() < sizeof(Header)) return nullptr;
  Header h{};
  std::memcpy(&h, bytes.data(), sizeof h);
  const std::string_view image = std::string_view(bytes).substr(sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0 || h.version != kVersion || h.textSize != text.size() ||
      h.textHash != textHash || h.imageSize != image.size() || h.imageHash != hashOf(image))
    return nullptr;
  std::shared_ptr<const JsonDocument> doc = JsonDocument::fromImage(image);
  if (doc) ++g_hits;
  return doc;
}

void keepDocument(const std::string& path, std::string_view text, const JsonDocument& doc) {
  namespace fs = std::filesystem;
  const std::string& folder = documentCacheFolder();
  if (folder.empty() || text.size() < kMinText) return;
  const std::string image = doc.image();
  if (image.empty()) return;
  Header h{};
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.textSize = text.size();
  h.textHash = hashOf(text);
  h.imageSize = image.size();
  h.imageHash = hashOf(image);
  const std::string name = fileName(path, h.textHash), file = folder + name;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    cacheFolder().reportWriteFailure(file, ec.message());
    return;
  }
  // Written aside and renamed over: a reader sees the old file or the whole new one.
  const std::string temp = file + ".tmp" + std::to_string(static_cast<unsigned long long>(SDL_GetPerformanceCounter()));
  bool ok = false;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&h), sizeof h);
    out.write(image.data(), static_cast<std::streamsize>(image.size()));
    out.close();
    ok = static_cast<bool>(out);
  }
  if (ok) {
    fs::rename(temp, file, ec);
    ok = !ec;
  }
  if (!ok) {
    cacheFolder().reportWriteFailure(file, ec ? ec.message() : std::string("a short write"));
    fs::remove(temp, ec);
    return;
  }
  ++g_writes;
  cacheFolder().removeSuperseded(filePrefix(path), kExtension, name);  // kept from its texts before
}

long long documentCacheHits() { return g_hits; }
long long documentCacheWrites() { return g_writes; }

}  // namespace engine
