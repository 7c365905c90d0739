#include "engine/core/virtual_axes.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

constexpr std::array<std::string_view, VirtualAxes::kAxes> kAxisNames = {"Horizontal", "Vertical"};

struct AxisState {
  std::array<float, VirtualAxes::kSources> targets{};
  float value = 0;
};
std::array<AxisState, kAxisNames.size()> g_axes;

}  // namespace

AxisId VirtualAxes::axisId(std::string_view name) {
  for (std::size_t i = 0; i < kAxisNames.size(); ++i)
    if (kAxisNames[i] == name) return static_cast<AxisId>(i);
  return -1;
}

float VirtualAxes::axis(AxisId id) {
  if (id < 0 || id >= static_cast<AxisId>(g_axes.size())) return 0;
  return g_axes[static_cast<std::size_t>(id)].value;
}

void VirtualAxes::setAxisTarget(AxisId id, int source, float value) {
  if (id < 0 || id >= static_cast<AxisId>(g_axes.size()) || source < 0 || source >= kSources) return;
  g_axes[static_cast<std::size_t>(id)].targets[static_cast<std::size_t>(source)] = std::clamp(value, -1.0f, 1.0f);
}

void VirtualAxes::update(float unscaledDelta) {
  for (auto& a : g_axes) {
    float target = 0;
    for (float t : a.targets) target += t;
    target = std::clamp(target, -1.0f, 1.0f);
    const float step = kEaseRate * unscaledDelta;
    const float diff = target - a.value;
    if (std::fabs(diff) <= std::max(step, kSnap)) {
      a.value = target;
    } else {
      a.value += diff > 0 ? step : -step;
    }
  }
}

void VirtualAxes::dropPresses() {
  for (auto& a : g_axes) {
    bool pressed = false;
    for (int source : {kSourceTouch, kSourceKeyboard, kSourceGamepad}) {
      float& t = a.targets[static_cast<std::size_t>(source)];
      pressed = pressed || t != 0;
      t = 0;
    }
    if (pressed) a.value = a.targets[static_cast<std::size_t>(kSourceScript)];
  }
}

void VirtualAxes::reset() { g_axes = {}; }

}  // namespace engine
