#pragma once
// Animator: named float and bool parameters driving states, each state a sequence of sprite
// frames, with transitions on conditions. The controller is content: animations/<name>.json in
// the store of the animator's scene (see docs/content-format.md), named by the `controller` field.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace engine {

class Animator : public Component {
 public:
  std::string controller;  ///< resource name: animations/<name>.json

  /// Id of a parameter for the per-frame setters below: look it up once, in start(). Ids stay
  /// valid for the animator's lifetime, whichever of the two components starts first.
  int parameterId(std::string_view name);
  void setFloat(int id, float value) { params[static_cast<std::size_t>(id)].f = value; }
  void setBool(int id, bool value) { params[static_cast<std::size_t>(id)].b = value; }
  void setFloat(std::string_view name, float value);
  void setBool(std::string_view name, bool value);
  float getFloat(std::string_view name) const;
  bool getBool(std::string_view name) const;
  /// Name of the current state ("" before the controller is loaded).
  std::string_view currentState() const;

  void start() override;
  void update() override;

  // Engine-internal: parameters (a handful; linear search without allocation).
  struct Param {
    std::string name;
    bool isBool = false;
    float f = 0;
    bool b = false;
  };
  std::vector<Param> params;
  std::vector<int> controllerParams;  // the controller's parameter k is params[controllerParams[k]]
  int state = -1;
  float stateTime = 0;
  int frame = 0;
  std::shared_ptr<const void> definition;          // the parsed controller
  class SpriteRenderer* spriteRenderer = nullptr;  // on the same object, found by start()
};

}  // namespace engine
