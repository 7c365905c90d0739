// How the ten real levels are laid out, on the scene files as the game loads them: nothing that
// hurts goes behind the banner, nothing that hurts lies beside a walker's patrol, and no piece
// of scenery looks like a hazard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/sprite.h"
#include "hazards/bobbing.h"
#include "hazards/damage_zone.h"
#include "hazards/falling.h"
#include "hazards/patrol.h"
#include "hazards/pendulum.h"
#include "player/player_controller.h"
#include "tests/support/real_game.h"

namespace {

constexpr float kDelta = 1.0f / 60.0f;

struct Span {
  float lo = 1e9f, hi = -1e9f;
  void add(float a, float b) { lo = std::min(lo, a), hi = std::max(hi, b); }
  bool empty() const { return lo > hi; }
};

struct Box {
  Span x, y;
};

engine::Vec2 rotate(engine::Vec2 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {c * v.x - s * v.y, s * v.x + c * v.y};
}

/// Where the colliders of `o` are now (world), the triggers or the solid ones.
void colliderBoxes(const engine::GameObject& o, bool triggers, Box& out) {
  const engine::Vec2 s{std::fabs(o.localScale().x), std::fabs(o.localScale().y)};
  const float a = o.rotation().angleZ();
  for (const auto& c : o.components()) {
    auto* col = dynamic_cast<const engine::Collider2D*>(c.get());
    if (!col || col->isTrigger != triggers) continue;
    const engine::Vec2 centre = rotate({col->offsetX * s.x, col->offsetY * s.y}, a);
    const float cx = o.position().x + centre.x, cy = o.position().y + centre.y;
    float hx = 0, hy = 0;
    if (auto* b = dynamic_cast<const engine::BoxCollider2D*>(col)) {
      hx = (b->width > 0 ? b->width : o.size().x) * s.x / 2;
      hy = (b->height > 0 ? b->height : o.size().y) * s.y / 2;
      if (a != 0) hx = hy = std::hypot(hx, hy);  // a turned box: its circumscribed square
    } else if (auto* r = dynamic_cast<const engine::CircleCollider2D*>(col)) {
      hx = hy = (r->radius > 0 ? r->radius : o.size().x / 2) * std::max(s.x, s.y);
    }
    out.x.add(cx - hx, cx + hx);
    out.y.add(cy - hy, cy + hy);
  }
}

/// What one level holds, watched for a while with the player standing at its start.
struct Layout {
  float cameraY = 0, cameraSize = 0;
  float jumpTop = 0;  // the player's top at the height of a jump from the ground
  // every hurting object by id: where its hurting part went, its class, whether it walks
  std::map<int, Box> paths;
  std::map<int, std::string> classOf;
  std::map<int, const PatrolRow*> walkers;
  std::set<int> zones;  // damage zones (kill pits and ground zones) and pendulum blades
  std::set<std::string> hazardSprites, scenerySprites;
};

bool isHazard(const engine::GameObject& o) {
  if (auto* p = o.getComponent<PatrollingEnemy>()) return p->row().pool > 0;
  return o.getComponent<BobbingHazard>() || o.getComponent<FallingHazard>() || o.getComponent<DamageZone>() ||
         o.getComponent<Pendulum>();
}

Layout watch(int level, float seconds) {
  kit::RealGame g;
  Layout out;
  const std::string name = "level" + std::to_string(level);
  if (!g.game.loadNow(name) || !g.game.scene()) {
    ADD_FAILURE() << name << " does not load";
    return out;
  }
  engine::Scene& scene = *g.game.scene();
  const float gravity = engine::PhysicsWorld::of(scene).gravity().y;
  for (const auto& up : scene.objects()) {
    const engine::GameObject& o = *up;
    if (auto* cam = o.getComponent<engine::Camera>()) {
      out.cameraY = o.position().y;
      out.cameraSize = cam->size;
    }
    if (auto* pc = o.getComponent<PlayerController>(); pc && o.name() == "Player") {
      // The player stands on the ground at its start; its drawn top rises by a jump's apex.
      out.jumpTop = o.position().y + o.size().y / 2 + pc->jumpSpeed * pc->jumpSpeed / (2 * -gravity);
    }
    auto* sr = o.getComponent<engine::SpriteRenderer>();
    if (!sr) continue;
    const bool scenery = o.components().size() == 1 && sr->sortingLayer == engine::SortingLayer::Background;
    if (isHazard(o))
      out.hazardSprites.insert(sr->sprite);
    else if (scenery || o.getComponent<Mover>())
      out.scenerySprites.insert(sr->sprite);
  }
  // Hazards move on their own (patrols, bobbing, pendulums): watch where they go. A falling
  // hazard is watched while it hangs; it only falls, away from anything above it.
  const long frames = static_cast<long>(seconds / kDelta);
  g.runner.runHeadless(
      frames,
      [&](long) {
        if (!g.game.scene() || g.game.scene()->name() != name) return;
        for (const auto& up : g.game.scene()->objects()) {
          const engine::GameObject& o = *up;
          if (!isHazard(o)) continue;
          Box& b = out.paths[o.id()];
          // what hurts: the trigger, or the solid box of a falling hazard (its trigger only
          // sets it off)
          colliderBoxes(o, !o.getComponent<FallingHazard>(), b);
          out.classOf[o.id()] = o.name();
          if (auto* p = o.getComponent<PatrollingEnemy>(); p && b.y.lo < 0.4f) out.walkers[o.id()] = &p->row();
          if (o.getComponent<DamageZone>()) out.zones.insert(o.id());
        }
      },
      {}, kDelta);
  return out;
}

class LevelLayout : public testing::TestWithParam<int> {
 protected:
  static const Layout& layout(int level) {
    static std::map<int, Layout> cache;
    auto it = cache.find(level);
    if (it == cache.end()) it = cache.emplace(level, watch(level, 30)).first;
    return it->second;
  }
};

// The banner is centred on the screen, 320 by 50 dp. The view is 2 x Camera size units high
// at every aspect; a phone's landscape screen is 360 to 410 dp high, so the banner covers the
// most of the view on the smallest. It is centred on the camera, and the camera follows the
// player's x, so over a level it sweeps a band of heights at every x the player reaches: the
// band is checked at every x. 16:9 and 20:9 show the same height, so the same band.
TEST_P(LevelLayout, NothingThatHurtsGoesBehindTheBanner) {
  const Layout& l = layout(GetParam());
  ASSERT_GT(l.cameraSize, 0);
  struct Screen {
    const char* name;
    float heightDp;
  };
  for (const Screen screen : {Screen{"16:9 phone, 360 dp high", 360}, Screen{"20:9 phone, 360 dp high", 360},
                              Screen{"16:9 desktop, 720 logical px", 720}}) {
    const float half = 25.0f / screen.heightDp * 2 * l.cameraSize;
    const float bottom = l.cameraY - half, top = l.cameraY + half;
    EXPECT_LT(l.jumpTop, bottom) << screen.name << ": the player's head goes behind the banner at a jump's top";
    for (const auto& [id, path] : l.paths) {
      if (path.y.empty()) continue;
      EXPECT_TRUE(path.y.hi < bottom || path.y.lo > top)
          << screen.name << ": " << l.classOf.at(id) << " (object " << id << ") goes from y " << path.y.lo << " to "
          << path.y.hi << ", the banner covers " << bottom << " to " << top;
    }
  }
}

// A walker passing over a pit catches whoever is in it, and one beside a ground zone leaves
// nowhere to land: no kill pit, damage zone or pendulum blade comes within 2 units of where a
// walker's trigger reaches.
TEST_P(LevelLayout, NothingThatHurtsLiesBesideAWalkersPatrol) {
  const Layout& l = layout(GetParam());
  ASSERT_FALSE(l.walkers.empty());
  for (const auto& [wid, row] : l.walkers) {
    const Span& reach = l.paths.at(wid).x;
    for (int zid : l.zones) {
      const Span& zone = l.paths.at(zid).x;
      const float gap = std::max(zone.lo - reach.hi, reach.lo - zone.hi);
      EXPECT_GE(gap, 2.0f) << l.classOf.at(zid) << " (object " << zid << ", x " << zone.lo << " to " << zone.hi
                           << ") is " << gap << " from the patrol of " << row->name << " (x " << reach.lo << " to "
                           << reach.hi << ")";
    }
  }
}

// A player cannot tell a pumpkin that walks from a pumpkin that stands still: no scenery (a
// background piece or a mover) wears a picture that a hazard of any level wears.
TEST(LevelLayoutAll, NoSceneryWearsAHazardsPicture) {
  std::set<std::string> hazards, scenery;
  std::map<std::string, int> sceneryLevel;
  for (int n = 1; n <= 10; ++n) {
    const Layout& l = watch(n, 0.1f);
    hazards.insert(l.hazardSprites.begin(), l.hazardSprites.end());
    for (const auto& s : l.scenerySprites) sceneryLevel.emplace(s, n);
  }
  ASSERT_FALSE(hazards.empty());
  ASSERT_FALSE(sceneryLevel.empty());
  for (const auto& [sprite, level] : sceneryLevel)
    EXPECT_EQ(hazards.count(sprite), 0u) << "level " << level << ": scenery wears \"" << sprite
                                         << "\", which a hazard wears too";
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelLayout, testing::Range(1, 11),
                         [](const testing::TestParamInfo<int>& i) { return "level" + std::to_string(i.param); });

}  // namespace
