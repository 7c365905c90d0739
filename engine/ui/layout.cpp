#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/ui/widgets.h"

namespace engine {
namespace {

// Horizontal and vertical position of an anchor: 0 start, 0.5 middle, 1 end.
void anchorFractions(Anchor anchor, float& fx, float& fy) {
  const int k = static_cast<int>(anchor);  // row by row: top, middle, bottom; left to right
  fx = static_cast<float>(k % 3) * 0.5f;
  fy = static_cast<float>(k / 3) * 0.5f;
}

}  // namespace

float ScreenRect::distanceTo(Vec2 p) const {
  const float dx = std::max({x - p.x, 0.0f, p.x - (x + w)});
  const float dy = std::max({y - p.y, 0.0f, p.y - (y + h)});
  return std::sqrt(dx * dx + dy * dy);
}

SafeMargins SafeMargins::clearOf(float leftPx, float topPx, float rightPx, float bottomPx, float pixelsPerUnit) const {
  if (pixelsPerUnit <= 0) return *this;
  const float across = std::max(leftPx, rightPx) / pixelsPerUnit;
  const float down = std::max(topPx, bottomPx) / pixelsPerUnit;
  return {std::max(left, across), std::max(right, across), std::max(top, down), std::max(bottom, down)};
}

void ScreenLayout::setOutputSize(int pixelWidth, int pixelHeight) {
  if (pixelWidth <= 0 || pixelHeight <= 0) return;
  pixelsPerUnit = static_cast<float>(pixelHeight) / kLogicalHeight;
  height = kLogicalHeight;
  width = static_cast<float>(pixelWidth) / pixelsPerUnit;
}

ScreenRect ScreenLayout::place(const UiRect& r) const {
  float fx, fy;
  anchorFractions(r.anchor, fx, fy);
  const float areaX = safe.left, areaY = safe.top;
  const float areaW = width - safe.left - safe.right, areaH = height - safe.top - safe.bottom;
  const float px = areaX + areaW * fx + r.x;
  const float py = areaY + areaH * fy + r.y;
  return {px - r.width * fx, py - r.height * fy, r.width, r.height};
}

Vec2 ScreenLayout::inset(Anchor anchor, float dx, float dy) const {
  float fx, fy;
  anchorFractions(anchor, fx, fy);
  const float left = safe.left, right = width - safe.right, top = safe.top, bottom = height - safe.bottom;
  Vec2 c;
  c.x = fx == 0 ? left + dx : (fx == 1 ? right - dx : (left + right) / 2 + dx);
  c.y = fy == 0 ? top + dy : (fy == 1 ? bottom - dy : (top + bottom) / 2 + dy);
  return c;
}

}  // namespace engine
