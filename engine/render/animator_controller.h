#pragma once
// The parsed animation controller behind an Animator (engine-internal).
//
// content/animations/<name>.json:
//   {"parameters": {"Speed": "float", "onGround": "bool"},
//    "states": [{"name": "idle", "frames": ["player_idle1", "player_idle2"], "fps": 8, "loop": true}, ...],
//    "transitions": [{"from": "idle" | "any", "to": "run",
//                     "conditions": [{"param": "Speed", "op": "greater", "value": 0.1},
//                                    {"param": "onGround", "op": "true"}]}]}
// The first state is the entry state. Float ops: greater, less, equals, notEqual; bool ops:
// true, false. A transition fires when all its conditions hold; the first that fires wins.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class ContentStore;

struct AnimationController {
  enum class Op { Greater, Less, Equals, NotEqual, IsTrue, IsFalse };
  struct Param {
    std::string name;
    bool isBool = false;
  };
  struct Condition {
    int param = 0;  // index into params
    Op op = Op::IsTrue;
    float value = 0;
  };
  struct State {
    std::string name;
    std::vector<std::string> frames;  // sprite resource names
    float fps = 8;
    bool loop = true;
  };
  struct Transition {
    int from = -1;  // -1: from any state
    int to = 0;
    std::vector<Condition> conditions;
  };
  std::string file;  // as messages name it (ContentStore::where)
  std::vector<Param> params;
  std::vector<State> states;
  std::vector<Transition> transitions;
};

/// Parses a controller from JSON text. On failure returns null and sets `problem` (without the file name).
std::shared_ptr<const AnimationController> parseAnimationController(std::string_view json, std::string& problem);
/// Loads animations/<name>.json from `store`, kept per store and file while the file's stamp
/// stays the same (a controller saved since is parsed again). On failure returns null and sets
/// `problem` to a message naming the file.
std::shared_ptr<const AnimationController> loadAnimationController(const ContentStore& store, std::string_view name,
                                                                   std::string& problem);
/// Drops the kept controllers and forgets which problems were logged.
void clearAnimationControllerCache();

}  // namespace engine
