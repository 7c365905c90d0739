// The example of docs/developing.md ("Adding a component"), compiled and run: a new component,
// its registration, a map that uses it, and its operation called by name. Change both together.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/loader/tiled_loader.h"
#include "tests/support/harness.h"

// ---- drifter.h (in the game: hazards/drifter.h)
/// Drifter: moves its object sideways at `speed` world units a second; Reverse turns it back.
class Drifter : public engine::Component {
 public:
  float speed = 2;  ///< world units per second, positive to the right

  void update() override;
  void Reverse() { speed = -speed; }
};

/// Registers Drifter with its field and its operation.
void registerDrifter(engine::Registry& registry);

// ---- drifter.cpp
void Drifter::update() {
  engine::Vec3 p = gameObject().position();
  p.x += speed * engine::Time::deltaTime();
  gameObject().setPosition(p);
}

void registerDrifter(engine::Registry& registry) {
  registry.add<Drifter>("Drifter")
      .doc("Moves its object sideways at a steady speed; Reverse turns it back")
      .field("speed", &Drifter::speed, "World units per second, positive to the right")
      .method<&Drifter::Reverse>("Reverse");
}
// ---- end of the example

namespace {

TEST(ComponentExample, ADrifterFromAMapMovesAndReversesByName) {
  engine::Registry registry;
  registerDrifter(registry);
  // A Tiled object carrying the component as a class property, its field set by content.
  const std::string map = R"({"type":"map","orientation":"orthogonal","layers":[{"type":"objectgroup","name":"L",
    "objects":[{"id":1,"name":"Cloud","x":0,"y":0,"properties":[
      {"name":"Drifter","propertytype":"Drifter","type":"class","value":{"speed":3}}]}]}]})";
  std::vector<engine::ContentError> errors;
  auto scene = engine::loadTiledSceneFromText(testing_support::gameContent(), map, "scenes/example.tmj", "example", 0,
                                              registry, errors);
  ASSERT_TRUE(scene) << (errors.empty() ? std::string() : errors.front().text());
  engine::GameObject& cloud = *scene->find("Cloud");
  auto* drifter = cloud.getComponent<Drifter>();
  ASSERT_NE(drifter, nullptr);
  EXPECT_EQ(drifter->speed, 3.0f) << "the map's value, not the default";

  engine::Time::reset();
  auto frame = [&] {
    engine::Time::beginFrame(0.05f);
    scene->runPendingStarts();
    scene->runUpdates();
    scene->runTimersAndRemovals();
  };
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_NEAR(cloud.position().x, 3.0f, 1e-4) << "3 units/s for 1 s";

  ASSERT_TRUE(scene->invoke(*drifter, "Reverse", 0)) << "the operation is registered by name";
  for (int i = 0; i < 10; ++i) frame();
  // The call runs with the frame's timers, after the ticks: one more step forward, then nine back.
  EXPECT_NEAR(cloud.position().x, 3.0f + 0.15f - 9 * 0.15f, 1e-4);
  EXPECT_FALSE(scene->invoke(*drifter, "Jump", 0)) << "a name it does not have";
}

}  // namespace
