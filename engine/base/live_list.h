#pragma once
// Live lists of presentation components (sprites, cameras, widgets, on-screen controls), kept
// by their onAttach/onDetach, so the renderer and the input layer walk them without searching
// every object. Each list holds the components of every live scene; callers filter by scene.
#include <algorithm>
#include <vector>

namespace engine {

template <class T>
std::vector<T*>& liveList() {
  static std::vector<T*> list = [] {
    std::vector<T*> v;
    v.reserve(1024);
    return v;
  }();
  return list;
}

template <class T>
void liveAdd(T* c) {
  liveList<T>().push_back(c);
}

/// Takes `c` out, keeping the order of the rest. A scene torn down removes its components in
/// the order they were added, so each is found at once near the front.
template <class T>
void liveRemove(T* c) {
  auto& l = liveList<T>();
  if (auto it = std::find(l.begin(), l.end(), c); it != l.end()) l.erase(it);
}

}  // namespace engine
