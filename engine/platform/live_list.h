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

template <class T>
void liveRemove(T* c) {
  auto& l = liveList<T>();
  l.erase(std::remove(l.begin(), l.end(), c), l.end());
}

}  // namespace engine
