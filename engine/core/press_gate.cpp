#include "engine/core/press_gate.h"

#include <algorithm>

namespace engine {

bool PressGate::secondHalf(Latest& latest, State now) const {
  const bool second = latest.scene >= 0 && latest.scene != now.scene && clock_ - latest.at < kDoubleTapSeconds;
  latest.at = clock_;
  // The second half belongs to the first's scene, and so does a third tap close behind it.
  if (!second) latest.scene = now.scene;
  return second;
}

float PressGate::gated(Held& h, float value, State now) {
  if (value != h.value) h = Held{value, true, now};  // pressed, released or changed: a new press
  if (!(h.began == now)) h.live = false;             // held through a change of state: spent
  return h.live && !now.paused ? value : 0.0f;
}

FrameInput PressGate::pass(const FrameInput& input, long long scene, bool paused, float realDelta) {
  clock_ += static_cast<double>(realDelta);
  const State now{scene, paused};
  FrameInput out = input;

  // The UI's keys: each is a press of its own.
  if ((input.pause || input.back || input.confirm || input.navX != 0 || input.navY != 0) && secondHalf(lastKey_, now)) {
    out.pause = out.back = out.confirm = false;
    out.navX = out.navY = 0;
  }

  // Fingers: each keeps the state it went down in; slots of fingers gone are freed.
  std::array<bool, FrameInput::kMaxPointers> seen{};
  out.pointerCount = 0;
  for (const Pointer& p : input.fingers()) {
    auto slot =
        std::find_if(fingers_.begin(), fingers_.end(), [&](const Finger& f) { return f.used && f.id == p.finger; });
    if (p.down || slot == fingers_.end()) {
      if (slot == fingers_.end())
        slot = std::find_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return !f.used; });
      if (slot == fingers_.end()) continue;
      // A finger the gate never saw go down (it went down before the gate's first frame) counts
      // as one from elsewhere.
      *slot = Finger{p.finger, true, p.down && !secondHalf(lastTap_, now), now};
    }
    seen[static_cast<std::size_t>(slot - fingers_.begin())] = true;
    if (!(slot->began == now)) slot->live = false;
    if (slot->live) out.pointers[static_cast<std::size_t>(out.pointerCount++)] = p;
    if (p.up) slot->used = false;
  }
  for (std::size_t i = 0; i < fingers_.size(); ++i)
    if (!seen[i]) fingers_[i].used = false;

  // The player's keys and pad: nothing while paused, nothing held through a change of state.
  for (std::size_t a = 0; a < keys_.size(); ++a) {
    out.keys[a] = gated(keys_[a], input.keys[a], now);
    out.pad[a] = gated(pad_[a], input.pad[a], now);
  }
  out.up = gated(up_, input.up ? 1.0f : 0.0f, now) != 0;
  return out;
}

}  // namespace engine
