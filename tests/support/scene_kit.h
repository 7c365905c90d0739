#pragma once
// Helpers for the game's tests: components made through the registry (as content makes
// them), fields set through their registered setters, the load-time checks, and a settings
// store on a real temporary file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/physics/physics.h"
#include "engine/settings/settings.h"
#include "engine/ui/widgets.h"
#include "tests/support/harness.h"

namespace kit {

/// Adds the registered component `type` to `o`, as the content loader does.
template <class T = engine::Component>
T& add(engine::GameObject& o, std::string_view type) {
  std::unique_ptr<engine::Component> c = testing_support::registry().create(type);
  if (!c) throw std::runtime_error("not registered: " + std::string(type));
  return static_cast<T&>(o.addComponent(std::move(c)));
}

/// A new object `name` with a Button labelled `name` whose press calls `method` (with
/// `argument`) on the `component` of `target`, as a scene's buttons are bound.
inline engine::Button& button(engine::Scene& s, const std::string& name, engine::GameObject* target,
                              std::string component, std::string method, int argument = 0) {
  auto& b = s.createObject(name).addComponent<engine::Button>();
  b.label = name;
  b.target = target;
  b.targetComponent = std::move(component);
  b.method = std::move(method);
  b.argument = argument;
  return b;
}

/// Binds every button of `s`, as the loader does once a scene is built; a binding that fails
/// fails the test.
inline void bindAll(engine::Scene& s) {
  for (const auto& o : s.objects())
    if (auto* b = o->getComponent<engine::Button>()) {
      std::string problem;
      ASSERT_TRUE(b->bind(problem)) << o->name() << ": " << problem;
    }
}

/// A square trigger box `size` units wide on `o`: a pickup, an exit, a hurting zone.
inline engine::BoxCollider2D& trigger(engine::GameObject& o, float size) {
  auto& box = o.addComponent<engine::BoxCollider2D>();
  box.isTrigger = true;
  box.width = box.height = size;
  return box;
}

/// Sets a registered field through its setter, as the content loader does: a reference to a
/// component given as objects (kit::object, kit::objects) becomes the component of its kind on
/// each; an object without one throws, as the loader refuses the scene.
inline void set(engine::Component& c, std::string_view field, const engine::FieldValue& v) {
  const engine::FieldInfo* f = c.type() ? c.type()->findField(field) : nullptr;
  if (!f) throw std::runtime_error("no registered field " + std::string(field));
  if (!f->pick) {
    f->set(c, v);
    return;
  }
  const auto pick = [&](engine::GameObject* o) -> engine::Component* {
    engine::Component* one = o ? f->pick(*o) : nullptr;
    if (o && !one)
      throw std::runtime_error(std::string(field) + ": object \"" + o->name() + "\" has no " + f->componentKind);
    return one;
  };
  if (const auto* o = std::get_if<engine::GameObject*>(&v)) {
    f->set(c, pick(*o));
  } else if (const auto* list = std::get_if<std::vector<engine::GameObject*>>(&v)) {
    std::vector<engine::Component*> components;
    for (engine::GameObject* o : *list) components.push_back(pick(o));
    f->set(c, components);
  } else {
    f->set(c, v);
  }
}
inline engine::FieldValue object(engine::GameObject* o) { return o; }
inline engine::FieldValue objects(std::vector<engine::GameObject*> list) { return list; }

/// The problems the registered load-time check of `c` reports.
inline std::vector<std::string> check(engine::Component& c) {
  std::vector<std::string> problems;
  if (c.type() && c.type()->check) c.type()->check(c, problems);
  return problems;
}

/// A settings store on a fresh file in the temporary folder, set as the global store, and the
/// device's preferences beside it, set as the device store.
class TempSettings {
 public:
  TempSettings()
      : path_(freshPath()),
        store_(std::make_unique<engine::SettingsStore>(path_)),
        device_(std::make_unique<engine::SettingsStore>(devicePath())) {
    engine::SettingsStore::setGlobal(store_.get());
    engine::SettingsStore::setDevice(device_.get());
  }
  ~TempSettings() {
    engine::SettingsStore::setGlobal(nullptr);
    engine::SettingsStore::setDevice(nullptr);
    store_.reset();
    device_.reset();
    engine::SettingsStore::removeFiles(path_);
    engine::SettingsStore::removeFiles(devicePath());
  }
  TempSettings(const TempSettings&) = delete;
  TempSettings& operator=(const TempSettings&) = delete;

  const std::string& path() const { return path_; }
  engine::SettingsStore& store() { return *store_; }
  engine::SettingsStore& device() { return *device_; }
  std::string devicePath() const { return engine::SettingsStore::devicePathFor(path_); }
  /// What a fresh start of the program reads from the file.
  engine::SettingsStore reopen() const { return engine::SettingsStore(path_); }
  bool fileHasKey(std::string_view key) const { return reopen().hasKey(key); }
  std::int32_t fileValue(std::string_view key, std::int32_t def) const { return reopen().getInt(key, def); }
  /// What a fresh start reads from the device's preferences.
  engine::SettingsStore reopenDevice() const { return engine::SettingsStore(devicePath()); }
  std::int32_t deviceFileValue(std::string_view key, std::int32_t def) const { return reopenDevice().getInt(key, def); }

 private:
  static std::string freshPath() {
    static std::atomic<int> n{0};
    return (std::filesystem::temp_directory_path() /
            ("boneyard-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + ".json"))
        .string();
  }
  std::string path_;
  std::unique_ptr<engine::SettingsStore> store_;
  std::unique_ptr<engine::SettingsStore> device_;
};

}  // namespace kit
