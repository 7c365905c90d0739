// Button presses of the frame: fingers that went down, and the pause request.
#include "engine/ui/button_presses.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/live_list.h"
#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/live_in_scene.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"

namespace engine::ui {
namespace {

template <class Widget>
bool shown(const Widget& w, const Scene& scene) {
  return isLiveIn(w, scene) && w.visible;
}

/// The lowest layer whose buttons take presses: that of the topmost modal image shown, if any.
int lowestPressable(const Scene& scene) {
  int floor = std::numeric_limits<int>::min();
  for (const Image* img : liveIn<Image>(scene))
    if (img->modal && img->visible) floor = std::max(floor, img->layer);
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
    if (Button* b =
            layout_.nearestAt(f.downPos, buttons, [&](const Button& b) { return b.layer == layer && pressable(b); }))
      b->press();
  }
  // Most frames carry no key of the menus: nothing more to look at.
  if (!input.back && !input.pause && !input.suspend && input.navX == 0 && input.navY == 0 && !input.confirm) return;
  // The first visible pause (or cancel) button above any dialog, if the scene has one.
  auto pressMarked = [&](bool Button::*mark) {
    const int floor = lowestPressable(scene);
    for (Button* b : buttons)
      if (b->*mark && shown(*b, scene) && b->layer >= floor) return b->press();
    return false;
  };
  const bool hasPauseButton = std::any_of(buttons.begin(), buttons.end(),
                                          [&](const Button* b) { return b->pauseButton && isLiveIn(*b, scene); });
  // A way-back key closes the dialog that is open (the reset dialog's No, the pause panel's
  // Resume); otherwise Escape and Back are the pause key.
  const bool cancelled = input.back && pressMarked(&Button::cancelButton);
  if (input.pause && !cancelled) pressMarked(&Button::pauseButton);
  // A way back from a scene with nothing to pause goes back to the scene the game opens at (the
  // win screen to the menu); from that one (the menu) it leaves, as Back does in any app. A
  // level's pause button hidden behind a dialog still makes Back a pause request, not a quit.
  if (input.back && !cancelled && !hasPauseButton) {
    if (scene.buildIndex() == 0)
      leaveRequested_ = true;
    else
      SceneManager::loadScene(0);
  }
  // Away from the game (focus lost, background), a running level pauses; a paused one stays so.
  if (input.suspend && Time::timeScale() != 0) pressMarked(&Button::pauseButton);
  // Keys and pads move a focus over the buttons of menus and of the pause panel; in a running
  // level the arrows and A belong to the player.
  if ((input.navX != 0 || input.navY != 0 || input.confirm) && (!hasPauseButton || Time::timeScale() == 0))
    moveFocus(scene, input);
}

namespace {

Vec2 centreOf(const ScreenRect& r) { return {r.x + r.w / 2, r.y + r.h / 2}; }

}  // namespace

void ButtonPresses::moveFocus(Scene& scene, const FrameInput& input) {
  auto& buttons = liveList<Button>();
  const int floor = lowestPressable(scene);
  // A locked level can take the focus too: a press on it answers.
  auto focusable = [&](const Button& b) { return b.layer >= floor && shown(b, scene) && !b.method.empty(); };
  Button* focus = nullptr;
  for (Button* b : buttons)
    if (b->focused && focusable(*b)) focus = b;
  // The first key press shows the focus: on a dialog's way back if one is open (the safe answer),
  // else on the first button the scene lists.
  if (!focus) {
    for (Button* b : buttons) b->focused = false;
    for (Button* b : buttons)
      if (focusable(*b) && (!focus || (b->cancelButton && !focus->cancelButton))) focus = b;
    if (focus) focus->focused = true;
    return;
  }
  if (input.confirm) {
    focus->press();
    return;
  }
  // The nearest button in the direction pressed, counting a sideways step twice: within 45
  // degrees of it if there is one; up and down, else anywhere that way (from the middle of the
  // bottom row of levels, Down reaches the buttons below it in the corners). A row's end holds
  // Left and Right.
  const Vec2 from = centreOf(layout_.place(focus->rect));
  Button* best = nullptr;
  float bestCost = 0;
  bool bestInCone = false;
  for (Button* b : buttons) {
    if (b == focus || !focusable(*b)) continue;
    const Vec2 to = centreOf(layout_.place(b->rect));
    const float along = input.navX != 0 ? (to.x - from.x) * static_cast<float>(input.navX)
                                        : (to.y - from.y) * static_cast<float>(input.navY);
    const float across = input.navX != 0 ? std::abs(to.y - from.y) : std::abs(to.x - from.x);
    if (along <= 1 || (input.navX != 0 && across > along)) continue;
    const bool inCone = across <= along;
    const float cost = along + 2 * across;
    if (!best || (inCone && !bestInCone) || (inCone == bestInCone && cost < bestCost))
      best = b, bestCost = cost, bestInCone = inCone;
  }
  if (!best) return;
  focus->focused = false;
  best->focused = true;
}

}  // namespace engine::ui
