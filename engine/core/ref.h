#pragma once
// Ref<T>: a reference to a component that knows when the component is gone.
// Use it for anything that outlives a scene (class-wide state): get() returns nullptr once
// the component's object has been removed or its scene replaced.
#include <memory>

namespace engine {

class Component;

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target, std::weak_ptr<void> life) : target_(target), life_(std::move(life)) {}
  /// The component, or nullptr when it never was set or has been destroyed.
  T* get() const { return life_.expired() ? nullptr : target_; }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Ref(); }

 private:
  T* target_ = nullptr;
  std::weak_ptr<void> life_;
};

}  // namespace engine
