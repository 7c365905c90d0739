#include "engine/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "engine/audio/sound_length.h"
#include "engine/base/log.h"
#include "engine/content/store.h"

namespace engine {

namespace {
std::size_t g_decodedBytes = 0;  // of every clip decoded and not freed
}  // namespace

struct AudioClip::Data {
  std::string where;  // the file, as messages name it
  std::string bytes;  // the file's bytes until they are decoded
  Mix_Chunk* chunk = nullptr;
  bool failed = false;      // the file could not be decoded
  bool overBudget = false;  // or it could, but the clips in use left no room (not kept: tried again)
  ~Data() {
    if (!chunk) return;
    g_decodedBytes -= chunk->alen;
    Mix_FreeChunk(chunk);  // stops the channels playing it first
  }
};

bool AudioClip::empty() const { return !data_ || data_->failed; }

double AudioClip::seconds() const {
  int rate = 0, channels = 0;
  Uint16 format = 0;
  if (empty() || !data_->chunk || !Mix_QuerySpec(&rate, &format, &channels)) return 0;
  const double bytesPerSecond = static_cast<double>(rate) * channels * (SDL_AUDIO_BITSIZE(format) / 8);
  return bytesPerSecond > 0 ? data_->chunk->alen / bytesPerSecond : 0;
}

namespace {

// Enough channels that the effects of a busy moment (hits, pickups) all sound together.
constexpr int kChannels = 32;

enum class DeviceState { NotTried, Open, Missing };
DeviceState g_state = DeviceState::NotTried;

/// A clip as read from one file of one store, kept while the file keeps its stamp.
struct Kept {
  FileStamp stamp;
  AudioClip clip;
};
// By the store's source and the file: two stores may hold different files by the same name.
std::map<std::pair<std::string, std::string>, Kept> g_cache;
std::set<std::string, std::less<>> g_reported;  // lines already logged
long long g_plays = 0;
bool g_muted = false;

void reportOnce(const std::string& line) {
  if (g_reported.insert(line).second) logLine(line, LogLevel::Warning);
}

/// Lets go of the kept clips that nothing holds but the cache (the sounds of scenes gone).
void dropUnused() {
  for (auto it = g_cache.begin(); it != g_cache.end();) {
    if (it->second.clip.data_ && it->second.clip.data_.use_count() == 1)
      it = g_cache.erase(it);
    else
      ++it;
  }
}

/// Decodes a clip's bytes into the open device's format; the bytes go once decoded. Past the
/// budget the clips nothing holds are let go first, when `mayDrop`.
void decode(AudioClip::Data& d, bool mayDrop) {
  if (d.chunk || d.failed) return;
  SDL_RWops* rw = SDL_RWFromConstMem(d.bytes.data(), static_cast<int>(d.bytes.size()));
  d.chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
  if (!d.chunk) {
    d.failed = true;
    reportOnce(d.where + ": cannot be decoded (" + (rw ? Mix_GetError() : SDL_GetError()) + "); it plays nothing");
  }
  std::string().swap(d.bytes);
  if (!d.chunk) return;
  g_decodedBytes += d.chunk->alen;
  if (g_decodedBytes > Audio::kMaxDecodedBytes && mayDrop) dropUnused();
  if (g_decodedBytes > Audio::kMaxDecodedBytes) {
    g_decodedBytes -= d.chunk->alen;
    Mix_FreeChunk(d.chunk);
    d.chunk = nullptr;
    d.failed = true;
    d.overBudget = true;
    reportOnce(d.where + ": the sounds in use already take " + std::to_string(g_decodedBytes >> 20) +
               " MiB decoded, and this one would pass what they may (" + std::to_string(Audio::kMaxDecodedBytes >> 20) +
               " MiB); it plays nothing");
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
  for (auto& [key, kept] : g_cache)
    if (kept.clip.data_) decode(*kept.clip.data_, false);  // nothing leaves the cache while it is walked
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

AudioClip Audio::loadClip(const ContentStore& store, std::string_view name) {
  AudioClip clip;
  clip.name_ = std::string(name);
  std::string file, problem;
  if (!store.find(ResourceKind::Sound, name, file, &problem)) {
    // The store's word for plain absence starts "no "; a bad name, or a folder or a link where
    // the file should be, is said as the store says it.
    const bool absent = problem.rfind("no ", 0) == 0;
    reportOnce(store.where("sounds/" + std::string(name)) + ": " +
               (absent ? "no such sound (looked for .wav and .ogg)" : problem) + "; it plays nothing");
    return clip;
  }
  const FileStamp stamp = store.stamp(file);
  auto key = std::make_pair(store.source(), file);
  if (auto it = g_cache.find(key);
      it != g_cache.end() && it->second.stamp == stamp && !it->second.clip.data_->overBudget)
    return it->second.clip;
  auto data = std::make_shared<AudioClip::Data>();
  data->where = store.where(file);
  if (!store.read(file, data->bytes, problem)) {
    reportOnce(data->where + ": " + problem + "; it plays nothing");
    return clip;
  }
  // SDL_mixer decodes a clip whole: its length is read from its headers first.
  SoundLength length;
  if (!soundLength(data->bytes, length, problem)) {
    reportOnce(data->where + ": cannot be decoded (" + problem + "); it plays nothing");
    return clip;
  }
  if (length.seconds > kMaxClipSeconds) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f", length.seconds);
    reportOnce(data->where + ": plays " + seconds + " s (" + std::to_string(length.rate) + " Hz, " +
               std::to_string(length.channels) + (length.channels == 1 ? " channel" : " channels") +
               "), longer than a sound may (" + std::to_string(static_cast<int>(kMaxClipSeconds)) +
               " s: decoded for the device, it would take " +
               std::to_string(static_cast<long long>(length.seconds * 44100 * 4 / (1 << 20))) +
               " MiB); it plays nothing");
    return clip;
  }
  clip.data_ = std::move(data);
  if (g_state == DeviceState::Open) decode(*clip.data_, true);  // else when the device opens
  if (!clip.data_->overBudget) g_cache.insert_or_assign(std::move(key), Kept{stamp, clip});
  return clip;
}

void AudioSource::playOneShot(const AudioClip& clip, float volumeScale) {
  if (clip.empty()) return;
  ++plays_;
  ++g_plays;
  if (g_muted || g_state != DeviceState::Open || !clip.data_->chunk) return;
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

void Audio::setMuted(bool muted) {
  g_muted = muted;
  if (muted && g_state == DeviceState::Open) Mix_HaltChannel(-1);
}

bool Audio::muted() { return g_muted; }

int Audio::playingCount() { return g_state == DeviceState::Open ? Mix_Playing(-1) : 0; }

long long Audio::playsStarted() { return g_plays; }

void Audio::clearCache() {
  if (g_state == DeviceState::Open) Mix_HaltChannel(-1);
  g_cache.clear();
  g_reported.clear();
}

}  // namespace engine
