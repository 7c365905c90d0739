// Button presses of the frame: fingers that went down, and the pause request.
#include "engine/base/live_list.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"
#include "engine/ui/widgets.h"

namespace engine::ui {
namespace {

bool inScene(const Button& b, const Scene& scene) {
  return &b.gameObject().scene() == &scene && !b.gameObject().isRemoving();
}
bool shown(const Button& b, const Scene& scene) { return inScene(b, scene) && b.visible; }

}  // namespace

void ButtonPresses::frameInput(Scene& scene, const FrameInput& input) {
  auto& buttons = liveList<Button>();
  // The nearest button under the finger takes the press, a disabled one too: a press never
  // falls through a greyed-out button onto its neighbour. Each press sees what the one before
  // it did (a dialog opened, a button hidden).
  for (const Pointer& f : input.fingers()) {
    if (!f.down) continue;
    if (Button* b = layout_.nearestAt(f.downPos, buttons, [&](const Button& b) { return shown(b, scene); }))
      b->press();
  }
  if (input.pause) {
    bool hasPauseButton = false;
    for (Button* b : buttons) {
      if (!b->pauseButton || !inScene(*b, scene)) continue;
      hasPauseButton = true;
      if (b->visible) {
        b->press();
        break;
      }
    }
    // Back from a scene with nothing to pause (the menu) leaves, as Back does in any app. A
    // level's pause button hidden behind a dialog still makes Back a pause request, not a quit.
    if (input.back && !hasPauseButton) leaveRequested_ = true;
  }
}

}  // namespace engine::ui
