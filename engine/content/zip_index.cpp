#include "engine/content/zip_index.h"

#include <SDL.h>

#include <algorithm>
#include <string_view>

namespace engine {
namespace {

std::uint64_t le(const unsigned char* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool readAt(SDL_RWops* rw, Sint64 at, void* out, std::size_t n) {
  if (SDL_RWseek(rw, at, RW_SEEK_SET) != at) return false;
  return n == 0 || SDL_RWread(rw, out, 1, n) == n;
}

const char* methodName(unsigned method) {
  switch (method) {
    case 1:
      return "shrink";
    case 6:
      return "implode";
    case 9:
      return "deflate64";
    case 12:
      return "bzip2";
    case 14:
      return "LZMA";
    case 93:
      return "Zstandard";
    case 95:
      return "XZ";
    case 99:
      return "AES encryption";
    default:
      return "an unknown method";
  }
}

bool contentName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find_first_of("\\:") != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool readZipIndex(SDL_RWops* rw, std::uint64_t maxEntries, ZipIndex& out) {
  out = {};
  const Sint64 size = SDL_RWsize(rw);
  constexpr Sint64 kEnd = 22, kMaxComment = 65535;
  if (size < kEnd) return false;
  // The end record: the last "PK\5\6" within a comment's length of the end.
  const Sint64 tailAt = std::max<Sint64>(0, size - kEnd - kMaxComment);
  std::string tail(static_cast<std::size_t>(size - tailAt), '\0');
  if (!readAt(rw, tailAt, tail.data(), tail.size())) return false;
  const std::size_t end = tail.rfind(std::string_view("PK\x05\x06", 4));
  if (end == std::string::npos || end + kEnd > tail.size()) {
    SDL_RWseek(rw, 0, RW_SEEK_SET);
    return false;
  }
  const auto* e = reinterpret_cast<const unsigned char*>(tail.data() + end);
  std::uint64_t count = le(e + 10, 2), centralSize = le(e + 12, 4), centralAt = le(e + 16, 4);
  // A zip64 end record, when its locator sits just before: the true count and offsets.
  const Sint64 endAt = tailAt + static_cast<Sint64>(end);
  unsigned char locator[20], record[56];
  if (endAt >= 20 && readAt(rw, endAt - 20, locator, sizeof locator) && le(locator, 4) == 0x07064b50u) {
    const std::uint64_t recordAt = le(locator + 8, 8);
    if (recordAt < static_cast<std::uint64_t>(size) &&
        readAt(rw, static_cast<Sint64>(recordAt), record, sizeof record) && le(record, 4) == 0x06064b50u) {
      count = std::max(count, le(record + 32, 8));
      centralSize = le(record + 40, 8);
      centralAt = le(record + 48, 8);
    }
  }
  out.entries = count;
  // The directory itself, when the count is one the store mounts and it lies inside the file.
  if (count <= maxEntries && centralAt + centralSize <= static_cast<std::uint64_t>(size)) {
    std::string dir(static_cast<std::size_t>(centralSize), '\0');
    if (readAt(rw, static_cast<Sint64>(centralAt), dir.data(), dir.size())) {
      const auto* p = reinterpret_cast<const unsigned char*>(dir.data());
      std::size_t at = 0;
      for (std::uint64_t k = 0; k < count && at + 46 <= dir.size() && le(p + at, 4) == 0x02014b50u; ++k) {
        const unsigned madeBy = static_cast<unsigned>(le(p + at + 4, 2)) >> 8;  // 3: Unix
        const unsigned method = static_cast<unsigned>(le(p + at + 10, 2));
        const std::uint64_t packed = le(p + at + 20, 4), unpacked = le(p + at + 24, 4);
        const std::size_t nameLength = le(p + at + 28, 2);
        const std::size_t rest = nameLength + le(p + at + 30, 2) + le(p + at + 32, 2);
        const std::uint64_t mode = le(p + at + 38, 4) >> 16;
        if (at + 46 + nameLength > dir.size()) break;
        std::string name(dir.data() + at + 46, nameLength);
        at += 46 + rest;
        const bool folder = !name.empty() && name.back() == '/';
        if (!contentName(folder ? name.substr(0, name.size() - 1) : name)) {
          out.badNames.push_back(name);
          continue;
        }
        if (folder) continue;
        std::string problem;
        if (madeBy == 3 && (mode & 0170000) == 0120000) {
          problem = "is a symbolic link in the archive, which content may not use";
        } else if (method != 0 && method != 8) {
          problem = std::string("is packed with ") + methodName(method) + " (zip method " + std::to_string(method) +
                    "), which the game cannot read; pack it stored or deflated";
        } else if (method == 0 && packed != unpacked && packed != 0xffffffffu && unpacked != 0xffffffffu) {
          problem = "is damaged in the archive: stored as it is, yet its header gives it two sizes (" +
                    std::to_string(packed) + " and " + std::to_string(unpacked) + " bytes)";
        }
        if (!problem.empty()) out.problems.emplace(std::move(name), std::move(problem));
      }
    }
  }
  SDL_RWseek(rw, 0, RW_SEEK_SET);
  return true;
}

}  // namespace engine
