// The player controller on real Box2D: velocity and facing from the axis, the jump from the
// joystick, the animation parameters, and the camera follow.
#include "player/player_controller.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene.h"
#include "engine/input/control_components.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics.h"
#include "engine/render/animator.h"
#include "player/main_camera.h"
#include "tests/support/content_errors.h"
#include "tests/support/scene_kit.h"

namespace {

using engine::Vec2;
using engine::Vec3;

// Layers are looked up by name. kGround is used twice in the rig, as the ground's layer and,
// turned into a bit, as the mask of the player's ground check.
const int kGround = engine::layerIndex("Ground");
const int kPlayerLayer = engine::layerIndex("Player");

// Player box at scale 1 (world units); at the facing scale 6 it is 0.9 x 1.5, feet 0.75 below
// the centre. The ground's top is at y = 0.5.
constexpr float kHalfHeightAt6 = 0.75f;
// The ground box is 1 high and centred on the origin, so its top is 0.5, and a standing player's
// centre is at 0.5 + 0.75 = 1.25.
constexpr float kOnGroundY = 0.5f + kHalfHeightAt6;
// The feet are then at 5.25, far beyond the check radius of 0.1 from the ground.
constexpr float kInAirY = 6;

// Builds the ground, a stick and a player wired to both. speed and jumpSpeed are left unset, so
// the velocities expected by the tests rest on the type's defaults of 10.
void buildRig(engine::Scene& s, Vec3 playerAt, Vec3 playerScale) {
  auto& ground = s.createObject("Ground");
  ground.setLayer(kGround);
  auto& gc = ground.addComponent<engine::BoxCollider2D>();
  gc.width = 200;
  gc.height = 1;

  auto& stick = s.createObject("Joystick");
  stick.addComponent<engine::Joystick>().deadZone = 0;  // the tests set exact stick values

  auto& p = s.createObject("Player");
  p.setTag("Player");
  p.setLayer(kPlayerLayer);
  p.setPosition(playerAt);
  p.setLocalScale(playerScale);
  p.addComponent<engine::Rigidbody2D>().fixedRotation = true;
  auto& box = p.addComponent<engine::BoxCollider2D>();
  // At scale 6 this becomes 0.15 * 6 = 0.9 wide and 0.25 * 6 = 1.5 high. A change here must be
  // matched in kHalfHeightAt6.
  box.width = 0.15f;
  box.height = 0.25f;
  p.addComponent<engine::Animator>();

  auto& feet = s.createObject("GroundCheck");
  // Placed in world units before it gets its parent. For a player at 1.25 the point is at 0.5,
  // exactly on the ground's top.
  feet.setPosition({playerAt.x, playerAt.y - kHalfHeightAt6, 0});
  feet.setParent(&p);

  auto& pc = kit::add<PlayerController>(p, "PlayerController");
  kit::set(pc, "groundCheckPoint", kit::object(&feet));
  kit::set(pc, "joystick", kit::object(&stick));
  pc.groundCheckRadius = 0.1f;
  pc.groundLayer = engine::layerBit(kGround);
}

struct Rig {
  testing_support::TestGame t;
  engine::GameObject* player = nullptr;
  PlayerController* pc = nullptr;
  engine::Rigidbody2D* rb = nullptr;
  engine::Animator* anim = nullptr;
  engine::Joystick* stick = nullptr;

  explicit Rig(Vec3 at, Vec3 scale = {6, 6, 0}) {
    t.scene("Test", [=](engine::Scene& s) { buildRig(s, at, scale); });
    if (!t.load("Test")) throw std::runtime_error("test scene refused");
    player = &t.object("Player");
    pc = player->getComponent<PlayerController>();
    rb = player->getComponent<engine::Rigidbody2D>();
    anim = player->getComponent<engine::Animator>();
    stick = t.object("Joystick").getComponent<engine::Joystick>();
  }
  /// Puts the axis exactly on `h` (the easing settles within one long step).
  static void axis(float h) {
    engine::VirtualAxes::setAxisTarget(engine::VirtualAxes::axisId("Horizontal"), engine::VirtualAxes::kSourceScript,
                                       h);
    engine::VirtualAxes::update(1.0f);
  }
};

// h is the axis value, sceneScale the scale the player is loaded with, and vx and scale what one
// update must leave behind.
struct MotionCase {
  const char* name;
  float h;
  Vec3 sceneScale;
  float vx;
  Vec3 scale;
};

class Motion : public ::testing::TestWithParam<MotionCase> {};

// update is called directly with no physics step, so gravity cannot touch the vertical -3. The
// starting 7 across is no row's answer, so a velocity that was left alone or added to would fail.
TEST_P(Motion, VelocityFacingAndSpeedFromTheAxis) {
  const MotionCase& c = GetParam();
  Rig r({0, kInAirY, 0}, c.sceneScale);
  Rig::axis(c.h);
  r.rb->setVelocity({7, -3});
  r.pc->update();
  EXPECT_EQ(r.rb->velocity(), (Vec2{c.vx, -3})) << "the vertical velocity is the body's own";
  EXPECT_EQ(r.player->localScale(), c.scale);
  EXPECT_EQ(r.anim->getFloat("Speed"), std::fabs(c.vx));
  EXPECT_GE(r.anim->getFloat("Speed"), 0.0f);
}

// vx is the axis times the default speed: 0.5 * 10 = 5. A moving axis replaces the whole scale
// with (6, 6, 0) or (-6, 6, 0), z included, and does not just flip the sign it finds. A zero axis
// writes no scale, so even (2, 3, 1) survives.
INSTANTIATE_TEST_SUITE_P(
    Table, Motion,
    ::testing::Values(MotionCase{"right_half", 0.5f, {1, 1, 1}, 5, {6, 6, 0}},
                      MotionCase{"left_half", -0.5f, {1, 1, 1}, -5, {-6, 6, 0}},
                      MotionCase{"full_right_replaces_a_mirrored_scene_scale", 1, {-2.5f, 4, 1}, 10, {6, 6, 0}},
                      MotionCase{"full_left_replaces_scale_magnitude", -1, {6, 6, 0}, -10, {-6, 6, 0}},
                      MotionCase{"zero_keeps_facing_left", 0, {-6, 6, 0}, 0, {-6, 6, 0}},
                      MotionCase{"zero_keeps_any_scene_scale", 0, {2, 3, 1}, 0, {2, 3, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// grounded chooses the starting height and is also what the ground check must report.
struct JumpCase {
  const char* name;
  float stick;
  bool grounded;
  float h;
  Vec2 velocity;  // after the frame tick, from a start of (0, -3)
};

class JumpRule : public ::testing::TestWithParam<JumpCase> {};

// The fall of -3 tells the outcomes apart: a jump replaces it with 10, it does not add to give 7,
// and no jump leaves it as it was.
TEST_P(JumpRule, JumpsOnlyFromGroundWithTheStickAtTheThreshold) {
  const JumpCase& c = GetParam();
  Rig r({0, c.grounded ? kOnGroundY : kInAirY, 0});
  Rig::axis(c.h);
  r.stick->setRaw(0, c.stick);
  // The threshold rows depend on the exact float, so the test first makes sure the stick, with its
  // dead zone of 0, passes the value through unchanged.
  ASSERT_EQ(r.stick->vertical(), c.stick);
  r.rb->setVelocity({0, -3});
  r.pc->update();
  EXPECT_EQ(r.rb->velocity(), c.velocity);
  EXPECT_EQ(r.pc->touchingGround(), c.grounded);
  EXPECT_EQ(r.anim->getBool("onGround"), c.grounded) << "the second check, before any step, still finds ground";
}

// nextafter gives the largest float below 0.1f, so the first two rows together show that the
// threshold itself counts as a jump. In the running rows both parts are set in one tick: -1 * 10 =
// -10 across and 10 up.
INSTANTIATE_TEST_SUITE_P(
    Table, JumpRule,
    ::testing::Values(JumpCase{"exactly_threshold_jumps", 0.1f, true, 0, {0, 10}},
                      JumpCase{"just_below_threshold_stays", std::nextafter(0.1f, 0.0f), true, 0, {0, -3}},
                      JumpCase{"full_stick_in_the_air_does_nothing", 1, false, 0, {0, -3}},
                      JumpCase{"running_jump_keeps_running_velocity", 1, true, 0.5f, {5, 10}},
                      JumpCase{"running_left_jump", 0.5f, true, -1, {-10, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

// Jump has no ground condition of its own; that rule applies when update decides, as the airborne
// JumpRule row shows. It sets the vertical part and keeps the 3 across.
TEST(PlayerController, JumpInTheAirStillSetsTheJumpSpeed) {
  Rig r({0, kInAirY, 0});
  r.rb->setVelocity({3, -4});
  r.pc->Jump();
  EXPECT_EQ(r.rb->velocity(), (Vec2{3, 10}));
  ASSERT_NE(testing_support::registry().find("PlayerController")->findMethod("Jump"), nullptr)
      << "Jump is bindable to a button";
}

// Runs whole frames with physics, where the other jump tests call update once. The stick is held
// for 11 frames and let go before the landing, since a stick still up on the ground would start
// another jump.
TEST(PlayerController, HeldStickJumpsOnceFromGroundThenFallsBackAndLands) {
  Rig r({0, kOnGroundY, 0});
  r.t.frames(30);  // settle on the ground
  ASSERT_TRUE(r.pc->touchingGround());
  r.stick->setRaw(0, 1);
  r.t.frames(1);
  // Half the jump speed of 10 is asked for, because the frame may already include some gravity.
  EXPECT_GT(r.rb->velocity().y, 5.0f);
  r.t.frames(10);
  EXPECT_FALSE(r.pc->touchingGround());
  EXPECT_FALSE(r.anim->getBool("onGround"));
  // This is the height after those 11 frames, not the top of the arc.
  const float peak = r.player->position().y;
  EXPECT_GT(peak, kOnGroundY + 1);
  r.stick->setRaw(0, 0);
  ASSERT_TRUE(r.t.runUntil([&] { return r.pc->touchingGround(); }, 300));
  // Extra frames let the body come to rest before its height is compared.
  r.t.frames(20);
  EXPECT_TRUE(r.anim->getBool("onGround"));
  EXPECT_NEAR(r.player->position().y, kOnGroundY, 0.05f);
}

TEST(PlayerController, LoadCheckNamesAJoystickObjectWithoutAJoystick) {
  const auto problems = testing_support::loadErrors(R"(
    {"id":1,"name":"Sign","x":0,"y":0,"point":true},
    {"id":2,"name":"Player","x":0,"y":0,"width":32,"height":32,"properties":[
      {"name":"SpriteRenderer","type":"class","propertytype":"SpriteRenderer","value":{"sprite":"player_idle1"}},
      {"name":"Rigidbody2D","type":"class","propertytype":"Rigidbody2D","value":{}},
      {"name":"Animator","type":"class","propertytype":"Animator","value":{"controller":"player"}},
      {"name":"scaleX","type":"float","value":-6},{"name":"scaleY","type":"float","value":6},
      {"name":"PlayerController","type":"class","propertytype":"PlayerController",
       "value":{"groundCheckPoint":1,"joystick":1}}]})");
  ASSERT_EQ(problems.size(), 1u) << "the joystick is the only fault";
  EXPECT_NE(problems[0].find("object 2 \"Player\": PlayerController.joystick: object \"Sign\" has no Joystick"),
            std::string::npos)
      << problems[0];

  const engine::ComponentType& type = *testing_support::registry().find("PlayerController");
  EXPECT_EQ(type.requiresOnObject, (std::vector<std::string>{"Rigidbody2D", "Animator"}));
  EXPECT_TRUE(type.findField("groundCheckPoint")->required);
  EXPECT_TRUE(type.findField("joystick")->required);
  EXPECT_EQ(std::get<float>(type.findField("speed")->defaultValue), 10.0f);
  EXPECT_EQ(std::get<float>(type.findField("jumpSpeed")->defaultValue), 10.0f);
  for (const char* hidden : {"movement", "rigidBody", "isTouchingGround", "playerAnimation"})
    EXPECT_EQ(type.findField(hidden), nullptr) << hidden << " is private";
}

// The scene has no ground, so nothing stops the player, whose height changes all the while as the
// camera stays at 3.
TEST(MainCamera, FollowsXWithoutBoundAndKeepsItsHeightAndDepth) {
  testing_support::TestGame t;
  t.scene("Test", [](engine::Scene& s) {
    auto& p = s.createObject("Player");
    p.setPosition({0, 4, 0});
    p.addComponent<engine::Rigidbody2D>().fixedRotation = true;
    p.addComponent<engine::BoxCollider2D>();
    auto& cam = s.createObject("Camera");
    cam.setPosition({0, 3, -10});
    kit::set(kit::add(cam, "MainCamera"), "characterPosition", kit::object(&p));
  });
  ASSERT_TRUE(t.load("Test"));
  auto& p = t.object("Player");
  auto& cam = t.object("Camera");
  p.getComponent<engine::Rigidbody2D>()->setVelocity({-40, 12});  // leftwards past the level's start, and up
  for (int i = 0; i < 120; ++i) {
    t.frames(1);
    // Compared exactly in every frame: a camera that read the player's position before the frame's
    // movement would be one frame behind and fail.
    ASSERT_EQ(cam.position(), (Vec3{p.position().x, 3, -10})) << "frame " << i;
  }
  // At 40 units a second, -50 is passed after 1.25 seconds, which proves there is no left bound on
  // the way.
  EXPECT_LT(p.position().x, -50.0f);
  ASSERT_NE(testing_support::registry().find("MainCamera")->findField("characterPosition"), nullptr);
}

}  // namespace
