#include "engine/audio/sound_length.h"

#include <algorithm>
#include <cstdint>

namespace engine {
namespace {

std::uint64_t le(std::string_view b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

bool wavLength(std::string_view b, SoundLength& out, std::string& problem) {
  if (b.size() < 12 || b.substr(8, 4) != "WAVE") {
    problem = "a RIFF file that is not a WAV";
    return false;
  }
  std::uint64_t frameBits = 0, data = 0;
  bool haveFormat = false, haveData = false;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::string_view id = b.substr(at, 4);
    const std::uint64_t size = le(b, at + 4, 4);
    const std::size_t body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= b.size()) {
      out.channels = static_cast<int>(le(b, body + 2, 2));
      out.rate = static_cast<int>(std::min<std::uint64_t>(le(b, body + 4, 4), 1u << 30));
      // ADPCM gives 3 or 4 bits a sample; a lying 0 must not make the frame take nothing.
      const std::uint64_t bits = std::max<std::uint64_t>(le(b, body + 14, 2), 3);
      frameBits = bits * static_cast<std::uint64_t>(std::max(out.channels, 1));
      haveFormat = true;
    } else if (id == "data") {
      data = std::min<std::uint64_t>(size, b.size() - body);  // no more than the file holds
      haveData = true;
    }
    if (haveFormat && haveData) break;
    at = body + static_cast<std::size_t>(std::min<std::uint64_t>(size + (size & 1), b.size()));
  }
  if (!haveFormat || !haveData || out.rate <= 0 || out.channels <= 0) {
    problem = "a WAV without a readable format and data chunk";
    return false;
  }
  out.seconds = static_cast<double>(data) * 8.0 / static_cast<double>(frameBits) / out.rate;
  return true;
}

bool oggLength(std::string_view b, SoundLength& out, std::string& problem) {
  std::uint64_t packets = 0;
  int longBlock = 0;
  bool first = true;
  for (std::size_t at = 0; at + 27 <= b.size();) {
    if (b.substr(at, 4) != "OggS") {
      problem = "an Ogg stream whose pages do not follow one another";
      return false;
    }
    const std::size_t segments = static_cast<unsigned char>(b[at + 26]);
    const std::size_t table = at + 27;
    if (table + segments > b.size()) break;  // cut short: what is there is counted
    std::size_t body = table + segments, length = 0;
    for (std::size_t k = 0; k < segments; ++k) {
      const unsigned lacing = static_cast<unsigned char>(b[table + k]);
      length += lacing;
      if (lacing < 255) ++packets;
    }
    if (first) {
      // The identification header: "\x01vorbis", version, channels, rate, bitrates, block sizes.
      if (body + 30 > b.size() || b.substr(body, 7) != std::string_view("\x01vorbis", 7)) {
        problem = "an Ogg stream that is not Vorbis";
        return false;
      }
      out.channels = static_cast<unsigned char>(b[body + 11]);
      out.rate = static_cast<int>(std::min<std::uint64_t>(le(b, body + 12, 4), 1u << 30));
      longBlock = 1 << (static_cast<unsigned char>(b[body + 28]) >> 4);
      first = false;
    }
    at = body + length;
  }
  if (first || out.rate <= 0 || out.channels <= 0) {
    problem = "an Ogg Vorbis stream without a readable header";
    return false;
  }
  out.seconds = static_cast<double>(packets) * (longBlock / 2) / out.rate;
  return true;
}

}  // namespace

bool soundLength(std::string_view bytes, SoundLength& out, std::string& problem) {
  out = {};
  if (bytes.substr(0, 4) == "RIFF") return wavLength(bytes, out, problem);
  if (bytes.substr(0, 4) == "OggS") return oggLength(bytes, out, problem);
  problem = "not a WAV or Ogg Vorbis sound";
  return false;
}

}  // namespace engine
