/*
 * Turns the output's physical pixel size into a boxed view and a logical screen, then maps points
 * and anchored rects onto that screen. setOutputSize() stores the view, the scale and the logical
 * size together, and fromOutput(), place() and inset() only read them, so a change of output must
 * go through it first. The safe margins are separate state: changing them moves placed widgets but
 * not the view or the scale.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "engine/ui/widgets.h"

namespace engine {
namespace {

// Horizontal and vertical position of an anchor: 0 start, 0.5 middle, 1 end.
void anchorFractions(Anchor anchor, float& fx, float& fy) {
  // Depends on the declaration order of Anchor: BottomLeft is 6, so 6 % 3 = 0 gives fx 0 and 6 / 3
  // = 2 gives fy 1.
  const int k = static_cast<int>(anchor);  // row by row: top, middle, bottom; left to right
  fx = static_cast<float>(k % 3) * 0.5f;
  fy = static_cast<float>(k / 3) * 0.5f;
}

}  // namespace

float ScreenRect::distanceTo(Vec2 p) const {
  // At most one outer term is positive when w is not negative; between the edges both are at or
  // below 0 and the middle 0 wins.
  const float dx = std::max({x - p.x, 0.0f, p.x - (x + w)});
  const float dy = std::max({y - p.y, 0.0f, p.y - (y + h)});
  return std::sqrt(dx * dx + dy * dy);
}

// With insets of 132 and 0 at 1.5 pixels per unit, across is 88, so both side margins of 32 become
// 88. Margins never shrink here.
SafeMargins SafeMargins::clearOf(float leftPx, float topPx, float rightPx, float bottomPx, float pixelsPerUnit) const {
  if (pixelsPerUnit <= 0) return *this;
  const float across = std::max(leftPx, rightPx) / pixelsPerUnit;
  const float down = std::max(topPx, bottomPx) / pixelsPerUnit;
  return {std::max(left, across), std::max(right, across), std::max(top, down), std::max(bottom, down)};
}

ViewRect ScreenLayout::viewOf(int pixelWidth, int pixelHeight) {
  ViewRect v{0, 0, pixelWidth, pixelHeight};
  if (pixelWidth <= 0 || pixelHeight <= 0) return v;
  const float w = static_cast<float>(pixelWidth), h = static_cast<float>(pixelHeight);
  // Within half a pixel of a limit is on it: 1024x768 and 2520x1080 are drawn whole.
  if (w < h * kMinAspect - 0.5f) v.h = std::max(1, static_cast<int>(std::lround(w / kMinAspect)));
  // The two limits cannot both be crossed, so one side at most is cut. A 1080x1920 output keeps w
  // = 1080, gets h = 810 and starts at y = 555.
  if (w > h * kMaxAspect + 0.5f) v.w = std::max(1, static_cast<int>(std::lround(h * kMaxAspect)));
  v.x = (pixelWidth - v.w) / 2;
  v.y = (pixelHeight - v.h) / 2;
  return v;
}

void ScreenLayout::setOutputSize(int pixelWidth, int pixelHeight) {
  // An empty size keeps the previous layout, so pixelsPerUnit stays above 0 for the divisions here
  // and in fromOutput().
  if (pixelWidth <= 0 || pixelHeight <= 0) return;
  outputWidth = pixelWidth;
  outputHeight = pixelHeight;
  view = viewOf(pixelWidth, pixelHeight);
  pixelsPerUnit = static_cast<float>(view.h) / kLogicalHeight;
  height = kLogicalHeight;
  width = static_cast<float>(view.w) / pixelsPerUnit;
}

Vec2 ScreenLayout::fromOutput(float fx, float fy) const {
  return {(fx * static_cast<float>(outputWidth) - static_cast<float>(view.x)) / pixelsPerUnit,
          (fy * static_cast<float>(outputHeight) - static_cast<float>(view.y)) / pixelsPerUnit};
}

ScreenRect ScreenLayout::place(const UiRect& r) const {
  float fx, fy;
  anchorFractions(r.anchor, fx, fy);
  const float areaX = safe.left, areaY = safe.top;
  const float areaW = width - safe.left - safe.right, areaH = height - safe.top - safe.bottom;
  const float px = areaX + areaW * fx + r.x;
  const float py = areaY + areaH * fy + r.y;
  // The same fractions pick the point on the widget itself: at fx = 1 its right edge lands on px,
  // at 0.5 its middle.
  return {px - r.width * fx, py - r.height * fy, r.width, r.height};
}

Vec2 ScreenLayout::inset(Anchor anchor, float dx, float dy) const {
  float fx, fy;
  anchorFractions(anchor, fx, fy);
  const float left = safe.left, right = width - safe.right, top = safe.top, bottom = height - safe.bottom;
  Vec2 c;
  // Exact comparison works because the fractions are exactly 0, 0.5 or 1. Unlike in place(), a
  // positive dx at a right anchor moves left, into the screen.
  c.x = fx == 0 ? left + dx : (fx == 1 ? right - dx : (left + right) / 2 + dx);
  c.y = fy == 0 ? top + dy : (fy == 1 ? bottom - dy : (top + bottom) / 2 + dy);
  return c;
}

}  // namespace engine
