#include "engine/core/game_object.h"

#include <algorithm>
#include <cassert>

#include "engine/core/scene.h"

namespace engine {

GameObject::GameObject(Scene& scene, int id, std::string name) : scene_(&scene), id_(id), name_(std::move(name)) {}

GameObject::~GameObject() {
  // Runs while every component still exists; the vector is destroyed only after this body.
  for (auto& c : components_) c->onDetach();
}

Vec3 GameObject::position() const {
  if (!parent_) return offset_;
  const Vec3 p = parent_->position();
  return {p.x + offset_.x, p.y + offset_.y, p.z + offset_.z};
}

void GameObject::setPosition(const Vec3& world) {
  if (parent_) {
    const Vec3 p = parent_->position();
    // Parent at x = 2 and world x = 5 store an offset of 3.
    offset_ = {world.x - p.x, world.y - p.y, world.z - p.z};
  } else {
    offset_ = world;
  }
  ++transformWrites_;
}

void GameObject::setRotation(const Quat& rotation) {
  rotation_ = rotation;
  ++transformWrites_;
}

void GameObject::setPoseFromPhysics(const Vec3& world, const Quat& rotation) {
  if (parent_) {
    const Vec3 p = parent_->position();
    offset_ = {world.x - p.x, world.y - p.y, world.z - p.z};
  } else {
    offset_ = world;
  }
  rotation_ = rotation;
}

void GameObject::setParent(GameObject* parent) {
  assert(parent != this && "an object cannot be its own parent");
  // Read before parent_ changes, since position() depends on the current parent.
  const Vec3 world = position();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  setPosition(world);
}

Component& GameObject::addComponent(std::unique_ptr<Component> component) {
  assert(component && "addComponent needs a component");
  component->object_ = this;
  // Taken before the move, which leaves `component` null.
  Component& c = *component;
  components_.push_back(std::move(component));
  c.onAttach();
  scene_->componentAdded(c);
  return c;
}

}  // namespace engine
