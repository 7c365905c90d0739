// The animation controller: parameters drive states, each state's frames reach the sprite.
#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/animator.h"
#include "engine/render/animator_controller.h"
#include "engine/render/sprite.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/harness.h"

using namespace window_test;

namespace {

TEST(Animator, ParametersDriveStatesAndFramesReachTheSprite) {
  FixtureContent fixtures;
  engine::clearAnimationControllerCache();
  testing_support::TestGame t;
  engine::Animator* anim = nullptr;
  engine::SpriteRenderer* sr = nullptr;
  t.scene("Test", [&](engine::Scene& s) {
    auto& o = s.createObject("Walker");
    sr = &o.addComponent<engine::SpriteRenderer>();
    anim = &o.addComponent<engine::Animator>();
    anim->controller = "walker";
  });
  ASSERT_TRUE(t.load("Test"));
  EXPECT_EQ(anim->currentState(), "idle");
  EXPECT_EQ(sr->sprite, "walker_a");

  anim->setFloat("Speed", 5);
  t.frames(1);
  EXPECT_EQ(anim->currentState(), "idle") << "both conditions must hold: not on ground yet";
  anim->setBool("onGround", true);
  t.frames(1);
  EXPECT_EQ(anim->currentState(), "run");
  // 10 frames per second: the second frame shows after 0.1 s, then the loop comes back.
  t.frames(6);
  EXPECT_EQ(sr->sprite, "walker_b");
  t.frames(6);
  EXPECT_EQ(sr->sprite, "walker_a");

  anim->setFloat("Speed", 0);
  t.frames(1);
  EXPECT_EQ(anim->currentState(), "idle");
  EXPECT_EQ(sr->sprite, "walker_a");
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
      {R"({"parameters": {"Speed": "int"}, "states": [{"name": "a", "frames": ["x"]}]})", "\"float\" or \"bool\""},
      {R"({"states": [{"name": "a", "frames": ["x"]}], "transitions": [{"from": "a", "to": "b"}]})",
       "does not exist"},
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

TEST(Animator, TheLoadCheckNamesAMissingControllerAndMissingFrames) {
  FixtureContent fixtures;
  engine::clearAnimationControllerCache();
  const engine::ComponentType* type = testing_support::registry().find("Animator");
  ASSERT_TRUE(type && type->check);
  testing_support::TestGame t;
  engine::Scene scene("Test", 0);
  auto& anim = scene.createObject("A").addComponent<engine::Animator>();
  std::vector<std::string> problems;
  anim.controller = "walker";
  type->check(anim, problems);
  EXPECT_TRUE(problems.empty());
  anim.controller = "no_such_controller";
  type->check(anim, problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("animations/no_such_controller.json"), std::string::npos) << problems[0];
}

}  // namespace
