// Level exits on the real settings store and a real file: the progress written, the unlock
// line, the scene requested, and the order of those steps.
#include "flow/level_exit.h"

#include <gtest/gtest.h>

#include <optional>

#include "engine/base/log.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/settings/settings.h"
#include "flow/scene_catalogue.h"
#include "tests/support/content_errors.h"
#include "tests/support/scene_kit.h"

namespace {

/// A level scene: the exit `exitClass` as a trigger, and a body tagged `tag` resting inside it.
testing_support::TestGame::Build exitScene(std::string exitClass, std::string tag = "Player") {
  // Captured by value, because the builder runs at a later load, when this function's parameters
  // are gone.
  return [exitClass, tag](engine::Scene& s) {
    // With no gravity the body stays inside the trigger until the physics reports the contact.
    engine::PhysicsWorld::of(s).setGravity({0, 0});
    auto& exit = s.createObject("Exit");
    // The exit and the player both keep the default position, so they overlap as soon as the scene
    // starts.
    kit::trigger(exit, 2);
    kit::add(exit, exitClass);
    auto& p = s.createObject("Player");
    p.setTag(tag);
    p.addComponent<engine::Rigidbody2D>();
    p.addComponent<engine::BoxCollider2D>().width = 0.5f;
    p.getComponent<engine::BoxCollider2D>()->height = 0.5f;
  };
}

void registerTargets(testing_support::TestGame& t) {
  for (std::string_view name : kSceneCatalogue)
    t.scene(std::string(name), [](engine::Scene& s) { s.createObject("Empty"); });
}

// `standsIn` is the scene that holds the exit, which need not be the level the exit class belongs
// to. An empty `stored` leaves the progress key out of the settings altogether, which is not the
// same as storing 0.
struct ExitCase {
  const char* name;
  const char* exitClass;
  const char* standsIn;
  std::optional<int> stored;
  int expectStored;
  const char* expectLine;
  const char* expectLoaded;
};

class Exit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(Exit, StoresProgressLogsAndLoadsTheNextScene) {
  const ExitCase& c = GetParam();
  kit::TempSettings settings;
  // Progress has to be in the store before the player touches the exit, since the exit compares it
  // with the scene's build index.
  if (c.stored) {
    ASSERT_TRUE(settings.store().setInt(kProgressKey, *c.stored));
  }
  testing_support::TestGame t;
  registerTargets(t);
  t.scene(c.standsIn, exitScene(c.exitClass));
  ASSERT_TRUE(t.load(c.standsIn));

  engine::LogCapture log;
  // Nothing moves the player: it starts inside the exit, so running frames is all it takes to
  // leave.
  ASSERT_TRUE(t.runUntil([&] { return t.active().name() != c.standsIn; }, 10)) << "the player never reached the exit";
  EXPECT_EQ(t.active().name(), c.expectLoaded);
  // Compares the whole log, so a second unlock line or any other message fails the case too.
  EXPECT_EQ(log.lines(), std::vector<std::string>{c.expectLine});
  EXPECT_EQ(settings.fileValue(kProgressKey, -1), c.expectStored) << "as a fresh start reads the file";
}

INSTANTIATE_TEST_SUITE_P(
    Table, Exit,
    ::testing::Values(
        ExitCase{"first_exit_nothing_stored", "EndLevel1", "level1", std::nullopt, 2, "LEVEL2 UNLOCKED", "level2"},
        ExitCase{"equality_counts", "endLevel3", "level3", 3, 4, "LEVEL4 UNLOCKED", "level4"},
        ExitCase{"replay_of_an_earlier_level_writes_nothing", "endLevel2", "level2", 5, 5, "LEVEL5 UNLOCKED", "level3"},
        ExitCase{"last_level_stores_eleven_and_wins", "endLevel10", "level10", 10, 11, "LEVEL11 UNLOCKED", "Win"},
        ExitCase{"exit_in_another_levels_scene", "endLevel5", "level2", std::nullopt, 3, "LEVEL3 UNLOCKED", "level6"},
        // Build index 0 shows that an absent value reads 0 here (0 >= 0 writes 1), not 1.
        ExitCase{"exit_at_build_index_zero_absent_reads_zero", "EndLevel1", "Menu", std::nullopt, 1, "LEVEL1 UNLOCKED",
                 "level2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Calls the exit's handler by hand and runs no frame until the end, so the state between the
// contact and the scene change can be checked.
TEST(LevelExit, WritesAndLogsInTheSceneBeingLeftAndASecondContactOnlyAsksAgain) {
  kit::TempSettings settings;
  testing_support::TestGame t;
  registerTargets(t);
  t.scene("level1", exitScene("EndLevel1"));
  ASSERT_TRUE(t.load("level1"));
  auto& exit = *t.object("Exit").getComponent<LevelExit>();
  auto& player = *t.object("Player").getComponent<engine::BoxCollider2D>();

  engine::LogCapture log;
  exit.onTriggerEnter(player);
  EXPECT_EQ(t.active().name(), "level1") << "the load is only requested";
  EXPECT_EQ(settings.fileValue(kProgressKey, -1), 2) << "written before the scene is replaced";
  // Level 1 has build index 1 and 2 is now stored, so nothing is written; the line is logged again
  // from the stored value.
  exit.onTriggerEnter(player);  // a second contact in the same frame
  EXPECT_EQ(settings.fileValue(kProgressKey, -1), 2) << "the stored value now exceeds the build index";
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"LEVEL2 UNLOCKED", "LEVEL2 UNLOCKED"}));

  // Two requests were made in one frame, yet the count must rise by one: the second adds no load
  // of its own.
  const long long loads = t.game().loadCount();
  t.frames(1);
  EXPECT_EQ(t.active().name(), "level2");
  EXPECT_EQ(t.game().loadCount(), loads + 1);
}

// Two copies of the game on one settings file (a second window, a backup restored under a
// running game): the one that got further stored its progress since this copy last read the
// file. This copy finishing an earlier level raises the stored progress, never lowers it.
TEST(LevelExit, AnotherCopysHigherProgressIsKeptWhenThisOneFinishesAnEarlierLevel) {
  kit::TempSettings settings;
  testing_support::TestGame t;
  registerTargets(t);
  t.scene("level1", exitScene("EndLevel1"));
  ASSERT_TRUE(t.load("level1"));
  ASSERT_FALSE(settings.store().hasKey(kProgressKey)) << "this copy read nothing stored";
  engine::SettingsStore other(settings.path());
  ASSERT_TRUE(other.raiseInt(kProgressKey, 6));  // the other copy finished level 5 meanwhile

  engine::LogCapture log;
  ASSERT_TRUE(t.runUntil([&] { return t.active().name() != "level1"; }, 10)) << "the player never reached the exit";
  EXPECT_EQ(settings.fileValue(kProgressKey, -1), 6) << "finishing level 1 lowered the progress";
  EXPECT_EQ(log.lines(), std::vector<std::string>{"LEVEL6 UNLOCKED"}) << "the value stored, as it is now";
}

// The body overlaps the exit just as in the tests above and only its tag differs, so the tag alone
// must stop the exit.
TEST(LevelExit, AColliderWithoutThePlayerTagDoesNothing) {
  kit::TempSettings settings;
  testing_support::TestGame t;
  registerTargets(t);
  t.scene("level1", exitScene("EndLevel1", "Enemy"));
  t.scene("level4", exitScene("endLevel4", "Untagged"));
  for (const char* level : {"level1", "level4"}) {
    ASSERT_TRUE(t.load(level));
    engine::LogCapture log;
    // Several frames, to give the physics time to report the overlap; a check made at once would
    // pass even if the tag were ignored.
    t.frames(10);
    EXPECT_EQ(t.active().name(), level);
    EXPECT_TRUE(log.lines().empty());
    // Reads the settings afresh and asks for the key itself, so even a stored 0 would fail.
    EXPECT_FALSE(settings.reopen().hasKey(kProgressKey));
  }
}

TEST(LevelExit, EachClassNameLoadsItsRowsScene) {
  ASSERT_NE(testing_support::registry().find("EndLevel1"), nullptr);
  EXPECT_EQ(testing_support::registry().find("endLevel1"), nullptr) << "level 1's exit has a capital E";
  EXPECT_EQ(testing_support::registry().find("EndLevel2"), nullptr) << "the others a lower-case e";
  for (const LevelExitRow& row : kLevelExits) {
    auto c = testing_support::registry().create(row.name);
    ASSERT_NE(c, nullptr) << row.name;
    // The cast to a reference throws if the name makes some other class, which fails the test. The
    // addresses are compared so that each exit is tied to its own row of the table.
    EXPECT_EQ(&dynamic_cast<LevelExit&>(*c).row(), &row);
  }
}

}  // namespace

namespace {

// A designer's level map: each level needs its own exit, on a trigger, or it cannot be finished.
struct ExitContentCase {
  // `level` is the build index the map is loaded as: 0 is the menu, 1 to 10 are the levels and 11
  // is the win screen.
  const char* name;
  int level;
  const char* objects;
  const char* expectError;  // "" : the level loads
};

class ExitContent : public ::testing::TestWithParam<ExitContentCase> {};

TEST_P(ExitContent, ALevelNeedsItsOwnExitOnATrigger) {
  const ExitContentCase& c = GetParam();
  const auto errors = testing_support::sceneErrors(c.objects, c.level);
  for (const auto& e : errors) SCOPED_TRACE(e);
  if (*c.expectError == 0) {
    EXPECT_TRUE(errors.empty());
  } else {
    // Exactly one error is allowed, so a single mistake in a map must not set off a string of
    // follow-up messages.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(testing_support::mentions(errors, "scenes/Broken.tmj", c.expectError));
  }
}

constexpr const char* kExit1 = R"({"id":1,"name":"Exit","x":0,"y":0,"width":64,"height":128,"properties":[
  {"name":"BoxCollider2D","type":"class","propertytype":"BoxCollider2D","value":{"isTrigger":true}},
  {"name":"EndLevel1","type":"class","propertytype":"EndLevel1","value":{}}]})";
// Leaves out "propertytype", which the other maps give, and must load all the same: the property's
// name is enough to find the class.
constexpr const char* kExit10 = R"({"id":1,"name":"Exit","x":0,"y":0,"width":64,"height":128,"properties":[
  {"name":"BoxCollider2D","type":"class","value":{"isTrigger":true}},
  {"name":"endLevel10","type":"class","value":{}}]})";
// The same as kExit1 but for "isTrigger": a collider is solid unless the map says otherwise.
constexpr const char* kSolidExit = R"({"id":1,"name":"Exit","x":0,"y":0,"width":64,"height":128,"properties":[
  {"name":"BoxCollider2D","type":"class","propertytype":"BoxCollider2D","value":{}},
  {"name":"EndLevel1","type":"class","propertytype":"EndLevel1","value":{}}]})";
// Has a collider but no exit class. The same map loads as the menu and the win screen and fails as
// level 1 and level 10, so only the level number decides whether an exit is needed.
constexpr const char* kNoExit = R"({"id":1,"name":"Ground","x":0,"y":0,"width":64,"height":32,"properties":[
  {"name":"BoxCollider2D","type":"class","propertytype":"BoxCollider2D","value":{}}]})";

INSTANTIATE_TEST_SUITE_P(
    Maps, ExitContent,
    ::testing::Values(
        ExitContentCase{"OwnExit", 1, kExit1, ""}, ExitContentCase{"OwnExitOfTheLastLevel", 10, kExit10, ""},
        ExitContentCase{"MenuNeedsNone", 0, kNoExit, ""}, ExitContentCase{"WinNeedsNone", 11, kNoExit, ""},
        ExitContentCase{"NoExit", 1, kNoExit, "level1 has no exit: an object with EndLevel1"},
        ExitContentCase{"NoExitInTheLastLevel", 10, kNoExit, "level10 has no exit: an object with endLevel10"},
        ExitContentCase{"SolidExit", 1, kSolidExit, "object 1 \"Exit\": EndLevel1: needs a trigger collider"},
        // Reported once: the wrong exit is named, not also the missing one.
        ExitContentCase{"AnotherLevelsExit", 3, kExit10,
                        "endLevel10 is another level's exit (it loads \"Win\"); level3's exit is endLevel3"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
