#pragma once
// Physics layers: named, each one category bit. Content names layers ("Ground", "Player");
// a layer mask is a set of them.
#include <array>
#include <cstdint>
#include <string_view>

namespace engine {

inline constexpr std::array<std::string_view, 8> kLayerNames = {"Default", "Ground", "Player",   "Enemy",
                                                                "Hazard",  "Pickup", "Platform", "UI"};

/// Index of a named layer, or -1 when there is no such layer.
constexpr int layerIndex(std::string_view name) {
  for (std::size_t i = 0; i < kLayerNames.size(); ++i)
    if (kLayerNames[i] == name) return static_cast<int>(i);
  return -1;
}
constexpr std::uint32_t layerBit(int index) { return index < 0 ? 0u : (1u << index); }

}  // namespace engine
