#pragma once
// How long a sound file plays, read from its headers before anything is decoded. SDL_mixer
// decodes a clip whole into the device's format (44.1 kHz stereo, 16-bit): a 2 MiB WAV of
// 100 Hz mono, which deflates to 2 kB in an archive, decodes to 1.8 GB. The loader refuses a
// clip longer than Audio::kMaxClipSeconds from these figures, which only over-estimate.
//
//   WAV         the data chunk's bytes (no more than the file holds) over the frame size and rate
//   Ogg Vorbis  every packet of the stream counted as a long block (blocksize_1 / 2 samples),
//               which no decoder exceeds whatever the pages' granule positions claim
#include <string>
#include <string_view>

namespace engine {

struct SoundLength {
  double seconds = 0;  // at most this long, once decoded
  int rate = 0;        // samples a second, as the file gives it
  int channels = 0;
};

/// The length of the WAV or Ogg Vorbis sound `bytes`; false, with `problem`, when its headers
/// do not read as one (SDL_mixer reads other formats too, whose length is not read here).
bool soundLength(std::string_view bytes, SoundLength& out, std::string& problem);

}  // namespace engine
