// Button presses of the frame: fingers that went down, and the pause request.
#include <algorithm>
#include <limits>

#include "engine/base/live_list.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"
#include "engine/ui/widgets.h"

namespace engine::ui {
namespace {

template <class Widget>
bool inScene(const Widget& w, const Scene& scene) {
  return &w.gameObject().scene() == &scene && !w.gameObject().isRemoving();
}

template <class Widget>
bool shown(const Widget& w, const Scene& scene) {
  return inScene(w, scene) && w.visible;
}

/// The lowest layer whose buttons take presses: that of the topmost modal image shown, if any.
int lowestPressable(const Scene& scene) {
  int floor = std::numeric_limits<int>::min();
  for (const Image* img : liveList<Image>())
    if (img->modal && shown(*img, scene)) floor = std::max(floor, img->layer);
  return floor;
}

}  // namespace

void ButtonPresses::frameInput(Scene& scene, const FrameInput& input) {
  auto& buttons = liveList<Button>();
  // The nearest button under the finger on the highest layer that has one there takes the
  // press, a disabled one too: a press never falls through a greyed-out button onto its
  // neighbour, nor through a dialog onto the menu behind it. Each press sees what the one
  // before it did (a dialog opened, a button hidden).
  for (const Pointer& f : input.fingers()) {
    if (!f.down) continue;
    const int floor = lowestPressable(scene);
    auto pressable = [&](const Button& b) { return b.layer >= floor && shown(b, scene); };
    const Button* top = nullptr;
    for (const Button* b : buttons)
      if (pressable(*b) && (!top || b->layer > top->layer) &&
          layout_.place(b->rect).grown(ScreenLayout::kHitSlop).contains(f.downPos))
        top = b;
    if (!top) continue;
    const int layer = top->layer;
    if (Button* b = layout_.nearestAt(f.downPos, buttons,
                                      [&](const Button& b) { return b.layer == layer && pressable(b); }))
      b->press();
  }
  // The first visible pause button above any dialog, if the scene has one.
  auto pressPauseButton = [&] {
    const int floor = lowestPressable(scene);
    for (Button* b : buttons)
      if (b->pauseButton && shown(*b, scene) && b->layer >= floor) {
        b->press();
        return;
      }
  };
  if (input.pause) {
    pressPauseButton();
    // Back from a scene with nothing to pause (the menu) leaves, as Back does in any app. A
    // level's pause button hidden behind a dialog still makes Back a pause request, not a quit.
    const bool hasPauseButton =
        std::any_of(buttons.begin(), buttons.end(), [&](const Button* b) { return b->pauseButton && inScene(*b, scene); });
    if (input.back && !hasPauseButton) leaveRequested_ = true;
  }
  // Away from the game (focus lost, background), a running level pauses; a paused one stays so.
  if (input.suspend && Time::timeScale() != 0) pressPauseButton();
}

}  // namespace engine::ui
