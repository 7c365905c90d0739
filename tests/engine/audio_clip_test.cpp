// Audio over SDL2_mixer on the dummy audio driver: clips come from a content store, are kept
// per store and file, and a sound saved again is decoded again.
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/base/log.h"
#include "engine/content/store.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

/// A 16-bit PCM WAV of silence, `seconds` long, of `channels` channels.
std::string wav(double seconds, std::uint16_t channels = 1, std::uint32_t kRate = 22050) {
  const auto samples = static_cast<std::uint32_t>(seconds * kRate) * channels;
  std::string out;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
  };
  auto u16 = [&](std::uint16_t v) {
    for (int i = 0; i < 2; ++i) out += static_cast<char>(v >> (8 * i));
  };
  out += "RIFF";
  u32(36 + samples * 2);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(channels);
  u32(kRate);
  u32(kRate * 2 * channels);
  u16(2 * channels);
  u16(16);
  out += "data";
  u32(samples * 2);
  out.append(samples * 2, '\0');
  return out;
}

// Makes the parent folders first, so a test can name sounds/tone.wav in an empty folder, and
// replaces a file already there.
void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

struct AudioTest : ::testing::Test {
  std::shared_ptr<const engine::ContentStore> fixtures =
      testing_support::contentAt(testing_support::overGameContent(BONEYARD_TEST_FIXTURES "/window"));
  fs::path folder = fs::temp_directory_path() / ("boneyard-audio-" + std::to_string(::getpid()));
  testing_support::TestGame t;
  engine::AudioSource* source = nullptr;
  void SetUp() override {
    fs::create_directories(folder);
    engine::Audio::clearCache();
    t.scene("Test",
            [this](engine::Scene& s) { source = &s.createObject("Sound").addComponent<engine::AudioSource>(); });
    ASSERT_TRUE(t.load("Test"));
    ASSERT_TRUE(engine::Audio::open()) << "the dummy audio driver opens";
  }
  void TearDown() override {
    engine::Audio::clearCache();
    fs::remove_all(folder);
  }
};

TEST_F(AudioTest, TwoOneShotPlaysInOneFrameBothStart) {
  const engine::AudioClip beep = engine::Audio::loadClip(*fixtures, "beep");
  ASSERT_FALSE(beep.empty());
  // This count covers the whole process and may include earlier tests, so only the difference is
  // checked; the source is new for each test and its own count starts at 0.
  const long long before = engine::Audio::playsStarted();
  source->playOneShot(beep);
  source->playOneShot(beep);
  EXPECT_EQ(engine::Audio::playingCount(), 2) << "the second play mixes over the first";
  EXPECT_EQ(source->playsStarted(), 2);
  EXPECT_EQ(engine::Audio::playsStarted() - before, 2);
}

TEST_F(AudioTest, ClipsAreKeptPerStoreAndFile) {
  const engine::AudioClip a = engine::Audio::loadClip(*fixtures, "beep");
  const engine::AudioClip b = engine::Audio::loadClip(*fixtures, "beep");
  // Equal lengths would not tell a kept clip from one decoded twice, so the data itself is
  // compared.
  EXPECT_EQ(a.data_, b.data_);
}

TEST_F(AudioTest, ASoundSavedAgainIsDecodedAgain) {
  const auto store = testing_support::contentAt({folder.string()});
  // Each version is a different size, so its stamp differs however fast the saves come.
  for (double seconds : {0.1, 0.25, 0.05}) {
    // With the 44-byte header the three files are 4454, 11068 and 2248 bytes.
    write(folder / "sounds/tone.wav", wav(seconds));
    const engine::AudioClip clip = engine::Audio::loadClip(*store, "tone");
    EXPECT_NEAR(clip.seconds(), seconds, 0.01);
    EXPECT_EQ(engine::Audio::loadClip(*store, "tone").data_, clip.data_) << "unchanged: kept";
  }
}

TEST_F(AudioTest, TheSameNameInTwoStoresGivesEachStoresFile) {
  // Two archives of the same size and times, as two builds of the game would be, each with a
  // tone.wav of the same size (mono and twice as long, or stereo): their files' stamps match,
  // and only the store tells the clips apart.
  const struct {
    // At 22050 Hz, 0.2 s in mono is 4410 samples and 0.1 s in stereo is 2205 * 2 = 4410, so both
    // files have 8820 bytes of sound and differ in length when played.
    double seconds;
    std::uint16_t channels;
  } tones[] = {{0.2, 1}, {0.1, 2}};
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::shared_ptr<const engine::ContentStore> stores[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path root = folder / std::to_string(i);
    const fs::path archive = folder / (std::to_string(i) + ".pak");
    write(root / "sounds/tone.wav", wav(tones[i].seconds, tones[i].channels));
    // Set before packing, so both archives are made from files with the same time.
    fs::last_write_time(root / "sounds/tone.wav", when);
    std::string command;
    ASSERT_TRUE(testing_support::packArchive(root.string(), archive.string(), command)) << command;
    // Packing has just written the archive, so its own time has to be set afterwards.
    fs::last_write_time(archive, when);
    stores[i] = testing_support::contentAt({archive.string()});
  }
  // The second round asks for store 0 again after store 1 has loaded, so a clip replaced by the
  // other store's would show.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 2; ++i)
      EXPECT_NEAR(engine::Audio::loadClip(*stores[i], "tone").seconds(), tones[i].seconds, 0.01) << "store " << i;
}

TEST_F(AudioTest, AClipLoadedBeforeTheDeviceOpensIsDecodedWhenItOpensAfterItsStoreIsGone) {
  write(folder / "sounds/tone.wav", wav(0.1));
  // SetUp opened the device, so it is closed here to load the clip without one.
  engine::Audio::close();
  engine::AudioClip clip;
  {
    // The store lives only in this block; the clip has to keep whatever it needs to be decoded
    // later.
    const auto store = testing_support::contentAt({folder.string()});
    clip = engine::Audio::loadClip(*store, "tone");
  }
  EXPECT_FALSE(clip.empty());
  EXPECT_EQ(clip.seconds(), 0.0) << "no device: not decoded yet";
  ASSERT_TRUE(engine::Audio::open());
  // The same clip object, not loaded again, has its length once the device is open.
  EXPECT_NEAR(clip.seconds(), 0.1, 0.01);
  source->playOneShot(clip);
  EXPECT_EQ(engine::Audio::playingCount(), 1);
}

TEST_F(AudioTest, ABadClipIsSilentAndLoggedOnceNamingTheFile) {
  write(folder / "sounds/noise.wav", "not a sound at all");
  // A folder with a sound's name: the name is found but cannot be read as a file.
  fs::create_directories(folder / "sounds/drawer.wav");
  const auto store = testing_support::contentAt({folder.string()});
  const std::string root = store->where("sounds/");
  // The line is a fragment to find in the log; the one for noise stops at the bracket, where the
  // decoder's own reason follows.
  struct Case {
    const char* name;
    std::string line;
  } cases[] = {
      {"no_such_sound", root + "no_such_sound: no such sound (looked for .wav and .ogg); it plays nothing"},
      {"noise", root + "noise.wav: cannot be decoded ("},
      {"drawer", root + "drawer: \"sounds/drawer.wav\" cannot be opened: it is a folder; it plays nothing"},
      {"../sounds/noise", "leads out of content/"},
  };
  for (const Case& c : cases) {
    engine::LogCapture log;
    const engine::AudioClip clip = engine::Audio::loadClip(*store, c.name);
    // A second load of the same name, so the single line expected below covers both loads and the
    // play.
    engine::Audio::loadClip(*store, c.name);
    EXPECT_TRUE(clip.empty()) << c.name;
    source->playOneShot(clip);
    EXPECT_EQ(source->playsStarted(), 0) << c.name;
    ASSERT_EQ(log.lines().size(), 1u) << c.name << ": logged once";
    EXPECT_NE(log.lines()[0].find(c.line), std::string::npos) << c.name << " gave: " << log.lines()[0];
  }
  EXPECT_EQ(engine::Audio::playingCount(), 0);
}

/// An Ogg Vorbis stream's identification header and `packets` one-byte audio packets, on
/// pages of 255: what the length is read from (it is never decoded).
std::string oggOfPackets(std::uint32_t rate, int packets) {
  auto page = [](std::string_view body, std::size_t packetCount) {
    std::string p = "OggS";
    p.append(22, '\0');  // version, flags, granule, serial, sequence, checksum
    p += static_cast<char>(packetCount);
    if (body.size() == packetCount)
      p.append(packetCount, '\1');  // one byte each
    else
      p += static_cast<char>(body.size());  // one packet
    p += body;
    return p;
  };
  std::string id("\x01vorbis", 7);
  id.append(4, '\0');  // version
  id += '\2';          // channels
  for (int i = 0; i < 4; ++i) id += static_cast<char>(rate >> (8 * i));
  id.append(12, '\0');            // bitrates
  id += static_cast<char>(0xb8);  // block sizes 256 and 2048
  id += '\1';
  std::string out = page(id, 1);
  for (int done = 0; done < packets; done += 255)
    out += page(std::string(std::min(255, packets - done), 'a'), std::min(255, packets - done));
  return out;
}

TEST_F(AudioTest, ASoundTooLongOnceDecodedIsRefusedBeforeDecoding) {
  // 2 MiB of 100 Hz mono: 10,486 s, which the mixer would make 1.8 GB of 44.1 kHz stereo.
  write(folder / "sounds/bomb.wav", wav(10485.76, 1, 100));
  write(folder / "sounds/long.wav", wav(engine::Audio::kMaxClipSeconds + 1, 2));
  write(folder / "sounds/limit.wav", wav(engine::Audio::kMaxClipSeconds - 0.5, 2));
  // A data chunk that says 4 GB: counted no further than the file goes.
  std::string lying = wav(0.5);
  lying.replace(40, 4, "\xff\xff\xff\xff");
  write(folder / "sounds/lying.wav", lying);
  // 30,000 packets of a byte, each up to 1,024 samples at 8 kHz: 3,840 s, whatever the granules say.
  write(folder / "sounds/packets.ogg", oggOfPackets(8000, 30000));
  write(folder / "sounds/video.ogg", "OggS" + std::string(22, '\0') + "\x01\x1e\x80theora" + std::string(40, '\0'));
  const auto store = testing_support::contentAt({folder.string()});
  const std::string root = store->where("sounds/");
  struct Case {
    const char* name;
    const char* line;  // "" when it plays
  } cases[] = {
      {"bomb",
       "bomb.wav: plays 10486 s (100 Hz, 1 channel), longer than a sound may (30 s: decoded for the device, "
       "it would take 1764 MiB); it plays nothing"},
      {"long", "long.wav: plays 31 s (22050 Hz, 2 channels), longer than a sound may (30 s"},
      {"packets", "packets.ogg: plays 3840 s (8000 Hz, 2 channels), longer than a sound may (30 s"},
      {"video", "video.ogg: cannot be decoded (an Ogg stream that is not Vorbis); it plays nothing"},
      {"limit", ""},
      {"lying", ""},
  };
  for (const Case& c : cases) {
    engine::LogCapture log;
    const engine::AudioClip clip = engine::Audio::loadClip(*store, c.name);
    if (!*c.line) {
      EXPECT_FALSE(clip.empty()) << c.name;
      continue;
    }
    EXPECT_TRUE(clip.empty()) << c.name;
    ASSERT_EQ(log.lines().size(), 1u) << c.name;
    EXPECT_NE(log.lines()[0].find(root + c.line), std::string::npos) << c.name << " gave: " << log.lines()[0];
  }
}

TEST_F(AudioTest, TheClipsInUseTogetherStayWithinTheirBudget) {
  // 29 s of 22 kHz mono each: 1.3 MB files, 5.1 MB once decoded for the device.
  constexpr int kFit = static_cast<int>(engine::Audio::kMaxDecodedBytes / (29 * 44100 * 4));
  const std::string bytes = wav(29, 1, 22050);
  for (int k = 0; k <= kFit; ++k) write(folder / ("sounds/long" + std::to_string(k) + ".wav"), bytes);
  const auto store = testing_support::contentAt({folder.string()});
  std::vector<engine::AudioClip> held;
  for (int k = 0; k < kFit; ++k) {
    held.push_back(engine::Audio::loadClip(*store, "long" + std::to_string(k)));
    EXPECT_FALSE(held.back().empty()) << k;
  }
  const std::string last = "long" + std::to_string(kFit);
  {
    engine::LogCapture log;
    EXPECT_TRUE(engine::Audio::loadClip(*store, last).empty()) << "no room while the others are held";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find(store->where("sounds/" + last + ".wav") + ": the sounds in use already take "),
              std::string::npos)
        << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("MiB decoded, and this one would pass what they may (64 MiB); it plays nothing"),
              std::string::npos)
        << log.lines()[0];
  }
  // Once the scene that held them is gone, they make room.
  held.clear();
  const engine::AudioClip clip = engine::Audio::loadClip(*store, last);
  EXPECT_FALSE(clip.empty());
  EXPECT_NEAR(clip.seconds(), 29, 0.1);
}

TEST_F(AudioTest, PausingForTheBackgroundHoldsPlayingSounds) {
  source->playOneShot(engine::Audio::loadClip(*fixtures, "beep"));
  engine::Audio::pauseAll(true);
  // For channel -1 Mix_Paused gives the number of paused channels, so 1 is the one beep.
  EXPECT_EQ(Mix_Paused(-1), 1);
  engine::Audio::pauseAll(false);
  EXPECT_EQ(Mix_Paused(-1), 0);
}

}  // namespace
