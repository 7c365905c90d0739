#include "engine/loader/watch.h"

#include "engine/core/game.h"
#include "engine/loader/tiled_loader.h"

namespace engine {

bool SceneWatcher::poll(double nowSeconds) {
  if (nowSeconds < nextCheck_) return false;
  nextCheck_ = nowSeconds + 1.0;
  // The active scene, or the one last watched when a broken file left none active.
  const std::string active = game_.scene() ? game_.scene()->name() : scene_;
  if (active.empty()) return false;
  const FileStamp map = store_.stamp(tiledScenePath(active));
  // Every file read so far is compared, whichever scene read it: a change to the menu's map
  // while playing a level reloads the level, which costs a designer nothing.
  const bool changed = !store_.changedFiles().empty();
  if (active != scene_) {
    scene_ = active;
    map_ = map;
    return false;
  }
  const bool mapChanged = map != map_;
  map_ = map;
  if (map.size < 0 || !(changed || mapChanged)) return false;  // deleted or mid-save: wait for it
  game_.requestLoad(active);
  return true;
}

}  // namespace engine
