#pragma once
// Scene: owns its objects, their physics world, and the timers of delayed removals and
// deferred calls. The game loop drives it through the frame phases in order; components use
// destroy() and invoke().
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"

namespace engine {

class ContentStore;

/// The calls a scene's frame makes on its physics. The physics layer's PhysicsWorld is the one
/// kind; it joins a scene when the first physics component does (PhysicsWorld::of), so the
/// object model knows nothing of Box2D and a scene without bodies steps no world.
class ScenePhysics {
 public:
  virtual ~ScenePhysics() = default;
  /// Builds bodies, fixtures and joints for components attached since the last call.
  virtual void buildPending() = 0;
  /// One fixed step, then the contacts it found delivered to the components.
  virtual void step(float dt) = 0;
  virtual void deliverContacts() = 0;
  /// After the frame's code has moved things: what stands on a body that code moved goes along.
  virtual void carryRiders() = 0;
  virtual void removeObject(GameObject& object) = 0;
  /// The scene is being torn down and the world goes with it (see PhysicsWorld::close).
  virtual void close() = 0;
};

/// A problem found in content, named as `FILE: object ID "NAME": what is wrong`.
struct ContentError {
  std::string file;
  int objectId = 0;  // 0: the problem is about the file, not one object
  std::string objectName;
  std::string message;
  std::string text() const;
};

class Scene {
 public:
  /// `content`: the store the scene's files came from, where its components find their sprites,
  /// sounds and animation controllers (null: an empty store, for scenes built in code).
  Scene(std::string name, int buildIndex, std::shared_ptr<const ContentStore> content = nullptr);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  int buildIndex() const { return buildIndex_; }

  /// Creates an object. `id` 0 picks the next free id.
  GameObject& createObject(std::string name, int id = 0);
  GameObject* find(std::string_view name) const;
  GameObject* findById(int id) const;
  const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

  /// Removes the object (and its children) at the end of this frame, or `delay` scaled seconds from now.
  /// The object's hooks still run for the rest of the current frame.
  void destroy(GameObject& object, float delaySeconds = 0);
  /// Calls the registered operation `method` of `component` after `delay` scaled seconds.
  /// Returns false (and logs a content error) when the component's type has no such operation.
  /// The call dies with the component's object.
  bool invoke(Component& component, std::string_view method, float delaySeconds);

  /// The scene's physics, null until a physics component joins (use PhysicsWorld::of).
  ScenePhysics* physics() const { return physics_.get(); }
  void setPhysics(std::unique_ptr<ScenePhysics> physics) { physics_ = std::move(physics); }
  const ContentStore& content() const { return *content_; }
  const std::shared_ptr<const ContentStore>& contentStore() const { return content_; }

  // ---- frame phases, driven by the game loop ----
  /// Builds physics bodies for new colliders and runs start() of components added since last time.
  void runPendingStarts();
  /// Advances physics by whole fixed steps of scaled time, delivering contacts after each step.
  void stepPhysics(float scaledDelta);
  void runUpdates();
  /// Moves whatever stands on a platform that the frame's updates moved by as much (see
  /// PhysicsWorld::carryRiders).
  void carryRiders();
  /// Fires due timers, then removes every object whose removal is due.
  void runTimersAndRemovals();
  /// Number of timers pending (tests).
  std::size_t pendingTimers() const { return timers_.size(); }

  // Engine-internal.
  void componentAdded(Component& c);

 private:
  struct Timer {
    double due;
    GameObject* object;
    Component* component;  // null for a removal
    MethodFn call;
  };
  void removeNow(GameObject& object);

  std::string name_;
  int buildIndex_;
  std::shared_ptr<const ContentStore> content_;
  int nextId_ = 1;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> pendingStart_;
  std::vector<Component*> updating_;
  std::vector<Timer> timers_;
  std::vector<GameObject*> removals_;
  std::unique_ptr<ScenePhysics> physics_;
  double accumulator_ = 0;
};

}  // namespace engine
