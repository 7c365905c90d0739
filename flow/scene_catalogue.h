#pragma once
// The scene catalogue (scene names by build index, the order Game binds them in), the key of
// the stored progress, and what the level flow relies on in that order.
//
// The catalogue belongs to the game: the engine only takes it as engine::Game's parameter. Each
// scene is the Tiled map content/scenes/<name>.tmj.
//
// The progress arithmetic rests on the build order: a level exit stores (build index + 1) and
// the menu enables that many level buttons, so "levelN" must stand at build index N. "Menu" is
// index 0 (the scene opened at start); "Win" is loaded only by name and comes last.
#include <array>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::array<std::string_view, 12> kSceneCatalogue = {
    "Menu", "level1", "level2", "level3", "level4", "level5", "level6", "level7", "level8", "level9", "level10", "Win"};

/// The catalogue as engine::Game takes it (a copy the game owns).
inline std::vector<std::string> sceneCatalogue() { return {kSceneCatalogue.begin(), kSceneCatalogue.end()}; }

inline constexpr int kLevelCount = 10;

/// Settings key of the stored progress: the highest level the menu lets the player start.
inline constexpr std::string_view kProgressKey = "levelIsUnlocked";

/// Scene name of level 1..10 ("level1" .. "level10").
constexpr std::string_view levelSceneName(int level) { return kSceneCatalogue[static_cast<std::size_t>(level)]; }

namespace scene_catalogue_detail {
constexpr bool levelsInBuildOrder() {
  constexpr std::string_view digits[] = {"", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  for (int n = 1; n <= kLevelCount; ++n) {
    const std::string_view s = kSceneCatalogue[static_cast<std::size_t>(n)];
    if (s.substr(0, 5) != "level" || s.substr(5) != digits[n]) return false;
  }
  return kSceneCatalogue[0] == "Menu" && kSceneCatalogue[kLevelCount + 1] == "Win";
}
}  // namespace scene_catalogue_detail
static_assert(scene_catalogue_detail::levelsInBuildOrder(), "levelN must stand at build index N, Menu at 0");
