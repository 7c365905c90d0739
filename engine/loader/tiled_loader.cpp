#include "engine/loader/tiled_loader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>

#include "engine/content/json_document.h"
#include "engine/content/store.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics.h"

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kMaxLayerDepth = 32;  // nested group layers
constexpr int kMaxPrefabDepth = 8;  // prefabs inside prefabs
constexpr std::size_t kMaxObjects = 20000;
// The parsed templates and prefabs of one load, each file once: some 1,000 times the game's
// own (their values are 40 bytes each, the tiles left out).
constexpr std::size_t kMaxLoadBytes = 64u << 20;
constexpr float kMaxCoordinate = 1e7f;               // world units; anything beyond is a broken number, not a level
constexpr double kMinScale = 1e-3, kMaxScale = 1e4;  // magnitude of scaleX, scaleY

/// One map (the scene's own, or one instance of a prefab): its ids and how to name its file.
struct Scope {
  std::string file;
  std::map<int, int> sceneIds;     // Tiled id in this file -> scene object id
  std::string instancedBy;         // " (in the prefab instanced by FILE object ID)" or ""
  std::vector<std::string> chain;  // prefab files this scope is nested in, for cycles
};

/// One property of an object, looked into once: a level holds a few thousand.
struct Property {
  std::string_view name;
  const JsonValue* value = nullptr;  // null when absent
  bool isClass = false;              // a component
  std::string_view propertyType;     // the component's class, "" when not given
};

/// One object as read from content, before it becomes a GameObject.
struct ObjectDraft {
  int scope = 0;
  int localId = 0;
  int sceneId = 0;
  std::string name;
  std::string cls;
  Vec2 position;                     // world units
  Vec2 size;                         // world units, before dividing by the scale
  float angle = 0;                   // radians, counter-clockwise
  std::vector<Property> properties;  // sorted by name, as Tiled writes them; into the load's documents
  GameObject* object = nullptr;
};

struct PendingRef {
  std::size_t draft;
  Component* component;  // null: the object's `parent` property
  const FieldInfo* field;
  const JsonValue* value;  // in one of the load's documents
};

struct PrefabJob {
  std::size_t draft;
  std::string written;
};

std::string inQuotes(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  out += s;
  out += '"';
  return out;
}

// Also bounds the size, at 6.4e8. That is looser than kMaxCoordinate because map values come in
// pixels; the position is held to kMaxCoordinate itself once it is in world units.
bool finite(double v) { return std::isfinite(v) && std::fabs(v) < kMaxCoordinate * 64.0; }

// The result holds views and pointers into `p`, so the document that `p` belongs to must stay
// held. A missing "value" leaves a null pointer, which readers of the property have to test for.
Property digest(std::string_view name, const JsonValue& p) {
  Property d;
  d.name = name;
  d.value = p.find("value");
  const JsonValue* type = p.find("type");
  d.isClass = type && type->is("class");
  if (const JsonValue* pt = p.find("propertytype"); pt && pt->isString()) d.propertyType = pt->string();
  return d;
}

// A plain scan, so it also works on a list that is still being filled and not yet sorted. The
// pointer is good only until the list grows.
Property* findProperty(std::vector<Property>& props, std::string_view name) {
  for (Property& p : props)
    if (p.name == name) return &p;
  return nullptr;
}

void sortByName(std::vector<Property>& props) {
  std::sort(props.begin(), props.end(), [](const Property& a, const Property& b) { return a.name < b.name; });
}

/// The members of a Tiled object that the loader reads, found in one walk over it (a level
/// has a few hundred objects of a dozen members, each read from the instance and then its
/// template).
struct ObjectKeys {
  // The order is relied on twice: kNames lists the keys in the same order, and readObject reaches
  // X to Rotation by adding 0 to 4 to X. A new key goes into the enum and into kNames at the same
  // place, outside that run of five.
  enum Key { Id, Name, Type, Class, X, Y, Width, Height, Rotation, Point, Gid, Template, Properties, kCount };
  const JsonValue* at[kCount] = {};

  ObjectKeys() = default;
  explicit ObjectKeys(const JsonValue& o) {
    for (const JsonValue& m : o) {
      const int k = index(m.key());
      if (k >= 0) at[k] = &m;
    }
  }
  static int index(std::string_view key) {
    static constexpr std::string_view kNames[kCount] = {"id",  "name",     "type",      "class",    "x",
                                                        "y",   "width",    "height",    "rotation", "point",
                                                        "gid", "template", "properties"};
    for (int k = 0; k < kCount; ++k)
      if (kNames[k] == key) return k;
    return -1;
  }
};

bool parseColor(std::string_view s, Color& out) {
  if (s.size() != 7 && s.size() != 9) return false;
  if (s[0] != '#') return false;
  unsigned v[4] = {255, 0, 0, 0};
  const std::size_t first = s.size() == 9 ? 0 : 1;  // "#RRGGBB" has no alpha: opaque
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) {
    unsigned byte = 0;
    for (std::size_t k = 1 + i; k < 3 + i; ++k) {
      const char c = s[k];
      byte *= 16;
      if (c >= '0' && c <= '9')
        byte += static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        byte += static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        byte += static_cast<unsigned>(c - 'A' + 10);
      else
        return false;
    }
    v[first + i / 2] = byte;
  }
  out = {static_cast<float>(v[1]) / 255.0f, static_cast<float>(v[2]) / 255.0f, static_cast<float>(v[3]) / 255.0f,
         static_cast<float>(v[0]) / 255.0f};
  return true;
}

// Space around a name and empty items are dropped: "a, ,b " gives "a" and "b", and a blank string
// gives an empty list.
std::vector<std::string> splitNames(std::string_view s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // After the last item `end` is s.size(), so `start` becomes one more than the size and the loop
  // stops.
  while (start <= s.size()) {
    std::size_t end = s.find(',', start);
    if (end == std::string_view::npos) end = s.size();
    std::string_view item = s.substr(start, end - start);
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) item.remove_prefix(1);
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back()))) item.remove_suffix(1);
    if (!item.empty()) out.emplace_back(item);
    start = end + 1;
  }
  return out;
}

std::string layerList() {
  std::string out;
  for (auto n : kLayerNames) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

class Loader {
 public:
  Loader(std::shared_ptr<const ContentStore> store, const Registry& registry, std::vector<ContentError>& errors)
      : store_(std::move(store)), registry_(registry), errors_(errors) {}

  std::unique_ptr<Scene> loadText(std::string_view text, std::string_view path, std::string_view sceneName,
                                  int buildIndex) {
    file_ = std::string(path);
    JsonDocument::Error error;
    std::shared_ptr<const JsonDocument> doc = JsonDocument::parse(text, error, JsonDocument::kTiledFile);
    if (!doc) {
      fileError(file_, error.describe(text));
      return nullptr;
    }
    return load(std::move(doc), sceneName, buildIndex);
  }
  std::unique_ptr<Scene> loadFile(std::string_view path, std::string_view sceneName, int buildIndex) {
    file_ = std::string(path);
    std::string problem;
    bool malformed = false;
    std::shared_ptr<const JsonDocument> doc = store_->document(file_, problem, malformed);
    if (!doc) {
      fileError(file_, problem);
      return nullptr;
    }
    return load(std::move(doc), sceneName, buildIndex);
  }

 private:
  std::unique_ptr<Scene> load(std::shared_ptr<const JsonDocument> doc, std::string_view sceneName, int buildIndex) {
    const std::size_t errorsBefore = errors_.size();
    held_.push_back(doc);
    const JsonValue& map = doc->root();
    if (!map.isObject() || (map.find("type") && !map.find("type")->is("map"))) {
      fileError(file_, "is not a Tiled map (expected a JSON object with \"type\": \"map\")");
      return nullptr;
    }
    scene_ = std::make_unique<Scene>(std::string(sceneName), buildIndex, store_);
    scopes_.push_back({file_, {}, "", {}});
    float gravity = -9.81f;
    readMap(map, 0, {0, 0}, &gravity);
    PhysicsWorld::of(*scene_).setGravity({0, gravity});
    // Prefab objects take ids after every id of the scene's own map.
    for (const ObjectDraft& s : drafts_) nextId_ = std::max(nextId_, s.sceneId + 1);
    for (std::size_t i = 0; i < prefabJobs_.size() && !tooManyObjects_; ++i) instancePrefab(prefabJobs_[i]);
    // A scene cut short is refused with that one message: what its objects refer to may lie
    // beyond the cut, and each such reference would be reported again.
    if (tooManyObjects_) return nullptr;

    for (std::size_t i = 0; i < drafts_.size(); ++i) nameIndex_.emplace(drafts_[i].name, i);
    for (std::size_t i = 0; i < drafts_.size(); ++i) build(i);
    for (const PendingRef& r : refs_) resolve(r);
    for (const PendingRef& r : parents_) resolveParent(r);
    for (std::size_t i = 0; i < drafts_.size(); ++i) checkObject(i);
    for (const SceneCheck& check : registry_.sceneChecks()) {
      std::vector<std::string> problems;
      check(*scene_, problems);
      for (auto& p : problems) fileError(file_, std::move(p));
    }
    if (errors_.size() != errorsBefore) return nullptr;
    return std::move(scene_);
  }

  // ---- errors ----
  // Files are content names inside the loader; messages name them as the designer finds them.
  void fileError(const std::string& file, std::string message) {
    errors_.push_back({store_->where(file), 0, {}, std::move(message)});
  }
  void objectError(const ObjectDraft& s, std::string message) {
    errors_.push_back({store_->where(scopes_[static_cast<std::size_t>(s.scope)].file), s.localId, s.name,
                       std::move(message) + scopes_[static_cast<std::size_t>(s.scope)].instancedBy});
  }
  void objectError(const std::string& file, int id, const std::string& name, std::string message) {
    errors_.push_back({store_->where(file), id, name, std::move(message)});
  }

  /// Reads and parses a JSON file written inside `fromFile`; null after reporting the problem.
  /// The document stays alive for the whole load.
  const JsonValue* readRelative(const std::string& fromFile, int id, const std::string& name, std::string_view written,
                                const char* what, std::string& path) {
    std::string problem;
    if (!ContentStore::join(fromFile, written, path, problem)) {
      objectError(fromFile, id, name, std::string(what) + " " + problem);
      return nullptr;
    }
    // One parsed copy a file for the whole load, however many objects instance it (the store
    // keeps no document past its own budget).
    if (auto it = loaded_.find(path); it != loaded_.end()) return it->second ? &it->second->root() : nullptr;
    bool malformed = false;
    std::shared_ptr<const JsonDocument> doc = store_->document(path, problem, malformed);
    if (!doc) {
      if (malformed)
        fileError(path, problem);
      else
        objectError(fromFile, id, name, std::string(what) + " " + inQuotes(written) + " " + problem);
      if (malformed) loaded_.emplace(path, nullptr);  // said once
      return nullptr;
    }
    loadedBytes_ += doc->bytes();
    if (loadedBytes_ > kMaxLoadBytes) {
      if (!tooMuchParsed_)
        fileError(file_, "its templates and prefabs take more than " + std::to_string(kMaxLoadBytes >> 20) +
                             " MiB parsed, more than one scene may (the last one read: " + store_->where(path) + ")");
      tooMuchParsed_ = true;
      loaded_.emplace(path, nullptr);
      return nullptr;
    }
    loaded_.emplace(path, doc);
    held_.push_back(doc);
    return &doc->root();
  }

  // ---- reading maps, layers and objects into drafts ----
  void readMap(const JsonValue& map, int scope, Vec2 origin, float* gravity) {
    const std::string file = scopes_[static_cast<std::size_t>(scope)].file;
    // Pixels per world unit when the map doesn't say. Each map has its own value: 64 px are 2
    // units in a scene at 32 and 4 units in a prefab at 16.
    float ppu = 32;
    if (const JsonValue* props = map.find("properties")) {
      if (!props->isArray()) {
        fileError(file, "map \"properties\" is not a list");
      } else {
        for (const JsonValue& p : *props) {
          const JsonValue* n = p.find("name");
          const JsonValue* v = p.find("value");
          const std::string_view name = n && n->isString() ? n->string() : std::string_view();
          if (name == "pixelsPerUnit") {
            if (!v || !v->isNumber() || !(v->number() > 0) || !finite(v->number())) {
              fileError(file, "map property pixelsPerUnit must be a positive number");
            } else {
              ppu = static_cast<float>(v->number());
            }
          } else if (name == "gravity") {
            if (!v || !v->isNumber() || !finite(v->number())) {
              fileError(file, "map property gravity must be a number (world units/s², negative is down)");
            } else if (gravity) {
              *gravity = static_cast<float>(v->number());
            }
          } else {
            fileError(file, "unknown map property " + inQuotes(name) + " (map properties are pixelsPerUnit, gravity)");
          }
        }
      }
    }
    const JsonValue* layers = map.find("layers");
    if (!layers || !layers->isArray()) {
      fileError(file, "map has no \"layers\" list");
      return;
    }
    readLayers(*layers, scope, ppu, origin, {0, 0}, 0);
  }

  void readLayers(const JsonValue& layers, int scope, float ppu, Vec2 origin, Vec2 offsetPx, int depth) {
    const std::string& file = scopes_[static_cast<std::size_t>(scope)].file;
    if (depth > kMaxLayerDepth) {
      fileError(file, "group layers are nested more than " + std::to_string(kMaxLayerDepth) + " deep");
      return;
    }
    for (const JsonValue& layer : layers) {
      if (!layer.isObject()) {
        fileError(file, "a layer is not a JSON object");
        continue;
      }
      Vec2 off = offsetPx;
      const JsonValue* ox = layer.find("offsetx");
      const JsonValue* oy = layer.find("offsety");
      if (ox && ox->isNumber()) off.x += static_cast<float>(ox->number());
      if (oy && oy->isNumber()) off.y += static_cast<float>(oy->number());
      const JsonValue* type = layer.find("type");
      if (!type || !type->isString()) continue;
      if (type->is("group")) {
        const JsonValue* inner = layer.find("layers");
        if (inner && inner->isArray()) readLayers(*inner, scope, ppu, origin, off, depth + 1);
      } else if (type->is("objectgroup")) {
        const JsonValue* objects = layer.find("objects");
        if (!objects) continue;
        if (!objects->isArray()) {
          fileError(file, "an object layer's \"objects\" is not a list");
          continue;
        }
        for (const JsonValue& o : *objects) {
          if (drafts_.size() >= kMaxObjects) {
            // Said once, where the count ran over: every prefab placed after it would say it again.
            if (!tooManyObjects_)
              fileError(file, "more than " + std::to_string(kMaxObjects) +
                                  " objects in one scene, counting what its prefabs place");
            tooManyObjects_ = true;
            return;
          }
          readObject(o, scope, ppu, origin, off);
        }
      }
      // Tile and image layers carry no scene objects.
    }
  }

  /// A properties list looked into, each name once (the last of a name wins); the problems
  /// found are kept to be reported on every object that uses the list.
  struct PropertyList {
    std::vector<Property> properties;  // sorted by name
    std::vector<std::string> problems;
  };
  /// A template as its instances read it: its object, the object's members and its properties.
  struct Template {
    const JsonValue* object = nullptr;  // null when it could not be read (reported)
    ObjectKeys keys;
    PropertyList properties;
  };

  /// The template an instance names in `written` (its "template" member, or null for an
  /// instance of none); null when it names none or could not be read (reported).
  const Template* templateOf(const JsonValue* written, int scope, int id) {
    if (!written) return nullptr;
    const std::string& file = scopes_[static_cast<std::size_t>(scope)].file;
    if (!written->isString()) {
      objectError(file, id, {}, "\"template\" is not a file path");
      return nullptr;
    }
    // Keyed by scope as well as text, since the same written path can mean different files in two
    // maps. The key is a view into the document that `written` belongs to, which is held for the
    // whole load.
    auto [it, fresh] = templates_.try_emplace({scope, written->string()});
    Template& t = it->second;
    // Later instances of the template end here. An entry with a null object failed the first time
    // and was reported then, so these instances get null without another message.
    if (!fresh) return t.object ? &t : nullptr;
    std::string path;
    const JsonValue* doc = readRelative(file, id, {}, written->string(), "template", path);
    const JsonValue* obj = doc ? doc->find("object") : nullptr;
    if (doc && (!obj || !obj->isObject())) {
      objectError(file, id, {}, "template " + inQuotes(written->string()) + " holds no object");
      obj = nullptr;
    }
    if (!obj) return nullptr;
    t.object = obj;
    t.keys = ObjectKeys(*obj);
    t.properties = digestList(t.keys.at[ObjectKeys::Properties], "\"properties\" of its template is not a list");
    // A std::map leaves its entries in place as it grows, so this pointer stays good while more
    // templates are added.
    return &t;
  }

  PropertyList digestList(const JsonValue* props, const char* notAList) {
    PropertyList out;
    if (!props) return out;
    if (!props->isArray()) {
      out.problems.push_back(notAList);
      return out;
    }
    out.properties.reserve(props->size());
    for (const JsonValue& p : *props) {
      const JsonValue* n = p.find("name");
      if (!n || !n->isString()) {
        out.problems.push_back("a property has no name");
        continue;
      }
      const std::string_view name = n->string();
      if (Property* same = findProperty(out.properties, name))
        *same = digest(name, p);
      else
        out.properties.push_back(digest(name, p));
    }
    sortByName(out.properties);
    return out;
  }

  /// The properties of an object by name: the template's, then the instance's over them. A
  /// class value given by both merges member by member, the instance's members winning.
  void readProperties(ObjectDraft& s, const ObjectKeys& own, const Template* tmpl) {
    if (tmpl) {
      for (const std::string& problem : tmpl->properties.problems) objectError(s, problem);
      s.properties = tmpl->properties.properties;
    }
    PropertyList mine = digestList(own.at[ObjectKeys::Properties], "\"properties\" is not a list");
    for (const std::string& problem : mine.problems) objectError(s, problem);
    if (s.properties.empty()) {
      s.properties = std::move(mine.properties);
      return;
    }
    bool added = false;
    for (const Property& p : mine.properties) {
      Property* base = findProperty(s.properties, p.name);
      if (!base) {
        s.properties.push_back(p);
        added = true;
      } else if (base->value && p.value && base->value->isObject() && p.value->isObject()) {
        Property mergedValue = p;
        mergedValue.value = &held_.emplace_back(JsonDocument::merged(*base->value, *p.value))->root();
        *base = mergedValue;
      } else {
        *base = p;
      }
    }
    if (added) sortByName(s.properties);
  }

  void readObject(const JsonValue& raw, int scope, float ppu, Vec2 origin, Vec2 offsetPx) {
    Scope& sc = scopes_[static_cast<std::size_t>(scope)];
    const std::string& file = sc.file;  // scopes are added only after the map is read
    if (!raw.isObject()) {
      fileError(file, "an object of an object layer is not a JSON object");
      return;
    }
    const ObjectKeys own(raw);
    const JsonValue* idv = own.at[ObjectKeys::Id];
    if (!idv || !idv->isInteger() || idv->integer() <= 0 || idv->integer() > std::numeric_limits<int>::max() / 2) {
      fileError(file, "an object has no valid \"id\" (a positive integer)");
      return;
    }
    const int id = static_cast<int>(idv->integer());
    // An instance's own keys, then its template's.
    const Template* tmpl = templateOf(own.at[ObjectKeys::Template], scope, id);
    auto field = [&](ObjectKeys::Key key) -> const JsonValue* {
      if (const JsonValue* v = own.at[key]) return v;
      return tmpl ? tmpl->keys.at[key] : nullptr;
    };

    ObjectDraft s;
    s.scope = scope;
    s.localId = id;
    if (const JsonValue* n = field(ObjectKeys::Name); n && n->isString()) s.name = n->string();
    // The object's class: "type" in Tiled 1.8 and 1.10+, "class" in 1.9.
    for (ObjectKeys::Key key : {ObjectKeys::Type, ObjectKeys::Class}) {
      if (const JsonValue* c = field(key); c && c->isString() && !c->string().empty()) s.cls = c->string();
    }
    if (sc.sceneIds.count(id)) {
      objectError(s, "object id " + std::to_string(id) + " is used twice in this map");
      return;
    }
    s.sceneId = scope == 0 ? id : nextId_++;
    sc.sceneIds[id] = s.sceneId;

    double num[5] = {0, 0, 0, 0, 0};
    const char* keys[5] = {"x", "y", "width", "height", "rotation"};
    for (int k = 0; k < 5; ++k) {
      const JsonValue* v = field(static_cast<ObjectKeys::Key>(ObjectKeys::X + k));
      if (!v) continue;
      if (!v->isNumber() || !finite(v->number())) {
        objectError(s, std::string("\"") + keys[k] + "\" is not a finite number");
        return;
      }
      num[k] = v->number();
    }
    if (num[2] < 0 || num[3] < 0) {
      objectError(s, "width and height must not be negative");
      return;
    }
    const JsonValue* point = field(ObjectKeys::Point);
    const bool isPoint = point && point->isBoolean() && point->boolean();
    const bool isTile = field(ObjectKeys::Gid) != nullptr;  // tile objects sit on their bottom-left corner
    // The centre of the rectangle, rotated with it about Tiled's anchor (clockwise, y down).
    const double halfW = isPoint ? 0 : num[2] / 2, halfH = isPoint ? 0 : (isTile ? -num[3] / 2 : num[3] / 2);
    const double rad = num[4] * static_cast<double>(kPi) / 180.0;
    const double cx = num[0] + offsetPx.x + halfW * std::cos(rad) - halfH * std::sin(rad);
    const double cy = num[1] + offsetPx.y + halfW * std::sin(rad) + halfH * std::cos(rad);
    s.position = {origin.x + static_cast<float>(cx / ppu), origin.y - static_cast<float>(cy / ppu)};
    s.size = isPoint ? Vec2{} : Vec2{static_cast<float>(num[2] / ppu), static_cast<float>(num[3] / ppu)};
    s.angle = -static_cast<float>(rad);
    if (std::fabs(s.position.x) > kMaxCoordinate || std::fabs(s.position.y) > kMaxCoordinate) {
      objectError(s, "lies too far from the origin");
      return;
    }

    readProperties(s, own, tmpl);
    drafts_.push_back(std::move(s));
    const ObjectDraft& added = drafts_.back();
    if (const Property* prefab = findProperty(drafts_.back().properties, "prefab")) {
      const JsonValue* v = prefab->value;
      if (!v || !v->isString() || v->string().empty()) {
        objectError(added, "property prefab must be a file (a .tmj map)");
      } else {
        prefabJobs_.push_back({drafts_.size() - 1, std::string(v->string())});
      }
    }
  }

  void instancePrefab(const PrefabJob& job) {
    const ObjectDraft host = drafts_[job.draft];
    const Scope& hostScope = scopes_[static_cast<std::size_t>(host.scope)];
    if (hostScope.chain.size() >= kMaxPrefabDepth) {
      objectError(host, "prefabs are nested more than " + std::to_string(kMaxPrefabDepth) + " deep");
      return;
    }
    std::string path;
    const JsonValue* doc = readRelative(hostScope.file, host.localId, host.name, job.written, "prefab", path);
    if (!doc) return;
    const JsonValue& map = *doc;
    if (path == file_ || std::find(hostScope.chain.begin(), hostScope.chain.end(), path) != hostScope.chain.end()) {
      objectError(host, "prefab " + inQuotes(job.written) + " contains itself");
      return;
    }
    if (!map.isObject()) {
      objectError(host, "prefab " + inQuotes(job.written) + " is not a Tiled map");
      return;
    }
    Scope scope;
    scope.file = path;
    scope.chain = hostScope.chain;
    scope.chain.push_back(path);
    scope.instancedBy = " (in the prefab instanced by " + store_->where(hostScope.file) + " object " +
                        std::to_string(host.localId) + " " + inQuotes(host.name) + ")";
    scopes_.push_back(std::move(scope));
    readMap(map, static_cast<int>(scopes_.size() - 1), host.position, nullptr);
  }

  // ---- building objects ----
  void build(std::size_t index) {
    ObjectDraft& s = drafts_[index];
    GameObject& o = scene_->createObject(s.name, s.sceneId);
    s.object = &o;
    Vec3 scale{1, 1, 1};
    for (const Property& p : s.properties) {
      if (p.isClass) continue;
      const JsonValue* v = p.value;
      const std::string name(p.name);
      if (name == "tag") {
        if (!v || !v->isString())
          objectError(s, "property tag must be a string");
        else
          o.setTag(std::string(v->string()));
      } else if (name == "layer") {
        const int layer = v && v->isString() ? layerIndex(v->string()) : -1;
        if (layer < 0) {
          objectError(s, "property layer " + (v && v->isString() ? inQuotes(v->string()) : std::string("?")) +
                             " is not a physics layer (layers: " + layerList() + ")");
        } else {
          o.setLayer(layer);
        }
      } else if (name == "scaleX" || name == "scaleY") {
        // A scale that is 0 once stored as a float, or tiny, makes a collider of no size or
        // divides a bound by nothing; one far beyond a level's size is a slip too.
        const double m = v && v->isNumber() ? std::fabs(v->number()) : 0;
        if (!v || !v->isNumber() || !(m >= kMinScale && m <= kMaxScale)) {
          objectError(s, "property " + name + " must be a number from 0.001 to 10000 in size (negative mirrors)");
        } else {
          (name == "scaleX" ? scale.x : scale.y) = static_cast<float>(v->number());
        }
      } else if (name == "parent") {
        if (v) parents_.push_back({index, nullptr, nullptr, v});
      } else if (name == "prefab") {
        // Expanded while reading.
      } else {
        objectError(s, "unknown property " + inQuotes(name) +
                           " (object properties are tag, layer, scaleX, scaleY, parent, prefab; a component is a "
                           "property of class type)");
      }
    }
    o.setPosition({s.position.x, s.position.y, 0});
    o.setRotation(Quat::fromAngleZ(s.angle));
    o.setLocalScale(scale);
    // The drawn size in Tiled is the size at the scale the object is given.
    o.setSize({s.size.x / std::fabs(scale.x), s.size.y / std::fabs(scale.y)});

    bool classSeen = false;
    for (const Property& p : s.properties) {
      if (!p.isClass) continue;
      // Tiled drops "propertytype" of a type it does not know (no project loaded): the
      // property is named after its component, with '#' for a second one of a kind.
      const std::string cls(p.propertyType.empty() ? p.name.substr(0, p.name.find('#')) : p.propertyType);
      if (cls == s.cls) classSeen = true;
      addComponent(index, cls, p.value);
    }
    if (!s.cls.empty() && !classSeen) addComponent(index, s.cls, nullptr);
  }

  void unknownClass(const ObjectDraft& s, const std::string& cls) {
    std::string hint;
    for (const ComponentType* t : registry_.all()) {
      if (t->name.size() == cls.size() && std::equal(cls.begin(), cls.end(), t->name.begin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          })) {
        hint = " (names are case-sensitive: did you mean " + inQuotes(t->name) + "?)";
      }
    }
    objectError(s, "unknown component class " + inQuotes(cls) + hint);
  }

  void addComponent(std::size_t index, const std::string& cls, const JsonValue* values) {
    ObjectDraft& s = drafts_[index];
    const ComponentType* type = registry_.find(cls);
    if (!type) {
      unknownClass(s, cls);
      return;
    }
    if (values && !values->isObject() && !values->isNull()) {
      objectError(s, cls + ": the class value is not an object of fields");
      return;
    }
    std::unique_ptr<Component> c = registry_.create(*type);
    if (!c) return;
    std::vector<std::pair<const FieldInfo*, const JsonValue*>> deferred;
    if (values && values->isObject()) {
      for (const JsonValue& member : *values) {
        const FieldInfo* f = type->findField(member.key());
        if (!f) {
          std::string fields;
          for (const auto& fi : type->fields) fields += (fields.empty() ? "" : ", ") + fi.name;
          objectError(s, cls + " has no field " + inQuotes(member.key()) +
                             (fields.empty() ? std::string(" (it has no fields)") : " (fields: " + fields + ")"));
          continue;
        }
        if (f->kind == FieldKind::Object || f->kind == FieldKind::ObjectList || f->kind == FieldKind::Component ||
            f->kind == FieldKind::ComponentList) {
          deferred.emplace_back(f, &member);
          continue;
        }
        FieldValue value;
        std::string problem;
        if (!convert(s, *f, member, value, problem)) {
          objectError(s, cls + "." + f->name + ": " + problem);
          continue;
        }
        f->set(*c, value);
      }
    }
    Component& attached = s.object->addComponent(std::move(c));
    for (auto& [f, v] : deferred) refs_.push_back({index, &attached, f, v});
  }

  /// Converts a plain (non-reference) field value; false with the problem.
  bool convert(const ObjectDraft& s, const FieldInfo& f, const JsonValue& v, FieldValue& out, std::string& problem) {
    const std::string got = std::string(v.typeName());
    auto expected = [&](const std::string& what) {
      problem = "expected " + what + ", got " + (v.isString() ? "the string " + v.dump() : got);
      return false;
    };
    switch (f.kind) {
      case FieldKind::Float:
        if (!v.isNumber()) return expected("a number");
        if (!finite(v.number())) return expected("a finite number");
        out = static_cast<float>(v.number());
        return true;
      case FieldKind::Int: {
        if (!v.isNumber()) return expected("an integer");
        const double d = v.number();
        if (d != std::floor(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
          return expected("an integer");
        out = static_cast<int>(d);
        return true;
      }
      case FieldKind::Bool:
        if (!v.isBoolean()) return expected("true or false");
        out = v.boolean();
        return true;
      case FieldKind::String:
        if (!v.isString()) return expected("a string");
        out = std::string(v.string());
        return true;
      case FieldKind::Resource:
        if (!v.isString()) return expected("a " + std::string(resourceKindName(f.resource)) + " name");
        out = std::string(v.string());
        return checkResource(f.resource, v.string(), problem);
      case FieldKind::Enum: {
        if (!v.isString()) return expected(("one of " + enumList(f)).c_str());
        if (v.string().empty()) {
          out = f.defaultValue;
          return true;
        }
        const auto at = std::find(f.enumValues.begin(), f.enumValues.end(), v.string());
        if (at == f.enumValues.end()) return expected(("one of " + enumList(f)).c_str());
        out = static_cast<int>(at - f.enumValues.begin());
        return true;
      }
      case FieldKind::Color: {
        if (!v.isString()) return expected("a colour \"#AARRGGBB\"");
        if (v.string().empty()) {
          out = f.defaultValue;
          return true;
        }
        Color color;
        if (!parseColor(v.string(), color)) return expected("a colour \"#AARRGGBB\"");
        out = color;
        return true;
      }
      case FieldKind::File: {
        if (!v.isString()) return expected("a file path");
        out = std::string();
        if (v.string().empty()) return true;
        std::string rel;
        if (!ContentStore::join(scopes_[static_cast<std::size_t>(s.scope)].file, v.string(), rel, problem))
          return false;
        if (!store_->exists(rel)) {
          problem = "file " + inQuotes(rel) + " not found in content/";
          return false;
        }
        out = rel;
        return true;  // a path, checked above
      }
      case FieldKind::LayerMask: {
        if (!v.isString()) return expected("layer names separated by commas");
        std::uint32_t mask = 0;
        for (const std::string& n : splitNames(v.string())) {
          const int layer = layerIndex(n);
          if (layer < 0) {
            problem = inQuotes(n) + " is not a physics layer (layers: " + layerList() + ")";
            return false;
          }
          mask |= layerBit(layer);
        }
        out = mask;
        return true;
      }
      case FieldKind::Object:
      case FieldKind::ObjectList:
      case FieldKind::Component:
      case FieldKind::ComponentList:
        break;
    }
    problem = "internal: reference fields are resolved later";
    return false;
  }

  static std::string enumList(const FieldInfo& f) {
    std::string out;
    for (const std::string& v : f.enumValues) out += (out.empty() ? "" : ", ") + inQuotes(v);
    return out;
  }

  /// Whether `value`, a string of one of the load's documents, names a resource of `kind` that
  /// exists (an empty name is not checked).
  bool checkResource(ResourceKind kind, std::string_view value, std::string& problem) {
    if (value.empty()) return true;
    // A level names the same few sprites hundreds of times: look each one up once per load.
    auto [it, fresh] = resourceProblems_.try_emplace({static_cast<int>(kind), value});
    // Later uses of the same kind and name take the stored answer, good or bad, so each object
    // that names a missing resource still gets its own error.
    if (fresh) {
      std::string path;
      // find() can leave its own reason; the plain text is used only when it leaves none.
      if (!store_->find(kind, value, path, &it->second) && it->second.empty()) it->second = "not found";
    }
    problem = it->second;
    return problem.empty();
  }

  // ---- references ----
  GameObject* lookup(const ObjectDraft& s, const JsonValue& v, const std::string& what, bool& ok) {
    ok = true;
    if (v.isInteger()) {
      const long long id = v.integer();
      if (id == 0) return nullptr;  // Tiled writes 0 for an unset object property
      const Scope& sc = scopes_[static_cast<std::size_t>(s.scope)];
      auto it =
          id > 0 && id < std::numeric_limits<int>::max() ? sc.sceneIds.find(static_cast<int>(id)) : sc.sceneIds.end();
      if (it == sc.sceneIds.end()) {
        objectError(s, what + " refers to object id " + std::to_string(id) + ", which does not exist in " +
                           store_->where(sc.file));
        ok = false;
        return nullptr;
      }
      return scene_->findById(it->second);
    }
    if (v.isString()) {
      const std::string name(v.string());
      if (name.empty()) return nullptr;
      return byName(s, name, what, ok);
    }
    objectError(s, what + ": expected an object (an object id, or the name of a unique object), got " +
                       std::string(v.typeName()));
    ok = false;
    return nullptr;
  }

  GameObject* byName(const ObjectDraft& s, const std::string& name, const std::string& what, bool& ok) {
    const auto count = nameIndex_.count(name);
    if (count == 1) return drafts_[nameIndex_.find(name)->second].object;
    ok = false;
    if (count == 0)
      objectError(s, what + " refers to an object named " + inQuotes(name) + ", which does not exist");
    else
      objectError(s, what + " refers to " + inQuotes(name) + ", but " + std::to_string(count) +
                         " objects have that name; a reference by name needs a unique name");
    return nullptr;
  }

  void resolve(const PendingRef& r) {
    const ObjectDraft& s = drafts_[r.draft];
    const std::string what = std::string(r.component->typeName()) + "." + r.field->name;
    GameObject* object = nullptr;
    std::vector<GameObject*> objects;
    bool ok = true;
    const bool single = r.field->kind == FieldKind::Object || r.field->kind == FieldKind::Component;
    if (single) {
      object = lookup(s, *r.value, what, ok);
    } else {
      if (!r.value->isString()) {
        objectError(s, what + ": expected object names separated by commas, got " + std::string(r.value->typeName()));
        setRequired_.insert({r.component, r.field});
        return;
      }
      for (const std::string& n : splitNames(r.value->string())) {
        bool one = true;
        GameObject* o = byName(s, n, what, one);
        if (one) objects.push_back(o);
        ok = ok && one;
      }
    }
    if (!ok) {
      setRequired_.insert({r.component, r.field});  // reported already: no second message
      return;
    }
    FieldValue value;
    if (!r.field->pick) {
      value = single ? FieldValue(object) : FieldValue(std::move(objects));
    } else {
      // A component reference: the object must carry one of the kind.
      auto pick = [&](GameObject* o) -> Component* {
        Component* c = o ? r.field->pick(*o) : nullptr;
        if (o && !c) {
          objectError(s, what + ": object " + inQuotes(o->name()) + " has no " + r.field->componentKind);
          ok = false;
        }
        return c;
      };
      if (single) {
        value = pick(object);
      } else {
        std::vector<Component*> components;
        components.reserve(objects.size());
        for (GameObject* o : objects) components.push_back(pick(o));
        value = std::move(components);
      }
      if (!ok) {
        setRequired_.insert({r.component, r.field});
        return;
      }
    }
    r.field->set(*r.component, value);
    if (object) setRequired_.insert({r.component, r.field});
  }

  void resolveParent(const PendingRef& r) {
    const ObjectDraft& s = drafts_[r.draft];
    bool ok = true;
    GameObject* parent = lookup(s, *r.value, "property parent", ok);
    if (!ok || !parent) return;
    for (GameObject* p = parent; p; p = p->parent()) {
      if (p == s.object) {
        objectError(s, "property parent makes a loop of parents");
        return;
      }
    }
    s.object->setParent(parent);
  }

  void checkObject(std::size_t index) {
    const ObjectDraft& s = drafts_[index];
    for (const auto& c : s.object->components()) {
      const ComponentType* type = c->type();
      if (!type) continue;
      for (const std::string& kind : type->requiresOnObject) {
        bool found = false;
        for (const auto& other : s.object->components())
          if (other.get() != c.get() && registry_.componentIsKind(*other, kind)) found = true;
        const bool vowel = !kind.empty() && std::string_view("AEIOU").find(kind.front()) != std::string_view::npos;
        if (!found) objectError(s, type->name + (vowel ? " needs an " : " needs a ") + kind + " on the same object");
      }
      for (const FieldInfo& f : type->fields) {
        if (f.required && (f.kind == FieldKind::Object || f.kind == FieldKind::Component) &&
            !setRequired_.count({c.get(), &f}))
          objectError(s, type->name + "." + f.name + " must be set (an object of the scene" +
                             (f.kind == FieldKind::Component ? " with a " + f.componentKind : std::string()) + ")");
      }
      if (type->check) {
        std::vector<std::string> problems;
        type->check(*c, problems);
        for (auto& p : problems) objectError(s, type->name + ": " + p);
      }
    }
  }

  std::shared_ptr<const ContentStore> store_;
  const Registry& registry_;
  std::vector<ContentError>& errors_;
  std::string file_;
  std::unique_ptr<Scene> scene_;
  std::vector<Scope> scopes_;
  std::deque<ObjectDraft> drafts_;  // stable addresses while prefabs append
  std::vector<PrefabJob> prefabJobs_;
  bool tooManyObjects_ = false;
  std::vector<PendingRef> refs_;
  std::vector<PendingRef> parents_;
  std::multimap<std::string, std::size_t> nameIndex_;
  std::set<std::pair<const Component*, const FieldInfo*>> setRequired_;  // set, or already reported
  // (scope, "template" as written) -> the template, its object null when unreadable
  std::map<std::pair<int, std::string_view>, Template> templates_;
  // The map, its templates and prefabs, and the class values merged from a template and an
  // instance: for the whole load.
  std::vector<std::shared_ptr<const JsonDocument>> held_;
  // Each template and prefab file read in this load, by content name (null: reported).
  std::map<std::string, std::shared_ptr<const JsonDocument>, std::less<>> loaded_;
  std::size_t loadedBytes_ = 0;
  bool tooMuchParsed_ = false;
  // (kind, name as written in a document) -> problem, "" when found
  std::map<std::pair<int, std::string_view>, std::string> resourceProblems_;
  // The next scene id for a prefab's object, ready for use once load() has raised it past the ids
  // of the scene's map.
  int nextId_ = 1;
};

/// The boundary: content can make nothing throw past here.
template <class Load>
std::unique_ptr<Scene> guarded(std::string_view path, std::vector<ContentError>& errors, Load load) {
  // The Loader lives inside load(), so a throw drops the half-built scene with it. Errors reported
  // before the throw stay in the list.
  try {
    return load();
  } catch (const std::exception& e) {
    errors.push_back({std::string(path), 0, {}, std::string("could not be loaded: ") + e.what()});
  } catch (...) {
    errors.push_back({std::string(path), 0, {}, "could not be loaded"});
  }
  return nullptr;
}

}  // namespace

// `path` is not opened here: it names the map in errors and is what the paths written in `text`
// are joined to.
std::unique_ptr<Scene> loadTiledSceneFromText(std::shared_ptr<const ContentStore> store, std::string_view text,
                                              std::string_view path, std::string_view sceneName, int buildIndex,
                                              const Registry& registry, std::vector<ContentError>& errors) {
  // where() is evaluated before the lambda runs and moves the store away. The string it returns
  // lasts until the end of the call, as the string_view in guarded requires.
  return guarded(store->where(path), errors, [&] {
    return Loader(std::move(store), registry, errors).loadText(text, path, sceneName, buildIndex);
  });
}

std::unique_ptr<Scene> loadTiledScene(std::shared_ptr<const ContentStore> store, std::string_view path,
                                      std::string_view sceneName, int buildIndex, const Registry& registry,
                                      std::vector<ContentError>& errors) {
  return guarded(store->where(path), errors,
                 [&] { return Loader(std::move(store), registry, errors).loadFile(path, sceneName, buildIndex); });
}

// The scene name "menu" gives "scenes/menu.tmj".
std::string tiledScenePath(std::string_view sceneName) { return "scenes/" + std::string(sceneName) + ".tmj"; }

Game::SceneFactory tiledSceneFactory(std::shared_ptr<const ContentStore> store, const Registry& registry) {
  return
      [store = std::move(store), &registry](std::string_view name, int buildIndex, std::vector<ContentError>& errors) {
        return loadTiledScene(store, tiledScenePath(name), name, buildIndex, registry, errors);
      };
}

}  // namespace engine
