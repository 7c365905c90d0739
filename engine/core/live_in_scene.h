#pragma once
// The live components of one kind in one scene. The live lists (base/live_list.h) hold the
// components of every scene alive, and an object being removed (Scene::destroy) keeps its
// components there until the end of the frame; what is drawn, pressed or held is only what
// stays in this scene:
//   for (const Button* b : liveIn<Button>(scene)) ...   // walks the list, skips the rest
//   if (isLiveIn(*b, scene)) ...                        // the same test for one component
// Neither allocates: the frame's passes call them every frame.
#include <vector>

#include "engine/base/live_list.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"

namespace engine {

class Scene;

/// Whether `c` is on an object of `scene` that is not being removed.
inline bool isLiveIn(const Component& c, const Scene& scene) {
  return &c.gameObject().scene() == &scene && !c.gameObject().isRemoving();
}

/// The components of liveList<T>() that are live in one scene, in the list's order; valid while
/// the list is not changed (a component attached or detached during the walk).
template <class T>
class LiveIn {
 public:
  class iterator {
   public:
    using List = typename std::vector<T*>::const_iterator;
    iterator(List at, List end, const Scene& scene) : at_(at), end_(end), scene_(&scene) { skip(); }
    T* operator*() const { return *at_; }
    iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    bool operator==(const iterator& o) const { return at_ == o.at_; }

   private:
    void skip() {
      while (at_ != end_ && !isLiveIn(**at_, *scene_)) ++at_;
    }
    List at_, end_;
    const Scene* scene_;
  };

  explicit LiveIn(const Scene& scene) : list_(liveList<T>()), scene_(scene) {}
  iterator begin() const { return {list_.begin(), list_.end(), scene_}; }
  iterator end() const { return {list_.end(), list_.end(), scene_}; }

 private:
  const std::vector<T*>& list_;
  const Scene& scene_;
};

/// The live T components of `scene` (see LiveIn).
template <class T>
LiveIn<T> liveIn(const Scene& scene) {
  return LiveIn<T>(scene);
}

}  // namespace engine
