#pragma once
// Audio over SDL2_mixer.
//   AudioClip clip = Audio::loadClip("pain");   // sounds/pain.wav or sounds/pain.ogg
//   source->playOneShot(clip);                  // plays over whatever the source is playing
// A missing clip or no audio device plays nothing, logs once, and never fails.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/component.h"

namespace engine {

/// A sound by resource name; empty when the resource is missing or cannot be decoded. Cheap to
/// copy (shared): a clip loaded before the audio device opened is decoded when it opens, and
/// every copy sees it.
class AudioClip {
 public:
  AudioClip() = default;
  bool empty() const;
  const std::string& name() const { return name_; }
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
  /// Opens the mixer on the default device; false (and silence) when there is none.
  static bool open();
  static void close();
  static bool available();
  /// Loads a clip by resource name from content/sounds. Cached; empty when missing (logged once).
  static AudioClip loadClip(std::string_view name);
  /// Pauses or resumes every channel (app lifecycle).
  static void pauseAll(bool paused);
  /// Number of clips playing right now (tests).
  static int playingCount();
  /// Total one-shot plays started since program start, heard or not (tests).
  static long long playsStarted();
  static void clearCache();
};

}  // namespace engine
