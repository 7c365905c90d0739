// The physics layer with real Box2D, driven through whole frames of the game loop.
#include "engine/physics/physics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/content/store.h"
#include "engine/core/registry.h"
#include "engine/core/time.h"
#include "engine/loader/tiled_loader.h"
#include "engine/physics/box2d_access.h"
#include "engine/physics/layers.h"
#include "tests/support/harness.h"

using engine::BoxCollider2D;
using engine::CircleCollider2D;
using engine::Collider2D;
using engine::Collision2D;
using engine::Component;
using engine::GameObject;
using engine::HingeJoint2D;
using engine::layerBit;
using engine::layerIndex;
using engine::PolygonCollider2D;
using engine::Rigidbody2D;
using engine::Scene;
using engine::Vec2;
using engine::Vec3;
using testing_support::TestGame;

namespace {

/// Counts the contact hooks of its object.
struct Recorder : Component {
  // One entry per hook call, so the size counts entries and a repeated contact with the same
  // collider shows up as another element. The pointers do not own the colliders and are only good
  // for comparing while the scene lives.
  std::vector<Collider2D*> triggers;  // the other collider of each trigger contact
  std::vector<Collision2D> collisions;
  void onTriggerEnter(Collider2D& other) override { triggers.push_back(&other); }
  void onCollisionEnter(const Collision2D& c) override { collisions.push_back(c); }
};

/// Moves its object toward `targetX` by writing its position on every tick, as patrols do.
struct Mover : Component {
  // World x to reach. With the default speed of 0 the step below is 0 and the object stays where
  // it is, whatever the target.
  float targetX = 0;
  float speed = 0;  // world units per second
  void update() override {
    Vec3 p = gameObject().position();
    const float step = speed * engine::Time::deltaTime();
    // The clamp shortens the last step so the object lands on the target instead of swinging
    // around it. At speed 4 a frame of 1/60 s allows about 0.067 units, and a remaining distance
    // of 0.02 moves by just 0.02. A negative speed would turn the bounds around, which std::clamp
    // does not allow.
    p.x += std::clamp(targetX - p.x, -step, step);
    // Written on every tick, even once the target is reached, so the physics layer keeps seeing
    // position writes from code that change nothing.
    gameObject().setPosition(p);
  }
};

// A 40x1 box centred at y = -0.5: its top lies at y = 0 and it spans x from -20 to 20. It gets no
// Rigidbody2D, so it stays put and contacts with it report a null rigidbody.
GameObject& addGround(Scene& s) {
  GameObject& g = s.createObject("Ground");
  g.setLayer(layerIndex("Ground"));
  g.setPosition({0, -0.5f, 0});
  auto& box = g.addComponent<BoxCollider2D>();
  box.width = 40;
  box.height = 1;
  return g;
}

/// A dynamic 1x1 box standing on the ground (its bottom at y = 0).
GameObject& addPlayer(Scene& s, float x = 0) {
  GameObject& p = s.createObject("Player");
  p.setTag("Player");
  p.setLayer(layerIndex("Player"));
  p.setPosition({x, 0.5f, 0});
  // Fixed rotation keeps the box upright, so the resting height stays at half the box, 0.5.
  p.addComponent<Rigidbody2D>().fixedRotation = true;
  auto& box = p.addComponent<BoxCollider2D>();
  box.width = box.height = 1;
  return p;
}

// Reaches past the engine's components to the Box2D body, for state they do not show here, such as
// the sleep flags. Box2D's world owns the body, so the pointer must not be kept after the object
// is removed.
b2Body* bodyOf(GameObject& o) { return engine::Box2DAccess::body(engine::PhysicsWorld::of(o.scene()), o); }

TEST(Physics, KinematicTriggerMovedIntoRestingPlayerReportsOncePerEntry) {
  TestGame t;
  t.scene("Test", [](Scene& s) {
    addGround(s);
    addPlayer(s).addComponent<Recorder>();
    GameObject& h = s.createObject("Hazard");
    h.setLayer(layerIndex("Hazard"));
    // The right edge starts at x = -5.5 and the player's left edge is at -0.5, so nothing touches
    // until the mover is sent across.
    h.setPosition({-6, 0.5f, 0});
    h.addComponent<Rigidbody2D>().bodyType = engine::BodyType::Kinematic;
    auto& box = h.addComponent<BoxCollider2D>();
    box.width = box.height = 1;
    box.isTrigger = true;
    h.addComponent<Recorder>();
    // The target equals the starting place, so the hazard idles until the legs below give it
    // somewhere to go.
    h.addComponent<Mover>().targetX = -6;
  });
  ASSERT_TRUE(t.load("Test"));
  GameObject& player = t.object("Player");
  GameObject& hazard = t.object("Hazard");
  // These references point into the loaded scene; they hold because neither object is removed
  // during the test.
  auto& playerHits = *player.getComponent<Recorder>();
  auto& hazardHits = *hazard.getComponent<Recorder>();
  auto& mover = *hazard.getComponent<Mover>();
  mover.speed = 4;

  // Two seconds at rest: with Box2D's defaults both bodies would be asleep by now, and a body
  // moved by SetTransform into a sleeping one begins no contact at all. The player stays awake;
  // the idle trigger is kept asleep (Box2D need not solve it), and the awake player still finds
  // it, as the legs below show.
  t.frames(120);
  EXPECT_NEAR(player.position().y, 0.5f, 0.02f);
  EXPECT_NEAR(bodyOf(player)->GetLinearVelocity().Length(), 0.0f, 1e-3f);
  EXPECT_TRUE(bodyOf(player)->IsAwake());
  EXPECT_FALSE(bodyOf(hazard)->IsAwake());
  EXPECT_FALSE(bodyOf(player)->IsSleepingAllowed());
  EXPECT_FALSE(bodyOf(hazard)->IsSleepingAllowed());
  EXPECT_TRUE(playerHits.triggers.empty());

  // One move of the hazard, with running totals for the contacts rather than the number added by
  // this leg.
  struct Leg {
    float targetX;
    std::size_t expected;  // trigger contacts on each side once the leg is done
  };
  // Both boxes are 1 wide, so they overlap while the hazard is less than 1 from x = 0. Going to 0
  // enters once; 0.3 and -0.2 stay inside and add nothing; 6 leaves; 0 enters a second time; -6
  // leaves; the last 0 makes three.
  const Leg legs[] = {{0, 1}, {0.3f, 1}, {-0.2f, 1}, {6, 1}, {0, 2}, {-6, 2}, {0, 3}};
  for (const Leg& leg : legs) {
    mover.targetX = leg.targetX;
    // 240 frames are 4 s, enough for 16 units at speed 4. The longest leg is 6 units, so the
    // hazard arrives and then rests there for a while before the counts are read.
    t.frames(240);
    ASSERT_NEAR(hazard.position().x, leg.targetX, 1e-4f);
    EXPECT_EQ(playerHits.triggers.size(), leg.expected) << "after moving to x = " << leg.targetX;
    EXPECT_EQ(hazardHits.triggers.size(), leg.expected) << "after moving to x = " << leg.targetX;
  }
  EXPECT_EQ(playerHits.triggers.front(), hazard.getComponent<Collider2D>());
  EXPECT_EQ(hazardHits.triggers.front(), player.getComponent<Collider2D>());
  // The player may well have collisions recorded, since it stands on the ground. The check is
  // therefore that none of them names the hazard, not that the list is empty.
  for (const Collision2D& c : playerHits.collisions) EXPECT_NE(c.gameObject, &hazard) << "a trigger does not collide";
  EXPECT_NEAR(player.position().x, 0, 1e-3f) << "a trigger does not push";
}

// A kinematic trigger moved by a velocity (not by writes of its position) is no idle trigger:
// kept asleep, Box2D would neither move it nor find what it moves into. A hazard sliding in,
// and an arm swinging down onto the player from above, each meet the resting player once.
TEST(Physics, AKinematicTriggerMovedByItsVelocityMovesAndMeetsThePlayer) {
  struct Case {
    const char* name;
    Vec2 velocity;
    float angular;  // radians per second
    Vec3 start;     // where the hazard's object stands
    float offsetX;  // its trigger box's offset from the object
    Vec2 end;       // where the trigger box is after a second
  };
  const float quarter = static_cast<float>(M_PI / 2);
  const Case cases[] = {
      {"sliding", {3, 0}, 0, {-3, 0.5f, 0}, 0, {0, 0.5f}},
      {"swinging", {0, 0}, -quarter, {0, 3, 0}, 2.5f, {0, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame t;
    t.scene("Test", [&](Scene& s) {
      addGround(s);
      addPlayer(s).addComponent<Recorder>();
      GameObject& h = s.createObject("Hazard");
      h.setLayer(layerIndex("Hazard"));
      h.setPosition(c.start);
      h.addComponent<Rigidbody2D>().bodyType = engine::BodyType::Kinematic;
      auto& box = h.addComponent<BoxCollider2D>();
      box.width = box.height = 0.5f;
      box.offsetX = c.offsetX;
      box.isTrigger = true;
    });
    ASSERT_TRUE(t.load("Test"));
    GameObject& hazard = t.object("Hazard");
    auto& rb = *hazard.getComponent<Rigidbody2D>();
    t.frames(60);  // at rest first: an idle trigger, asleep
    rb.setVelocity(c.velocity);
    rb.setAngularVelocity(c.angular);
    t.frames(30);
    EXPECT_TRUE(bodyOf(hazard)->IsAwake()) << "a moving trigger is solved";
    t.frames(30);
    const float a = hazard.rotation().angleZ();
    const Vec2 box{hazard.position().x + c.offsetX * std::cos(a), hazard.position().y + c.offsetX * std::sin(a)};
    EXPECT_NEAR(box.x, c.end.x, 0.05f);
    EXPECT_NEAR(box.y, c.end.y, 0.05f);
    EXPECT_EQ(t.object("Player").getComponent<Recorder>()->triggers.size(), 1u) << "it met the player once";
  }
}

TEST(Physics, CollisionContactReachesBothObjectsOnce) {
  TestGame t;
  t.scene("Test", [](Scene& s) {
    // The ground records too, so that both sides of the one contact can be compared.
    addGround(s).addComponent<Recorder>();
    GameObject& ball = s.createObject("Ball");
    ball.setPosition({1, 3, 0});
    ball.addComponent<Rigidbody2D>();
    ball.addComponent<CircleCollider2D>().radius = 0.5f;
    ball.addComponent<Recorder>();
  });
  ASSERT_TRUE(t.load("Test"));
  GameObject& ground = t.object("Ground");
  GameObject& ball = t.object("Ball");
  t.frames(180);  // falls, lands, rests
  EXPECT_NEAR(ball.position().y, 0.5f, 0.02f);

  // References to the live vectors inside the recorders, taken after the ball has come to rest; a
  // bounce or a repeated report would make either size differ from 1.
  const auto& onBall = ball.getComponent<Recorder>()->collisions;
  const auto& onGround = ground.getComponent<Recorder>()->collisions;
  ASSERT_EQ(onBall.size(), 1u);
  ASSERT_EQ(onGround.size(), 1u);
  EXPECT_EQ(onBall[0].gameObject, &ground);
  // In the data a hook receives, gameObject, collider and rigidbody describe the other side, while
  // otherCollider is the receiver's own. The ground's copy further down has the two colliders
  // swapped and the normal reversed.
  EXPECT_EQ(onBall[0].collider, ground.getComponent<Collider2D>());
  EXPECT_EQ(onBall[0].otherCollider, ball.getComponent<Collider2D>());
  EXPECT_EQ(onBall[0].rigidbody, nullptr) << "the ground has no Rigidbody2D";
  EXPECT_NEAR(onBall[0].normal.y, -1, 1e-3f) << "from the ball towards the ground";
  EXPECT_EQ(onGround[0].gameObject, &ball);
  EXPECT_EQ(onGround[0].collider, ball.getComponent<Collider2D>());
  EXPECT_EQ(onGround[0].otherCollider, ground.getComponent<Collider2D>());
  // The ball does have a Rigidbody2D, so the ground sees it here, where the ball saw null.
  EXPECT_EQ(onGround[0].rigidbody, ball.getComponent<Rigidbody2D>());
  EXPECT_NEAR(onGround[0].normal.y, 1, 1e-3f);
  EXPECT_TRUE(ball.getComponent<Recorder>()->triggers.empty());
}

TEST(Physics, ReleasingAHeldBodyIsNoNewBeginning) {
  // A plank held kinematic with a box lying on it: clearing the flag makes Box2D drop and
  // re-create the touching contact, which must not reach the hooks as a second landing.
  TestGame t;
  t.scene("Test", [](Scene& s) {
    GameObject& plank = s.createObject("Plank");
    // The plank is 0.5 high, so its top is at y = 2.25, which is also the underside of the 1x1
    // crate centred at 2.75. The two touch from the start, and the plank's underside is 1.75 above
    // the ground.
    plank.setPosition({0, 2, 0});
    auto& rb = plank.addComponent<Rigidbody2D>();
    // Set as a field while the scene is being built. Once the scene runs, the test changes the
    // state through setKinematic instead.
    rb.isKinematic = true;
    auto& box = plank.addComponent<BoxCollider2D>();
    box.width = 4;
    box.height = 0.5f;
    plank.addComponent<Recorder>();
    GameObject& crate = s.createObject("Crate");
    crate.setPosition({0, 2.75f, 0});
    crate.addComponent<Rigidbody2D>();
    auto& cbox = crate.addComponent<BoxCollider2D>();
    cbox.width = cbox.height = 1;
    crate.addComponent<Recorder>();
    addGround(s);
  });
  ASSERT_TRUE(t.load("Test"));
  GameObject& plank = t.object("Plank");
  auto& rb = *plank.getComponent<Rigidbody2D>();
  t.frames(60);
  EXPECT_TRUE(rb.kinematic());
  EXPECT_NEAR(plank.position().y, 2, 1e-5f) << "held in place against gravity";
  // The one contact so far is the crate's; the ground is still out of reach.
  ASSERT_EQ(plank.getComponent<Recorder>()->collisions.size(), 1u);

  rb.setKinematic(false);
  EXPECT_FALSE(rb.kinematic());
  // Ten frames are 1/6 s: long enough for the plank to drop visibly, too short to reach the
  // ground. The counts must therefore still be the ones from before the release.
  t.frames(10);
  EXPECT_LT(plank.position().y, 1.9f) << "released: falls";
  EXPECT_EQ(plank.getComponent<Recorder>()->collisions.size(), 1u);
  EXPECT_EQ(t.object("Crate").getComponent<Recorder>()->collisions.size(), 1u);
  t.frames(120);  // lands on the ground: one new contact for the plank
  EXPECT_EQ(plank.getComponent<Recorder>()->collisions.size(), 2u);
}

// The re-created contact of a type change is swallowed only while Box2D is re-creating it, the
// step of the change and the one after. A pair that came apart with the change (the held object
// moved away as it was let go) and meets again later begins anew; staying apart two steps is
// later enough.
TEST(Physics, APairApartSinceATypeChangeBeginsAnewWhenItMeetsAgain) {
  for (const int stepsApart : {2, 6}) {
    SCOPED_TRACE(std::to_string(stepsApart) + " steps apart");
    Scene s("Test", 0);
    engine::PhysicsWorld::of(s).setGravity({0, 0});
    GameObject& held = s.createObject("Held");
    held.setPosition({0, 0, 0});
    held.addComponent<Rigidbody2D>();
    auto& trigger = held.addComponent<BoxCollider2D>();
    trigger.width = trigger.height = 1;
    trigger.isTrigger = true;
    GameObject& crate = s.createObject("Crate");
    crate.setPosition({0.5f, 0, 0});
    crate.addComponent<Rigidbody2D>();
    auto& box = crate.addComponent<BoxCollider2D>();
    box.width = box.height = 1;
    auto& hits = crate.addComponent<Recorder>();
    s.runPendingStarts();
    auto step = [&] {
      engine::PhysicsWorld::of(s).step(engine::Time::kFixedStep);
      engine::PhysicsWorld::of(s).deliverContacts();
    };
    step();
    ASSERT_EQ(hits.triggers.size(), 1u);
    held.getComponent<Rigidbody2D>()->setKinematic(true);
    held.setPosition({10, 0, 0});
    for (int k = 0; k < stepsApart; ++k) step();
    EXPECT_EQ(hits.triggers.size(), 1u) << "apart: nothing begins";
    held.setPosition({0, 0, 0});
    step();
    step();
    EXPECT_EQ(hits.triggers.size(), 2u) << "back after " << stepsApart << " steps: a new beginning";
  }
}

TEST(Physics, RemovedObjectsContactsAreNeverDelivered) {
  // A contact involves two objects, so each of them is removed in turn, with the other left as the
  // one that might wrongly hear of it.
  for (const char* removed : {"Ball", "Ground"}) {
    SCOPED_TRACE(removed);
    // The scene is driven by hand instead of through whole frames, because the removal has to fall
    // between the physics step and the delivery of its contacts.
    Scene s("Test", 0);
    addGround(s).addComponent<Recorder>();
    GameObject& ball = s.createObject("Ball");
    ball.setPosition({0, 0.45f, 0});  // already touching: the first step begins the contact
    ball.addComponent<Rigidbody2D>();
    ball.addComponent<CircleCollider2D>().radius = 0.5f;
    ball.addComponent<Recorder>();
    // Needed before stepping; the count that follows confirms that both bodies exist by then, so
    // the step has a contact to begin.
    s.runPendingStarts();
    ASSERT_EQ(engine::PhysicsWorld::of(s).bodyCount(), 2);

    // Stepping and delivering are separate calls: hooks are run by deliverContacts, which leaves a
    // gap in which an object can disappear.
    engine::PhysicsWorld::of(s).step(engine::Time::kFixedStep);
    // Destroying does not finish the removal by itself. It is complete after runTimersAndRemovals,
    // as the body count of 1 then shows.
    s.destroy(*s.find(removed));
    s.runTimersAndRemovals();  // the object and its fixtures are gone before delivery
    ASSERT_EQ(engine::PhysicsWorld::of(s).bodyCount(), 1);
    engine::PhysicsWorld::of(s).deliverContacts();
    // Only one object is left in the scene, so the first one is the survivor, whichever was
    // removed.
    GameObject& survivor = *s.objects().front();
    EXPECT_TRUE(survivor.getComponent<Recorder>()->collisions.empty());
    // A second round makes sure the dropped contact was not merely held back for a later delivery.
    engine::PhysicsWorld::of(s).step(engine::Time::kFixedStep);
    engine::PhysicsWorld::of(s).deliverContacts();
    EXPECT_TRUE(survivor.getComponent<Recorder>()->collisions.empty());
  }
}

TEST(Physics, OverlapCircleFiltersByLayerMask) {
  TestGame t;
  t.scene("Test", [](Scene& s) {
    addGround(s);  // top at y = 0, layer Ground
    GameObject& enemy = s.createObject("Enemy");
    enemy.setLayer(layerIndex("Enemy"));
    enemy.setPosition({5, 1, 0});
    enemy.addComponent<Rigidbody2D>().bodyType = engine::BodyType::Kinematic;
    enemy.addComponent<CircleCollider2D>().radius = 0.5f;
    GameObject& bone = s.createObject("Bone");
    bone.setLayer(layerIndex("Pickup"));
    bone.setPosition({-5, 1, 0});
    auto& trigger = bone.addComponent<BoxCollider2D>();
    trigger.width = trigger.height = 1;
    trigger.isTrigger = true;
  });
  ASSERT_TRUE(t.load("Test"));
  t.frames(1);
  const engine::PhysicsWorld& world = engine::PhysicsWorld::of(t.active());
  const std::uint32_t ground = layerBit(layerIndex("Ground"));
  const std::uint32_t enemy = layerBit(layerIndex("Enemy"));
  const std::uint32_t pickup = layerBit(layerIndex("Pickup"));
  const std::uint32_t player = layerBit(layerIndex("Player"));
  struct Case {
    const char* what;
    Vec2 centre;
    float radius;
    std::uint32_t mask;
    bool expected;
  };
  const Case cases[] = {
      {"feet just above the ground", {0, 0.05f}, 0.1f, ground, true},
      {"too high above the ground", {0, 0.2f}, 0.1f, ground, false},
      {"ground under another layer's mask", {0, 0.05f}, 0.1f, enemy | player, false},
      {"ground in a mask of several layers", {0, 0.05f}, 0.1f, enemy | ground, true},
      {"empty mask, centre inside the ground", {0, -0.5f}, 1, 0, false},
      {"empty mask, point inside the ground", {0, -0.5f}, 0, 0, false},
      {"point inside the ground", {3, -0.1f}, 0, ground, true},
      {"point just above the ground", {3, 0.05f}, 0, ground, false},
      {"a radius reaches what a point misses", {5, 1.6f}, 0.2f, enemy, true},
      {"point outside the enemy circle", {5, 1.6f}, 0, enemy, false},
      {"point inside the enemy circle", {5.3f, 1.3f}, 0, enemy, true},
      {"point near the circle's box corner, outside", {5.45f, 1.45f}, 0, enemy, false},
      {"triggers count", {-5, 1}, 0.1f, pickup, true},
      {"trigger under another mask", {-5, 1}, 0.1f, ground | enemy, false},
  };
  for (const Case& c : cases) EXPECT_EQ(world.overlapCircle(c.centre, c.radius, c.mask), c.expected) << c.what;

  std::vector<Collider2D*> found;
  found.reserve(8);
  EXPECT_EQ(world.overlapCircleAll({0, 0.5f}, 6, ground | enemy | pickup, found), 3);
  EXPECT_EQ(found.size(), 3u);
  EXPECT_EQ(world.overlapCircleAll({0, 0.5f}, 6, enemy, found), 1);
  ASSERT_EQ(found.size(), 1u) << "cleared first";
  EXPECT_EQ(found[0], t.object("Enemy").getComponent<Collider2D>());
}

TEST(Physics, FixturesFollowTheScaleMagnitude) {
  TestGame t;
  t.scene("Test", [](Scene& s) {
    GameObject& zone = s.createObject("Zone");
    zone.setLayer(layerIndex("Hazard"));
    zone.setSize({1, 1});  // BoxCollider2D width and height 0 take the object's size
    auto& box = zone.addComponent<BoxCollider2D>();
    box.isTrigger = true;
    zone.addComponent<Recorder>();
    GameObject& ball = s.createObject("Ball");
    ball.setLayer(layerIndex("Enemy"));
    ball.setPosition({10, 0, 0});
    ball.setSize({2, 2});  // radius 0 takes half the width
    ball.addComponent<CircleCollider2D>();
    GameObject& p = s.createObject("Player");
    // With radius 0.1 this circle spans y from 0.8 to 1.0. That is clear of the zone's half-height
    // of 0.5 and inside it once the zone is doubled; zero gravity keeps it there.
    p.setPosition({0, 0.9f, 0});
    p.addComponent<Rigidbody2D>().gravityScale = 0;
    p.addComponent<CircleCollider2D>().radius = 0.1f;
  });
  ASSERT_TRUE(t.load("Test"));
  t.frames(1);
  const engine::PhysicsWorld& world = engine::PhysicsWorld::of(t.active());
  GameObject& zone = t.object("Zone");
  GameObject& ball = t.object("Ball");
  const std::uint32_t hazard = layerBit(layerIndex("Hazard"));
  const std::uint32_t enemy = layerBit(layerIndex("Enemy"));
  // Remembered so that the check after rescaling can tell a reshaped fixture from a newly created
  // one.
  auto* zoneFixture = engine::Box2DAccess::fixture(*zone.getComponent<Collider2D>());
  EXPECT_FALSE(world.overlapCircle({0, 0.9f}, 0, hazard)) << "half-height 0.5 at scale 1";
  EXPECT_TRUE(world.overlapCircle({10, 0.9f}, 0, enemy)) << "radius 1 from the object's width";
  // Outside radius 1 now, but inside once the ball's scale makes the radius 2, so the same point
  // shows the change.
  EXPECT_FALSE(world.overlapCircle({10, 1.5f}, 0, enemy));

  zone.setLocalScale({2, 2, 1});
  ball.setLocalScale({1, 2, 1});  // a circle takes the larger magnitude
  // A scale written by code reaches the fixtures when a frame runs, not at the moment of writing.
  t.frames(1);
  EXPECT_TRUE(world.overlapCircle({0, 0.9f}, 0, hazard)) << "half-height 1 at scale 2";
  EXPECT_FALSE(world.overlapCircle({0, 1.1f}, 0, hazard));
  EXPECT_TRUE(world.overlapCircle({10, 1.5f}, 0, enemy));
  EXPECT_EQ(engine::Box2DAccess::builtScale(*zone.getComponent<Collider2D>()), (Vec2{2, 2}));
  EXPECT_EQ(engine::Box2DAccess::fixture(*zone.getComponent<Collider2D>()), zoneFixture) << "reshaped in place";
  t.frames(2);
  // The fixture now reaches y = 1 and takes in the player. Exactly one entry also means that
  // reshaping did not begin the contact twice.
  EXPECT_EQ(zone.getComponent<Recorder>()->triggers.size(), 1u) << "grown around the player: one entry";

  // Mirroring keeps the magnitude: nothing is rebuilt and the trigger keeps its contact.
  zone.setLocalScale({-2, 2, 0});
  t.frames(5);
  EXPECT_EQ(engine::Box2DAccess::builtScale(*zone.getComponent<Collider2D>()), (Vec2{2, 2}));
  // Half-width and half-height are still 1, so a point near the corner remains inside.
  EXPECT_TRUE(world.overlapCircle({-0.9f, 0.9f}, 0, hazard));
  EXPECT_EQ(zone.getComponent<Recorder>()->triggers.size(), 1u);

  // At scale 0.5 the half-height is 0.25, so y = 0.3 is outside and 0.2 inside. The negative y
  // scale appears as 0.5 in the built scale, because only the magnitude counts.
  zone.setLocalScale({0.5f, -0.5f, 1});
  t.frames(1);
  EXPECT_FALSE(world.overlapCircle({0, 0.3f}, 0, hazard));
  EXPECT_TRUE(world.overlapCircle({0, 0.2f}, 0, hazard));
  EXPECT_EQ(engine::Box2DAccess::builtScale(*zone.getComponent<Collider2D>()), (Vec2{0.5f, 0.5f}));
}

TEST(Physics, WrittenPosesReachBodiesAndDynamicBodiesMoveTheirObjects) {
  TestGame t;
  t.scene("Test", [](Scene& s) {
    GameObject& spinner = s.createObject("Spinner");
    auto& rb = spinner.addComponent<Rigidbody2D>();
    // Without gravity or angular damping the rates stay constant, so the expected angle and
    // position are simply rate times simulated time.
    rb.gravityScale = 0;
    rb.angularDamping = 0;
    spinner.addComponent<CircleCollider2D>().radius = 0.5f;
    rb.setAngularVelocity(1.0f);  // before the body exists: applied when it is built
    rb.setVelocity({2, 0});
    GameObject& wall = s.createObject("Wall");
    wall.setLayer(layerIndex("Ground"));
    wall.setPosition({-20, 0, 0});
    wall.addComponent<BoxCollider2D>().width = 1;
    wall.getComponent<BoxCollider2D>()->height = 1;
  });
  ASSERT_TRUE(t.load("Test"));
  GameObject& spinner = t.object("Spinner");
  auto& rb = *spinner.getComponent<Rigidbody2D>();
  EXPECT_FLOAT_EQ(rb.angularVelocity(), 1.0f);
  // The step counter is not tied to this test's scene, so only the difference between two readings
  // is used.
  const long long before = engine::Time::fixedStepCount();
  t.frames(60);  // 1 s: about 50 steps of 0.02 s
  const float simulated = static_cast<float>(engine::Time::fixedStepCount() - before) * engine::Time::kFixedStep;
  // Frames of 1/60 s do not divide evenly into steps of 0.02 s, so the total may be one step off;
  // 0.021 allows for that. The checks below use the time really simulated, which lets them be much
  // tighter.
  EXPECT_NEAR(simulated, 1.0f, 0.021f);
  EXPECT_NEAR(spinner.rotation().angleZ(), simulated, 1e-3f) << "angular velocity is in radians per second";
  EXPECT_NEAR(spinner.position().x, 2.0f * simulated, 1e-3f);

  // A write by code teleports the body; the simulation goes on from there.
  spinner.setPosition({-5, 3, 0});
  spinner.setRotation(engine::Quat::fromAngleZ(0));
  t.frames(3);  // 0.05 s: the accumulator gives 2 or 3 steps
  EXPECT_NEAR(spinner.position().y, 3, 1e-4f);
  // Two steps are 0.04 s and three are 0.06 s, so at 2 units per second x ends near -4.92 or
  // -4.88. The bounds sit just outside these. Moving on at all shows that the written position did
  // not clear the velocity.
  EXPECT_GT(spinner.position().x, -5 + 2 * 0.039f);
  EXPECT_LT(spinner.position().x, -5 + 2 * 0.061f);

  // A static body moved by code is found at its new place.
  GameObject& wall = t.object("Wall");
  wall.setPosition({20, 0, 0});
  // The new place is carried over to the body during a frame; after it both queries must agree,
  // with nothing left behind at the old place.
  t.frames(1);
  const std::uint32_t ground = layerBit(layerIndex("Ground"));
  EXPECT_TRUE(engine::PhysicsWorld::of(t.active()).overlapCircle({20, 0}, 0, ground));
  EXPECT_FALSE(engine::PhysicsWorld::of(t.active()).overlapCircle({-20, 0}, 0, ground));
}

TEST(Physics, HingeKeepsItsAnchorAndLimits) {
  TestGame t;
  t.scene("Test", [](Scene& s) {
    GameObject& bob = s.createObject("Bob");
    bob.setPosition({2, 0, 0});
    bob.addComponent<Rigidbody2D>();
    bob.addComponent<CircleCollider2D>().radius = 0.25f;
    auto& hinge = bob.addComponent<HingeJoint2D>();
    // The anchor is relative to the object: Bob is at x = 2, so -2 puts the pivot at 0. With no
    // connectedBody the hinge is held by the world itself.
    hinge.anchorX = -2;  // pivot at the origin, fixed in the world

    GameObject& arm = s.createObject("Arm");
    arm.setPosition({10, 0, 0});
    arm.addComponent<Rigidbody2D>();
    auto& box = arm.addComponent<BoxCollider2D>();
    box.width = 2;
    box.height = 0.2f;
    auto& limited = arm.addComponent<HingeJoint2D>();
    // The arm is centred at x = 10 and 2 wide, so this anchor is its left end at x = 9, right
    // where the post stands.
    limited.anchorX = -1;
    limited.useLimits = true;
    // Limits are given in degrees, while angleZ, used in the checks below, is in radians.
    limited.lowerAngle = -30;
    limited.upperAngle = 30;
    GameObject& post = s.createObject("Post");
    post.setPosition({9, 0, 0});
    post.addComponent<BoxCollider2D>().width = 0.1f;
    post.getComponent<BoxCollider2D>()->height = 0.1f;
    // A plain pointer to another object of the scene, which is why removing the post later in the
    // test matters.
    limited.connectedBody = &post;
  });
  ASSERT_TRUE(t.load("Test"));
  GameObject& bob = t.object("Bob");
  GameObject& arm = t.object("Arm");
  float lowest = 0, minAngle = 0;
  // Checked frame by frame, so that a hinge which stretches and recovers, or an arm that
  // overshoots its limit for a moment, does not go unnoticed.
  for (int i = 0; i < 120; ++i) {
    t.frames(1);
    const Vec3 p = bob.position();
    EXPECT_NEAR(std::hypot(p.x, p.y), 2.0f, 0.02f) << "frame " << i;
    lowest = std::min(lowest, p.y);
    minAngle = std::min(minAngle, arm.rotation().angleZ());
  }
  EXPECT_LT(lowest, -1.9f) << "swings down through the bottom";
  // The arm swings down, to negative angles. The limit of -30 degrees is about -0.524 rad, and the
  // two bounds require the lowest angle to come within 0.02 of it: the arm reached the limit and
  // stopped there.
  EXPECT_GT(minAngle, -30 * 3.14159265f / 180 - 0.02f) << "stops at the lower limit";
  EXPECT_LT(minAngle, -30 * 3.14159265f / 180 + 0.02f);

  // Removing the object a hinge is connected to takes the joint with it, without a dangling pointer.
  t.active().destroy(t.object("Post"));
  t.frames(1);
  EXPECT_EQ(engine::Box2DAccess::joint(*arm.getComponent<HingeJoint2D>()), nullptr);
  t.frames(30);
  // The arm's centre is 1 from the pivot, so at the lower limit of -30 degrees it hangs at y =
  // -0.5. Anything lower is possible only once the hinge is gone.
  EXPECT_LT(arm.position().y, -0.5f) << "falls freely";
}

TEST(Physics, RegisteredTypesAndPolygonCheck) {
  engine::Registry& r = testing_support::registry();
  for (const char* name : {"Rigidbody2D", "BoxCollider2D", "CircleCollider2D", "PolygonCollider2D", "HingeJoint2D"}) {
    const engine::ComponentType* type = r.find(name);
    ASSERT_NE(type, nullptr) << name;
    EXPECT_FALSE(type->doc.empty()) << name;
    for (const auto& f : type->fields) EXPECT_FALSE(f.doc.empty()) << name << "." << f.name;
  }
  EXPECT_TRUE(r.isKind(*r.find("CircleCollider2D"), "Collider2D"));
  EXPECT_TRUE(r.isKind(*r.find("PolygonCollider2D"), "Collider2D"));
  EXPECT_FALSE(r.isKind(*r.find("Rigidbody2D"), "Collider2D"));
  EXPECT_NE(r.find("PolygonCollider2D")->findField("isTrigger"), nullptr);
  EXPECT_NE(r.find("Rigidbody2D")->findField("isKinematic"), nullptr);
  EXPECT_EQ(std::get<float>(r.find("Rigidbody2D")->findField("mass")->defaultValue), 0.0f);

  struct Case {
    const char* points;
    const char* problem;  // a fragment of the reported problem; empty: accepted
    std::size_t count;
  };
  const Case cases[] = {
      {"0,0 1,0 0,1", "", 3},
      {"  -1,-1   1,-1 1,1 -1,1 ", "", 4},
      {"0,0 0,1 1,0", "", 3},  // clockwise is fine
      {"0,0 1,0", "at least 3", 0},
      {"", "at least 3", 0},
      {"0,0 2,0 1,0.2 2,2 0,2", "not convex", 0},
      {"0,1 0.59,-0.81 -0.95,0.31 0.95,0.31 -0.59,-0.81", "not convex", 0},  // a star
      {"0,0 1,0 2,0", "no area", 0},
      {"0,0 1,0 1,0 0,1", "same", 0},
      {"0,0 1,x 0,1", "\"1,x\"", 0},
      {"0,0 1;0 0,1", "\"1;0\"", 0},
      {"0,0 1,0 2,1 2,2 1,3 0,3 -1,2 -1,1 -0.5,0.2", "at most 8", 0},
  };
  const engine::ComponentType& poly = *r.find("PolygonCollider2D");
  Scene s("Test", 0);
  GameObject& o = s.createObject("Shape");
  auto& c = static_cast<PolygonCollider2D&>(o.addComponent(r.create("PolygonCollider2D")));
  for (const Case& k : cases) {
    c.points = k.points;
    std::vector<std::string> problems;
    poly.check(c, problems);
    if (*k.problem == '\0') {
      EXPECT_TRUE(problems.empty()) << k.points << ": " << (problems.empty() ? "" : problems[0]);
    } else {
      ASSERT_EQ(problems.size(), 1u) << k.points;
      EXPECT_NE(problems[0].find(k.problem), std::string::npos) << problems[0];
    }
    EXPECT_EQ(c.parsed.size(), k.count) << k.points;
  }
  // The body type is an enum whose names are what the shipped maps hold (the loader refuses
  // any other, "Dynamic" included).
  const engine::FieldInfo* bodyType = r.find("Rigidbody2D")->findField("bodyType");
  ASSERT_TRUE(bodyType);
  EXPECT_EQ(bodyType->kind, engine::FieldKind::Enum);
  EXPECT_EQ(bodyType->enumValues, (std::vector<std::string>{"dynamic", "kinematic", "static"}));
}

TEST(Physics, PolygonColliderCollides) {
  TestGame t;
  t.scene("Test", [](Scene& s) {
    addGround(s);
    GameObject& wedge = s.createObject("Wedge");
    wedge.setPosition({0, 3, 0});
    wedge.addComponent<Rigidbody2D>();
    // The base lies on the object's own y = 0 and the tip at 1, so resting flat on the ground puts
    // the object at y = 0, not at half its height as with the boxes.
    wedge.addComponent<PolygonCollider2D>().points = "-1,0 1,0 0,1";
  });
  ASSERT_TRUE(t.load("Test"));
  t.frames(180);
  EXPECT_NEAR(t.object("Wedge").position().y, 0, 0.03f) << "rests with its flat side on the ground";
  // The test never runs the check itself, so the points were parsed from the text while the scene
  // was loaded and run.
  EXPECT_EQ(t.object("Wedge").getComponent<PolygonCollider2D>()->parsed.size(), 3u);
}

TEST(PhysicsLimits, AScenePastTheDynamicBodyLimitIsRefusedAtLoad) {
  // Boxes piled on one spot, each body dynamic, kinematic or static by its property.
  auto map = [](std::size_t count, const char* bodyType) {
    std::string objects;
    for (std::size_t id = 1; id <= count; ++id)
      objects += (id > 1 ? "," : "") + std::string(R"({"id": )") + std::to_string(id) +
                 R"(, "x": 64, "y": 64, "width": 32, "height": 32, "properties": [
           {"name": "BoxCollider2D", "type": "class", "propertytype": "BoxCollider2D", "value": {}},
           {"name": "Rigidbody2D", "type": "class", "propertytype": "Rigidbody2D", "value": {"bodyType": ")" +
                 bodyType + R"("}}]})";
    return R"({"type": "map", "layers": [{"type": "objectgroup", "objects": [)" + objects + "]}]}";
  };
  struct Case {
    std::size_t count;
    const char* bodyType;
    bool loads;
  };
  const Case cases[] = {
      {engine::kMaxDynamicBodies, "dynamic", true},
      {engine::kMaxDynamicBodies + 1, "dynamic", false},
      {engine::kMaxDynamicBodies * 3, "kinematic", true},
      {engine::kMaxDynamicBodies * 3, "static", true},
  };
  for (const Case& c : cases) {
    std::vector<engine::ContentError> errors;
    auto scene = engine::loadTiledSceneFromText(engine::ContentStore::empty(), map(c.count, c.bodyType),
                                                "scenes/pile.tmj", "pile", 0, testing_support::registry(), errors);
    EXPECT_EQ(scene != nullptr, c.loads) << c.count << " " << c.bodyType;
    if (c.loads) continue;
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text(), "scenes/pile.tmj: has " + std::to_string(c.count) +
                                    " dynamic bodies (Rigidbody2D bodyType dynamic), more than a scene may (" +
                                    std::to_string(engine::kMaxDynamicBodies) +
                                    "); make the ones that need not fall or be pushed kinematic or static");
  }
}

}  // namespace

// A platform moved by code carries what rests on its top, frame by frame (frames of 60 Hz over
// steps of 50 Hz: some frames have no step, and the rider still keeps its place on the plank),
// and nothing else: not a body against its side, not one resting on a platform that moves by
// its velocity (friction carries that one), not one on a trigger, not one the ground beside it holds too.
TEST(Physics, APlatformMovedByCodeCarriesWhatStandsOnIt) {
  struct Case {
    const char* name;
    float riderX, riderY;  // where the 1x1 box starts; the plank is 4 x 0.5, its top at y = 0
    bool trigger;          // the plank is a trigger
    bool carried;
    bool bank = false;  // ground level with the plank's top, left of it, as at a ferry's dock
  };
  const Case cases[] = {
      {"on top", 0.5f, 0.5f, false, true},
      {"on top, over its edge", 2.2f, 0.5f, false, true},
      {"against its side", -2.5f, -0.25f, false, false},
      {"on a trigger plank", 0, 0.5f, true, false},
      {"on the plank and the ground beside it", -2.3f, 0.5f, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestGame t;
    t.scene("Test", [&](Scene& s) {
      GameObject& floor = s.createObject("Floor");  // far below: the rider falls onto it when not held
      floor.setLayer(layerIndex("Ground"));
      floor.setPosition({0, -20, 0});
      auto& fb = floor.addComponent<BoxCollider2D>();
      fb.width = 400;
      fb.height = 1;
      if (c.bank) {
        GameObject& bank = s.createObject("Bank");
        bank.setLayer(layerIndex("Ground"));
        bank.setPosition({-12, -0.5f, 0});
        auto& bb = bank.addComponent<BoxCollider2D>();
        bb.width = 20;
        bb.height = 1;
      }
      GameObject& plank = s.createObject("Plank");
      plank.setLayer(layerIndex("Platform"));
      plank.setPosition({0, -0.25f, 0});
      plank.addComponent<Rigidbody2D>().bodyType = engine::BodyType::Kinematic;
      auto& box = plank.addComponent<BoxCollider2D>();
      box.width = 4;
      box.height = 0.5f;
      box.isTrigger = c.trigger;
      plank.addComponent<Mover>().targetX = 0;
      GameObject& rider = addPlayer(s, c.riderX);
      rider.setPosition({c.riderX, c.riderY, 0});
      rider.getComponent<Rigidbody2D>()->gravityScale = c.riderY < 0 ? 0 : 1;  // the side case floats
    });
    ASSERT_TRUE(t.load("Test"));
    GameObject& plank = t.object("Plank");
    GameObject& rider = t.object("Player");
    t.frames(30);  // settle
    const float startOffset = rider.position().x - plank.position().x;
    auto& mover = *plank.getComponent<Mover>();
    mover.speed = 10;
    mover.targetX = 30;
    float worst = 0;  // the largest change of the rider's place on the plank, seen after any frame
    for (int f = 0; f < 200; ++f) {
      t.frames(1);
      worst = std::max(worst, std::fabs(rider.position().x - plank.position().x - startOffset));
    }
    ASSERT_NEAR(plank.position().x, 30, 1e-3f);
    if (c.carried) {
      EXPECT_LT(worst, 1e-3f) << "the rider keeps its place on the plank, on frames with a step and without";
      EXPECT_NEAR(rider.position().y, 0.5f, 0.02f) << "and stands on it";
      EXPECT_NEAR(bodyOf(rider)->GetLinearVelocity().x, 0, 1e-3f) << "its own velocity stays its own";
      // Back the other way, then stopped: it stops with the plank and stays.
      mover.targetX = 10;
      t.frames(180);
      EXPECT_NEAR(rider.position().x - plank.position().x, startOffset, 1e-3f);
    } else {
      EXPECT_LT(std::fabs(rider.position().x - c.riderX), 0.5f) << "not carried";
    }
  }
}

TEST(Physics, APlatformMovingByItsVelocityIsNotCarriedTwice) {
  TestGame t;
  t.scene("Test", [](Scene& s) {
    GameObject& plank = s.createObject("Plank");
    plank.setLayer(layerIndex("Platform"));
    plank.setPosition({0, -0.25f, 0});
    plank.addComponent<Rigidbody2D>().bodyType = engine::BodyType::Kinematic;
    auto& box = plank.addComponent<BoxCollider2D>();
    box.width = 40;
    box.height = 0.5f;
    addPlayer(s).getComponent<BoxCollider2D>()->friction = 1;
  });
  ASSERT_TRUE(t.load("Test"));
  GameObject& plank = t.object("Plank");
  GameObject& rider = t.object("Player");
  t.frames(30);
  plank.getComponent<Rigidbody2D>()->setVelocity({2, 0});
  t.frames(60);
  // One second at 2 units/s: friction brings the rider up to the plank's speed, never past it.
  EXPECT_NEAR(plank.position().x, 2, 0.05f);
  EXPECT_LE(rider.position().x, plank.position().x + 1e-3f);
  EXPECT_LE(bodyOf(rider)->GetLinearVelocity().x, 2.0f + 1e-3f);
}
