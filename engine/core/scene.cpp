#include "engine/core/scene.h"

#include <algorithm>
#include <cassert>

#include "engine/base/log.h"
#include "engine/content/store.h"
#include "engine/core/time.h"

namespace engine {

std::string ContentError::text() const {
  std::string out = file.empty() ? std::string("(scene)") : file;
  out += ": ";
  if (objectId != 0 || !objectName.empty()) {
    out += "object " + std::to_string(objectId) + " \"" + objectName + "\": ";
  }
  out += message;
  return out;
}

Scene::Scene(std::string name, int buildIndex, std::shared_ptr<const ContentStore> content)
    : name_(std::move(name)), buildIndex_(buildIndex), content_(content ? std::move(content) : ContentStore::empty()) {
  objects_.reserve(512);
  pendingStart_.reserve(1024);
  updating_.reserve(1024);
  timers_.reserve(64);
  removals_.reserve(64);
}

Scene::~Scene() {
  // The objects go first, while the world still exists; the world then frees every body at
  // once instead of each component taking its own out.
  timers_.clear();
  if (physics_) physics_->close();
  objects_.clear();
  physics_.reset();
}

GameObject& Scene::createObject(std::string name, int id) {
  if (id == 0) id = nextId_;
  nextId_ = std::max(nextId_, id + 1);
  objects_.push_back(std::make_unique<GameObject>(*this, id, std::move(name)));
  return *objects_.back();
}

GameObject* Scene::find(std::string_view name) const {
  for (const auto& o : objects_)
    if (o->name() == name && !o->isRemoving()) return o.get();
  return nullptr;
}

GameObject* Scene::findById(int id) const {
  for (const auto& o : objects_)
    if (o->id() == id) return o.get();
  return nullptr;
}

void Scene::componentAdded(Component& c) { pendingStart_.push_back(&c); }

void Scene::destroy(GameObject& object, float delaySeconds) {
  if (delaySeconds > 0) {
    timers_.push_back({Time::time() + delaySeconds, &object, nullptr, nullptr});
    return;
  }
  if (object.removing_) return;
  object.removing_ = true;
  removals_.push_back(&object);
  for (GameObject* child : object.children_) destroy(*child);
}

bool Scene::invoke(Component& component, std::string_view method, float delaySeconds) {
  const ComponentType* type = component.type();
  const MethodInfo* m = type ? type->findMethod(method) : nullptr;
  if (!m) {
    logf(LogLevel::Error, "%s: object %d \"%s\": %.*s has no operation named \"%.*s\" to call later", name_.c_str(),
         component.gameObject().id(), component.gameObject().name().c_str(),
         static_cast<int>(component.typeName().size()), component.typeName().data(), static_cast<int>(method.size()),
         method.data());
    return false;
  }
  timers_.push_back({Time::time() + delaySeconds, &component.gameObject(), &component, m->call});
  return true;
}

void Scene::runPendingStarts() {
  if (physics_) physics_->buildPending();
  // Index loop: a start hook may add components, which join this same pass.
  for (std::size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (c->started_) continue;
    c->started_ = true;
    updating_.push_back(c);
    c->start();
    if (physics_) physics_->buildPending();
  }
  pendingStart_.clear();
}

void Scene::stepPhysics(float scaledDelta) {
  accumulator_ += scaledDelta;
  int steps = 0;
  while (accumulator_ >= Time::kFixedStep - 1e-6 && steps < Time::kMaxStepsPerFrame) {
    accumulator_ -= Time::kFixedStep;
    ++steps;
    if (physics_) {
      physics_->buildPending();
      physics_->step(Time::kFixedStep);
    }
    Time::advanceFixedStep();
    if (physics_) physics_->deliverContacts();
  }
  // After a stall the backlog is dropped rather than replayed: the world never jumps.
  if (steps == Time::kMaxStepsPerFrame && accumulator_ > Time::kFixedStep) accumulator_ = 0;
  if (accumulator_ < 0) accumulator_ = 0;
}

void Scene::carryRiders() {
  if (physics_) physics_->carryRiders();
}

void Scene::runUpdates() {
  // Index loop over a list that only grows in runPendingStarts: safe against additions here.
  const std::size_t n = updating_.size();
  bool idle = false;
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = updating_[i];
    c->update();
    idle = idle || !c->ticks_;
  }
  // Components without a tick of their own leave the list after their first (empty) call: a
  // level has hundreds of them, and calling each one every frame costs a cache miss apiece.
  if (idle)
    updating_.erase(std::remove_if(updating_.begin(), updating_.end(), [](const Component* c) { return !c->ticks_; }),
                    updating_.end());
}

void Scene::runTimersAndRemovals() {
  const double now = Time::time();
  for (std::size_t i = 0; i < timers_.size();) {
    Timer t = timers_[i];
    if (t.due > now + 1e-9) {
      ++i;
      continue;
    }
    timers_.erase(timers_.begin() + static_cast<std::ptrdiff_t>(i));
    if (t.component) {
      if (!t.object->isRemoving()) t.call(*t.component, 0);
    } else {
      destroy(*t.object);
    }
    // A timer callback may add or remove timers: restart the scan.
    i = 0;
  }
  // Removal of an object also removes its children (queued by destroy()).
  for (std::size_t i = 0; i < removals_.size(); ++i) {
    GameObject* o = removals_[i];
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [o](const Timer& t) { return t.object == o; }),
                  timers_.end());
  }
  std::vector<GameObject*> doomed;
  doomed.swap(removals_);
  for (GameObject* o : doomed) removeNow(*o);
  removals_.swap(doomed);
  removals_.clear();
}

void Scene::removeNow(GameObject& object) {
  if (physics_) physics_->removeObject(object);
  for (auto& c : object.components_) {
    Component* p = c.get();
    updating_.erase(std::remove(updating_.begin(), updating_.end(), p), updating_.end());
    pendingStart_.erase(std::remove(pendingStart_.begin(), pendingStart_.end(), p), pendingStart_.end());
  }
  if (object.parent_) {
    auto& siblings = object.parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &object), siblings.end());
  }
  for (GameObject* child : object.children_) child->parent_ = nullptr;
  auto it = std::find_if(objects_.begin(), objects_.end(), [&](const auto& p) { return p.get() == &object; });
  assert(it != objects_.end());
  objects_.erase(it);
}

}  // namespace engine
