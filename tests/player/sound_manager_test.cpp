// The class-wide sound effects: exact names, overlapping one-shots, the clips read from the
// manager's own scene's content, and the recorded source following the scene of the manager
// that started last.
#include "player/sound_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/audio/audio.h"
#include "engine/content/store.h"
#include "engine/core/scene.h"
#include "tests/support/scene_kit.h"

namespace {

// The manager needs an AudioSource on its own object, so the source is added first.
void soundScene(engine::Scene& s) {
  auto& o = s.createObject("Sound");
  o.addComponent<engine::AudioSource>();
  kit::add(o, "SoundManagerScript");
}

// The reference belongs to the scene now loaded and must not be used after the next load.
engine::AudioSource& sourceOf(testing_support::TestGame& t) {
  return *t.object("Sound").getComponent<engine::AudioSource>();
}

// level1 and level2 are built alike, each with its own manager and source, while Test has neither.
// The clips are static members, so the tests can check them without holding a manager.
class SoundManager : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Audio::open();
    t.scene("level1", soundScene);
    t.scene("level2", soundScene);
    t.scene("Test", [](engine::Scene& s) { s.createObject("Quiet"); });
    ASSERT_TRUE(t.load("level1"));
    ASSERT_FALSE(SoundManagerScript::pain.empty()) << "the game's content has no sounds/pain.*";
    ASSERT_FALSE(SoundManagerScript::laugh.empty()) << "the game's content has no sounds/laugh.*";
  }
  testing_support::TestGame t;
};

// The source counts starts, which works without a sound device. Whether the two really overlap can
// be asked only when audio is available.
TEST_F(SoundManager, TwoPainsInOneFrameBothPlayOverlapping) {
  engine::AudioSource& src = sourceOf(t);
  SoundManagerScript::PlaySound("pain");
  SoundManagerScript::PlaySound("pain");
  EXPECT_EQ(src.playsStarted(), 2);
  if (engine::Audio::available()) {
    EXPECT_GE(engine::Audio::playingCount(), 2) << "the second did not cut the first";
  }
}

TEST_F(SoundManager, OnlyTheExactNamesPlay) {
  engine::AudioSource& src = sourceOf(t);
  // Near misses in case, in a trailing space or in an extra letter start nothing, and an unknown
  // name simply returns.
  for (const char* name : {"Pain", "PAIN", "", "pain ", "Laugh", "laughs", "hit"}) SoundManagerScript::PlaySound(name);
  EXPECT_EQ(src.playsStarted(), 0);
  SoundManagerScript::PlaySound("laugh");
  SoundManagerScript::PlaySound("pain");
  EXPECT_EQ(src.playsStarted(), 2);
}

TEST_F(SoundManager, ASceneChangeSwitchesToTheNewScenesSource) {
  engine::AudioSource* old = &sourceOf(t);
  SoundManagerScript::PlaySound("pain");
  // The old source is read before the change of scene, because the pointer does not outlive its
  // scene.
  EXPECT_EQ(old->playsStarted(), 1);
  ASSERT_TRUE(t.load("level2"));
  engine::AudioSource& fresh = sourceOf(t);
  SoundManagerScript::PlaySound("laugh");
  EXPECT_EQ(fresh.playsStarted(), 1);
}

TEST_F(SoundManager, TheClipsComeFromTheContentOfTheManagersScene) {
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("boneyard-sound-manager-" + std::to_string(::getpid()));
  fs::create_directories(folder / "sounds");
  // The clip is found by its file name, so any sound will do under the name pain; laugh is left
  // out on purpose.
  fs::copy_file(BONEYARD_TEST_FIXTURES "/window/sounds/beep.wav", folder / "sounds/pain.wav",
                fs::copy_options::overwrite_existing);
  {
    engine::Scene scene("Test", 0, testing_support::contentAt({folder.string()}));
    soundScene(scene);
    // This scene is built outside the game, so its starts are run by hand. The manager's start
    // replaces the clips that level1 loaded, which is why laugh becomes empty.
    scene.runPendingStarts();
    EXPECT_FALSE(SoundManagerScript::pain.empty()) << "this scene's content has a pain";
    EXPECT_TRUE(SoundManagerScript::laugh.empty()) << "and no laugh, though the game's content has one";
    SoundManagerScript::PlaySound("pain");
    EXPECT_EQ(scene.find("Sound")->getComponent<engine::AudioSource>()->playsStarted(), 1);
  }
  // Removed only after the block above has destroyed the scene that reads from it.
  fs::remove_all(folder);
}

TEST_F(SoundManager, NoLiveSourcePlaysNothingAndReturns) {
  // The count is taken over all sources, since there is no longer one to ask.
  const long long before = engine::Audio::playsStarted();
  ASSERT_TRUE(t.load("Test"));  // the recorded source's scene is gone, no manager here
  SoundManagerScript::PlaySound("pain");
  SoundManagerScript::PlaySound("laugh");
  EXPECT_EQ(engine::Audio::playsStarted(), before);
  // A few more frames show that the refused calls leave nothing behind that breaks the loop.
  t.frames(3);
}

}  // namespace
