#pragma once
// The screen in logical pixels. The logical height is fixed (720); the logical width follows the
// screen's aspect ratio, so a 4:3 screen is 960 wide, 16:9 1280 and a 21:9 phone 1680: the world
// and the UI fill every landscape screen from 4:3 to 21:9 without distortion. An output outside
// that range (a portrait or nearly square window, an ultra-wide one) is boxed: the game keeps the
// nearest of the two shapes, centred, with black bars above and below (or at the sides), so the
// HUD laid out for 4:3 never piles up. UI rects are anchored to the edges of the safe area (the
// screen less the safe margins, which keep controls clear of notches and rounded corners).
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

/// The part of the output the game draws on, in output pixels.
struct ViewRect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct ScreenLayout {
  static constexpr float kLogicalHeight = 720;
  /// The narrowest and the widest shapes laid out; outputs beyond them are boxed to them.
  static constexpr float kMinAspect = 4.0f / 3.0f, kMaxAspect = 21.0f / 9.0f;
  /// Touch areas reach this far beyond a control's art, in logical pixels, so a thumb that
  /// lands just beside a button still presses it.
  static constexpr float kHitSlop = 28;

  float width = 1280, height = kLogicalHeight;  ///< logical size of the screen
  float pixelsPerUnit = 1;                      ///< output pixels per logical pixel (high-DPI)
  SafeMargins safe;
  int outputWidth = 1280, outputHeight = 720;  ///< the whole output, physical pixels
  ViewRect view{0, 0, 1280, 720};              ///< where the game is drawn within it

  /// The game's part of an output of `pixelWidth` x `pixelHeight`: all of it from 4:3 to 21:9,
  /// else the largest centred rect of the nearest of those shapes.
  static ViewRect viewOf(int pixelWidth, int pixelHeight);
  /// Sets the logical size from the output size in physical pixels.
  void setOutputSize(int pixelWidth, int pixelHeight);
  /// The logical point at the fractions (0..1) `fx`, `fy` of the whole output (a finger, the
  /// mouse); a point on a bar lies outside the screen.
  Vec2 fromOutput(float fx, float fy) const;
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
