#include "tests/support/zip_writer.h"

#include <fstream>

namespace testing_support {
namespace {

void u16(std::string& out, unsigned v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void u32(std::string& out, std::uint32_t v) {
  u16(out, v & 0xffff);
  u16(out, v >> 16);
}
void u64(std::string& out, std::uint64_t v) {
  u32(out, static_cast<std::uint32_t>(v));
  u32(out, static_cast<std::uint32_t>(v >> 32));
}

/// The CRC-32 zip uses.
std::uint32_t crc32(const std::string& data) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

}  // namespace

std::string zipBytes(const std::vector<ZipEntry>& entries, long long declaredCount) {
  std::string out, central;
  for (const ZipEntry& e : entries) {
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(e.data);
    const std::uint32_t packed = static_cast<std::uint32_t>(e.data.size());
    const std::uint32_t size = e.size == UINT32_MAX ? packed : e.size;
    out += "PK\x03\x04";
    u16(out, 20);  // version needed
    u16(out, 0);   // flags
    u16(out, e.method);
    u16(out, 0);
    u16(out, 0x21);  // time, date: 1980-01-01
    u32(out, crc);
    u32(out, packed);
    u32(out, size);
    u16(out, static_cast<unsigned>(e.name.size()));
    u16(out, 0);
    out += e.name;
    out += e.data;

    central += "PK\x01\x02";
    u16(central, 0x0314);  // made by: Unix, 2.0 (the attributes below are its mode)
    u16(central, 20);
    u16(central, 0);
    u16(central, e.method);
    u16(central, 0);
    u16(central, 0x21);
    u32(central, crc);
    u32(central, packed);
    u32(central, size);
    u16(central, static_cast<unsigned>(e.name.size()));
    u16(central, 0);  // extra
    u16(central, 0);  // comment
    u16(central, 0);  // disk
    u16(central, 0);  // internal attributes
    u32(central, e.unixMode << 16);
    u32(central, offset);
    central += e.name;
  }
  const std::uint64_t count = declaredCount < 0 ? entries.size() : static_cast<std::uint64_t>(declaredCount);
  const std::uint64_t centralAt = out.size();
  out += central;
  if (count >= 0xffff) {
    const std::uint64_t zip64At = out.size();
    out += "PK\x06\x06";
    u64(out, 44);
    u16(out, 45);
    u16(out, 45);
    u32(out, 0);
    u32(out, 0);
    u64(out, count);
    u64(out, count);
    u64(out, central.size());
    u64(out, centralAt);
    out += "PK\x06\x07";
    u32(out, 0);
    u64(out, zip64At);
    u32(out, 1);
  }
  out += "PK\x05\x06";
  u16(out, 0);
  u16(out, 0);
  const unsigned shortCount = count >= 0xffff ? 0xffff : static_cast<unsigned>(count);
  u16(out, shortCount);
  u16(out, shortCount);
  u32(out, static_cast<std::uint32_t>(central.size()));
  u32(out, static_cast<std::uint32_t>(centralAt));
  u16(out, 0);
  return out;
}

void writeZip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries, long long declaredCount) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << zipBytes(entries, declaredCount);
}

}  // namespace testing_support
