// Loading Tiled maps into scenes: placement, units, components and fields, references,
// templates, prefabs, the class key of each Tiled version, and the scene factory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/content/store.h"
#include "engine/loader/tiled_loader.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics.h"
#include "tests/engine/content_test_types.h"
#include "tests/support/harness.h"

namespace {

using namespace content_test;
using engine::ContentError;
using engine::GameObject;

// Loads maps from the fixture folder, from text and from a temporary folder, and checks the scenes
// that come out. The first tests share scenes/basic.tmj and look in turn at its placement, its
// fields, and its templates and prefabs. Those on finer points build a small map as text, pass it
// through loadText and print or search the errors with joined. One test rewrites its files between
// loads from the same store, and the last loads through engine::Game. All but the first two of
// these kinds of input use the test registry just the same.
const std::string kRoot = BONEYARD_TEST_FIXTURES "/content";

// One store, made on first use, serves all the tests that call this, so files kept by it may be
// shared between them.
std::shared_ptr<const engine::ContentStore> fixtures() {
  static auto store = testing_support::contentAt({kRoot});
  return store;
}

// Puts each error on a line of its own, so a test can print them all or search for a message
// without caring which error carries it.
std::string joined(const std::vector<ContentError>& errors) {
  std::string out;
  for (const auto& e : errors) out += e.text() + "\n";
  return out;
}

// The path given here is the one the text is loaded under. Callers pass a fresh error list for
// each load, since they judge the load by what is in it.
std::unique_ptr<engine::Scene> loadText(const std::string& text, std::vector<ContentError>& errors) {
  return engine::loadTiledSceneFromText(fixtures(), text, "scenes/inline.tmj", "inline", 0, testRegistry(), errors);
}

template <class T>
T* component(const GameObject& o) {
  return o.getComponent<T>();
}

// Positions come from divisions and rotations in floating point, so they are compared with a small
// tolerance.
void expectAt(const GameObject& o, float x, float y) {
  EXPECT_NEAR(o.position().x, x, 1e-4) << o.name();
  EXPECT_NEAR(o.position().y, y, 1e-4) << o.name();
}

TEST(ContentLoader, BasicFixturePlacesObjectsInWorldUnits) {
  std::vector<ContentError> errors;
  auto scene = engine::loadTiledScene(fixtures(), "scenes/basic.tmj", "basic", 3, testRegistry(), errors);
  ASSERT_TRUE(scene) << joined(errors);
  EXPECT_EQ(scene->buildIndex(), 3);
  EXPECT_EQ(engine::PhysicsWorld::of(*scene).gravity().y, -20.0f);

  // pixelsPerUnit 16; rectangles are placed by their centre, y up.
  const GameObject& player = *scene->findById(1);
  // At 16 pixels per unit this is a rectangle of 32 by 48 pixels with its top-left corner at pixel
  // (32, 64): the centre is (48, 88), which gives 3 and, with y turned up, -5.5.
  expectAt(player, 3.0f, -5.5f);
  EXPECT_EQ(player.size(), (engine::Vec2{2, 3}));
  EXPECT_EQ(player.tag(), "Player");
  EXPECT_EQ(player.layer(), engine::layerIndex("Player"));

  // Marker: a point, parented to the player with its world position kept.
  const GameObject& marker = *scene->find("Marker");
  EXPECT_EQ(marker.parent(), &player);
  // This is the world position, pixel (40, 112) of the map. Being a child of the player must not
  // shift it.
  expectAt(marker, 2.5f, -7.0f);
  EXPECT_EQ(marker.size(), (engine::Vec2{0, 0}));

  // Spinner: turned 90° clockwise about its top-left corner; size divided by |scale|.
  const GameObject& spinner = *scene->find("Spinner");
  // The rectangle covers 4 by 2 units, so its centre lies (2, -1) from the top-left corner. Turned
  // 90° clockwise that becomes (-1, -2), and from the corner at (10, -2) it leads to (9, -4).
  expectAt(spinner, 9.0f, -4.0f);
  EXPECT_NEAR(spinner.rotation().angleZ(), -3.14159265f / 2, 1e-5);
  // The minus sign, a mirroring, stays in the scale. The size uses the absolute value: 4 / 2 = 2
  // wide and 2 / 0.5 = 4 high.
  EXPECT_EQ(spinner.localScale().x, -2.0f);
  EXPECT_EQ(spinner.localScale().y, 0.5f);
  EXPECT_NEAR(spinner.size().x, 2.0f, 1e-5);
  EXPECT_NEAR(spinner.size().y, 4.0f, 1e-5);

  // Lamp: in a group layer offset by (16, -8) px; its object class adds the component.
  const GameObject& lamp = *scene->find("Lamp");
  // The group's offset is worth (1, 0.5) units, as -8 pixels means upwards, so the lamp itself
  // stands at (0.5, -0.5) in its layer.
  expectAt(lamp, 1.5f, 0.0f);
  ASSERT_TRUE(component<FxBody>(lamp));
  // Naming the class on the object gives no values, so the mass is the default.
  EXPECT_EQ(component<FxBody>(lamp)->mass, 1.0f);
}

TEST(ContentLoader, FieldsOfEveryKindAndReferences) {
  std::vector<ContentError> errors;
  auto scene = engine::loadTiledScene(fixtures(), "scenes/basic.tmj", "basic", 0, testRegistry(), errors);
  ASSERT_TRUE(scene) << joined(errors);
  const GameObject& player = *scene->find("Player");
  const FxMover* m = component<FxMover>(player);
  ASSERT_TRUE(m);
  // The map's values differ from the defaults 2.5, 3, true and "none", so a field that was skipped
  // would be noticed.
  EXPECT_EQ(m->speed, 7.5f);
  EXPECT_EQ(m->count, 4);
  EXPECT_FALSE(m->active);
  EXPECT_EQ(m->label, "hero");
  EXPECT_EQ(m->tint.r, 1.0f);
  EXPECT_EQ(m->tint.g, 0.0f);
  // Colours are written as #AARRGGBB, so the alpha is the first byte, here 128 of 255.
  EXPECT_NEAR(m->tint.a, 128.0f / 255.0f, 1e-6);
  EXPECT_EQ(m->target, scene->find("Marker"));
  // The list keeps the order in which the map names the objects.
  ASSERT_EQ(m->waypoints.size(), 2u);
  EXPECT_EQ(m->waypoints[0], scene->find("Marker"));
  EXPECT_EQ(m->waypoints[1], scene->find("Crate"));
  // The layers named in the map become one bit each in a single mask.
  EXPECT_EQ(m->mask, engine::layerBit(engine::layerIndex("Ground")) | engine::layerBit(engine::layerIndex("Enemy")));
  EXPECT_EQ(m->data, "data/path.json");  // relative to content/, whatever the map's folder
  EXPECT_EQ(m->sprite, "bone");
  EXPECT_EQ(component<FxRequired>(player)->point, scene->find("Marker"));
  EXPECT_EQ(component<FxBody>(player)->mass, 2.0f);
}

TEST(ContentLoader, TemplatesMergeAndPrefabsInstanceAtTheirHost) {
  std::vector<ContentError> errors;
  auto scene = engine::loadTiledScene(fixtures(), "scenes/basic.tmj", "basic", 0, testRegistry(), errors);
  ASSERT_TRUE(scene) << joined(errors);

  // Template: name, size and tag from the template, position and the body's mass from the instance.
  const GameObject& crate = *scene->find("Crate");
  EXPECT_EQ(crate.tag(), "Crate");
  expectAt(crate, 13.5f, -13.5f);
  ASSERT_EQ(crate.components().size(), 1u);
  EXPECT_EQ(component<FxBody>(crate)->mass, 5.0f);

  // Prefab: its objects at the host's position, with ids after the map's own.
  const GameObject& left = *scene->find("Left");
  const GameObject& right = *scene->find("Right");
  expectAt(left, 21.5f, -10.0f);
  expectAt(right, 23.5f, -10.0f);
  EXPECT_GT(left.id(), 6);
  EXPECT_NE(left.id(), right.id());
  EXPECT_EQ(component<FxMover>(left)->target, &right);                    // an id inside the prefab
  EXPECT_EQ(component<FxRequired>(right)->point, scene->find("Marker"));  // a name across the scene
  EXPECT_EQ(scene->objects().size(), 8u);
}

// One object with a class key, in the form each Tiled version writes.
std::string mapWith(const std::string& objectJson, const std::string& mapProps = "") {
  // The extra map properties are put in just before "layers", so a text passed for them must end
  // in a comma.
  return R"({"type":"map","orientation":"orthogonal",)" + mapProps +
         R"("layers":[{"type":"objectgroup","name":"L","objects":[)" + objectJson + "]}]}";
}

TEST(ContentLoader, APrefabIsParsedOnceALoadAndWhatALoadParsesIsBounded) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("boneyard-prefabs-" + std::to_string(::getpid()));
  fs::create_directories(folder / "prefabs");
  fs::create_directories(folder / "scenes");
  // A prefab of one object and 450,000 values the loader passes over: 18 MB parsed, more than
  // the store keeps, so only the load's own copy spares parsing it again for each instance.
  std::string junk = "[0";
  for (int k = 1; k < 450000; ++k) junk += ",0";
  junk += "]";
  auto prefab = [&](const std::string& name) {
    std::ofstream(folder / "prefabs" / (name + ".tmj"))
        << R"({"type": "map", "junk": )" << junk
        << R"(, "layers": [{"type": "objectgroup", "objects": [{"id": 1, "name": ")" << name << R"("}]}]})";
  };
  auto host = [](int id, const std::string& name) {
    return R"({"id": )" + std::to_string(id) +
           R"(, "properties": [{"name": "prefab", "type": "file", "value": "../prefabs/)" + name + R"(.tmj"}]})";
  };
  for (const char* name : {"big", "b1", "b2", "b3"}) prefab(name);
  std::string many, distinct;
  for (int id = 1; id <= 40; ++id) many += (id > 1 ? "," : "") + host(id, "big");
  for (int id = 1; id <= 4; ++id)
    distinct += (id > 1 ? "," : "") + host(id, id == 4 ? "big" : "b" + std::to_string(id));
  const auto store = testing_support::contentAt({folder.string()});
  std::vector<ContentError> errors;
  auto scene =
      engine::loadTiledSceneFromText(store, mapWith(many), "scenes/many.tmj", "many", 0, testRegistry(), errors);
  ASSERT_TRUE(scene) << joined(errors);
  EXPECT_EQ(scene->objects().size(), 80u);
  // Four files of 18 MB parsed each: past what one load may hold, said once.
  errors.clear();
  EXPECT_FALSE(engine::loadTiledSceneFromText(store, mapWith(distinct), "scenes/distinct.tmj", "distinct", 0,
                                              testRegistry(), errors));
  ASSERT_EQ(errors.size(), 1u) << joined(errors);
  EXPECT_NE(errors[0].text().find("scenes/distinct.tmj: its templates and prefabs take more than 64 MiB parsed, more "
                                  "than one scene may (the last one read: " +
                                  store->where("prefabs/big.tmj") + ")"),
            std::string::npos)
      << errors[0].text();
  fs::remove_all(folder);
}

TEST(ContentLoader, ObjectClassFromEachTiledVersion) {
  for (const char* key : {"type", "class"}) {
    std::vector<ContentError> errors;
    // With the key "class" the object reads {"id":1,"name":"A","class":"FxBody"}. Both spellings
    // must add the component.
    auto scene = loadText(mapWith(std::string(R"({"id":1,"name":"A",")") + key + R"(":"FxBody"})"), errors);
    ASSERT_TRUE(scene) << key << ": " << joined(errors);
    EXPECT_TRUE(component<FxBody>(*scene->find("A"))) << key;
  }
}

TEST(ContentLoader, ClassNamedByPropertyWhenTiledDroppedTheType) {
  // Tiled without our project writes class properties without "propertytype"; defaults fill
  // the members it leaves out, and '#' tells two components of a kind apart.
  std::vector<ContentError> errors;
  auto scene = loadText(mapWith(R"({"id":1,"name":"A","properties":[
      {"name":"FxBody","type":"class","value":{"mass":4}},
      {"name":"FxBody#2","type":"class","value":{}},
      {"name":"FxMover","type":"class","value":{"speed":1}}]})"),
                        errors);
  ASSERT_TRUE(scene) << joined(errors);
  const GameObject& a = *scene->find("A");
  std::vector<float> masses;
  // A lookup by type returns one component, so the list is walked to see both bodies. Their order
  // follows the properties: 4 from the first, the default 1 from the empty second.
  for (const auto& c : a.components())
    if (auto* b = dynamic_cast<FxBody*>(c.get())) {
      masses.push_back(b->mass);
    }
  EXPECT_EQ(masses, (std::vector<float>{4, 1}));
  const FxMover* m = component<FxMover>(a);
  EXPECT_EQ(m->speed, 1.0f);
  // Only speed was given, so this and the fields below must hold their defaults.
  EXPECT_EQ(m->count, 3);
  EXPECT_EQ(m->label, "none");
  EXPECT_EQ(m->tint, (engine::Color{1, 1, 1, 1}));
}

TEST(ContentLoader, DefaultUnitsAndGravity) {
  std::vector<ContentError> errors;
  auto scene = loadText(mapWith(R"({"id":1,"name":"A","x":64,"y":32,"width":32,"height":64})"), errors);
  ASSERT_TRUE(scene) << joined(errors);
  // The centre is (64 + 16) / 32 = 2.5 across and (32 + 32) / 32 = 2 down, which is -2 with y up.
  expectAt(*scene->find("A"), 2.5f, -2.0f);  // 32 pixels per unit
  EXPECT_NEAR(engine::PhysicsWorld::of(*scene).gravity().y, -9.81f, 1e-6);
}

TEST(ContentLoader, MalformedJsonGivesLineAndColumn) {
  // The faults are a missing comma, a wrong closing bracket, a misspelt literal and a text that
  // just ends. Most lie after a line break, so the line count is tested along with the column.
  const std::vector<std::string> texts = {
      "{ \"type\":\"map\",\n  \"layers\":[\n    { \"type\":\"objectgroup\" \"objects\":[] }\n  ]\n}",
      "{\n\n   ]",
      "{\"a\":\n  tru }",
      "{\"layers\": [",
  };
  for (const std::string& text : texts) {
    std::vector<ContentError> errors;
    EXPECT_FALSE(loadText(text, errors));
    ASSERT_EQ(errors.size(), 1u) << text;
    // nlohmann counts lines and columns itself; ours, from the byte offset, must agree.
    std::string theirs;
    // The parser's own exception supplies the position to compare with. If it accepted the text,
    // theirs would stay empty and the search below would fail.
    try {
      const auto parsed = nlohmann::json::parse(text);
      (void)parsed;
    } catch (const nlohmann::json::parse_error& e) {
      theirs = e.what();
    }
    const std::string& message = errors[0].message;
    ASSERT_EQ(message.rfind("malformed JSON at line ", 0), 0u) << message;
    const std::string where = message.substr(std::string("malformed JSON at ").size(),
                                             message.find(':') - std::string("malformed JSON at ").size());
    // The colon is part of the search so that column 3 cannot match column 36.
    EXPECT_NE(theirs.find(where + ":"), std::string::npos) << where << " vs " << theirs;
  }
}

// Parses are kept across loads; an edit must show at once, even one that keeps the file's size
// and lands within the file system's timestamp granularity, and a broken edit must not fall
// back on the old parse.
TEST(ContentLoader, EditedMapsAndTemplatesAreReadAfreshOnTheNextLoad) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("boneyard-kept-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "scenes");
  fs::create_directories(root / "templates");
  auto write = [](const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::trunc) << text; };
  auto templ = [](int mass, int speed) {
    return R"({"type":"template","object":{"name":"Thing","width":32,"height":32,"properties":[)"
           R"({"name":"FxBody","propertytype":"FxBody","type":"class","value":{"mass":)" +
           std::to_string(mass) +
           "}},"
           R"({"name":"FxMover","propertytype":"FxMover","type":"class","value":{"speed":)" +
           std::to_string(speed) + R"(,"count":4}}]}})";
  };
  // The instance overrides one member of the template's FxMover: the other stays the template's.
  auto map = [](int x) {
    return R"({"type":"map","layers":[{"type":"objectgroup","name":"L","objects":[{"id":1,"x":)" + std::to_string(x) +
           R"(,"y":0,"template":"../templates/thing.tx","properties":[)"
           R"({"name":"FxMover","propertytype":"FxMover","type":"class","value":{"count":7}}]}]}]})";
  };
  write(root / "templates/thing.tx", templ(3, 2));
  write(root / "scenes/kept.tmj", map(32));
  const auto store = testing_support::contentAt({root.string()});

  struct Step {
    const char* what;
    std::string mapText, templateText;
    float x, mass, speed;  // expected; mass < 0: the load must fail
  };
  const std::vector<Step> steps = {
      {"first load", map(32), templ(3, 2), 1.5f, 3, 2},
      {"the same files again", map(32), templ(3, 2), 1.5f, 3, 2},
      {"the map moved (same size)", map(64), templ(3, 2), 2.5f, 3, 2},
      {"the template changed (same size)", map(64), templ(5, 9), 2.5f, 5, 9},
      {"the template broken", map(64), templ(5, 9).substr(0, 40), 0, -1, 0},
      {"the template mended", map(64), templ(5, 9), 2.5f, 5, 9},
  };
  for (const Step& step : steps) {
    write(root / "scenes/kept.tmj", step.mapText);
    write(root / "templates/thing.tx", step.templateText);
    std::vector<ContentError> errors;
    auto scene = engine::loadTiledScene(store, "scenes/kept.tmj", "kept", 0, testRegistry(), errors);
    if (step.mass < 0) {
      EXPECT_FALSE(scene) << step.what;
      EXPECT_NE(joined(errors).find("thing.tx: malformed JSON"), std::string::npos)
          << step.what << ": " << joined(errors);
      continue;
    }
    ASSERT_TRUE(scene) << step.what << ": " << joined(errors);
    const GameObject& thing = *scene->find("Thing");
    EXPECT_NEAR(thing.position().x, step.x, 1e-4) << step.what;
    EXPECT_EQ(component<FxBody>(thing)->mass, step.mass) << step.what;
    EXPECT_EQ(component<FxMover>(thing)->speed, step.speed) << step.what;
    EXPECT_EQ(component<FxMover>(thing)->count, 7) << step.what;
  }
  fs::remove_all(root);
}

// Enums arrive as their index, component references as the component itself, checked once.
TEST(ContentLoader, TypedFieldsResolveOrSayWhatIsWrong) {
  auto map = [](const std::string& link) {
    return R"({"type":"map","layers":[{"type":"objectgroup","objects":[
      {"id":1,"name":"A","properties":[{"name":"FxBody","type":"class","value":{}}]},
      {"id":2,"name":"B","properties":[{"name":"FxBody","type":"class","value":{"mass":4}}]},
      {"id":3,"name":"Plain"},
      {"id":4,"name":"Link","properties":[{"name":"FxLink","type":"class","value":)" +
           link + "}]}]}]}";
  };
  struct Case {
    const char* link;
    const char* problem;  // "" when it loads
  };
  const Case cases[] = {
      {R"({"gait":"swim","body":2,"bodies":"B, A"})", ""},
      {R"({"body":"A"})", ""},  // the default gait; a reference by unique name
      {R"({"gait":"run","body":2})", R"(FxLink.gait: expected one of "walk", "fly", "swim", got the string "run")"},
      {R"({"gait":3,"body":2})", R"(FxLink.gait: expected one of "walk", "fly", "swim", got number)"},
      {R"({"body":3})", R"(FxLink.body: object "Plain" has no FxBody)"},
      {R"({"body":2,"bodies":"A, Plain"})", R"(FxLink.bodies: object "Plain" has no FxBody)"},
      {R"({})", "FxLink.body must be set (an object of the scene with a FxBody)"},
  };
  for (const Case& c : cases) {
    std::vector<ContentError> errors;
    auto scene = loadText(map(c.link), errors);
    if (*c.problem) {
      EXPECT_FALSE(scene) << c.link;
      EXPECT_NE(joined(errors).find(c.problem), std::string::npos) << c.link << ":\n" << joined(errors);
      continue;
    }
    ASSERT_TRUE(scene) << c.link << ": " << joined(errors);
    const FxLink* link = scene->find("Link")->getComponent<FxLink>();
    if (std::string(c.link).find("swim") != std::string::npos) {
      EXPECT_EQ(link->gait, FxLink::Gait::Swim);
      EXPECT_EQ(link->body, scene->find("B")->getComponent<FxBody>());
      ASSERT_EQ(link->bodies.size(), 2u);
      EXPECT_EQ(link->bodies[0]->mass, 4);
      EXPECT_EQ(link->bodies[1], scene->find("A")->getComponent<FxBody>());
    } else {
      EXPECT_EQ(link->gait, FxLink::Gait::Fly);
      EXPECT_EQ(link->body, scene->find("A")->getComponent<FxBody>());
    }
  }
}

TEST(ContentLoader, FactoryLoadsIntoTheGameAndRefusesBrokenScenes) {
  // The name "broken" is given to the game although it has no file, so the failure comes from the
  // factory's load and not from an unknown scene name.
  engine::Game game({"basic", "broken"}, engine::tiledSceneFactory(fixtures(), testRegistry()));
  ASSERT_TRUE(game.loadNow("basic"));
  EXPECT_TRUE(game.scene()->find("Player"));
  EXPECT_FALSE(game.loadNow("broken"));  // no scenes/broken.tmj
  // After the failed load the game holds no scene at all: "basic" is not kept, and pointers into
  // it must not be used any more.
  EXPECT_EQ(game.scene(), nullptr);
  ASSERT_FALSE(game.errors().empty());
  EXPECT_NE(game.errors()[0].text().find("scenes/broken.tmj: cannot be opened"), std::string::npos)
      << game.errors()[0].text();
}

}  // namespace
