// Every hazard class is placed by its name, with exactly its public fields, and a missing
// part of its object is a content error of the scene file.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/loader/tiled_loader.h"
#include "hazards/bobbing.h"
#include "hazards/damage_zone.h"
#include "hazards/falling.h"
#include "hazards/patrol.h"
#include "hazards/pickup.h"
#include "tests/hazards/hazard_kit.h"
#include "tests/support/content_errors.h"

namespace {

using testing_support::loadErrors;
using testing_support::mentions;

// An unknown type gives an empty set, the same as a class without fields, so callers must check
// first that the type exists.
std::set<std::string> fieldsOf(std::string_view type) {
  const engine::ComponentType* t = testing_support::registry().find(type);
  std::set<std::string> out;
  if (t)
    for (const auto& f : t->fields) out.insert(f.name);
  return out;
}

TEST(HazardRegistry, EveryClassByItsCaseSensitiveNameWithItsPublicFields) {
  using Fields = std::set<std::string>;
  const Fields respawn{"Respawn"}, none{};
  std::vector<std::pair<std::string, Fields>> expected;
  for (const auto& r : kPatrollingEnemies) expected.emplace_back(r.name, respawn);
  for (const auto& r : kMovers) expected.emplace_back(r.name, r.declaresRespawn ? respawn : none);
  for (const auto& r : kBobbingHazards) expected.emplace_back(r.name, Fields{"freq", "amp"});
  for (const auto& r : kFallingHazards) expected.emplace_back(r.name, none);
  for (const auto& r : kDamageZones) expected.emplace_back(r.name, r.declaresRespawn ? respawn : none);
  for (const auto& r : kHealthPickups) expected.emplace_back(r.name, none);
  expected.emplace_back("PlankFall", none);
  expected.emplace_back("ColourHit", none);
  expected.emplace_back("Pendulum", Fields{"leftPushRange", "rightPushRange", "velocityThreshold"});
  // The counts are written out, 138 in all, because the loops above take whatever the tables hold:
  // a row lost from a table would otherwise go unnoticed.
  ASSERT_EQ(expected.size(), 87u + 7 + 9 + 10 + 12 + 10 + 3);
  for (const auto& [name, fields] : expected) {
    ASSERT_NE(testing_support::registry().find(name), nullptr) << name;
    EXPECT_EQ(fieldsOf(name), fields) << name;
  }
  // Near misses in case or spelling, such as "ghost1" beside Ghost1, must not resolve.
  for (const char* absent : {"UDM2", "udm2", "Udm", "weedM3", "WeedM", "ghost1", "Plankfall", "Spike"})
    EXPECT_EQ(testing_support::registry().find(absent), nullptr) << absent;
  // The two planks are different classes: a falling hazard of pool 2 and the dropping plank.
  auto lower = testing_support::registry().create("plankFall");
  auto upper = testing_support::registry().create("PlankFall");
  // The casts tell the two families apart; a null from create would give a null cast and fail the
  // check without a crash.
  EXPECT_NE(dynamic_cast<FallingHazard*>(lower.get()), nullptr);
  EXPECT_NE(dynamic_cast<PlankFall*>(upper.get()), nullptr);
  EXPECT_NE(testing_support::registry().find("PlankFall")->findMethod("DropPlatform"), nullptr);
}

TEST(HazardRegistry, RespawnIsSettableAndReadByNothing) {
  testing_support::TestGame t;
  t.scene("Test", [](engine::Scene& s) {
    for (int respawn : {0, 7}) {
      engine::GameObject& o = s.createObject("Ghost" + std::to_string(respawn));
      o.setPosition({49, 0, 0});
      auto& c = hk::add(o, "Ghost1");
      c.type()->findField("Respawn")->set(c, respawn);
      EXPECT_EQ(static_cast<PatrollingEnemy&>(c).Respawn, respawn);
    }
  });
  ASSERT_TRUE(t.load("Test"));
  t.frames(30, 0.05f);
  EXPECT_EQ(t.object("Ghost0").position(), t.object("Ghost7").position());
  EXPECT_EQ(t.object("Ghost0").localScale(), t.object("Ghost7").localScale());
}

// One Tiled object in JSON whose only property is the class, with no field values and no sprite or
// collider described. The type is pasted in unescaped, so it must hold no quotes or backslashes.
std::string object(int id, std::string_view type) {
  const std::string t(type);
  return R"({"id":)" + std::to_string(id) + R"(,"name":"Thing)" + std::to_string(id) +
         R"(","x":0,"y":0,"width":32,"height":32,"properties":[{"name":")" + t +
         R"(","type":"class","propertytype":")" + t + R"(","value":{}}]})";
}

TEST(HazardRegistry, MissingPartsAreContentErrorsNamingTheObject) {
  const struct {
    const char* type;
    std::vector<const char*> needs;
  } cases[] = {
      {"Ghost7", {"Collider2D"}},
      {"UpDown", {"Collider2D"}},
      {"rockFall", {"Rigidbody2D", "Collider2D"}},
      {"PlankFall", {"Rigidbody2D", "Collider2D"}},
      {"Pendulum", {"Rigidbody2D"}},
      {"stake", {"Collider2D"}},
      {"Bone", {"Collider2D"}},
      {"ColourHit", {"SpriteRenderer", "Collider2D"}},
  };
  std::string objects;
  int id = 0;
  for (const auto& c : cases) {
    if (id > 0) objects += ",";
    ++id;
    objects += object(id, c.type);
  }
  const auto errors = loadErrors(objects);
  id = 0;
  for (const auto& c : cases) {
    ++id;
    for (const char* kind : c.needs)
      EXPECT_TRUE(mentions(errors, "object " + std::to_string(id) + " \"Thing" + std::to_string(id) + "\"",
                           std::string("needs a ") + kind))
          << c.type << " without " << kind;
  }
}

}  // namespace
