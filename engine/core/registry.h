#pragma once
// The component registry: every component class name (case-sensitive) maps to a factory,
// its public fields (name, kind, default) and the operations callable by name (button
// bindings, deferred calls). Content sets only registered fields; private fields are never
// registered. Families register one entry per class name, each making the family's component
// configured from its own row.
//
//   registry.add<PlayerController>("PlayerController")                  // player/player_controller.cpp
//       .needs("Rigidbody2D")
//       .field("speed", &PlayerController::speed, "Horizontal velocity per unit of the axis (units/s)")
//       .method<&PlayerController::Jump>("Jump");
//
// A field's value travels as a FieldValue, the one alternative its kind holds; content sets
// it through the field's setter, and the default is read off a freshly made component.
#include <array>
#include <cassert>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/content/resource_kind.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine {

class Scene;

/// A rule over a whole scene, run by the loader after every object's own checks: each string
/// added is reported as a content error of the scene's map (a level without its exit).
using SceneCheck = std::function<void(const Scene&, std::vector<std::string>& problems)>;

enum class FieldKind {
  Float,
  Int,
  Bool,
  String,
  Color,
  Object,         // a reference to another object of the scene (Tiled object property)
  ObjectList,     // comma-separated object names (Tiled 1.8 has no list properties)
  LayerMask,      // comma-separated physics layer names
  File,           // a path inside content/ (Tiled file property)
  Enum,           // one of a list of names (a Tiled enum), held as its index
  Resource,       // the name of a resource of one kind ("bone" for sprites/bone.svg)
  Component,      // a component of another object of the scene (a Tiled object property)
  ComponentList,  // components of objects named, comma-separated
};

std::string_view fieldKindName(FieldKind kind);

/// An enum's content names (a `constexpr` table of string views, in the enum's order) as the
/// value list of an enumeration field.
template <std::size_t N>
std::vector<std::string> enumNames(const std::array<std::string_view, N>& names) {
  return {names.begin(), names.end()};
}

/// A field's value as read from content: the alternative of its field's kind, which
/// zeroValue() gives. Float: float; Int, Enum (the value's index): int; Bool: bool; String,
/// File (a path inside content/), Resource (a name): std::string; Color: Color; Object:
/// GameObject*; ObjectList: std::vector<GameObject*>; LayerMask: std::uint32_t (category
/// bits); Component: Component*; ComponentList: std::vector<Component*>. Null pointers for unset
/// references.
using FieldValue = std::variant<float, int, bool, std::string, Color, GameObject*, std::vector<GameObject*>,
                                std::uint32_t, Component*, std::vector<Component*>>;

/// The value of `kind` that a field holds when nothing sets it: 0, false, "", Color{}, null or empty.
FieldValue zeroValue(FieldKind kind);

struct FieldInfo {
  std::string name;
  FieldKind kind = FieldKind::Float;
  FieldValue defaultValue;
  std::function<void(Component&, const FieldValue&)> set;
  /// One line for designers (Tiled project, docs/components.md).
  std::string doc;
  /// An Object or Component field that content must set (the loader reports it when missing).
  bool required = false;
  /// Resource: the kind of resource named. The loader (and --check-content) reports a name
  /// the content store cannot find; an empty name is not checked.
  ResourceKind resource = ResourceKind::Sprite;
  /// Enum: the Tiled enum type's name and its values; the FieldValue is the value's index.
  std::string enumName;
  std::vector<std::string> enumValues;
  /// Component, ComponentList: the kind named in messages ("Button"), and the component of
  /// that kind on an object (null when it has none).
  std::string componentKind;
  Component* (*pick)(const GameObject&) = nullptr;
};

using MethodFn = void (*)(Component&, int argument);

struct MethodInfo {
  std::string name;
  MethodFn call;
  bool takesInt;
};

struct ComponentType {
  std::string name;
  std::function<std::unique_ptr<Component>()> make;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  /// Kinds (registered names, or a base kind such as "Collider2D") that must sit on the same object.
  std::vector<std::string> requiresOnObject;
  std::string doc;
  /// Run by the loader once every field and reference of the scene is set, before any start():
  /// each string added is reported as a content error of the object.
  std::function<void(Component&, std::vector<std::string>& problems)> check;

  const FieldInfo* findField(std::string_view n) const;
  const MethodInfo* findMethod(std::string_view n) const;
};

template <class T>
class TypeBuilder;

class Registry {
 public:
  /// The registry that content loading uses; game and engine parts register into it at start.
  static Registry& global();

  template <class T>
  TypeBuilder<T> add(std::string name, std::function<std::unique_ptr<T>()> make = nullptr);

  const ComponentType* find(std::string_view name) const;
  /// Makes a component of the named type with its declared defaults, or nullptr for an unknown name.
  std::unique_ptr<Component> create(std::string_view name) const;
  /// The same for a type found already.
  std::unique_ptr<Component> create(const ComponentType& type) const;
  /// Every type in name order (for the Tiled project export and the docs).
  std::vector<const ComponentType*> all() const;
  void clear() {
    byName_.clear();
    types_.clear();
    sceneChecks_.clear();
  }

  void addSceneCheck(SceneCheck check) { sceneChecks_.push_back(std::move(check)); }
  const std::vector<SceneCheck>& sceneChecks() const { return sceneChecks_; }

  /// Whether a component of this registered type is (or derives from) `kind`.
  /// Base kinds are registered with abstract(); e.g. "Collider2D".
  bool isKind(const ComponentType& type, std::string_view kind) const;
  void abstractKind(std::string kind, std::function<bool(const Component&)> test);
  bool componentIsKind(const Component& c, std::string_view kind) const;

 private:
  ComponentType& insert(std::string name);
  std::map<std::string, std::unique_ptr<ComponentType>, std::less<>> types_;
  // The same types by name for find(): a level asks for a type some six hundred times. The
  // keys are the map's own strings.
  std::unordered_map<std::string_view, const ComponentType*> byName_;
  std::map<std::string, std::function<bool(const Component&)>, std::less<>> kinds_;
  std::vector<SceneCheck> sceneChecks_;
};

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(ComponentType& t) : t_(t) {}

  TypeBuilder& doc(std::string text) {
    t_.doc = std::move(text);
    return *this;
  }
  TypeBuilder& needs(std::string kind) {
    t_.requiresOnObject.push_back(std::move(kind));
    return *this;
  }

  TypeBuilder& check(std::function<void(T&, std::vector<std::string>&)> fn) {
    t_.check = [fn = std::move(fn)](Component& c, std::vector<std::string>& p) { fn(static_cast<T&>(c), p); };
    return *this;
  }

  TypeBuilder& field(std::string name, float T::*m, std::string doc = {}) {
    return add(
        std::move(name), FieldKind::Float, std::move(doc),
        [m](T& c, const FieldValue& v) { c.*m = std::get<float>(v); }, [m](const T& c, FieldValue& v) { v = c.*m; });
  }
  TypeBuilder& field(std::string name, int T::*m, std::string doc = {}) {
    return add(
        std::move(name), FieldKind::Int, std::move(doc), [m](T& c, const FieldValue& v) { c.*m = std::get<int>(v); },
        [m](const T& c, FieldValue& v) { v = c.*m; });
  }
  TypeBuilder& field(std::string name, bool T::*m, std::string doc = {}) {
    return add(
        std::move(name), FieldKind::Bool, std::move(doc), [m](T& c, const FieldValue& v) { c.*m = std::get<bool>(v); },
        [m](const T& c, FieldValue& v) { v = c.*m; });
  }
  TypeBuilder& field(std::string name, std::string T::*m, std::string doc = {}, FieldKind kind = FieldKind::String) {
    return add(
        std::move(name), kind, std::move(doc), [m](T& c, const FieldValue& v) { c.*m = std::get<std::string>(v); },
        [m](const T& c, FieldValue& v) { v = c.*m; });
  }
  TypeBuilder& field(std::string name, Color T::*m, std::string doc = {}) {
    return add(
        std::move(name), FieldKind::Color, std::move(doc),
        [m](T& c, const FieldValue& v) { c.*m = std::get<Color>(v); }, [m](const T& c, FieldValue& v) { v = c.*m; });
  }
  TypeBuilder& field(std::string name, GameObject* T::*m, std::string doc = {}, bool required = false) {
    add(
        std::move(name), FieldKind::Object, std::move(doc),
        [m](T& c, const FieldValue& v) { c.*m = std::get<GameObject*>(v); }, [](const T&, FieldValue&) {});
    t_.fields.back().required = required;
    return *this;
  }
  /// A resource name of `kind` ("bone" for sprites/bone.svg), checked at load.
  TypeBuilder& resource(std::string name, std::string T::*m, ResourceKind kind, std::string doc = {}) {
    add(
        std::move(name), FieldKind::Resource, std::move(doc),
        [m](T& c, const FieldValue& v) { c.*m = std::get<std::string>(v); },
        [m](const T& c, FieldValue& v) { v = c.*m; });
    t_.fields.back().resource = kind;
    return *this;
  }
  /// One of `values` (a Tiled enum named `enumName`), held as the enum `E` whose values are
  /// their indices in order.
  template <class E>
  TypeBuilder& enumeration(std::string name, E T::*m, std::string enumName, std::vector<std::string> values,
                           std::string doc = {}) {
    add(
        std::move(name), FieldKind::Enum, std::move(doc),
        [m](T& c, const FieldValue& v) { c.*m = static_cast<E>(std::get<int>(v)); },
        [m](const T& c, FieldValue& v) { v = static_cast<int>(c.*m); });
    t_.fields.back().enumName = std::move(enumName);
    t_.fields.back().enumValues = std::move(values);
    return *this;
  }
  /// The `kind` component (a registered name, for messages) of another object of the scene,
  /// resolved once every object exists; an object without one is a content error.
  template <class C>
  TypeBuilder& reference(std::string name, C* T::*m, std::string kind, std::string doc = {}, bool required = false) {
    FieldInfo f = info(std::move(name), FieldKind::Component, std::move(doc), required);
    f.set = [m](Component& c, const FieldValue& v) {
      static_cast<T&>(c).*m = static_cast<C*>(std::get<Component*>(v));
    };
    f.componentKind = std::move(kind);
    f.pick = [](const GameObject& o) -> Component* { return o.getComponent<C>(); };
    t_.fields.push_back(std::move(f));
    return *this;
  }
  /// The same for a list of objects named, comma-separated, in order.
  template <class C>
  TypeBuilder& references(std::string name, std::vector<C*> T::*m, std::string kind, std::string doc = {}) {
    FieldInfo f = info(std::move(name), FieldKind::ComponentList, std::move(doc), false);
    f.set = [m](Component& c, const FieldValue& v) {
      auto& out = static_cast<T&>(c).*m;
      out.clear();
      for (Component* one : std::get<std::vector<Component*>>(v)) out.push_back(static_cast<C*>(one));
    };
    f.componentKind = std::move(kind);
    f.pick = [](const GameObject& o) -> Component* { return o.getComponent<C>(); };
    t_.fields.push_back(std::move(f));
    return *this;
  }
  TypeBuilder& layerMask(std::string name, std::uint32_t T::*m, std::string doc = {}) {
    return add(
        std::move(name), FieldKind::LayerMask, std::move(doc),
        [m](T& c, const FieldValue& v) { c.*m = std::get<std::uint32_t>(v); },
        [m](const T& c, FieldValue& v) { v = c.*m; });
  }
  /// A field with a custom setter (object references resolved to a component, lists, private
  /// exceptions); `def` is its default, of the kind's alternative (zeroValue(kind) without one).
  TypeBuilder& custom(std::string name, FieldKind kind, std::function<void(T&, const FieldValue&)> set,
                      std::string doc = {}, bool required = false, std::optional<FieldValue> def = {}) {
    FieldInfo f = info(std::move(name), kind, std::move(doc), required);
    if (def) {
      assert(def->index() == f.defaultValue.index() && "a custom field's default must be of its kind's type");
      f.defaultValue = std::move(*def);
    }
    f.set = [set = std::move(set)](Component& c, const FieldValue& v) { set(static_cast<T&>(c), v); };
    t_.fields.push_back(std::move(f));
    return *this;
  }

  /// An enum field with a custom setter (a member of a member, such as a widget's rect).
  TypeBuilder& customEnum(std::string name, std::string enumName, std::vector<std::string> values,
                          std::function<void(T&, const FieldValue&)> set, std::string doc = {},
                          std::optional<FieldValue> def = {}) {
    custom(std::move(name), FieldKind::Enum, std::move(set), std::move(doc), false, std::move(def));
    t_.fields.back().enumName = std::move(enumName);
    t_.fields.back().enumValues = std::move(values);
    return *this;
  }

  template <void (T::*M)()>
  TypeBuilder& method(std::string name) {
    t_.methods.push_back({std::move(name), [](Component& c, int) { (static_cast<T&>(c).*M)(); }, false});
    return *this;
  }
  template <void (T::*M)(int)>
  TypeBuilder& methodInt(std::string name) {
    t_.methods.push_back({std::move(name), [](Component& c, int a) { (static_cast<T&>(c).*M)(a); }, true});
    return *this;
  }
  /// For operations the class keeps private: a free function given access by the class.
  TypeBuilder& method(std::string name, MethodFn fn, bool takesInt = false) {
    t_.methods.push_back({std::move(name), fn, takesInt});
    return *this;
  }

 private:
  static FieldInfo info(std::string name, FieldKind kind, std::string doc, bool required) {
    FieldInfo f;
    f.name = std::move(name);
    f.kind = kind;
    f.doc = std::move(doc);
    f.required = required;
    f.defaultValue = zeroValue(kind);
    return f;
  }
  template <class Set, class Get>
  TypeBuilder& add(std::string name, FieldKind kind, std::string doc, Set set, Get get) {
    FieldInfo f = info(std::move(name), kind, std::move(doc), false);
    f.set = [set](Component& c, const FieldValue& v) { set(static_cast<T&>(c), v); };
    // The default is what a freshly made component holds: the code declares it once.
    if (t_.make) {
      auto probe = t_.make();
      get(static_cast<const T&>(*probe), f.defaultValue);
    }
    t_.fields.push_back(std::move(f));
    return *this;
  }
  ComponentType& t_;
};

template <class T>
TypeBuilder<T> Registry::add(std::string name, std::function<std::unique_ptr<T>()> make) {
  ComponentType& t = insert(std::move(name));
  if (make) {
    t.make = [make = std::move(make)]() -> std::unique_ptr<Component> { return make(); };
  } else {
    t.make = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
  }
  return TypeBuilder<T>(t);
}

}  // namespace engine
