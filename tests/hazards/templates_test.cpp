// The Tiled templates of the game's templates/hazards: every one loads through the real map
// loader, places the class its file is named after, and the scene of all of them runs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/store.h"
#include "engine/core/time.h"
#include "engine/loader/tiled_loader.h"
#include "engine/physics/physics.h"
#include "engine/render/sprite.h"
#include "hazards/patrol.h"
#include "tests/hazards/hazard_kit.h"

namespace {

/// The hazard templates of the game's content, as content names in name order
/// ("templates/hazards/bone/bone.tx").
std::vector<std::string> templates() {
  constexpr std::string_view kFolder = "templates/hazards/", kExtension = ".tx";
  std::vector<std::string> out;
  for (const std::string& name : testing_support::gameContent()->files())
    if (name.starts_with(kFolder) && name.ends_with(kExtension)) out.push_back(name);
  return out;
}

/// The file name of a content name without its extension ("bone" of ".../bone/bone.tx").
std::string stemOf(std::string_view name) {
  const std::string_view file = name.substr(name.rfind('/') + 1);
  return std::string(file.substr(0, file.rfind('.')));
}

/// The folder a content file is in ("bone" of ".../bone/bone.tx").
std::string folderOf(std::string_view name) {
  const std::string_view folder = name.substr(0, name.rfind('/'));
  return std::string(folder.substr(folder.rfind('/') + 1));
}

/// A map beside the real scenes with one instance of each template, 40 units apart.
std::string mapOf(const std::vector<std::string>& files) {
  std::string objects;
  int id = 0;
  for (const std::string& f : files) {
    if (id > 0) objects += ",";
    ++id;
    objects += R"({"id":)" + std::to_string(id) + R"(,"template":"../)" + f + R"(","x":)" +
               std::to_string(id * 40 * 32) + R"(,"y":-320})";
  }
  return R"({"type":"map","orientation":"orthogonal","width":10,"height":10,"tilewidth":32,"tileheight":32,
    "layers":[{"type":"objectgroup","name":"objects","objects":[)" +
         objects + "]}]}";
}

/// A game whose only scene, "Test", is the map of every template.
class TemplateGame : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureSdl();
    engine::Time::reset();
    files = templates();
    ASSERT_EQ(files.size(), 87u + 7 + 9 + 10 + 1 + 1 + 12 + 10) << "one per class but ColourHit";
    ASSERT_TRUE(game.loadNow("Test"));
  }
  std::vector<std::string> files;
  std::vector<engine::ContentError> errors;
  engine::Game game{{"Test"}, [this](std::string_view name, int index, std::vector<engine::ContentError>& out) {
                      auto s = engine::loadTiledSceneFromText(testing_support::gameContent(), mapOf(files),
                                                              "scenes/Templates.tmj", name, index,
                                                              testing_support::registry(), out);
                      for (const auto& e : out) ADD_FAILURE() << e.text();
                      return s;
                    }};
};

TEST_F(TemplateGame, EveryTemplatePlacesItsClassWithItsSprite) {
  engine::Scene& scene = *game.scene();
  for (const std::string& f : files) {
    // <class>.tx, or <class>-<what>.tx where two class names differ only in case
    // (PlankFall.tx, plankFall-hazard.tx), so that no two file names differ only in case.
    const std::string stem = stemOf(f);
    const std::string cls = stem.substr(0, stem.find('-'));
    SCOPED_TRACE(f);
    const engine::GameObject* o = scene.find(cls);
    ASSERT_NE(o, nullptr) << "the object is named after its class";
    bool placed = false;
    for (const auto& c : o->components()) placed = placed || c->typeName() == cls;
    EXPECT_TRUE(placed);
    const auto* sr = o->getComponent<engine::SpriteRenderer>();
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(folderOf(f), sr->sprite) << "kept in the folder of its sprite";
    const bool scenery = cls == "clouds" || cls == "whale" || cls == "iceM";
    EXPECT_EQ(o->getComponent<engine::Collider2D>() != nullptr, !scenery);
  }
}

TEST_F(TemplateGame, HangingThingsStayHeldAndPatrollersKeepTheirClassScale) {
  engine::Scene& scene = *game.scene();
  const std::vector<std::string> hanging = {"SpikeFall", "plankFall", "AnchorFall",
                                            "rockFall",  "forkFall",  "PlankFall"};
  std::vector<engine::Vec3> placed;
  for (const auto& name : hanging) placed.push_back(scene.find(name)->position());
  for (int i = 0; i < 120; ++i) game.frame(1.0f / 60);
  for (std::size_t i = 0; i < hanging.size(); ++i) {
    const engine::GameObject& o = *scene.find(hanging[i]);
    const auto* rb = o.getComponent<engine::Rigidbody2D>();
    ASSERT_NE(rb, nullptr) << hanging[i];
    EXPECT_TRUE(rb->kinematic()) << hanging[i];
    EXPECT_EQ(o.position(), placed[i]) << hanging[i] << " hangs where it was placed";
  }
  for (const PatrolRow& r : kPatrollingEnemies) {
    const engine::Vec3 s = scene.find(std::string(r.name))->localScale();
    EXPECT_EQ(std::abs(s.x), std::abs(r.scaleRightX)) << r.name;
    EXPECT_EQ(s.y, r.scaleY) << r.name;
  }
  const engine::GameObject& pendulum = *scene.find("Pendulum");
  EXPECT_NE(pendulum.rotation().z, 0.0f) << "the pendulum was kicked and swings";
}

}  // namespace
