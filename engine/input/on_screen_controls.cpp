#include "engine/input/on_screen_controls.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/base/live_list.h"
#include "engine/core/game_object.h"
#include "engine/core/live_in_scene.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/ui/layout.h"

namespace engine {

// Attachment of the on-screen controls to the live lists the input layer walks.
void Joystick::onAttach() { liveAdd(this); }
void Joystick::onDetach() { liveRemove(this); }
void AxisButton::onAttach() { liveAdd(this); }
void AxisButton::onDetach() { liveRemove(this); }

Vec2 Joystick::centre(const ScreenLayout& layout) const { return layout.inset(anchor, marginX, marginY); }

void Joystick::setRaw(float x, float y) {
  x = std::clamp(x, -1.0f, 1.0f);
  y = std::clamp(y, -1.0f, 1.0f);
  rawX_ = x;
  rawY_ = y;
  const float mag = std::sqrt(x * x + y * y);
  if (mag < deadZone) {
    horizontal_ = vertical_ = 0;
    return;
  }
  auto snap = [this](float v) { return std::fabs(v) < deadZone ? 0.0f : (v > 0 ? 1.0f : -1.0f); };
  horizontal_ = snapHorizontal ? snap(x) : x;
  vertical_ = snapVertical ? snap(y) : y;
}

void OnScreenControls::frameInput(Scene& scene, const FrameInput& input) {
  auto& sticks = liveList<Joystick>();
  // While the game is paused the fingers are the pause panel's: the controls take none, and a
  // finger that went down meanwhile holds nothing after (the press gate keeps it from the level).
  const auto fingers = Time::timeScale() == 0 ? std::span<const Pointer>{} : input.fingers();

  // A finger keeps the joystick it went down on; a stick removed since is let go. A finger
  // fresh this frame looks for the nearest stick within reach of where it went down.
  std::array<Joystick*, FrameInput::kMaxPointers> held{};
  for (std::size_t i = 0; i < fingers.size(); ++i) {
    const Pointer& f = fingers[i];
    if (!f.down) {
      for (const Grab& g : grabs_)
        if (g.stick && g.finger == f.finger) held[i] = g.stick;
      if (held[i] && std::find(sticks.begin(), sticks.end(), held[i]) == sticks.end()) held[i] = nullptr;
      continue;
    }
    float best = 0;
    for (Joystick* j : liveIn<Joystick>(scene)) {
      const Vec2 c = j->centre(layout_);
      const float d = std::hypot(f.downPos.x - c.x, f.downPos.y - c.y);
      if (d <= j->reach() && (!held[i] || d < best)) {
        held[i] = j;
        best = d;
      }
    }
  }
  // Fingers still down keep theirs into the next frame; lifted ones have counted for this one.
  grabs_ = {};
  for (std::size_t i = 0, n = 0; i < fingers.size(); ++i)
    if (held[i] && !fingers[i].up) grabs_[n++] = {fingers[i].finger, held[i]};

  // Axis buttons: the nearest under each finger that holds no joystick.
  std::array<float, VirtualAxes::kAxes> touchSum{};
  auto& buttons = liveList<AxisButton>();
  for (AxisButton* b : buttons) {
    b->pressed_ = false;
    if (b->axisId_ == -2) b->axisId_ = VirtualAxes::axisId(b->axis);
  }
  for (std::size_t i = 0; i < fingers.size(); ++i) {
    if (held[i]) continue;
    AxisButton* nearest =
        layout_.nearestAt(fingers[i].pos, buttons, [&](const AxisButton& b) { return isLiveIn(b, scene); });
    if (nearest) {
      nearest->pressed_ = true;
      if (nearest->axisId_ >= 0 && nearest->axisId_ < VirtualAxes::kAxes)
        touchSum[static_cast<std::size_t>(nearest->axisId_)] += nearest->value;
    }
  }
  for (AxisId a = 0; a < VirtualAxes::kAxes; ++a)
    VirtualAxes::setAxisTarget(a, VirtualAxes::kSourceTouch, touchSum[static_cast<std::size_t>(a)]);

  // Joysticks: a finger on the stick wins; else the up key or the pad's A pushes it up.
  for (Joystick* j : liveIn<Joystick>(scene)) {
    const Pointer* holder = nullptr;
    for (std::size_t i = 0; i < fingers.size(); ++i)
      if (held[i] == j) holder = &fingers[i];
    if (holder && j->pressPushesUp) {
      j->setRaw(0, 1);
      j->inputDriven_ = true;
    } else if (holder) {
      const Vec2 c = j->centre(layout_);
      float x = (holder->pos.x - c.x) / j->radius;
      float y = (c.y - holder->pos.y) / j->radius;  // screen y points down, the stick's up
      const float mag = std::hypot(x, y);
      if (mag > 1) x /= mag, y /= mag;
      j->setRaw(x, y);
      j->inputDriven_ = true;
    } else if (input.up) {
      j->setRaw(0, 1);
      j->inputDriven_ = true;
    } else if (j->inputDriven_) {
      j->setRaw(0, 0);
      j->inputDriven_ = false;
    }
  }
}

}  // namespace engine
