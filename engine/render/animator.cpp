#include "engine/render/animator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "engine/base/log.h"
#include "engine/content/store.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/render/animator_controller.h"
#include "engine/render/sprite.h"

namespace engine {
namespace {

constexpr double kMaxFps = 1000;

/// A controller file as parsed (or refused), kept while the file keeps its stamp.
struct CacheEntry {
  FileStamp stamp;
  std::shared_ptr<const AnimationController> controller;
  // Empty when the controller parsed; otherwise `controller` is null and this says why.
  std::string problem;
};
// By the store's source and the file: two stores may hold different files by the same name.
std::map<std::pair<std::string, std::string>, CacheEntry> g_controllers;
std::set<std::string, std::less<>> g_reported;  // problems already logged

const AnimationController* def(const Animator& a) {
  return static_cast<const AnimationController*>(a.definition.get());
}

}  // namespace

namespace {

using nlohmann::json;

/// "parameters": names to "float" or "bool", into c.params; false with the problem.
bool parseParams(const json& params, AnimationController& c, std::string& problem) {
  if (!params.is_object()) {
    problem = "\"parameters\" must map names to \"float\" or \"bool\"";
    return false;
  }
  for (const auto& [name, kind] : params.items()) {
    if (!kind.is_string() || (kind != "float" && kind != "bool")) {
      problem = "parameter \"" + name + "\" must be \"float\" or \"bool\"";
      return false;
    }
    c.params.push_back({name, kind == "bool"});
  }
  return true;
}

/// One of "states": its name, frames (sprite names), rate and looping; false with the problem.
bool parseState(const json& s, AnimationController::State& st, std::string& problem) {
  if (!s.is_object() || !s.contains("name") || !s["name"].is_string()) {
    problem = "every state needs a \"name\"";
    return false;
  }
  st.name = s["name"].get<std::string>();
  if (!s.contains("frames") || !s["frames"].is_array() || s["frames"].empty()) {
    problem = "state \"" + st.name + "\" needs a non-empty \"frames\" array of sprite names";
    return false;
  }
  for (const auto& f : s["frames"]) {
    if (!f.is_string()) {
      problem = "state \"" + st.name + "\": frames must be sprite names";
      return false;
    }
    st.frames.push_back(f.get<std::string>());
  }
  if (s.contains("fps")) {
    // Frames are drawn at most a few hundred times a second; a rate far beyond is a typo.
    if (!s["fps"].is_number() || !(s["fps"].get<double>() > 0) || s["fps"].get<double>() > kMaxFps) {
      problem = "state \"" + st.name + "\": \"fps\" must be a number above 0 and at most " +
                std::to_string(static_cast<int>(kMaxFps));
      return false;
    }
    st.fps = s["fps"].get<float>();
  }
  if (s.contains("loop")) st.loop = s["loop"].is_boolean() && s["loop"].get<bool>();
  return true;
}

/// One condition of the transition named `edge` ("idle -> run"), on a parameter of `c`; false
/// with the problem.
bool parseCondition(const json& cj, const AnimationController& c, const std::string& edge,
                    AnimationController::Condition& cond, std::string& problem) {
  const std::string p = cj.is_object() && cj.contains("param") && cj["param"].is_string()
                            ? cj["param"].get<std::string>()
                            : std::string();
  cond.param = -1;
  for (std::size_t i = 0; i < c.params.size(); ++i)
    if (c.params[i].name == p) {
      cond.param = static_cast<int>(i);
      break;
    }
  if (cond.param < 0) {
    problem = "transition " + edge + ": condition on unknown parameter \"" + p + "\"";
    return false;
  }
  const std::string op = cj.contains("op") && cj["op"].is_string() ? cj["op"].get<std::string>() : "";
  const bool isBool = c.params[static_cast<std::size_t>(cond.param)].isBool;
  using Op = AnimationController::Op;
  if (isBool && op == "true")
    cond.op = Op::IsTrue;
  else if (isBool && op == "false")
    cond.op = Op::IsFalse;
  else if (!isBool && op == "greater")
    cond.op = Op::Greater;
  else if (!isBool && op == "less")
    cond.op = Op::Less;
  else if (!isBool && op == "equals")
    cond.op = Op::Equals;
  else if (!isBool && op == "notEqual")
    cond.op = Op::NotEqual;
  else {
    problem = "transition " + edge + ": \"" + op + "\" is no operation for " + (isBool ? "bool" : "float") +
              " parameter \"" + p + (isBool ? "\" (true, false)" : "\" (greater, less, equals, notEqual)");
    return false;
  }
  if (!isBool) {
    if (!cj.contains("value") || !cj["value"].is_number()) {
      problem = "transition " + edge + ": condition on \"" + p + "\" needs a number \"value\"";
      return false;
    }
    cond.value = cj["value"].get<float>();
  }
  return true;
}

/// One of "transitions", between states of `c` ("any" for from any state); false with the problem.
bool parseTransition(const json& t, const AnimationController& c, AnimationController::Transition& tr,
                     std::string& problem) {
  if (!t.is_object() || !t.contains("from") || !t.contains("to") || !t["from"].is_string() || !t["to"].is_string()) {
    problem = "every transition needs \"from\" and \"to\" state names";
    return false;
  }
  auto stateIndex = [&](const std::string& n) {
    for (std::size_t i = 0; i < c.states.size(); ++i)
      if (c.states[i].name == n) return static_cast<int>(i);
    return -2;
  };
  const std::string from = t["from"].get<std::string>(), to = t["to"].get<std::string>();
  const std::string edge = from + " -> " + to;
  tr.from = from == "any" ? -1 : stateIndex(from);
  tr.to = stateIndex(to);
  if (tr.from == -2 || tr.to < 0) {
    problem = "transition " + edge + " names a state that does not exist";
    return false;
  }
  if (!t.contains("conditions")) return true;
  if (!t["conditions"].is_array()) {
    problem = "transition " + edge + ": \"conditions\" must be an array";
    return false;
  }
  for (const auto& cj : t["conditions"]) {
    AnimationController::Condition cond;
    if (!parseCondition(cj, c, edge, cond, problem)) return false;
    tr.conditions.push_back(cond);
  }
  return true;
}

}  // namespace

std::shared_ptr<const AnimationController> parseAnimationController(std::string_view text, std::string& problem) {
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded()) {
    problem = "is not valid JSON";
    return nullptr;
  }
  if (!doc.is_object()) {
    problem = "must be a JSON object with \"parameters\", \"states\" and \"transitions\"";
    return nullptr;
  }
  auto c = std::make_shared<AnimationController>();
  if (auto it = doc.find("parameters"); it != doc.end() && !parseParams(*it, *c, problem)) return nullptr;
  auto states = doc.find("states");
  if (states == doc.end() || !states->is_array() || states->empty()) {
    problem = "needs a non-empty \"states\" array";
    return nullptr;
  }
  for (const auto& s : *states) {
    AnimationController::State st;
    if (!parseState(s, st, problem)) return nullptr;
    c->states.push_back(std::move(st));
  }
  if (auto it = doc.find("transitions"); it != doc.end()) {
    if (!it->is_array()) {
      problem = "\"transitions\" must be an array";
      return nullptr;
    }
    for (const auto& t : *it) {
      AnimationController::Transition tr;
      if (!parseTransition(t, *c, tr, problem)) return nullptr;
      c->transitions.push_back(std::move(tr));
    }
  }
  return c;
}

std::shared_ptr<const AnimationController> loadAnimationController(const ContentStore& store, std::string_view name,
                                                                   std::string& problem) {
  std::string file;
  if (!store.find(ResourceKind::Animation, name, file, &problem)) {
    // The store's word for plain absence starts "no "; a bad name, or a folder or a link where
    // the file should be, is said as the store says it.
    const std::string asked = store.where("animations/" + std::string(name) + ".json");
    problem = problem.rfind("no ", 0) == 0 ? asked + ": no such animation controller" : asked + ": " + problem;
    return nullptr;
  }
  // The stamp is taken before the file is read. If the file is saved in between, the entry carries
  // the older stamp and the next load parses it again, rather than keeping old content under a new
  // stamp.
  const FileStamp stamp = store.stamp(file);
  auto key = std::make_pair(store.source(), file);
  // Refusals are served from here too: a broken file gives the same message, without being read
  // again, until its stamp changes.
  if (auto it = g_controllers.find(key); it != g_controllers.end() && it->second.stamp == stamp) {
    problem = it->second.problem;
    return it->second.controller;
  }
  CacheEntry entry;
  entry.stamp = stamp;
  std::string text, why;
  if (!store.read(file, text, why)) {
    entry.problem = store.where(file) + ": " + why;
  } else if (auto parsed = parseAnimationController(text, why)) {
    // Casting const away is sound because the parser created the object non-const, and nobody else
    // holds it yet.
    std::const_pointer_cast<AnimationController>(parsed)->file = store.where(file);
    entry.controller = std::move(parsed);
  } else {
    entry.problem = store.where(file) + ": " + why;
  }
  problem = entry.problem;
  // Copied before the entry is moved into the map.
  auto result = entry.controller;
  g_controllers.insert_or_assign(std::move(key), std::move(entry));
  return result;
}

// Animators already started keep their controller, since each holds a shared pointer to it.
// Clearing the reported set lets an unchanged problem be logged once more.
void clearAnimationControllerCache() {
  g_controllers.clear();
  g_reported.clear();
}

// Looks the name up and appends it when it is new, so asking for an id also creates the parameter.
// The id is an index into `params`, which stays valid because entries are only appended, not
// removed or reordered.
int Animator::parameterId(std::string_view name) {
  for (std::size_t i = 0; i < params.size(); ++i)
    if (params[i].name == name) return static_cast<int>(i);
  params.push_back({std::string(name), false, 0, false});  // before start(): the controller adopts it
  return static_cast<int>(params.size() - 1);
}

void Animator::setFloat(std::string_view name, float value) { setFloat(parameterId(name), value); }

void Animator::setBool(std::string_view name, bool value) {
  // The id overload writes only the value; the type is marked here. The controller's own type
  // replaces it in start().
  const int id = parameterId(name);
  params[static_cast<std::size_t>(id)].isBool = true;
  setBool(id, value);
}

// Unlike the setters, reading does not create a parameter: an unknown name gives 0.
float Animator::getFloat(std::string_view name) const {
  for (const auto& p : params)
    if (p.name == name) return p.f;
  return 0;
}

bool Animator::getBool(std::string_view name) const {
  for (const auto& p : params)
    if (p.name == name) return p.b;
  return false;
}

// The view points into the controller's own string, so it holds only as long as that controller is
// kept alive.
std::string_view Animator::currentState() const {
  const AnimationController* c = def(*this);
  if (!c || state < 0) return {};
  return c->states[static_cast<std::size_t>(state)].name;
}

// Loads the controller and enters its first state. On failure it returns before touching
// `definition` or `state`, so a fresh animator stays idle and its sprite is left as it was.
void Animator::start() {
  std::string problem;
  auto c = loadAnimationController(gameObject().scene().content(), controller, problem);
  if (!c) {
    // insert() reports true only for a message not seen before, so many objects naming the same
    // broken controller log it once.
    if (g_reported.insert(problem).second) logLine(problem, LogLevel::Error);
    return;
  }
  definition = c;
  // The controller's parameters join those already set (by id or name) without moving them,
  // so ids handed out before this start stay valid; conditions go through controllerParams.
  controllerParams.clear();
  controllerParams.reserve(c->params.size());
  for (const auto& p : c->params) {
    const int id = parameterId(p.name);
    // A value set before start() survives, since float and bool have separate fields and only the
    // type flag changes here.
    params[static_cast<std::size_t>(id)].isBool = p.isBool;
    controllerParams.push_back(id);
  }
  state = 0;
  stateTime = 0;
  frame = 0;
  // May be null: states and frames then still advance, with nothing to show them on.
  spriteRenderer = gameObject().getComponent<SpriteRenderer>();
  // Both first elements exist, as the parser refuses an empty state list or frame list.
  if (spriteRenderer) spriteRenderer->sprite = c->states[0].frames[0];
}

void Animator::update() {
  const AnimationController* c = def(*this);
  if (!c || state < 0) return;
  using Op = AnimationController::Op;
  for (const auto& t : c->transitions) {
    if (t.from != state && !(t.from == -1 && t.to != state)) continue;
    bool ok = true;
    for (const auto& cond : t.conditions) {
      const Param& p = params[static_cast<std::size_t>(controllerParams[static_cast<std::size_t>(cond.param)])];
      switch (cond.op) {
        case Op::Greater:
          ok = p.f > cond.value;
          break;
        case Op::Less:
          ok = p.f < cond.value;
          break;
        case Op::Equals:
          ok = p.f == cond.value;
          break;
        case Op::NotEqual:
          ok = p.f != cond.value;
          break;
        case Op::IsTrue:
          ok = p.b;
          break;
        case Op::IsFalse:
          ok = !p.b;
          break;
      }
      if (!ok) break;
    }
    if (ok) {
      state = t.to;
      stateTime = 0;
      break;
    }
  }
  const auto& st = c->states[static_cast<std::size_t>(state)];
  stateTime += Time::deltaTime();
  const int n = static_cast<int>(st.frames.size());
  // Frames since the state began; compared before it is made an int, which it may not fit.
  const float pos = stateTime * st.fps;
  const float count = static_cast<float>(n);
  int f = pos < count ? static_cast<int>(pos) : n - 1;
  if (st.loop && pos >= count) {
    // Keep the clock within a cycle or so, so float precision holds over long runs. A frame
    // moves it less than a cycle unless the rate is high for the frame count.
    const float cycle = count / st.fps;
    if (pos < 2 * count) {
      f = static_cast<int>(pos) - n;
      stateTime -= cycle;
    } else {
      f = std::min(static_cast<int>(std::fmod(pos, count)), n - 1);
      stateTime = std::fmod(stateTime, cycle);
    }
  }
  frame = f;
  if (SpriteRenderer* sr = spriteRenderer) {
    const std::string& name = st.frames[static_cast<std::size_t>(frame)];
    if (sr->sprite != name) sr->sprite = name;
  }
}

}  // namespace engine
