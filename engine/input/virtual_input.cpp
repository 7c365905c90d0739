// Virtual axes and the joystick's value shaping. SDL events feed them from the platform layer.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/input/input.h"

namespace engine {
namespace {

// An AxisId is an index into this list, and g_axes has one state per name.
constexpr std::array<std::string_view, 2> kAxisNames = {"Horizontal", "Vertical"};

struct AxisState {
  std::array<float, Input::kSources> targets{};
  float value = 0;
};
std::array<AxisState, kAxisNames.size()> g_axes;

}  // namespace

AxisId Input::axisId(std::string_view name) {
  for (std::size_t i = 0; i < kAxisNames.size(); ++i)
    if (kAxisNames[i] == name) return static_cast<AxisId>(i);
  return -1;
}

float Input::axis(AxisId id) {
  if (id < 0 || id >= static_cast<AxisId>(g_axes.size())) return 0;
  return g_axes[static_cast<std::size_t>(id)].value;
}

// Each source keeps its own target, so letting go on one doesn't cancel another; an unknown id or
// source is ignored.
void Input::setAxisTarget(AxisId id, int source, float value) {
  if (id < 0 || id >= static_cast<AxisId>(g_axes.size()) || source < 0 || source >= kSources) return;
  g_axes[static_cast<std::size_t>(id)].targets[static_cast<std::size_t>(source)] = std::clamp(value, -1.0f, 1.0f);
}

void Input::update(float unscaledDelta) {
  for (auto& a : g_axes) {
    float target = 0;
    for (float t : a.targets) target += t;
    // Sources are summed first: -1 from one and 1 from another give 0, while two at 1 still give
    // 1.
    target = std::clamp(target, -1.0f, 1.0f);
    const float step = kEaseRate * unscaledDelta;
    const float diff = target - a.value;
    // Within a step of the target the value lands on it exactly, so it can't overshoot and swing
    // back and forth.
    if (std::fabs(diff) <= std::max(step, kSnap)) {
      a.value = target;
    } else {
      a.value += diff > 0 ? step : -step;
    }
  }
}

void Input::reset() { g_axes = {}; }

void Joystick::setRaw(float x, float y) {
  x = std::clamp(x, -1.0f, 1.0f);
  y = std::clamp(y, -1.0f, 1.0f);
  rawX_ = x;
  rawY_ = y;
  const float mag = std::sqrt(x * x + y * y);
  // This test takes the stick's length, while snap below takes each axis alone: with a dead zone
  // of 0.2, (0.9, 0.1) snaps to (1, 0).
  if (mag < deadZone) {
    horizontal_ = vertical_ = 0;
    return;
  }
  auto snap = [this](float v) { return std::fabs(v) < deadZone ? 0.0f : (v > 0 ? 1.0f : -1.0f); };
  horizontal_ = snapHorizontal ? snap(x) : x;
  vertical_ = snapVertical ? snap(y) : y;
}

}  // namespace engine
