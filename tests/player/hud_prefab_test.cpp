// The HUD prefab and the health bar template as a level uses them: the left/right controls
// feed "Horizontal", the pause button calls pauseGame, and the bar shows its level's pool.
#include <gtest/gtest.h>

#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/loader/tiled_loader.h"
#include "engine/ui/widgets.h"
#include "flow/health_pool.h"
#include "tests/support/harness.h"

namespace {

// A small level that uses content in both ways: object 1 brings in the HUD through its prefab
// property, and object 2 is an instance of the bar template that adds its level's own bar class.
// The ../templates paths are relative to the scene path given to the loader.
constexpr const char* kLevel = R"({"type":"map","orientation":"orthogonal","width":10,"height":10,"tilewidth":32,
  "tileheight":32,"layers":[{"type":"objectgroup","name":"hud","objects":[
    {"id":1,"name":"Hud","x":0,"y":0,"point":true,
     "properties":[{"name":"prefab","type":"file","value":"../templates/hud.tmj"}]},
    {"id":2,"template":"../templates/health_bar.tx","x":0,"y":0,
     "properties":[{"name":"HealthBarScript6","type":"class","propertytype":"HealthBarScript6","value":{}}]},
    {"id":3,"name":"Exit","x":256,"y":0,"width":64,"height":128,
     "properties":[{"name":"BoxCollider2D","type":"class","value":{"isTrigger":true}},
                   {"name":"endLevel6","type":"class","value":{}}]}]}]})";

TEST(HudPrefab, LoadsWithItsControlsPauseButtonAndALevelsBar) {
  testing_support::ensureSdl();
  engine::Time::reset();
  std::vector<engine::ContentError> errors;
  auto scene = engine::loadTiledSceneFromText(testing_support::gameContent(), kLevel, "scenes/HudTest.tmj", "level6", 6,
                                              testing_support::registry(), errors);
  for (const auto& e : errors) ADD_FAILURE() << e.text();
  ASSERT_NE(scene, nullptr);

  int horizontal = 0;
  for (const char* name : {"LeftButton", "RightButton"}) {
    auto* b = scene->find(name) ? scene->find(name)->getComponent<engine::AxisButton>() : nullptr;
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->axis, "Horizontal");
    horizontal += static_cast<int>(b->value);
  }
  EXPECT_EQ(horizontal, 0) << "one control feeds -1, the other +1";
  ASSERT_NE(scene->find("Joystick"), nullptr);
  EXPECT_NE(scene->find("Joystick")->getComponent<engine::Joystick>(), nullptr);

  auto* pause = scene->find("PauseButton")->getComponent<engine::Button>();
  ASSERT_NE(pause, nullptr);
  EXPECT_TRUE(pause->pauseButton) << "the pause key presses the HUD's pause button";
  std::string problem;
  ASSERT_TRUE(pause->bind(problem)) << problem;
  EXPECT_TRUE(pause->press());
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  EXPECT_TRUE(pause->press());
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);

  scene->runPendingStarts();
  EXPECT_EQ(HealthPools::pool(6), 200.0f) << "the template's instance carries the level's bar class";
  HealthPools::pool(6) = 50;
  scene->runUpdates();
  EXPECT_EQ(scene->find("HealthBar")->getComponent<engine::Image>()->fillAmount(), 0.25f);
}

}  // namespace
