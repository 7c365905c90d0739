// What stands on the ground is drawn standing on it: in every level, each solid object whose
// collider rests on the ground has the lowest opaque row of its art at the collider's bottom
// (the player, the scenery, walking enemies and hazards). Art drawn with a margin below its
// feet, or a collider sized apart from its picture, shows as a sprite floating above the road.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/content/store.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics.h"
#include "engine/render/raster_cache.h"
#include "engine/render/sprite.h"
#include "tests/support/real_game.h"

namespace {

/// Rows of a sprite's art, top to bottom: the share of each row's pixels that are opaque.
std::vector<float> opaqueRows(const engine::ContentStore& store, const std::string& sprite) {
  static std::map<std::string, std::vector<float>> known;
  if (auto it = known.find(sprite); it != known.end()) return it->second;
  std::string bytes, problem;
  std::vector<float> rows;
  if (store.read("sprites/" + sprite + ".svg", bytes, problem)) {
    if (SDL_Surface* s = engine::rasteriseSvg(engine::svgFromBytes(std::move(bytes)), sprite, 256, 256)) {
      for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        int opaque = 0;
        for (int x = 0; x < s->w; ++x) opaque += (row[x] >> 24) >= 128;
        rows.push_back(static_cast<float>(opaque) / static_cast<float>(s->w));
      }
      SDL_FreeSurface(s);
    }
  }
  return known[sprite] = rows;
}

/// Where the lowest opaque pixel ends, as a fraction of the art's height from its top.
float artBottom(const std::vector<float>& rows) {
  for (std::size_t y = rows.size(); y-- > 0;)
    if (rows[y] > 0) return static_cast<float>(y + 1) / static_cast<float>(rows.size());
  return -1;
}

/// Where the art first covers half its width: a ground tile's drawn top edge, below the grass.
float artEdge(const std::vector<float>& rows) {
  for (std::size_t y = 0; y < rows.size(); ++y)
    if (rows[y] >= 0.5f) return static_cast<float>(y) / static_cast<float>(rows.size());
  return -1;
}

TEST(StandingArt, WhatStandsOnTheGroundIsDrawnStandingOnIt) {
  const std::string cacheBefore = engine::spriteCacheFolder();
  engine::setSpriteCacheFolder("");
  kit::RealGame g;
  int checked = 0;
  for (int level = 1; level <= 10; ++level) {
    const std::string name(levelSceneName(level));
    ASSERT_TRUE(g.game.loadNow(name)) << name;
    const engine::Scene& scene = *g.game.scene();
    // The tops of the ground's colliders: the road, and the floors of shallow pits.
    std::vector<float> groundTops;
    for (const auto& o : scene.objects()) {
      const auto* box = o->getComponent<engine::BoxCollider2D>();
      if (box && !box->isTrigger && o->layer() == engine::layerIndex("Ground"))
        groundTops.push_back(o->position().y + box->offsetY * std::fabs(o->localScale().y) +
                             (box->height != 0 ? std::fabs(box->height) : std::fabs(o->size().y)) *
                                 std::fabs(o->localScale().y) / 2);
    }
    for (const auto& o : scene.objects()) {
      const auto* sprite = o->getComponent<engine::SpriteRenderer>();
      if (!sprite || sprite->sprite.empty()) continue;
      const auto* box = o->getComponent<engine::BoxCollider2D>();
      const float sy = std::fabs(o->localScale().y);
      const float artH = (sprite->height > 0 ? sprite->height : o->size().y) * sy;
      const float artTop = o->position().y + artH / 2;
      const std::vector<float>& rows = opaqueRows(scene.content(), sprite->sprite);
      ASSERT_FALSE(rows.empty()) << sprite->sprite << ": not rasterised";
      const std::string what =
          name + ": object " + std::to_string(o->id()) + " \"" + o->name() + "\" (" + sprite->sprite + ")";
      if (sprite->tileWidth > 0 && !box) {
        // Ground tiles: their drawn edge lies on a ground collider's top.
        const float edge = artTop - artEdge(rows) * artH;
        float nearest = 1e9f;
        for (float top : groundTops)
          if (std::fabs(edge - top) < std::fabs(edge - nearest)) nearest = top;
        EXPECT_NEAR(edge, nearest, 0.1f) << what << ": the drawn ground edge is off the collider's top";
        ++checked;
        continue;
      }
      if (!box || box->isTrigger || sprite->tileWidth > 0) continue;
      const float boxH = (box->height != 0 ? std::fabs(box->height) : std::fabs(o->size().y)) * sy;
      const float colliderBottom = o->position().y + box->offsetY * sy - boxH / 2;
      bool resting = false;
      for (float top : groundTops) resting = resting || std::fabs(colliderBottom - top) < 0.05f;
      if (!resting) continue;  // only what rests on the ground
      const float drawnBottom = artTop - artBottom(rows) * artH;
      // A tenth of a unit is 4.5 pixels on a 720-pixel screen.
      EXPECT_NEAR(drawnBottom, colliderBottom, 0.1f)
          << what << " is drawn " << (drawnBottom > colliderBottom ? "above" : "below") << " its collider's bottom";
      ++checked;
    }
  }
  EXPECT_GT(checked, 40) << "the levels' ground and what stands on it";
  engine::setSpriteCacheFolder(cacheBefore);
}

}  // namespace
