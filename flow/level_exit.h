#pragma once
// The ten level exits (EndLevel1, endLevel2 .. endLevel10): one component, each registered
// class name selecting its row of kLevelExits. Only the trigger contact acts:
//   1. i <- build index of the active scene (the level being played, wherever the exit stands)
//   2. a collider not tagged "Player" has no effect, nor does any while the level is being
//      lost (HealthPools::losing: the death moment ends in the restart)
//   3. request the row's next scene by name
//   4. if i >= stored progress (absent reads 0), store i + 1 under "levelIsUnlocked"
//   5. log "LEVEL<stored value> UNLOCKED"
// The load is requested first because a request only takes effect at the end of the frame:
// the write and the log still happen in the scene being left, and a second contact before the
// replacement simply asks again.
#include <array>
#include <string_view>

#include "engine/core/component.h"

namespace engine {
class Registry;
}

struct LevelExitRow {
  std::string_view name;  // registered class name (case matters: EndLevel1, endLevel2, ...)
  std::string_view next;  // scene loaded on exit
};

// clang-format off
inline constexpr std::array<LevelExitRow, 10> kLevelExits = {{
    {.name = "EndLevel1", .next = "level2"},
    {.name = "endLevel2", .next = "level3"},
    {.name = "endLevel3", .next = "level4"},
    {.name = "endLevel4", .next = "level5"},
    {.name = "endLevel5", .next = "level6"},
    {.name = "endLevel6", .next = "level7"},
    {.name = "endLevel7", .next = "level8"},
    {.name = "endLevel8", .next = "level9"},
    {.name = "endLevel9", .next = "level10"},
    {.name = "endLevel10", .next = "Win"},
}};
// clang-format on

class LevelExit : public engine::Component {
 public:
  explicit LevelExit(const LevelExitRow& row) : row_(row) {}
  /// The first row (EndLevel1); the registry makes every class with its own row.
  LevelExit() : LevelExit(kLevelExits[0]) {}

  void onTriggerEnter(engine::Collider2D& other) override;

  const LevelExitRow& row() const { return row_; }

 private:
  const LevelExitRow& row_;
};

/// Registers the ten level exit classes.
void registerLevelExits(engine::Registry& registry);
