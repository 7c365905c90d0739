#pragma once
// GameObject: one object of a scene. It owns its components.
// Position and orientation are world values; scale is local. A child keeps a fixed offset
// from its parent's position (translation only), which is what markers such as a ground-check
// point at the player's feet need.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class Scene;

class GameObject {
 public:
  GameObject(Scene& scene, int id, std::string name);
  ~GameObject();
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  /// Identifier from content (the Tiled object id), unique in its scene.
  int id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& tag() const { return tag_; }
  void setTag(std::string tag) { tag_ = std::move(tag); }
  bool compareTag(std::string_view tag) const { return tag_ == tag; }
  /// Physics layer index, 0..31 (see physics/layers.h).
  int layer() const { return layer_; }
  void setLayer(int layer) { layer_ = layer; }

  /// World position in world units.
  Vec3 position() const;
  /// Sets the world position. Bodies pick the new position up before the next physics step.
  void setPosition(const Vec3& world);
  Vec3 localScale() const { return scale_; }
  void setLocalScale(const Vec3& scale) { scale_ = scale; }
  /// World orientation.
  Quat rotation() const { return rotation_; }
  void setRotation(const Quat& rotation);

  /// Size in world units at scale 1 (from the Tiled object's size); sprites and box colliders
  /// default to it. Zero for point objects.
  Vec2 size() const { return size_; }
  void setSize(Vec2 size) { size_ = size; }

  GameObject* parent() const { return parent_; }
  /// Attaches to `parent`, keeping the current world position.
  void setParent(GameObject* parent);

  Scene& scene() const { return *scene_; }
  /// True once removal has been requested (the object still lives until the end of the frame).
  bool isRemoving() const { return removing_; }

  /// The first component of kind T (or derived from it), or nullptr.
  template <class T>
  T* getComponent() const {
    for (const auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  Ref<T> getRef() const {
    T* t = getComponent<T>();
    return t ? Ref<T>(t, t->life()) : Ref<T>();
  }
  /// Adds a component; its start() runs before its first update(), at the latest next frame.
  Component& addComponent(std::unique_ptr<Component> component);
  template <class T, class... Args>
  T& addComponent(Args&&... args) {
    return static_cast<T&>(addComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Engine-internal state for the physics layer.
  /// Bumped whenever code writes the position or rotation; physics compares it with its copy.
  std::uint32_t transformWrites() const { return transformWrites_; }
  /// Physics writes a simulated pose without counting it as a write by code.
  void setPoseFromPhysics(const Vec3& world, const Quat& rotation);

 private:
  friend class Scene;
  Scene* scene_;
  int id_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  Vec3 offset_;  // world position, or offset from the parent when there is one
  Vec3 scale_{1, 1, 1};
  Quat rotation_;
  Vec2 size_;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::uint32_t transformWrites_ = 0;
  bool removing_ = false;
};

/// The first component of kind T on `object`, or nullptr when there is no object or no such
/// component: how a field that references an object finds the part it wants there.
template <class T>
T* componentOf(const GameObject* object) {
  return object ? object->getComponent<T>() : nullptr;
}

}  // namespace engine
