// Audio over SDL2_mixer on the dummy audio driver.
#include <gtest/gtest.h>

#include <SDL_mixer.h>

#include "engine/audio/audio.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/platform/log.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/harness.h"

using namespace window_test;

namespace {

struct AudioTest : ::testing::Test {
  FixtureContent fixtures;
  testing_support::TestGame t;
  engine::AudioSource* source = nullptr;
  void SetUp() override {
    engine::Audio::clearCache();
    t.scene("Test", [this](engine::Scene& s) { source = &s.createObject("Sound").addComponent<engine::AudioSource>(); });
    ASSERT_TRUE(t.load("Test"));
    ASSERT_TRUE(engine::Audio::open()) << "the dummy audio driver opens";
  }
  void TearDown() override { engine::Audio::clearCache(); }
};

TEST_F(AudioTest, TwoOneShotPlaysInOneFrameBothStart) {
  const engine::AudioClip beep = engine::Audio::loadClip("beep");
  ASSERT_FALSE(beep.empty());
  const long long before = engine::Audio::playsStarted();
  source->playOneShot(beep);
  source->playOneShot(beep);
  EXPECT_EQ(engine::Audio::playingCount(), 2) << "the second play mixes over the first";
  EXPECT_EQ(source->playsStarted(), 2);
  EXPECT_EQ(engine::Audio::playsStarted() - before, 2);
}

TEST_F(AudioTest, ClipsAreCachedByName) {
  const engine::AudioClip a = engine::Audio::loadClip("beep");
  const engine::AudioClip b = engine::Audio::loadClip("beep");
  EXPECT_EQ(a.data_, b.data_);
}

TEST_F(AudioTest, AMissingClipIsSilentAndLoggedOnce) {
  engine::LogCapture log;
  const engine::AudioClip none = engine::Audio::loadClip("no_such_sound");
  engine::Audio::loadClip("no_such_sound");
  EXPECT_TRUE(none.empty());
  source->playOneShot(none);
  EXPECT_EQ(engine::Audio::playingCount(), 0);
  EXPECT_EQ(source->playsStarted(), 0);
  int lines = 0;
  for (const auto& l : log.lines()) lines += l.find("sounds/no_such_sound") != std::string::npos;
  EXPECT_EQ(lines, 1) << "logged once, naming what was looked for";
}

TEST_F(AudioTest, ANameLeadingOutOfContentFindsNothing) {
  EXPECT_TRUE(engine::Audio::loadClip("../sounds/beep").empty());
}

TEST_F(AudioTest, PausingForTheBackgroundHoldsPlayingSounds) {
  source->playOneShot(engine::Audio::loadClip("beep"));
  engine::Audio::pauseAll(true);
  EXPECT_EQ(Mix_Paused(-1), 1);
  engine::Audio::pauseAll(false);
  EXPECT_EQ(Mix_Paused(-1), 0);
}

}  // namespace
