// The Tiled templates of content/templates/hazards: every one loads through the real map
// loader, places the class its file is named after, and the scene of all of them runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/tiled_loader.h"
#include "engine/core/time.h"
#include "engine/physics/physics.h"
#include "engine/render/sprite.h"
#include "hazards/patrol.h"
#include "tests/hazards/hazard_kit.h"

namespace fs = std::filesystem;

namespace {

const fs::path kContent = BONEYARD_SOURCE_CONTENT;

std::vector<fs::path> templates() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kContent / "templates" / "hazards"))
    if (e.path().extension() == ".tx") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

/// A map beside the real scenes with one instance of each template, 40 units apart.
std::string mapOf(const std::vector<fs::path>& files) {
  std::string objects;
  int id = 0;
  for (const fs::path& f : files) {
    if (id > 0) objects += ",";
    ++id;
    const std::string rel = fs::relative(f, kContent / "scenes").generic_string();
    objects += R"({"id":)" + std::to_string(id) + R"(,"template":")" + rel + R"(","x":)" +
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
  std::vector<fs::path> files;
  std::vector<engine::ContentError> errors;
  engine::Game game{{"Test"}, [this](std::string_view name, int index, std::vector<engine::ContentError>& out) {
                      const std::string path = (kContent / "scenes" / "Templates.tmj").string();
                      auto s = engine::loadTiledSceneFromText(mapOf(templates()), path, name, index,
                                                              testing_support::registry(), out);
                      for (const auto& e : out) ADD_FAILURE() << e.text();
                      return s;
                    }};
};

TEST_F(TemplateGame, EveryTemplatePlacesItsClassWithItsSprite) {
  engine::Scene& scene = *game.scene();
  for (const fs::path& f : files) {
    const std::string cls = f.stem().string();
    SCOPED_TRACE(f.generic_string());
    const engine::GameObject* o = scene.find(cls);
    ASSERT_NE(o, nullptr) << "the object is named after its class";
    bool placed = false;
    for (const auto& c : o->components()) placed = placed || c->typeName() == cls;
    EXPECT_TRUE(placed);
    const auto* sr = o->getComponent<engine::SpriteRenderer>();
    ASSERT_NE(sr, nullptr);
    EXPECT_EQ(f.parent_path().filename().string(), sr->sprite) << "kept in the folder of its sprite";
    const bool scenery = cls == "clouds" || cls == "whale" || cls == "iceM";
    EXPECT_EQ(o->getComponent<engine::Collider2D>() != nullptr, !scenery);
  }
}

TEST_F(TemplateGame, HangingThingsStayHeldAndPatrollersKeepTheirClassScale) {
  engine::Scene& scene = *game.scene();
  const std::vector<std::string> hanging = {"SpikeFall", "plankFall", "AnchorFall", "rockFall", "forkFall", "PlankFall"};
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
