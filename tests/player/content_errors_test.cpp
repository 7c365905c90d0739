// Missing parts of the player's set-up are content errors of the scene file, found when the
// scene loads, so the frame tick never meets them.
#include "tests/support/content_errors.h"

#include <gtest/gtest.h>

#include "engine/loader/tiled_loader.h"
#include "tests/support/scene_kit.h"

namespace {

using testing_support::loadErrors;
using testing_support::mentions;

// One load has to report several faults together. Object 1 has a controller alone, so both
// components and both references are absent. Object 3 has the components and points both
// references at the plain Sign, which takes the joystick check past "is it set" to "does that
// object hold a Joystick".
TEST(ContentErrors, PlayerWithoutBodyAnimatorGroundCheckOrJoystick) {
  const auto errors = loadErrors(R"(
    {"id":1,"name":"Player","x":0,"y":0,"width":32,"height":32,"properties":[
      {"name":"PlayerController","type":"class","propertytype":"PlayerController","value":{"speed":8}}]},
    {"id":2,"name":"Sign","x":64,"y":0,"width":32,"height":32},
    {"id":3,"name":"Player2","x":0,"y":64,"width":32,"height":32,"properties":[
      {"name":"Rigidbody2D","type":"class","propertytype":"Rigidbody2D","value":{}},
      {"name":"Animator","type":"class","propertytype":"Animator","value":{}},
      {"name":"PlayerController","type":"class","propertytype":"PlayerController",
       "value":{"groundCheckPoint":2,"joystick":2}}]})");
  for (const auto& e : errors) SCOPED_TRACE(e);
  // This line also pins the scene path at the front of the message; the lines after it match from
  // the object onwards.
  EXPECT_TRUE(mentions(errors, "scenes/Broken.tmj: object 1 \"Player\"", "needs a Rigidbody2D"));
  EXPECT_TRUE(mentions(errors, "object 1 \"Player\"", "needs an Animator"));
  EXPECT_TRUE(mentions(errors, "object 1 \"Player\"", "groundCheckPoint must be set"));
  EXPECT_TRUE(mentions(errors, "object 1 \"Player\"", "joystick must be set"));
  EXPECT_TRUE(mentions(errors, "object 3 \"Player2\"", "joystick: object \"Sign\" has no Joystick"));
}

// Running writes the facing scale (6 or -6 across, 6 up): a player of another scale would
// change size on its first step.
TEST(ContentErrors, PlayerScale) {
  struct Case {
    const char* scale;   // the object's scale properties
    const char* expect;  // "" : the player loads
  };
  const Case cases[] = {
      {R"({"name":"scaleX","type":"float","value":6},{"name":"scaleY","type":"float","value":6},)", ""},
      {R"({"name":"scaleX","type":"float","value":-6},{"name":"scaleY","type":"float","value":6},)", ""},
      {"", "the object's scale is (1, 1); running sets it to (6, 6) or (-6, 6)"},
      {R"({"name":"scaleX","type":"float","value":6},{"name":"scaleY","type":"float","value":-6},)",
       "the object's scale is (6, -6)"},
      {R"({"name":"scaleX","type":"float","value":3},{"name":"scaleY","type":"float","value":3},)",
       "the object's scale is (3, 3)"},
  };
  for (const Case& c : cases) {
    const auto errors = testing_support::sceneErrors(std::string(R"(
      {"id":1,"name":"Stick","x":0,"y":0,"point":true,"properties":[
        {"name":"Joystick","type":"class","propertytype":"Joystick","value":{}}]},
      {"id":2,"name":"Player","x":0,"y":0,"width":32,"height":32,"properties":[)") +
                                                         c.scale + R"(
        {"name":"Rigidbody2D","type":"class","propertytype":"Rigidbody2D","value":{}},
        {"name":"SpriteRenderer","type":"class","propertytype":"SpriteRenderer","value":{"sprite":"player_idle1"}},
        {"name":"Animator","type":"class","propertytype":"Animator","value":{"controller":"player"}},
        {"name":"PlayerController","type":"class","propertytype":"PlayerController",
         "value":{"groundCheckPoint":1,"joystick":1}}]})",
                                                     0);
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    SCOPED_TRACE(std::string(c.scale) + "\n" + all);
    if (*c.expect == 0) {
      EXPECT_TRUE(errors.empty());
    } else {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_TRUE(mentions(errors, "object 2 \"Player\"", c.expect));
    }
  }
}

// Two kinds of missing partner are covered: the camera lacks a reference in its own value, while
// the sound manager and the bar lack another component on their own object. Each message must name
// the object that has to be changed, so the expectations match on id and name together.
TEST(ContentErrors, CameraWithoutTargetAndSoundManagerWithoutSource) {
  const auto errors = loadErrors(R"(
    {"id":1,"name":"Camera","x":0,"y":0,"point":true,"properties":[
      {"name":"MainCamera","type":"class","propertytype":"MainCamera","value":{}}]},
    {"id":2,"name":"Sound","x":0,"y":0,"point":true,"properties":[
      {"name":"SoundManagerScript","type":"class","propertytype":"SoundManagerScript","value":{}}]},
    {"id":3,"name":"Bar","x":0,"y":0,"point":true,"properties":[
      {"name":"HealthBarScript7","type":"class","propertytype":"HealthBarScript7","value":{}}]})");
  EXPECT_TRUE(mentions(errors, "object 1 \"Camera\"", "characterPosition must be set"));
  EXPECT_TRUE(mentions(errors, "object 2 \"Sound\"", "needs an AudioSource"));
  EXPECT_TRUE(mentions(errors, "object 3 \"Bar\"", "needs an Image"));
}

}  // namespace
