// Button presses of the frame: pointer-downs queued by the input layer, and the pause key.
#include <array>

#include "engine/core/scene.h"
#include "engine/base/live_list.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"
#include "engine/ui/widgets.h"

namespace engine::ui {
namespace {

// More pointer-downs than this between two frames are dropped (ten fingers, twice over).
constexpr std::size_t kMaxQueued = 20;
std::array<Vec2, kMaxQueued> g_downs;
std::size_t g_downCount = 0;
bool g_pause = false;

bool inScene(const Button& b, const Scene& scene) {
  return &b.gameObject().scene() == &scene && !b.gameObject().isRemoving();
}

}  // namespace

void queuePointerDown(float x, float y) {
  if (g_downCount < kMaxQueued) g_downs[g_downCount++] = {x, y};
}

void queuePausePress() { g_pause = true; }

void clearQueuedPresses() {
  g_downCount = 0;
  g_pause = false;
}

void dispatchButtonPresses(Scene& scene) {
  // Taken out first: a press may load a scene or queue nothing new, never re-enter this list.
  const std::size_t n = g_downCount;
  const bool pause = g_pause;
  clearQueuedPresses();
  const ScreenLayout& layout = currentLayout();
  auto& buttons = liveList<Button>();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = g_downs[i];
    // The nearest button under the finger takes the press, a disabled one too: a press never
    // falls through a greyed-out button onto its neighbour.
    Button* nearest = nullptr;
    float best = 0;
    for (Button* b : buttons) {
      if (!inScene(*b, scene) || !b->visible) continue;
      const ScreenRect r = layout.place(b->rect);
      if (!r.grown(ScreenLayout::kHitSlop).contains(p)) continue;
      const float d = r.distanceTo(p);
      if (!nearest || d < best) nearest = b, best = d;
    }
    if (nearest) nearest->press();
  }
  if (pause) {
    for (Button* b : buttons) {
      if (inScene(*b, scene) && b->visible && b->method == "pauseGame") {
        b->press();
        break;
      }
    }
  }
}

}  // namespace engine::ui
