// The animation controller: parameters drive states, each state's frames reach the sprite;
// controllers come from the scene's content store and are parsed again once saved again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/content/store.h"
#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/animator.h"
#include "engine/render/animator_controller.h"
#include "engine/render/sprite.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

/// The window fixtures (animations/walker.json, its sprites) over the game's content.
std::shared_ptr<const engine::ContentStore> fixtures() {
  return testing_support::contentAt(testing_support::overGameContent(BONEYARD_TEST_FIXTURES "/window"));
}

// Replaces the file completely and creates missing folders first. The stream is a temporary that
// closes at the end of the statement, so the text is written out before the caller loads it;
// binary mode keeps the size equal to the string's.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

/// A temporary content folder, removed with the fixture.
struct AnimatorFiles : ::testing::Test {
  // The process id keeps test processes running at the same time out of each other's folder. Tests
  // within one process share the name and rely on TearDown to remove it.
  fs::path folder = fs::temp_directory_path() / ("boneyard-animator-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::create_directories(folder);
    // The cache outlives a single test, so it is emptied before and after each one; otherwise a
    // controller parsed from an earlier test's files could answer for this one.
    engine::clearAnimationControllerCache();
  }
  void TearDown() override {
    engine::clearAnimationControllerCache();
    fs::remove_all(folder);
  }
};

TEST(Animator, ParametersDriveStatesAndFramesReachTheSprite) {
  // This test does not use the fixture above, so it has to empty the cache itself.
  engine::clearAnimationControllerCache();
  testing_support::ensureSdl();
  engine::Time::reset();
  const auto store = fixtures();
  // Filled in by the scene factory below and null until the scene is loaded. The factory captures
  // them and the store by reference, so they are declared before the game and outlive it.
  engine::Animator* anim = nullptr;
  engine::SpriteRenderer* sr = nullptr;
  engine::Game game({"Test"}, [&](std::string_view name, int index, std::vector<engine::ContentError>&) {
    auto s = std::make_unique<engine::Scene>(std::string(name), index, store);
    auto& o = s->createObject("Walker");
    sr = &o.addComponent<engine::SpriteRenderer>();
    anim = &o.addComponent<engine::Animator>();
    // The bare name, without folder or extension; it stands for animations/walker.json in the
    // scene's store.
    anim->controller = "walker";
    return s;
  });
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) game.frame(1.0f / 60.0f);
  };
  ASSERT_TRUE(game.loadNow("Test"));
  // Checked before any frame has run: loading alone must enter the first state and put its frame
  // on the sprite.
  EXPECT_EQ(anim->currentState(), "idle");
  EXPECT_EQ(sr->sprite, "walker_a");

  anim->setFloat("Speed", 5);
  frames(1);
  EXPECT_EQ(anim->currentState(), "idle") << "both conditions must hold: not on ground yet";
  anim->setBool("onGround", true);
  frames(1);
  EXPECT_EQ(anim->currentState(), "run");
  // 10 frames per second: the second frame shows after 0.1 s, then the loop comes back.
  frames(6);
  // Six frames of 1/60 s make 0.1 s, one animation frame at 10 per second. Six more make 0.2 s,
  // which brings the two-frame loop back to its start.
  EXPECT_EQ(sr->sprite, "walker_b");
  frames(6);
  EXPECT_EQ(sr->sprite, "walker_a");

  // Only the speed changes. The run state ends although onGround still holds, and the sprite
  // returns to the first idle frame at once.
  anim->setFloat("Speed", 0);
  frames(1);
  EXPECT_EQ(anim->currentState(), "idle");
  EXPECT_EQ(sr->sprite, "walker_a");
  // Transitions read parameters without using them up, so both still have the values last set.
  EXPECT_EQ(anim->getFloat("Speed"), 0.0f);
  EXPECT_TRUE(anim->getBool("onGround"));
}

TEST(Animator, BrokenControllersAreReportedWithTheReason) {
  struct Case {
    const char* json;
    const char* fragment;
  } cases[] = {
      {"{", "not valid JSON"},
      {R"({"states": []})", "non-empty \"states\""},
      {R"({"states": [{"name": "a"}]})", "\"frames\""},
      {R"({"states": [{"name": "a", "frames": ["x"], "fps": 0}]})", "\"fps\""},
      // Rates that once overflowed the frame index: refused with the limit named.
      {R"({"states": [{"name": "a", "frames": ["x", "y", "z"], "fps": 1e12, "loop": false}]})", "at most 1000"},
      {R"({"states": [{"name": "a", "frames": ["x"], "fps": 1e39}]})", "at most 1000"},
      {R"({"parameters": {"Speed": "int"}, "states": [{"name": "a", "frames": ["x"]}]})", "\"float\" or \"bool\""},
      {R"({"states": [{"name": "a", "frames": ["x"]}], "transitions": [{"from": "a", "to": "b"}]})", "does not exist"},
      {R"({"parameters": {"Speed": "float"}, "states": [{"name": "a", "frames": ["x"]}],
           "transitions": [{"from": "any", "to": "a", "conditions": [{"param": "Speed", "op": "true"}]}]})",
       "no operation"},
      {R"({"states": [{"name": "a", "frames": ["x"]}],
           "transitions": [{"from": "any", "to": "a", "conditions": [{"param": "Jump", "op": "true"}]}]})",
       "unknown parameter \"Jump\""},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_EQ(engine::parseAnimationController(c.json, problem), nullptr) << c.json;
    EXPECT_NE(problem.find(c.fragment), std::string::npos) << c.json << " gave: " << problem;
  }
}

TEST_F(AnimatorFiles, AControllerSavedAgainIsParsedAgain) {
  const auto store = testing_support::contentAt({folder.string()});
  // The store's own way of naming the file. Problems begin with it and a loaded controller keeps
  // it, so both comparisons below use this string.
  const std::string file = store->where("animations/hero.json");
  // Each version is a different size, so its stamp differs however fast the saves come.
  struct Version {
    const char* json;
    const char* state;  // the entry state; null: refused
    std::string problem;
  } versions[] = {
      {R"({"states": [{"name": "a", "frames": ["x"]}]})", "a", ""},
      {R"({"states": [{"name": "run", "frames": ["x", "y"]}]})", "run", ""},
      {"{", nullptr, file + ": is not valid JSON"},
      {R"({"states": [{"name": "idle", "frames": ["x"]}]})", "idle", ""},
  };
  // The order matters: the broken version follows a good one, so the cached controller must not be
  // returned in its place, and the good one after it shows that a refusal does not stick.
  for (const Version& v : versions) {
    write(folder / "animations/hero.json", v.json);
    std::string problem;
    const auto c = engine::loadAnimationController(*store, "hero", problem);
    EXPECT_EQ(problem, v.problem) << v.json;
    if (!v.state) {
      EXPECT_EQ(c, nullptr) << v.json;
      continue;
    }
    ASSERT_NE(c, nullptr) << v.json;
    EXPECT_EQ(c->states[0].name, v.state);
    EXPECT_EQ(c->file, file);
    // Compares pointers, not contents: with the file untouched, a second load must return the very
    // same controller.
    EXPECT_EQ(engine::loadAnimationController(*store, "hero", problem), c) << "unchanged: kept";
  }
}

TEST_F(AnimatorFiles, TheSameNameInTwoStoresGivesEachStoresController) {
  // Two archives of the same size and times, as two builds of the game would be: their files'
  // stamps match, and only the store tells the controllers apart.
  const char* entry[] = {"walk", "swim"};
  // One fixed time, given to both source files and both archives, so that no time stamp can tell
  // the two apart.
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::shared_ptr<const engine::ContentStore> stores[2];
  for (int i = 0; i < 2; ++i) {
    const fs::path root = folder / std::to_string(i);
    const fs::path archive = folder / (std::to_string(i) + ".pak");
    // Both entry names have four letters, so the JSON texts have equal length.
    write(root / "animations/hero.json",
          std::string(R"({"states": [{"name": ")") + entry[i] + R"(", "frames": ["x"]}]})");
    fs::last_write_time(root / "animations/hero.json", when);
    std::string command;
    ASSERT_TRUE(testing_support::packArchive(root.string(), archive.string(), command)) << command;
    fs::last_write_time(archive, when);
    stores[i] = testing_support::contentAt({archive.string()});
  }
  // The first round fills the cache and the second reads from it. Switching stores on every load
  // would expose an entry kept by name and stamp alone, since one store would then get the other's
  // state.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 2; ++i) {
      std::string problem;
      const auto c = engine::loadAnimationController(*stores[i], "hero", problem);
      ASSERT_NE(c, nullptr) << problem;
      EXPECT_EQ(c->states[0].name, entry[i]) << "store " << i;
    }
}

// The game's archive rebuilt in place between two runs of a level's load, as a designer's build
// does: its entries have the same sizes and times as before, and only the archive's own time
// says they are new. The controller kept from the old archive must not be handed out again.
TEST_F(AnimatorFiles, AnArchiveRebuiltInPlaceGivesItsNewController) {
  const char* entry[] = {"walk", "swim"};
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const fs::path root = folder / "content", archive = folder / "content.pak";
  engine::FileStamp stamps[2];
  for (int i = 0; i < 2; ++i) {
    write(root / "animations/hero.json",
          std::string(R"({"states": [{"name": ")") + entry[i] + R"(", "frames": ["x"]}]})");
    fs::last_write_time(root / "animations/hero.json", when);
    std::string command;
    ASSERT_TRUE(testing_support::packArchive(root.string(), archive.string(), command)) << command;
    fs::last_write_time(archive, when + std::chrono::minutes(i));
    const auto store = testing_support::contentAt({archive.string()});
    stamps[i] = store->stamp("animations/hero.json");
    std::string problem;
    const auto c = engine::loadAnimationController(*store, "hero", problem);
    ASSERT_NE(c, nullptr) << problem;
    EXPECT_EQ(c->states[0].name, entry[i]) << "build " << i;
  }
  EXPECT_EQ(stamps[0].size, stamps[1].size) << "the entries were meant to match in size";
  EXPECT_NE(stamps[0], stamps[1]) << "an entry of a rebuilt archive has a stamp of its own";
}

TEST_F(AnimatorFiles, TheLoadCheckFindsFramesAsTheRendererDoes) {
  write(folder / "sprites/ui/button.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  // Builds the smallest valid controller, one state with one frame, so that the frame's name is
  // the only thing that can be wrong.
  auto controller = [](const char* frame) {
    return std::string(R"({"states": [{"name": "a", "frames": [")") + frame + R"("]}]})";
  };
  write(folder / "animations/button.json", controller("ui/button"));
  write(folder / "animations/gone.json", controller("ui/gone"));
  // This name climbs out of the sprites folder. The expected text below stops after the state's
  // name, so the reason that follows is left open.
  write(folder / "animations/outside.json", controller("../secret"));
  write(folder / "animations/broken.json", "{");
  // Two places in one store: the controllers written above come from the temporary folder and
  // walker from the fixtures.
  const auto store = testing_support::contentAt({folder.string(), BONEYARD_TEST_FIXTURES "/window"});
  const std::string animations = store->where("animations/");
  struct Case {
    const char* controller;
    std::string problem;  // a fragment of the one problem; "": none
  } cases[] = {
      {"walker", ""},
      {"button", ""},  // a sprite in a subfolder
      {"gone", animations + "gone.json: state \"a\": no sprite named \"ui/gone\""},
      {"outside", animations + "outside.json: state \"a\": "},
      {"broken", animations + "broken.json: is not valid JSON"},
      {"no_such_controller", animations + "no_such_controller.json: no such animation controller"},
      {"", "no controller is set"},
  };
  const engine::ComponentType* type = testing_support::registry().find("Animator");
  ASSERT_TRUE(type && type->check);
  // The check finds controllers and sprites through the scene's store, so the component has to
  // belong to a scene that has one. No frame is run.
  engine::Scene scene("Test", 0, store);
  auto& anim = scene.createObject("A").addComponent<engine::Animator>();
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    anim.controller = c.controller;
    type->check(anim, problems);
    if (c.problem.empty()) {
      EXPECT_TRUE(problems.empty()) << c.controller << ": " << (problems.empty() ? "" : problems[0]);
      continue;
    }
    ASSERT_EQ(problems.size(), 1u) << c.controller;
    // rfind with position 0 can match only at the very start, so the problem has to begin with the
    // expected text, not merely contain it.
    EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << c.controller << " gave: " << problems[0];
  }
}

}  // namespace
