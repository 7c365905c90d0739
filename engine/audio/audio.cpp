#include "engine/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>
#include <set>

#include "engine/platform/content_files.h"
#include "engine/platform/log.h"

namespace engine {

struct AudioClip::Data {
  std::string path;
  Mix_Chunk* chunk = nullptr;
  bool failed = false;  // the file could not be decoded
  ~Data() {
    if (chunk) Mix_FreeChunk(chunk);
  }
};

bool AudioClip::empty() const { return !data_ || data_->failed; }

namespace {

// Enough channels that the effects of a busy moment (hits, pickups) all sound together.
constexpr int kChannels = 32;

enum class DeviceState { NotTried, Open, Missing };
DeviceState g_state = DeviceState::NotTried;
std::map<std::string, AudioClip, std::less<>> g_cache;
std::set<std::string, std::less<>> g_reported;  // names already logged as missing
long long g_plays = 0;

void reportOnce(std::string_view key, const std::string& line) {
  if (g_reported.find(key) != g_reported.end()) return;
  g_reported.emplace(key);
  logLine(line, LogLevel::Warning);
}

/// Decodes a clip's file into the open device's format.
void decode(const std::string& name, AudioClip::Data& d) {
  if (d.chunk || d.failed) return;
  d.chunk = Mix_LoadWAV(d.path.c_str());
  if (!d.chunk) {
    d.failed = true;
    reportOnce(name, d.path + ": cannot be decoded (" + Mix_GetError() + "); it plays nothing");
  }
}

bool ensureOpen() {
  if (g_state == DeviceState::NotTried) Audio::open();
  return g_state == DeviceState::Open;
}

}  // namespace

bool Audio::open() {
  if (g_state == DeviceState::Open) return true;
  g_state = DeviceState::Missing;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    logf(LogLevel::Warning, "no audio (%s): the game plays silently", SDL_GetError());
    return false;
  }
  if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
    logf(LogLevel::Warning, "no audio device (%s): the game plays silently", Mix_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  Mix_AllocateChannels(kChannels);
  g_state = DeviceState::Open;
  for (auto& [name, clip] : g_cache)
    if (clip.data_) decode(name, *clip.data_);
  return true;
}

void Audio::close() {
  clearCache();
  if (g_state == DeviceState::Open) {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  g_state = DeviceState::NotTried;
}

bool Audio::available() { return ensureOpen(); }

AudioClip Audio::loadClip(std::string_view name) {
  if (auto it = g_cache.find(name); it != g_cache.end()) return it->second;
  AudioClip clip;
  clip.name_ = std::string(name);
  const std::string path = findContentFile("sounds", name, {".wav", ".ogg"});
  if (path.empty()) {
    reportOnce(name, "sounds/" + std::string(name) + ": no such sound (looked for .wav and .ogg); it plays nothing");
  } else {
    clip.data_ = std::make_shared<AudioClip::Data>();
    clip.data_->path = path;
    if (g_state == DeviceState::Open) decode(clip.name_, *clip.data_);  // else when the device opens
  }
  // Missing ones are cached too: a name is looked for once.
  g_cache.emplace(std::string(name), clip);
  return clip;
}

void AudioSource::playOneShot(const AudioClip& clip, float volumeScale) {
  if (clip.empty()) return;
  ++plays_;
  ++g_plays;
  if (g_state != DeviceState::Open || !clip.data_->chunk) return;
  Mix_Chunk* chunk = clip.data_->chunk;
  // A free channel of our own, its volume set before the sound starts.
  int channel = -1;
  for (int c = 0; c < kChannels; ++c) {
    if (!Mix_Playing(c) && !Mix_Paused(c)) {
      channel = c;
      break;
    }
  }
  if (channel < 0) {
    channel = Mix_GroupOldest(-1);  // every channel busy: the oldest sound gives way
    if (channel >= 0) Mix_HaltChannel(channel);
  }
  if (channel < 0) return;
  const float v = std::clamp(volume * volumeScale, 0.0f, 1.0f);
  Mix_Volume(channel, static_cast<int>(v * MIX_MAX_VOLUME + 0.5f));
  if (Mix_PlayChannel(channel, chunk, 0) < 0) {
    logf(LogLevel::Warning, "sound \"%s\" could not start: %s", clip.name().c_str(), Mix_GetError());
  }
}

void Audio::pauseAll(bool paused) {
  if (g_state != DeviceState::Open) return;
  if (paused) {
    Mix_Pause(-1);
  } else {
    Mix_Resume(-1);
  }
}

int Audio::playingCount() { return g_state == DeviceState::Open ? Mix_Playing(-1) : 0; }

long long Audio::playsStarted() { return g_plays; }

void Audio::clearCache() {
  if (g_state == DeviceState::Open) Mix_HaltChannel(-1);
  g_cache.clear();
  g_reported.clear();
}

}  // namespace engine
