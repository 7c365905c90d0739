#pragma once
// Audio over SDL2_mixer.
//   AudioClip clip = Audio::loadClip(object.scene().content(), "pain");  // sounds/pain.wav or .ogg
//   source->playOneShot(clip);                  // plays over whatever the source is playing
// A missing clip or no audio device plays nothing, logs once, and never fails.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"

namespace engine {

class ContentStore;

/// A sound by resource name; empty when the resource is missing or cannot be decoded. Cheap to
/// copy (shared): a clip loaded before the audio device opened is decoded when it opens, and
/// every copy sees it.
class AudioClip {
 public:
  AudioClip() = default;
  bool empty() const;
  const std::string& name() const { return name_; }
  /// Length in seconds at the device's rate; 0 while the clip is empty or not decoded yet.
  double seconds() const;
  // Engine-internal: the decoded sound, shared by every copy.
  struct Data;
  std::shared_ptr<Data> data_;
  std::string name_;
};

/// An audio source on a scene object.
class AudioSource : public Component {
 public:
  float volume = 1;  ///< 0..1
  /// Plays `clip` once at `volumeScale` × volume, mixed over anything already playing.
  void playOneShot(const AudioClip& clip, float volumeScale = 1);
  /// One-shot plays started by this source (tests).
  int playsStarted() const { return plays_; }

 private:
  int plays_ = 0;
};

class Audio {
 public:
  /// A longer clip is refused before it is decoded (logged, silent): SDL_mixer decodes a clip
  /// whole for the device, 44.1 kHz stereo, so 30 s take 5 MiB whatever the file's size. The
  /// game's sounds are effects of under a second.
  static constexpr double kMaxClipSeconds = 30;
  /// Every clip decoded at once, at most (clips no scene holds are let go first): twelve clips
  /// of the longest kind. The game's own two take 70 kB.
  static constexpr std::size_t kMaxDecodedBytes = 64u << 20;
  /// Opens the mixer on the default device; false (and silence) when there is none.
  static bool open();
  static void close();
  static bool available();
  /// Loads a clip by resource name from `store` (sounds/<name>.wav, then .ogg). Kept per store
  /// and file while the file's stamp stays the same: a file saved since is decoded again. The
  /// bytes are read now, so the store need not outlive the clip. Empty when missing or
  /// unreadable, not a WAV or Ogg Vorbis sound, or longer than kMaxClipSeconds (logged once).
  static AudioClip loadClip(const ContentStore& store, std::string_view name);
  /// Pauses or resumes every channel (app lifecycle).
  static void pauseAll(bool paused);
  /// The player's sound switch: while muted nothing is heard (what plays stops, and one-shot
  /// plays are counted but not started). Holds across device closes and scene loads.
  static void setMuted(bool muted);
  static bool muted();
  /// Number of clips playing right now (tests).
  static int playingCount();
  /// Total one-shot plays started since program start, heard or not (tests).
  static long long playsStarted();
  static void clearCache();
};

/// Registers the audio source under its name (AudioSource).
void registerAudioComponents(class Registry& registry);

}  // namespace engine
