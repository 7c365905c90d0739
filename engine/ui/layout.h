#pragma once
// The screen in logical pixels. The logical height is fixed (720); the logical width follows the
// screen's aspect ratio, so a 16:9 screen is 1280 wide and a 20:9 phone 1600: the world and the UI
// fill every screen from 16:9 to 21:9 without distortion. UI rects are anchored to the edges of
// the safe area (the screen less the safe margins, which keep controls clear of notches and
// rounded corners).
#include "engine/core/math.h"

namespace engine {

struct UiRect;
class Joystick;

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
  /// The joystick's centre: `marginX`, `marginY` in from the anchored edges of the safe area.
  Vec2 joystickCentre(const Joystick& stick) const;
};

/// The layout in force (set by the runner from the window or the offscreen target).
ScreenLayout& currentLayout();

}  // namespace engine
