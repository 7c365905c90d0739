#include "engine/content/watch.h"

#include <sys/stat.h>

#include "engine/content/tiled_loader.h"
#include "engine/core/game.h"

namespace engine {
namespace {

void fileStamp(const std::string& path, long long& stamp, long long& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    stamp = -1;
    size = -1;
    return;
  }
  stamp = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  size = static_cast<long long>(st.st_size);
}

}  // namespace

bool SceneWatcher::poll(double nowSeconds) {
  if (nowSeconds < nextCheck_) return false;
  nextCheck_ = nowSeconds + 1.0;
  // The active scene, or the one last watched when a broken file left none active.
  const std::string active = game_.scene() ? game_.scene()->name() : scene_;
  if (active.empty()) return false;
  long long stamp = 0, size = 0;
  fileStamp(tiledScenePath(active), stamp, size);
  if (active != scene_) {
    scene_ = active;
    stamp_ = stamp;
    size_ = size;
    return false;
  }
  if (stamp == stamp_ && size == size_) return false;
  stamp_ = stamp;
  size_ = size;
  if (stamp < 0) return false;  // deleted or mid-save: wait for the file to come back
  game_.requestLoad(active);
  return true;
}

}  // namespace engine
