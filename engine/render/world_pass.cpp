#include "engine/render/world_pass.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/live_in_scene.h"
#include "engine/core/scene.h"
#include "engine/render/animator.h"
#include "engine/render/animator_controller.h"
#include "engine/render/camera.h"
#include "engine/render/sprite.h"

namespace engine {

WorldPass::WorldPass(TextureCache& cache, Painter& painter) : cache_(cache), painter_(painter) { items_.reserve(2048); }

const Camera* WorldPass::cameraOf(const Scene& scene) {
  for (const Camera* c : liveIn<Camera>(scene)) return c;
  return nullptr;
}

// The scale comes from the height alone: 1080 pixels and a size of 5 give 108 pixels per unit. The
// lower bound keeps a zero or negative size from breaking the division.
WorldPass::View WorldPass::view(const Camera& camera, int outW, int outH) {
  return {camera.gameObject().position(), static_cast<float>(outH) / (2.0f * std::max(0.01f, camera.size)),
          static_cast<float>(outW) * 0.5f, static_cast<float>(outH) * 0.5f};
}

WorldPass::Placed WorldPass::place(const SpriteRenderer& s, float aspect, const View& v) {
  const GameObject& o = s.gameObject();
  float w = s.width > 0 ? s.width : o.size().x;
  float h = s.height > 0 ? s.height : o.size().y;
  // Sizes fall back from the sprite's own to the object's, then to the art's aspect. With neither
  // side set the height becomes 1, which must happen before the width is derived from it. A width
  // of 3 with no height and an aspect of 2 gives a height of 1.5.
  if (w <= 0 && h <= 0) h = 1;
  if (w <= 0) w = h * aspect;
  if (h <= 0) h = w / aspect;
  const Vec3 scale = o.localScale();
  w *= std::fabs(scale.x);
  h *= std::fabs(scale.y);
  const Vec3 p = o.position();
  Placed out{};
  out.cx = v.halfW + (p.x - v.cam.x) * v.ppu;
  // World y grows up and screen y down, hence the minus.
  out.cy = v.halfH - (p.y - v.cam.y) * v.ppu;
  out.hw = w * 0.5f * v.ppu;
  out.hh = h * 0.5f * v.ppu;
  out.angle = o.rotation().angleZ();
  // A negative x scale and flipX cancel each other out.
  out.mirror = (scale.x < 0) != s.flipX;
  // At least one pixel, so that drawTiled() always moves forward; 0 marks a sprite that is not
  // tiled.
  out.tileW = s.tileWidth > 0 ? std::max(1.0f, s.tileWidth * std::fabs(scale.x) * v.ppu) : 0;
  return out;
}

TextureCache::Asset& WorldPass::assetOf(const SpriteRenderer& s) {
  Found& f = found_[&s];
  // The name is compared each time because a sprite may change its picture, as an animation does.
  if (!f.asset || f.name != s.sprite) f = {s.sprite, &cache_.asset(s.sprite)};
  return cache_.ready(*f.asset);
}

void WorldPass::collect(const Scene& scene) {
  items_.clear();
  for (const SpriteRenderer* s : liveIn<SpriteRenderer>(scene)) {
    if (s->sprite.empty()) continue;
    items_.push_back({s, static_cast<int>(s->sortingLayer), s->orderInLayer, s->drawSeq});
  }
  std::sort(items_.begin(), items_.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.order != b.order) return a.order < b.order;
    return a.seq < b.seq;
  });
}

void WorldPass::draw(const Scene& scene, const Camera& camera, int outW, int outH) {
  spritesDrawn_ = 0;
  const View v = view(camera, outW, outH);
  if (!camera.backgroundSprite.empty()) {
    TextureCache::Asset& a = cache_.asset(camera.backgroundSprite);
    const float tileH = static_cast<float>(outH), tileW = tileH * a.aspect;
    // Centred on the screen, so that a still picture (the menu's, the win screen's) is cut or
    // repeated evenly on both sides of a screen wider or narrower than the picture.
    const float centred = (static_cast<float>(outW) - tileW) / 2;
    painter_.background(cache_.texture(a, tileW, tileH), tileW, tileH, centred - v.cam.x * camera.parallax * v.ppu,
                        outW);
  }
  collect(scene);
  for (const DrawItem& item : items_) {
    const SpriteRenderer& s = *item.sprite;
    TextureCache::Asset& a = assetOf(s);
    const Placed p = place(s, a.aspect, v);
    // Off screen: skipped (the radius covers any rotation), but held.
    const float reach = std::sqrt(p.hw * p.hw + p.hh * p.hh);
    if (p.cx + reach < 0 || p.cx - reach > static_cast<float>(outW) || p.cy + reach < 0 ||
        p.cy - reach > static_cast<float>(outH))
      continue;
    if (p.tileW > 0) {
      drawTiled(s, a, p, outW);
    } else {
      painter_.sprite(cache_.texture(a, 2 * p.hw, 2 * p.hh, true), p.cx, p.cy, p.hw, p.hh, p.angle, p.mirror, s.color);
    }
    ++spritesDrawn_;
  }
}

void WorldPass::drawTiled(const SpriteRenderer& s, TextureCache::Asset& a, const Placed& p, int outW) {
  const float x = p.cx - p.hw, y = p.cy - p.hh, w = 2 * p.hw, h = 2 * p.hh, tileW = p.tileW;
  // Tinted or mirrored tiles are blitted from copies in software (painter.h): the raster's pixels kept.
  const bool plain = colorByte(s.color.r) == 255 && colorByte(s.color.g) == 255 && colorByte(s.color.b) == 255 &&
                     colorByte(s.color.a) == 255;
  TextureCache::Sized* t = cache_.texture(a, tileW, h, !plain || p.mirror);
  // Only the copies that reach the view are drawn; the last one shows the part that fits.
  const float first = std::max(0.0f, std::floor(-x / tileW));
  for (float left = x + first * tileW; left < x + w - 0.5f && left < static_cast<float>(outW); left += tileW) {
    const float piece = std::min(tileW, x + w - left);
    painter_.tile(t, left, y, piece, h, piece / tileW, p.mirror, s.color);
  }
}

void WorldPass::hold(const Camera& camera, int outW, int outH) {
  const View v = view(camera, outW, outH);
  if (!camera.backgroundSprite.empty()) {
    TextureCache::Asset& a = cache_.asset(camera.backgroundSprite);
    const float tileH = static_cast<float>(outH);
    cache_.hold(a, tileH * a.aspect, tileH);
  }
  auto one = [&](const SpriteRenderer& s, TextureCache::Asset& a) {
    // Placed with the aspect of the asset given, since another frame may have other proportions
    // and so another size.
    const Placed p = place(s, a.aspect, v);
    if (p.tileW > 0) {
      cache_.hold(a, p.tileW, 2 * p.hh);
    } else {
      cache_.hold(a, 2 * p.hw, 2 * p.hh);
    }
  };
  for (const DrawItem& item : items_) {
    const SpriteRenderer& s = *item.sprite;
    TextureCache::Asset& a = assetOf(s);
    one(s, a);
    // The frames of its animation it does not show now, at the sprite's size, if made before.
    const Animator* animator = s.gameObject().getComponent<Animator>();
    if (!animator || !animator->definition) continue;
    // The cast is not checked at run time, so the definition must really be an
    // AnimationController. Frames not loaded yet are passed over, and the one showing is already
    // held.
    for (const auto& state : static_cast<const AnimationController*>(animator->definition.get())->states)
      for (const std::string& frame : state.frames)
        if (TextureCache::Asset* other = cache_.loaded(frame); other && other != &a) one(s, *other);
  }
}

}  // namespace engine
