#pragma once
// The screen in logical pixels. The logical height is fixed (720); the logical width follows the
// screen's aspect ratio, so a 16:9 screen is 1280 wide and a 20:9 phone 1600: the world and the UI
// fill every screen from 16:9 to 21:9 without distortion. UI rects are anchored to the edges of
// the safe area (the screen less the safe margins, which keep controls clear of notches and
// rounded corners).
#include <vector>

#include "engine/core/math.h"

namespace engine {

struct UiRect;
enum class Anchor;

/// A rectangle in logical pixels, y down.
struct ScreenRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  ScreenRect grown(float by) const { return {x - by, y - by, w + 2 * by, h + 2 * by}; }
  /// Distance from `p` to the rectangle, 0 inside.
  float distanceTo(Vec2 p) const;
};

struct SafeMargins {
  float left = 32, right = 32, top = 0, bottom = 0;  ///< logical pixels

  /// These margins widened to clear a display cut-out given in physical pixels from each edge,
  /// at `pixelsPerUnit` output pixels per logical pixel. Both sides of an axis clear the deeper
  /// of its two insets: turning a landscape phone over moves the notch to the other side.
  SafeMargins clearOf(float leftPx, float topPx, float rightPx, float bottomPx, float pixelsPerUnit) const;
};

struct ScreenLayout {
  static constexpr float kLogicalHeight = 720;
  /// Touch areas reach this far beyond a control's art, in logical pixels, so a thumb that
  /// lands just beside a button still presses it.
  static constexpr float kHitSlop = 28;

  float width = 1280, height = kLogicalHeight;  ///< logical size of the screen
  float pixelsPerUnit = 1;                      ///< output pixels per logical pixel (high-DPI)
  SafeMargins safe;

  /// Sets the logical size from the output size in physical pixels.
  void setOutputSize(int pixelWidth, int pixelHeight);
  /// Where a widget's rect lies: the rect's corner, edge midpoint or centre named by `anchor`
  /// sits at the same point of the safe area, moved by (x, y) (right and down positive).
  ScreenRect place(const UiRect& rect) const;
  /// The point `dx`, `dy` in from the safe area's edges that `anchor` names (from the middle,
  /// right and down positive, where it names none).
  Vec2 inset(Anchor anchor, float dx, float dy) const;

  /// The control a finger at `p` touches: the nearest of `controls` that `eligible` accepts whose
  /// rect, grown by kHitSlop, holds `p` (inside the rect is distance 0; a tie goes to the first).
  /// Null when none. The run arrows and the buttons are hit the same way.
  template <class Control, class Eligible>
  Control* nearestAt(Vec2 p, const std::vector<Control*>& controls, Eligible&& eligible) const {
    Control* nearest = nullptr;
    float best = 0;
    for (Control* c : controls) {
      if (!eligible(*c)) continue;
      const ScreenRect r = place(c->rect);
      if (!r.grown(kHitSlop).contains(p)) continue;
      const float d = r.distanceTo(p);
      if (!nearest || d < best) nearest = c, best = d;
    }
    return nearest;
  }
};

}  // namespace engine
