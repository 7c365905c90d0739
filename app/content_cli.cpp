#include "app/content_cli.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/register_all.h"
#include "engine/base/numbers.h"
#include "engine/content/json_writer.h"
#include "engine/content/store.h"
#include "engine/core/registry.h"
#include "engine/loader/tiled_loader.h"
#include "engine/physics/layers.h"
#include "flow/health_bar.h"
#include "flow/level_exit.h"
#include "flow/scene_catalogue.h"
#include "hazards/bobbing.h"
#include "hazards/damage_zone.h"
#include "hazards/falling.h"
#include "hazards/patrol.h"
#include "hazards/pickup.h"

namespace {

/// The exit status of a command that printed its output to `out`: 1, with a message, when the
/// output did not all reach its file (a full disk, /dev/full, a closed pipe), so that a script
/// redirecting it never keeps a cut file as if it were whole.
int finished(std::ostream& out) {
  out.flush();
  // std::cout writes through C's stdout, which can swallow a failed write of a short report
  // (the error is only flagged on the FILE), so that flag is asked too.
  const bool lost = !out || (&out == &std::cout && (std::fflush(stdout) != 0 || std::ferror(stdout)));
  if (!lost) return 0;
  std::fprintf(stderr, "boneyard: the output could not be written%s%s\n", errno ? ": " : "",
               errno ? std::strerror(errno) : "");
  return 1;
}

using json = engine::JsonOut;

/// The shortest decimal that reads back as the same float: 0.05f is written 0.05, not 0.0500000007.
json shortFloat(float f) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  double d = f;  // inf and nan stay as they are; every other float's text reads back
  engine::parseDouble(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), d);
  if (d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<long long>(d);
  return d;
}

std::string colorText(const engine::Color& c) {
  auto byte = [](float v) {
    const float clamped = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<unsigned>(std::lround(clamped * 255.0f));
  };
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", byte(c.a), byte(c.r), byte(c.g), byte(c.b));
  return buf;
}

std::string maskText(std::uint32_t mask) {
  std::string out;
  for (std::size_t i = 0; i < engine::kLayerNames.size(); ++i) {
    if (!(mask & (1u << i))) continue;
    if (!out.empty()) out += ",";
    out += engine::kLayerNames[i];
  }
  return out;
}

/// Tiled's property type and the default value of a field.
void tiledMember(const engine::FieldInfo& f, std::string& type, json& value) {
  using engine::FieldKind;
  const engine::FieldValue& d = f.defaultValue;
  switch (f.kind) {
    case FieldKind::Float:
      type = "float";
      value = shortFloat(std::get<float>(d));
      return;
    case FieldKind::Int:
      type = "int";
      value = std::get<int>(d);
      return;
    case FieldKind::Bool:
      type = "bool";
      value = std::get<bool>(d);
      return;
    case FieldKind::String:
      type = "string";
      value = std::get<std::string>(d);
      return;
    case FieldKind::Color:
      type = "color";
      value = colorText(std::get<engine::Color>(d));
      return;
    case FieldKind::Object:
      type = "object";
      value = 0;
      return;
    case FieldKind::ObjectList:
      type = "string";
      value = "";
      return;
    case FieldKind::LayerMask:
      type = "string";
      value = maskText(std::get<std::uint32_t>(d));
      return;
    case FieldKind::File:
      type = "file";
      value = std::get<std::string>(d);
      return;
    case FieldKind::Resource:
      type = "string";
      value = std::get<std::string>(d);
      return;
    case FieldKind::Enum: {
      type = "string";
      const int i = std::get<int>(d);
      value = i >= 0 && i < static_cast<int>(f.enumValues.size()) ? f.enumValues[static_cast<std::size_t>(i)]
                                                                  : std::string();
      return;
    }
    case FieldKind::Component:
      type = "object";
      value = 0;
      return;
    case FieldKind::ComponentList:
      type = "string";
      value = "";
      return;
  }
}

std::string defaultText(const engine::FieldInfo& f) {
  using engine::FieldKind;
  std::string type;
  json value;
  tiledMember(f, type, value);
  switch (f.kind) {
    case FieldKind::Object:
    case FieldKind::Component:
      return "none";
    case FieldKind::String:
    case FieldKind::File:
    case FieldKind::ObjectList:
    case FieldKind::ComponentList:
    case FieldKind::LayerMask:
    case FieldKind::Resource:
    case FieldKind::Enum: {
      // Built in steps: GCC's -O3 takes `"\"" + s + "\""` for an overlapping copy (-Wrestrict).
      std::string quoted = "\"";
      quoted += value.string();
      quoted += '"';
      return quoted;
    }
    case FieldKind::Color:
      return value.string();
    default:
      return value.dump();
  }
}

/// The Type column of the component reference.
std::string typeText(const engine::FieldInfo& f) {
  using engine::FieldKind;
  switch (f.kind) {
    case FieldKind::Resource:
      return std::string(engine::resourceKindName(f.resource)) + " name";
    case FieldKind::Enum: {
      std::string out;
      for (const std::string& v : f.enumValues) out += (out.empty() ? "" : ", ") + v;
      return "one of: " + out;
    }
    case FieldKind::Component:
      return f.componentKind + " (an object with one)";
    case FieldKind::ComponentList:
      return f.componentKind + " list (object names)";
    default:
      return std::string(engine::fieldKindName(f.kind));
  }
}

std::string cell(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '|')
      out += "\\|";
    else if (c == '\n')
      out += ' ';
    else
      out += c;
  }
  return out;
}

}  // namespace

int checkContent(std::ostream& out, std::shared_ptr<const engine::ContentStore> store) {
  registerAllComponents(engine::Registry::global());
  return checkContent(out, std::move(store), engine::Registry::global());
}

int checkContent(std::ostream& out, std::shared_ptr<const engine::ContentStore> store,
                 const engine::Registry& registry) {
  int errorCount = 0;
  int scenes = 0;
  // Names that differ only in case: Android's packaging tool refuses them, and a checkout on a
  // case-insensitive file system keeps one of the two.
  std::vector<std::pair<std::string, std::string>> folded;
  for (const std::string& file : store->files()) {
    std::string lower = file;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    folded.emplace_back(std::move(lower), file);
  }
  std::sort(folded.begin(), folded.end());
  for (std::size_t i = 1; i < folded.size(); ++i) {
    if (folded[i].first != folded[i - 1].first) continue;
    out << store->where(folded[i].second) << ": differs from " << folded[i - 1].second
        << " only in case, which Android's packaging and case-insensitive file systems cannot hold; rename one "
           "(the class names inside can stay)\n";
    ++errorCount;
  }
  for (int index = 0; index < static_cast<int>(kSceneCatalogue.size()); ++index) {
    const std::string_view name = kSceneCatalogue[static_cast<std::size_t>(index)];
    const std::string path = engine::tiledScenePath(name);
    ++scenes;
    if (!store->exists(path)) {
      // What is there instead, when something is: a link, a folder, a pipe.
      std::string bytes, why;
      store->read(path, bytes, why);
      const bool absent = why.empty() || why.find("no such file") != std::string::npos;
      out << engine::ContentError{store->where(path),
                                  0,
                                  {},
                                  "scene \"" + std::string(name) + "\" of the catalogue (build index " +
                                      std::to_string(index) + ") " + (absent ? std::string("has no file") : why)}
                 .text()
          << "\n";
      ++errorCount;
      continue;
    }
    std::vector<engine::ContentError> errors;
    auto scene = engine::loadTiledScene(store, path, name, index, registry, errors);
    for (const auto& e : errors) out << e.text() << "\n";
    errorCount += static_cast<int>(errors.size());
    if (!scene && errors.empty()) {
      out << store->where(path) << ": the scene was refused\n";
      ++errorCount;
    }
  }
  out << "content check: " << scenes << " scenes, " << errorCount << (errorCount == 1 ? " error" : " errors") << "\n";
  // A report that did not reach its file is no pass: a script would read a clean check into it.
  const int written = finished(out);
  return errorCount == 0 ? written : 1;
}

int exportTiledTypes(std::ostream& out) {
  registerAllComponents(engine::Registry::global());
  return exportTiledTypes(out, engine::Registry::global());
}

int exportTiledTypes(std::ostream& out, const engine::Registry& registry) {
  json types = json::array();
  int id = 0;
  // The enums first, each once (fields of several components share one), so designers pick a
  // value from a list.
  std::map<std::string, const engine::FieldInfo*> enums;
  for (const engine::ComponentType* t : registry.all())
    for (const engine::FieldInfo& f : t->fields)
      if (f.kind == engine::FieldKind::Enum) enums.emplace(f.enumName, &f);
  for (const auto& [name, f] : enums)
    types.push_back({{"id", ++id},
                     {"name", name},
                     {"storageType", "string"},
                     {"type", "enum"},
                     {"values", f->enumValues},
                     {"valuesAsFlags", false}});
  for (const engine::ComponentType* t : registry.all()) {
    json members = json::array();
    for (const engine::FieldInfo& f : t->fields) {
      std::string type;
      json value;
      tiledMember(f, type, value);
      json member = {{"name", f.name}, {"type", type}, {"value", value}};
      if (f.kind == engine::FieldKind::Enum) member["propertyType"] = f.enumName;
      members.push_back(std::move(member));
    }
    types.push_back({{"color", "#ffa0a0a4"},
                     {"id", ++id},
                     {"members", members},
                     {"name", t->name},
                     {"type", "class"},
                     {"useAs", json::array({"property"})}});
  }
  json project = {{"automappingRulesFile", ""},    {"commands", json::array()}, {"extensionsPath", "extensions"},
                  {"folders", json::array({"."})}, {"objectTypesFile", ""},     {"propertyTypes", types}};
  out << project.dump(4) << "\n";
  return finished(out);
}

int exportComponentDocs(std::ostream& out) {
  registerAllComponents(engine::Registry::global());
  return exportComponentDocs(out, engine::Registry::global());
}

int exportComponentDocs(std::ostream& out, const engine::Registry& registry) {
  out << "# Components\n\n"
         "Generated from the component registry by `boneyard --export-component-docs > docs/components.md`;\n"
         "do not edit by hand. Every component is a Tiled class property named after it (see\n"
         "content-format.md). A field left out keeps the default shown here.\n";
  for (const engine::ComponentType* t : registry.all()) {
    out << "\n## " << t->name << "\n\n";
    if (!t->doc.empty()) out << cell(t->doc) << "\n\n";
    if (!t->requiresOnObject.empty()) {
      out << "Needs on the same object:";
      for (const auto& k : t->requiresOnObject) out << " " << k;
      out << ".\n\n";
    }
    if (!t->methods.empty()) {
      out << "Operations callable by name:";
      for (const auto& m : t->methods) out << " `" << m.name << (m.takesInt ? "(int)`" : "()`");
      out << ".\n\n";
    }
    if (t->fields.empty()) {
      out << "No fields.\n";
      continue;
    }
    out << "| Field | Type | Default | Description |\n|---|---|---|---|\n";
    for (const engine::FieldInfo& f : t->fields) {
      out << "| `" << f.name << "` | " << cell(typeText(f)) << (f.required ? " (required)" : "") << " | "
          << cell(defaultText(f)) << " | " << cell(f.doc) << " |\n";
    }
  }
  return finished(out);
}

int exportFamilies(std::ostream& out) {
  auto rows = [](const auto& table) {
    json array = json::array();
    for (const PatrolRow& r : table) {
      json row = {{"name", r.name},
                  {"pool", r.pool},
                  {"left", shortFloat(r.left)},
                  {"right", shortFloat(r.right)},
                  {"faces", r.faces}};
      if (r.faces) {
        row["scaleRightX"] = shortFloat(r.scaleRightX);
        row["scaleY"] = shortFloat(r.scaleY);
      }
      array.push_back(std::move(row));
    }
    return array;
  };
  // The families whose rows are a class, the pool it changes and by how much.
  auto pooled = [](const auto& table) {
    json array = json::array();
    for (const auto& r : table) array.push_back({{"name", r.name}, {"pool", r.pool}, {"amount", shortFloat(r.amount)}});
    return array;
  };
  json exits = json::array();
  for (const LevelExitRow& r : kLevelExits) exits.push_back({{"name", r.name}, {"next", r.next}});
  json bars = json::array();
  for (const HealthBarRow& r : kHealthBars) bars.push_back({{"name", r.name}, {"level", r.level}});
  const json families = {{"patrollingEnemies", rows(kPatrollingEnemies)},
                         {"movers", rows(kMovers)},
                         {"bobbingHazards", pooled(kBobbingHazards)},
                         {"fallingHazards", pooled(kFallingHazards)},
                         {"damageZones", pooled(kDamageZones)},
                         {"healthPickups", pooled(kHealthPickups)},
                         {"levelExits", exits},
                         {"healthBars", bars},
                         {"fullPool", shortFloat(HealthBar::kFullPool)}};
  out << families.dump(2) << "\n";
  return finished(out);
}
