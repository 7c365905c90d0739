#pragma once
// What a zip archive's central directory says of its entries, read before PhysFS mounts it:
// how many there are (PhysFS 3.0 mounts in time that grows with the square of the count), and
// the entries PhysFS would read as something they are not (a method it does not know taken for
// deflate, a symbolic link taken for a file, a stored entry with two sizes).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct SDL_RWops;

namespace engine {

struct ZipIndex {
  std::uint64_t entries = 0;  // as the end record (or the zip64 end record) declares
  /// Entry name as written -> why the store does not read it.
  std::map<std::string, std::string, std::less<>> problems;
  /// Entries whose names are not content names ("." or "./x", "a/../b", "/x", "a\\b").
  std::vector<std::string> badNames;
};

/// Reads the end record and, when `maxEntries` admits the count, the central directory of the
/// zip `rw` (left at offset 0). False when there is no end record to read: PhysFS then says
/// what is wrong with the archive.
bool readZipIndex(SDL_RWops* rw, std::uint64_t maxEntries, ZipIndex& out);

}  // namespace engine
