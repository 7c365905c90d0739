// Broken content: every kind of error gives its message, names the file and the object, and
// the scene is refused without a crash. The maps are in tests/fixtures/content/broken/.
#include "tests/support/content_errors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/content_cli.h"
#include "engine/content/store.h"
#include "engine/loader/tiled_loader.h"
#include "flow/scene_catalogue.h"
#include "tests/engine/content_test_types.h"
#include "tests/support/harness.h"

namespace {

using content_test::testRegistry;
using engine::ContentError;

// Feeds faulty maps to the Tiled loader and faulty folders to the content check, and compares the
// error texts they give. The fixture maps are run from one table, a test for each row, while other
// tests build their maps as text. The check command gets a temporary folder that starts complete
// and is then damaged. The root path here is used twice, to make the store and to build the full
// paths expected at the front of the messages.
const std::string kRoot = BONEYARD_TEST_FIXTURES "/content";

// The store is made on the first call and shared by the later ones, so the tests using it must
// leave the fixture folder as it is.
std::shared_ptr<const engine::ContentStore> fixtures() {
  static auto store = testing_support::contentAt({kRoot});
  return store;
}

// The file name serves as map name, as part of the expected path and as the test's name, so it
// must be unique in the table and made of letters, digits and underscores, as GoogleTest requires.
struct BrokenCase {
  const char* file;   // in broken/
  const char* where;  // the object part of the message ("" for the file itself)
  const char* message;
};

const BrokenCase kCases[] = {
    {"malformed", "", "malformed JSON at line 3, column 36: syntax error while parsing object"},
    {"not_a_map", "", "is not a Tiled map"},
    {"bad_ppu", "", "pixelsPerUnit must be a positive number"},
    {"duplicate_id", "object 1 \"B\": ", "object id 1 is used twice"},
    {"unknown_class", "object 1 \"Thing\": ", "unknown component class \"NoSuchThing\""},
    {"wrong_case", "object 1 \"Thing\": ", "case-sensitive: did you mean \"FxBody\"?"},
    {"unknown_field", "object 1 \"Thing\": ", "FxMover has no field \"sped\" (fields: speed, count"},
    {"wrong_type", "object 1 \"Thing\": ", "FxMover.speed: expected a number, got the string \"fast\""},
    {"bad_colour", "object 1 \"Thing\": ", "FxMover.tint: expected a colour \"#AARRGGBB\""},
    {"missing_reference", "object 1 \"Thing\": ", "FxMover.target refers to object id 99, which does not exist"},
    {"missing_name",
     "object 1 \"Thing\": ", "FxMover.waypoints refers to an object named \"Nobody\", which does not exist"},
    {"ambiguous_name", "object 1 \"Thing\": ", "2 objects have that name"},
    {"missing_sprite", "object 1 \"Thing\": ",
     "FxMover.sprite: no sprite named \"no_such_sprite\" (looked for sprites/no_such_sprite.svg or "
     "sprites/no_such_sprite.png"},
    {"missing_file", "object 1 \"Thing\": ", "FxMover.data: file \"data/none.json\" not found in content/"},
    {"path_out", "object 1 \"Thing\": ", "FxMover.data: \"../../../outside.json\" leads out of content/"},
    {"absolute_path", "object 1 \"Thing\": ", "\"/etc/hostname\" is an absolute path"},
    {"required", "object 1 \"Thing\": ", "FxRequired.point must be set"},
    {"check", "object 1 \"Thing\": ", "FxChecked: limit must be positive"},
    {"needs", "object 1 \"Thing\": ", "FxNeedsBody needs a FxBody on the same object"},
    {"unknown_layer",
     "object 1 \"Thing\": ", "property layer \"Lava\" is not a physics layer (layers: Default, Ground"},
    {"unknown_property", "object 1 \"Thing\": ", "unknown property \"Tag\""},
    {"parent_loop", "object ", "property parent makes a loop of parents"},
    {"missing_template", "object 1 \"\": ", "template \"../templates/none.tx\" cannot be opened"},
    {"missing_prefab", "object 1 \"Thing\": ", "prefab \"../prefabs/none.tmj\" cannot be opened"},
    {"self_prefab", "object 1 \"Thing\": ", "contains itself"},
    {"zero_scale", "object 1 \"Thing\": ", "property scaleX must be a number from 0.001 to 10000 in size"},
    // 0 once stored as a float: the exit it was on had no bounds and won the level at once.
    {"tiny_scale", "object 1 \"Thing\": ", "property scaleX must be a number from 0.001 to 10000 in size"},
    {"negative_size", "object 1 \"Thing\": ", "width and height must not be negative"},
    // x 4e8 px is 1.25e7 units at 32 px per unit: a number, but no level's.
    {"too_far", "object 1 \"Thing\": ", "lies too far from the origin"},
    {"huge_coordinate", "object 1 \"Thing\": ", "\"y\" is not a finite number"},
};

class BrokenFixture : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFixture, IsRefusedWithItsMessage) {
  const BrokenCase& c = GetParam();
  const std::string path = kRoot + "/broken/" + c.file + ".tmj";
  std::vector<ContentError> errors;
  auto scene =
      engine::loadTiledScene(fixtures(), std::string("broken/") + c.file + ".tmj", c.file, 1, testRegistry(), errors);
  EXPECT_FALSE(scene);
  ASSERT_FALSE(errors.empty());
  bool found = false;
  std::string all;
  for (const auto& e : errors) {
    const std::string text = e.text();
    all += text + "\n";
    if (text.rfind(path + ": " + c.where, 0) == 0 && text.find(c.message) != std::string::npos) found = true;
  }
  EXPECT_TRUE(found) << "expected " << path << ": " << c.where << "..." << c.message << "\ngot:\n" << all;
}

// The name generator makes the failing map visible in the test's name, which ends in /bad_ppu, for
// example, instead of a row number.
INSTANTIATE_TEST_SUITE_P(Content, BrokenFixture, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.file); });

// A prefab that is the scene's own map, however its path is written, is caught where it is
// placed: one message on the object that placed it, not a copy of the scene placed first and the
// loop found one level down.
TEST(ContentErrors, APrefabThatIsTheScenesOwnMapIsCaughtWhereItIsPlaced) {
  for (const char* written : {"self_prefab.tmj", "../broken/self_prefab.tmj", "./self_prefab.tmj"}) {
    SCOPED_TRACE(written);
    std::vector<ContentError> errors;
    auto scene = engine::loadTiledSceneFromText(fixtures(),
                                                std::string(R"({"type":"map","layers":[{"type":"objectgroup","objects":[
          {"id":1,"name":"Thing","point":true,"x":0,"y":0,
           "properties":[{"name":"prefab","type":"file","value":")") +
                                                    written + R"("}]}]}]})",
                                                "broken/self_prefab.tmj", "self_prefab", 1, testRegistry(), errors);
    EXPECT_FALSE(scene);
    ASSERT_EQ(errors.size(), 1u) << errors[0].text();
    EXPECT_EQ(errors[0].text(),
              kRoot + "/broken/self_prefab.tmj: object 1 \"Thing\": prefab \"" + written + "\" contains itself");
  }
}

TEST(ContentErrors, LoaderReportsEveryProblemNotJustTheFirst) {
  std::vector<ContentError> errors;
  auto scene = engine::loadTiledSceneFromText(fixtures(), R"({"type":"map","layers":[{"type":"objectgroup","objects":[
        {"id":1,"name":"A","properties":[{"name":"Nope","type":"class","value":{}}]},
        {"id":2,"name":"B","properties":[{"name":"FxMover","type":"class","value":{"count":1.5}}]}]}]})",
                                              "scenes/two.tmj", "two", 0, testRegistry(), errors);
  EXPECT_FALSE(scene);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].objectId, 1);
  EXPECT_EQ(errors[1].text(),
            kRoot + "/scenes/two.tmj: object 2 \"B\": FxMover.count: expected an integer, got number");
}

// A scene whose prefabs place more objects than any level needs is refused, said once: 2,600
// placements of the HUD are well over 20,000 objects, and the last copy placed is cut short.
TEST(ContentErrors, PrefabsPlacingTooManyObjectsAreRefusedOnce) {
  std::string objects;
  for (int id = 1; id <= 2600; ++id) {
    if (id > 1) objects += ',';
    objects += R"({"id":)" + std::to_string(id) + R"(,"name":"Hud","point":true,"x":0,"y":0,
        "properties":[{"name":"prefab","type":"file","value":"../templates/hud.tmj"}]})";
  }
  const auto errors = testing_support::loadErrors(objects);
  ASSERT_EQ(errors.size(), 1u) << errors.front();
  // The error names the prefab being placed when the limit was passed, not the map that holds the
  // placements.
  EXPECT_NE(errors[0].find("templates/hud.tmj: more than 20000 objects in one scene"), std::string::npos) << errors[0];
}

// The check command over a content folder of its own: one scene missing, one broken.
class CheckContent : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("boneyard-check-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "scenes");
    for (std::string_view name : kSceneCatalogue)
      write(std::string(name),
            R"({"type":"map","layers":[{"type":"objectgroup","objects":[{"id":1,"name":"Thing"}]}]})");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const std::string& scene, const std::string& text) {
    std::ofstream(dir_ / "scenes" / (scene + ".tmj")) << text;
  }
  std::filesystem::path dir_;
};

TEST_F(CheckContent, PassesCleanContentAndReportsMissingAndBrokenScenes) {
  {
    std::ostringstream out;
    EXPECT_EQ(checkContent(out, testing_support::contentAt({dir_.string()}), testRegistry()), 0) << out.str();
    // The output is compared whole, so a clean check prints this one line and nothing more. The 12
    // is the number of catalogue scenes and must change along with the catalogue.
    EXPECT_EQ(out.str(), "content check: 12 scenes, 0 errors\n");
  }
  // Three separate faults are made from here on: level7 has no file, level3 uses an unknown
  // component, and a second file differs from level3 only in case.
  std::filesystem::remove(dir_ / "scenes" / "level7.tmj");
  write("level3", R"({"type":"map","layers":[{"type":"objectgroup","objects":[
      {"id":4,"name":"Ghost","properties":[{"name":"Ghost","type":"class","value":{}}]}]}]})");
  // This needs a file system that tells case apart; elsewhere the write would land on level3.tmj
  // and replace the Ghost map. The text "{}" is no map, yet only the clash of names is counted for
  // it.
  std::ofstream(dir_ / "scenes" / "Level3.tmj") << "{}";  // differs from level3.tmj only in case
  std::ostringstream out;
  // The store is made anew because the files have changed since the first check.
  EXPECT_NE(checkContent(out, testing_support::contentAt({dir_.string()}), testRegistry()), 0);
  const std::string scenes = (dir_ / "scenes").string();
  EXPECT_NE(out.str().find(scenes + "/level3.tmj: object 4 \"Ghost\": unknown component class \"Ghost\"\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find(scenes + "/level7.tmj: scene \"level7\" of the catalogue (build index 7) has no file\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find(scenes + "/level3.tmj: differs from scenes/Level3.tmj only in case"), std::string::npos)
      << out.str();
  // The missing level7 still counts among the 12 scenes and the extra Level3 does not, while each
  // of the three faults counts as one error.
  EXPECT_NE(out.str().find("content check: 12 scenes, 3 errors"), std::string::npos);
}

// A clash is found wherever its names sort: first of all the files, last of all, and each once.
TEST_F(CheckContent, NamesThatDifferOnlyInCaseAreFoundFirstAndLastInTheList) {
  for (const char* file : {"animations/Hero.json", "animations/hero.json", "templates/zz.tx", "templates/ZZ.tx"}) {
    std::filesystem::create_directories((dir_ / file).parent_path());
    std::ofstream(dir_ / file) << "{}";
  }
  std::ostringstream out;
  EXPECT_NE(checkContent(out, testing_support::contentAt({dir_.string()}), testRegistry()), 0);
  const std::string at = dir_.string();
  EXPECT_NE(out.str().find(at + "/animations/hero.json: differs from animations/Hero.json only in case"),
            std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find(at + "/templates/zz.tx: differs from templates/ZZ.tx only in case"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("content check: 12 scenes, 2 errors"), std::string::npos) << out.str();
}

}  // namespace
