#include "engine/core/registry.h"

#include <cassert>

namespace engine {

std::string_view fieldKindName(FieldKind kind) {
  switch (kind) {
    case FieldKind::Float:
      return "float";
    case FieldKind::Int:
      return "int";
    case FieldKind::Bool:
      return "bool";
    case FieldKind::String:
      return "string";
    case FieldKind::Color:
      return "color";
    case FieldKind::Object:
      return "object";
    case FieldKind::ObjectList:
      return "object list";
    case FieldKind::LayerMask:
      return "layer mask";
    case FieldKind::File:
      return "file";
    case FieldKind::Enum:
      return "enum";
    case FieldKind::Resource:
      return "resource";
    case FieldKind::Component:
      return "component";
    case FieldKind::ComponentList:
      return "component list";
  }
  return "?";
}

FieldValue zeroValue(FieldKind kind) {
  switch (kind) {
    case FieldKind::Float:
      return 0.0f;
    case FieldKind::Int:
    case FieldKind::Enum:
      return 0;
    case FieldKind::Bool:
      return false;
    case FieldKind::String:
    case FieldKind::File:
    case FieldKind::Resource:
      return std::string();
    case FieldKind::Color:
      return Color{};
    case FieldKind::Object:
      return static_cast<GameObject*>(nullptr);
    case FieldKind::ObjectList:
      return std::vector<GameObject*>();
    case FieldKind::LayerMask:
      return std::uint32_t{0};
    case FieldKind::Component:
      return static_cast<Component*>(nullptr);
    case FieldKind::ComponentList:
      return std::vector<Component*>();
  }
  return 0.0f;
}

// create() sets type_ only after the factory returns, so a component's constructor cannot rely on
// its name.
std::string_view Component::typeName() const { return type_ ? std::string_view(type_->name) : std::string_view(); }

const FieldInfo* ComponentType::findField(std::string_view n) const {
  for (const auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const MethodInfo* ComponentType::findMethod(std::string_view n) const {
  for (const auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

Registry& Registry::global() {
  static Registry r;
  return r;
}

ComponentType& Registry::insert(std::string name) {
  auto [it, inserted] = types_.try_emplace(name, nullptr);
  assert(inserted && "a component name is registered twice: every class name must be unique");
  (void)inserted;
  // Held on the heap, so the reference a TypeBuilder keeps stays valid as more types are added.
  it->second = std::make_unique<ComponentType>();
  it->second->name = std::move(name);
  // Keyed by a view of the map's own string, not of `name`, which was just moved from. Map nodes
  // do not move, so the view lasts until the entry is erased; clear() therefore empties byName_
  // first.
  byName_[it->first] = it->second.get();
  return *it->second;
}

const ComponentType* Registry::find(std::string_view name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

std::unique_ptr<Component> Registry::create(std::string_view name) const {
  const ComponentType* t = find(name);
  return t ? create(*t) : nullptr;
}

std::unique_ptr<Component> Registry::create(const ComponentType& type) const {
  auto c = type.make();
  c->type_ = &type;
  return c;
}

std::vector<const ComponentType*> Registry::all() const {
  std::vector<const ComponentType*> out;
  out.reserve(types_.size());
  for (const auto& [name, t] : types_) out.push_back(t.get());
  return out;
}

void Registry::abstractKind(std::string kind, std::function<bool(const Component&)> test) {
  kinds_[std::move(kind)] = std::move(test);
}

bool Registry::componentIsKind(const Component& c, std::string_view kind) const {
  if (c.typeName() == kind) return true;
  auto it = kinds_.find(kind);
  return it != kinds_.end() && it->second(c);
}

bool Registry::isKind(const ComponentType& type, std::string_view kind) const {
  if (type.name == kind) return true;
  auto it = kinds_.find(kind);
  if (it == kinds_.end()) return false;
  // The predicate needs an instance, so a throwaway component is built. It comes straight from
  // make() without its type_ link, so a predicate should test the class, not typeName().
  auto probe = type.make();
  return it->second(*probe);
}

}  // namespace engine
