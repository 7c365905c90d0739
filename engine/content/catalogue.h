#pragma once
// The scene catalogue: scene names by build index, the game's binding order. Level N is at
// index N; each scene is the Tiled map content/scenes/<name>.tmj.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr std::array<std::string_view, 12> kSceneCatalogue = {
    "Menu",   "level1", "level2", "level3", "level4", "level5",
    "level6", "level7", "level8", "level9", "level10", "Win"};

/// The catalogue as Game takes it.
inline std::vector<std::string> sceneCatalogue() { return {kSceneCatalogue.begin(), kSceneCatalogue.end()}; }

}  // namespace engine
