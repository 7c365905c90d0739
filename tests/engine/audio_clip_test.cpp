// Audio over SDL2_mixer on the dummy audio driver: clips come from a content store, are kept
// per store and file, and a sound saved again is decoded again.
#include <gtest/gtest.h>

#include <SDL_mixer.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/audio/audio.h"
#include "engine/content/store.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/base/log.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

/// A 16-bit PCM WAV of silence, `seconds` long, of `channels` channels.
std::string wav(double seconds, std::uint16_t channels = 1) {
  constexpr std::uint32_t kRate = 22050;
  // Counts the samples of all channels together, with a fraction of a sample dropped: 0.1 s in
  // stereo is 2205 * 2 = 4410, and 0.25 s in mono is 5512.
  const auto samples = static_cast<std::uint32_t>(seconds * kRate) * channels;
  std::string out;
  // WAV numbers are little-endian; shifting the low byte out first gives that order on any host.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
  };
  auto u16 = [&](std::uint16_t v) {
    for (int i = 0; i < 2; ++i) out += static_cast<char>(v >> (8 * i));
  };
  out += "RIFF";
  // The RIFF size leaves out its own 8 bytes: 36 is the rest of the 44-byte header, and each
  // sample adds 2 bytes.
  u32(36 + samples * 2);
  out += "WAVEfmt ";
  u32(16);
  u16(1);  // PCM
  u16(channels);
  u32(kRate);
  u32(kRate * 2 * channels);
  // Bytes in one sample frame, a 2-byte sample for each channel; the rate above is this times
  // kRate.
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

// Gives each test an open audio device, a loaded scene with one AudioSource and an empty folder
// named after the process. The clip cache is shared by the whole process, so it is cleared on both
// sides of a test.
struct AudioTest : ::testing::Test {
  std::shared_ptr<const engine::ContentStore> fixtures =
      testing_support::contentAt(testing_support::overGameContent(BONEYARD_TEST_FIXTURES "/window"));
  fs::path folder = fs::temp_directory_path() / ("boneyard-audio-" + std::to_string(::getpid()));
  testing_support::TestGame t;
  // Not owned: the component belongs to the scene's object, and the pointer is set when the scene
  // is built, so it is usable only once the load has succeeded.
  engine::AudioSource* source = nullptr;
  void SetUp() override {
    fs::create_directories(folder);
    engine::Audio::clearCache();
    t.scene("Test", [this](engine::Scene& s) { source = &s.createObject("Sound").addComponent<engine::AudioSource>(); });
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

TEST_F(AudioTest, PausingForTheBackgroundHoldsPlayingSounds) {
  source->playOneShot(engine::Audio::loadClip(*fixtures, "beep"));
  engine::Audio::pauseAll(true);
  // For channel -1 Mix_Paused gives the number of paused channels, so 1 is the one beep.
  EXPECT_EQ(Mix_Paused(-1), 1);
  engine::Audio::pauseAll(false);
  EXPECT_EQ(Mix_Paused(-1), 0);
}

}  // namespace
