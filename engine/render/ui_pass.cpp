#include "engine/render/ui_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/game_object.h"
#include "engine/core/live_in_scene.h"
#include "engine/core/scene.h"
#include "engine/input/control_components.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265f;
const std::string kLabelFont = "DejaVuSans";
constexpr Color kFocusColor{1.0f, 0.82f, 0.35f, 0.95f};

// Alpha is multiplied too: the fallback panel's 0.6 under the resting tint's 0.7 comes out at
// 0.42.
Color times(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

}  // namespace

UiPass::UiPass(TextureCache& cache, Painter& painter) : cache_(cache), painter_(painter) {
  images_.reserve(64);
  layers_.reserve(8);
}

void UiPass::hold(const Scene& scene, const ScreenLayout& layout) {
  // The sizes draw() would ask for, whether the widget shows now or not.
  const float ppu = layout.pixelsPerUnit;
  auto keep = [&](const std::string& name, const ScreenRect& r) {
    if (name.empty()) return;
    if (TextureCache::Asset* a = cache_.loaded(name)) cache_.hold(*a, r.w * ppu, r.h * ppu);
  };
  for (const Image* img : liveIn<Image>(scene)) keep(img->sprite, layout.place(img->rect));
  for (const Button* b : liveIn<Button>(scene)) {
    const ScreenRect r = layout.place(b->rect);
    keep(b->sprite, r);
    keep(b->disabledSprite, r);
  }
  for (const AxisButton* b : liveIn<AxisButton>(scene)) keep(b->sprite, layout.place(b->rect));
  for (const Joystick* j : liveIn<Joystick>(scene)) {
    const float base = j->radius, knob = j->radius * 0.45f;
    keep(j->baseSprite, {0, 0, 2 * base, 2 * base});
    keep(j->knobSprite, {0, 0, 2 * knob, 2 * knob});
  }
}

void UiPass::draw(const Scene& scene, const ScreenLayout& layout, bool showControls) {
  ppu_ = layout.pixelsPerUnit;
  slot_ = 0;
  gatherLayers(scene);
  // The on-screen controls: over every widget, but under an open dialog's veil (a modal image),
  // which covers them as it covers the level.
  int modalLayer = std::numeric_limits<int>::max();
  for (const Image* img : images_)
    if (img->modal) modalLayer = std::min(modalLayer, img->layer);
  bool controlsDrawn = !showControls;
  std::size_t nextImage = 0;
  for (const int layer : layers_) {
    if (!controlsDrawn && layer >= modalLayer) {
      drawControls(scene, layout);
      controlsDrawn = true;
    }
    for (; nextImage < images_.size() && images_[nextImage]->layer == layer; ++nextImage)
      drawImage(*images_[nextImage], layout);
    for (const Button* b : liveIn<Button>(scene))
      if (b->visible && b->layer == layer) drawButton(*b, layout);
    for (const Text* t : liveIn<Text>(scene))
      if (t->visible && !t->text.empty() && t->layer == layer) drawText(*t, layout);
  }
  if (!controlsDrawn) drawControls(scene, layout);
}

SDL_Texture* UiPass::spriteTexture(const std::string& name, const ScreenRect& r) {
  // Each sprite drawn takes the next slot of widgetSprites_, which remembers the asset of the
  // name drawn there the frame before: no lookup by name while the UI stays the same.
  if (name.empty()) return nullptr;
  if (slot_ == widgetSprites_.size()) widgetSprites_.emplace_back();
  WidgetSprite& w = widgetSprites_[slot_++];
  if (!w.asset || w.name != name) w = {name, &cache_.asset(name)};
  const TextureCache::Sized* t = cache_.texture(cache_.ready(*w.asset), r.w * ppu_, r.h * ppu_);
  return t ? t->texture : nullptr;
}

void UiPass::gatherLayers(const Scene& scene) {
  // The layers in use, lowest first; each draws whole (images, buttons, texts) over the last.
  layers_.clear();
  auto useLayer = [&](int layer) {
    auto at = std::lower_bound(layers_.begin(), layers_.end(), layer);
    if (at == layers_.end() || *at != layer) layers_.insert(at, layer);
  };
  // Insertion by layer and order keeps equal ones in attach order and needs no buffer of its own.
  auto before = [](const Image* a, const Image* b) {
    return a->layer != b->layer ? a->layer < b->layer : a->order < b->order;
  };
  images_.clear();
  for (const Image* img : liveIn<Image>(scene)) {
    if (!img->visible) continue;
    useLayer(img->layer);
    images_.push_back(img);
    for (std::size_t i = images_.size() - 1; i > 0 && before(images_[i], images_[i - 1]); --i)
      std::swap(images_[i - 1], images_[i]);
  }
  for (const Button* b : liveIn<Button>(scene))
    if (b->visible) useLayer(b->layer);
  for (const Text* t : liveIn<Text>(scene))
    if (t->visible && !t->text.empty()) useLayer(t->layer);
}

void UiPass::drawImage(const Image& img, const ScreenLayout& layout) {
  ScreenRect r = layout.place(img.rect);
  float u1 = 1;
  if (img.fillMethod == FillMethod::Horizontal) {
    u1 = img.fillAmount();
    r.w *= u1;
  }
  if (r.w <= 0) return;
  SDL_Texture* t = spriteTexture(img.sprite, layout.place(img.rect));
  const bool missing = !img.sprite.empty() && !t;
  painter_.rect(t, r, u1, missing ? kMissingColor : img.color, ppu_);
}

void UiPass::drawButton(const Button& b, const ScreenLayout& layout) {
  ScreenRect r = layout.place(b.rect);
  r.x += b.shakeOffset();
  // A disabled button is dimmed and faded, so the player sees it will not react.
  const bool ownLook = !b.interactable && !b.disabledSprite.empty();
  const Color look = b.interactable || ownLook ? Color{1, 1, 1, 1} : Color{0.45f, 0.45f, 0.45f, 0.7f};
  SDL_Texture* t = spriteTexture(ownLook ? b.disabledSprite : b.sprite, r);
  // The keyboard and gamepad focus: a bright frame around the button.
  if (b.focused) {
    constexpr float kGap = 5, kLine = 5;
    const ScreenRect o = r.grown(kGap + kLine);
    painter_.rect(nullptr, {o.x, o.y, o.w, kLine}, 1, kFocusColor, ppu_);
    painter_.rect(nullptr, {o.x, o.y + o.h - kLine, o.w, kLine}, 1, kFocusColor, ppu_);
    painter_.rect(nullptr, {o.x, o.y + kLine, kLine, o.h - 2 * kLine}, 1, kFocusColor, ppu_);
    painter_.rect(nullptr, {o.x + o.w - kLine, o.y + kLine, kLine, o.h - 2 * kLine}, 1, kFocusColor, ppu_);
  }
  if (t) {
    painter_.rect(t, r, 1, times(b.color, look), ppu_);
  } else if (!b.sprite.empty()) {
    painter_.rect(nullptr, r, 1, kMissingColor, ppu_);
  } else {
    painter_.rect(nullptr, r, 1, times(times(Color{0.85f, 0.85f, 0.95f, 0.95f}, b.color), look), ppu_);
    painter_.rect(nullptr, r.grown(-4), 1, times(times(Color{0.16f, 0.14f, 0.24f, 0.95f}, b.color), look), ppu_);
  }
  if (b.label.empty()) return;
  const int px = static_cast<int>(std::lround(std::clamp(r.h * 0.45f * ppu_, 1.0f, 4096.0f)));
  int tw = 0, th = 0;
  if (SDL_Texture* tex = cache_.text(b, b.label, kLabelFont, px, tw, th)) {
    const float lw = static_cast<float>(tw) / ppu_, lh = static_cast<float>(th) / ppu_;
    painter_.rect(tex, {r.x + (r.w - lw) / 2, r.y + (r.h - lh) / 2, lw, lh}, 1, look, ppu_);
  }
}

void UiPass::drawText(const Text& t, const ScreenLayout& layout) {
  const ScreenRect r = layout.place(t.rect);
  const int px = static_cast<int>(std::lround(std::clamp(t.fontSize * ppu_, 1.0f, 4096.0f)));
  int tw = 0, th = 0;
  SDL_Texture* tex = cache_.text(t, t.text, t.font, px, tw, th);
  if (!tex) return;
  const float lw = static_cast<float>(tw) / ppu_, lh = static_cast<float>(th) / ppu_;
  float x = r.x + (r.w - lw) / 2;
  if (t.align == TextAlign::Left) x = r.x;
  if (t.align == TextAlign::Right) x = r.x + r.w - lw;
  painter_.rect(tex, {x, r.y + (r.h - lh) / 2, lw, lh}, 1, t.color, ppu_);
}

void UiPass::drawControls(const Scene& scene, const ScreenLayout& layout) {
  for (const AxisButton* b : liveIn<AxisButton>(scene)) drawAxisButton(*b, layout);
  for (const Joystick* j : liveIn<Joystick>(scene)) drawJoystick(*j, layout);
}

void UiPass::drawAxisButton(const AxisButton& b, const ScreenLayout& layout) {
  const ScreenRect r = layout.place(b.rect);
  const Color tint = b.pressed() ? Color{1, 1, 1, 1} : Color{1, 1, 1, 0.7f};
  if (SDL_Texture* t = spriteTexture(b.sprite, r)) {
    painter_.rect(t, r, 1, times(b.color, tint), ppu_);
    return;
  }
  painter_.rect(nullptr, r, 1, times(times(b.color, tint), Color{0.2f, 0.2f, 0.3f, 0.6f}), ppu_);
  // An arrow pointing the way the button pushes.
  const float dir = b.value < 0 ? -1.0f : 1.0f;
  const float mx = (r.x + r.w / 2) * ppu_, my = (r.y + r.h / 2) * ppu_, s = std::min(r.w, r.h) * 0.3f * ppu_;
  const Vec2 tri[4] = {
      {mx - dir * s * 0.8f, my - s}, {mx + dir * s, my}, {mx + dir * s, my}, {mx - dir * s * 0.8f, my + s}};
  painter_.shape(tri, times(b.color, tint));
}

void UiPass::disc(Vec2 centre, float radius, const Color& color) {
  constexpr int kSegments = 24;
  for (int i = 0; i < kSegments; i += 2) {
    auto at = [&](int k) {
      const float a = 2 * kPi * static_cast<float>(k) / kSegments;
      return Vec2{(centre.x + std::cos(a) * radius) * ppu_, (centre.y + std::sin(a) * radius) * ppu_};
    };
    const Vec2 q[4] = {{centre.x * ppu_, centre.y * ppu_}, at(i), at(i + 1), at(i + 2)};
    painter_.shape(q, color);
  }
}

void UiPass::drawJoystick(const Joystick& j, const ScreenLayout& layout) {
  const Vec2 c = j.centre(layout);
  // The stick only jumps (its upward push), so it is drawn as a jump button: lit while pushed
  // up, faded at rest like the run arrows, with the knob under the finger only while it pushes.
  const bool pushed = j.vertical() > 0;
  const Color tint = pushed ? Color{1, 1, 1, 1} : Color{1, 1, 1, 0.7f};
  const ScreenRect base{c.x - j.radius, c.y - j.radius, 2 * j.radius, 2 * j.radius};
  if (SDL_Texture* t = spriteTexture(j.baseSprite, base)) {
    painter_.rect(t, base, 1, tint, ppu_);
  } else {
    disc(c, j.radius, times(Color{0.2f, 0.2f, 0.3f, 0.6f}, tint));
    const float s = j.radius * 0.5f * ppu_, mx = c.x * ppu_, my = c.y * ppu_;
    const Vec2 tri[4] = {{mx, my - s}, {mx + s, my + s * 0.6f}, {mx + s, my + s * 0.6f}, {mx - s, my + s * 0.6f}};
    painter_.shape(tri, tint);
  }
  if (j.rawX() == 0 && j.rawY() == 0) return;
  const Vec2 knob{c.x + j.rawX() * j.radius * 0.6f, c.y - j.rawY() * j.radius * 0.6f};
  const float kr = j.radius * 0.45f;
  const ScreenRect r{knob.x - kr, knob.y - kr, 2 * kr, 2 * kr};
  if (SDL_Texture* t = spriteTexture(j.knobSprite, r)) {
    painter_.rect(t, r, 1, Color{1, 1, 1, 1}, ppu_);
  } else {
    disc(knob, kr, Color{0.9f, 0.9f, 1, 0.75f});
  }
}

}  // namespace engine
