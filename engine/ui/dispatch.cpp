// Button presses of the frame: fingers that went down, and the pause request.
#include "engine/base/live_list.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"
#include "engine/ui/widgets.h"

namespace engine::ui {
namespace {

bool shown(const Button& b, const Scene& scene) {
  return &b.gameObject().scene() == &scene && !b.gameObject().isRemoving() && b.visible;
}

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
    for (Button* b : buttons) {
      if (b->pauseButton && shown(*b, scene)) {
        b->press();
        break;
      }
    }
  }
}

}  // namespace engine::ui
