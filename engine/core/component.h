#pragma once
// Component: the base of every game class and of the engine's own parts.
//
// The engine calls, on the main thread:
//   start()            once, before the component's first update(), also when it is added mid-frame;
//   update()           once per frame (the frame tick);
//   onTriggerEnter()   when another collider begins to overlap a trigger volume of this object
//                      (or this object's collider enters another's trigger);
//   onCollisionEnter() when a solid contact with another collider begins.
// A component finds the parts of its own object with gameObject().getComponent<T>().
#include <memory>
#include <string_view>

namespace engine {

class GameObject;
class Collider2D;
struct Collision2D;
struct ComponentType;

class Component {
 public:
  Component() = default;
  virtual ~Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  virtual void start() {}
  /// The base tick does nothing and marks the component as not ticking, so the scene stops
  /// calling it (most engine parts, such as colliders and sprites, have no tick).
  virtual void update() { ticks_ = false; }
  virtual void onTriggerEnter(Collider2D& /*other*/) {}
  virtual void onCollisionEnter(const Collision2D& /*collision*/) {}

  GameObject& gameObject() const { return *object_; }
  /// The registered type this component was made from (its class name); null if made in code.
  const ComponentType* type() const { return type_; }
  std::string_view typeName() const;
  /// Shared liveness token for Ref<T>: expires when the component is destroyed.
  std::weak_ptr<void> life() const { return life_; }

  // Engine-internal: called when the component is attached to / about to leave its object.
  virtual void onAttach() {}
  virtual void onDetach() {}

 private:
  friend class GameObject;
  friend class Scene;
  friend class Registry;
  GameObject* object_ = nullptr;
  const ComponentType* type_ = nullptr;
  std::shared_ptr<char> life_ = std::make_shared<char>(0);
  bool started_ = false;
  bool ticks_ = true;
};

}  // namespace engine
