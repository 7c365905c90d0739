#pragma once
// Zip archives written byte by byte, for the tests that need one no packer would make: entries
// stored (not compressed) unless told otherwise, with the sizes, methods, attributes and names
// a damaged or hostile archive gives them.
//
//   testing_support::ZipEntry map{"scenes/level1.tmj", R"({"type": "map"})"};
//   map.method = 12;  // bzip2, which the store does not read
//   testing_support::writeZip(folder / "bad.pak", {map});
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct ZipEntry {
  std::string name;
  std::string data;                  // as stored in the archive (the bytes themselves, method 0)
  std::uint16_t method = 0;          // 0 stored, 8 deflated, 12 bzip2...
  std::uint32_t size = UINT32_MAX;   // the size the headers declare; UINT32_MAX: data's own
  std::uint32_t unixMode = 0100644;  // a symbolic link is 0120777
};

/// The bytes of a zip holding `entries` in order. `declaredCount` (when not negative) is the
/// entry count the end record claims; past 65,534 the archive carries a zip64 end record.
std::string zipBytes(const std::vector<ZipEntry>& entries, long long declaredCount = -1);
/// zipBytes written to `file`.
void writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries, long long declaredCount = -1);

}  // namespace testing_support
