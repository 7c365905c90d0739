#include "flow/level_exit.h"

#include <charconv>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/settings/settings.h"
#include "flow/health_pool.h"
#include "flow/scene_catalogue.h"

namespace {
constexpr bool exitsChainTheLevels() {
  for (std::size_t i = 0; i < kLevelExits.size(); ++i) {
    if (kLevelExits[i].next != kSceneCatalogue[i + 2]) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (kLevelExits[j].name == kLevelExits[i].name) return false;
  }
  return true;
}
static_assert(exitsChainTheLevels(), "the exit of level N loads the scene at build index N + 1, names unique");

/// Writes "LEVEL<value> UNLOCKED" without building a string.
void logUnlocked(std::int32_t value) {
  char line[32] = "LEVEL";
  char* end = std::to_chars(line + 5, line + sizeof line, value).ptr;
  constexpr std::string_view kTail = " UNLOCKED";
  end = std::copy(kTail.begin(), kTail.end(), end);
  engine::logLine(std::string_view(line, static_cast<std::size_t>(end - line)));
}
}  // namespace

void LevelExit::onTriggerEnter(engine::Collider2D& other) {
  const int i = engine::SceneManager::activeBuildIndex();
  if (!other.gameObject().compareTag("Player")) return;
  // A level being lost (its death moment) ends in its restart, not at its exit.
  if (HealthPools::losing()) return;
  engine::SceneManager::loadScene(row_.next);
  // Raised, never lowered: another game on the same settings may have got further since.
  engine::SettingsStore& settings = engine::SettingsStore::current();
  if (i >= settings.getInt(kProgressKey, 0)) settings.raiseInt(kProgressKey, i + 1);
  logUnlocked(settings.getInt(kProgressKey, 0));
}

void registerLevelExits(engine::Registry& registry) {
  for (const LevelExitRow& row : kLevelExits) {
    registry.add<LevelExit>(std::string(row.name), [&row] { return std::make_unique<LevelExit>(row); })
        .doc("Level exit: loads \"" + std::string(row.next) + "\" and stores the progress when the Player enters")
        .needs("Collider2D")
        .check([](LevelExit& exit, std::vector<std::string>& problems) {
          // Only a trigger reports the player's entry: a solid exit is a wall the level never ends at.
          bool collider = false;
          for (const auto& c : exit.gameObject().components()) {
            const auto* collider2D = dynamic_cast<const engine::Collider2D*>(c.get());
            if (!collider2D) continue;
            if (collider2D->isTrigger) return;
            collider = true;
          }
          if (collider) problems.push_back("needs a trigger collider (isTrigger): a solid one is never entered");
        });
  }
  // Each level needs its own exit, the one that loads the next scene: without it the level
  // cannot be finished, and another level's exit would skip levels or unlock the wrong one.
  registry.addSceneCheck([](const engine::Scene& scene, std::vector<std::string>& problems) {
    const int level = scene.buildIndex();
    if (level < 1 || level > kLevelCount) return;
    const LevelExitRow& own = kLevelExits[static_cast<std::size_t>(level - 1)];
    bool found = false, another = false;
    for (const auto& object : scene.objects()) {
      for (const auto& c : object->components()) {
        const auto* exit = dynamic_cast<const LevelExit*>(c.get());
        if (!exit) continue;
        if (&exit->row() == &own) {
          found = true;
        } else {
          another = true;
          problems.push_back("object \"" + object->name() + "\": " + std::string(exit->row().name) +
                             " is another level's exit (it loads \"" + std::string(exit->row().next) + "\"); " +
                             scene.name() + "'s exit is " + std::string(own.name));
        }
      }
    }
    if (!found && !another)
      problems.push_back(scene.name() + " has no exit: an object with " + std::string(own.name) +
                         " and a trigger collider (it loads \"" + std::string(own.next) + "\")");
  });
}
