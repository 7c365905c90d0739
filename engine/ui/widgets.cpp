#include "engine/ui/widgets.h"

#include <cmath>

#include "engine/base/live_list.h"
#include "engine/base/log.h"
#include "engine/core/game_object.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"

namespace engine {

void Image::onAttach() { liveAdd(this); }
void Image::onDetach() { liveRemove(this); }
void Button::onAttach() { liveAdd(this); }
void Button::onDetach() { liveRemove(this); }
void Text::onAttach() { liveAdd(this); }
void Text::onDetach() { liveRemove(this); }

bool Button::bind(std::string& problem) {
  boundComponent_ = nullptr;
  boundCall_ = nullptr;
  boundLife_.reset();
  if (method.empty()) return true;  // a button with nothing bound (decoration)
  if (!target) {
    problem = "Button: the binding of \"" + method + "\" has no target object";
    return false;
  }
  // The target may have been removed since the scene loaded: only a live object of this scene counts.
  bool live = false;
  for (const auto& o : gameObject().scene().objects())
    if (o.get() == target) live = !o->isRemoving();
  if (!live) {
    problem = "Button: the target of \"" + method + "\" is no longer in the scene";
    return false;
  }
  for (const auto& c : target->components()) {
    const ComponentType* type = c->type();
    if (!type || (!targetComponent.empty() && type->name != targetComponent)) continue;
    if (const MethodInfo* m = type->findMethod(method)) {
      boundComponent_ = c.get();
      boundCall_ = m->call;
      boundLife_ = c->life();
      return true;
    }
    if (!targetComponent.empty()) {
      problem =
          "Button: " + targetComponent + " on \"" + target->name() + "\" has no operation named \"" + method + "\"";
      return false;
    }
  }
  if (targetComponent.empty()) {
    problem = "Button: no component on \"" + target->name() + "\" has an operation named \"" + method + "\"";
  } else {
    problem = "Button: \"" + target->name() + "\" has no component " + targetComponent;
  }
  return false;
}

bool Button::press() {
  if (!visible) return false;
  if (!interactable) {
    refusedAt_ = Time::time();
    return false;
  }
  // The expired check keeps the raw component pointer from being used after its component is gone.
  // While it lives, changes to target or method go unnoticed until bind() runs again, but argument
  // is read at each press.
  if (!boundCall_ || boundLife_.expired()) {
    std::string problem;
    if (!bind(problem)) {
      logf(LogLevel::Error, "%s: object %d \"%s\": %s", gameObject().scene().name().c_str(), gameObject().id(),
           gameObject().name().c_str(), problem.c_str());
      return false;
    }
    if (!boundCall_) return false;  // nothing bound
  }
  boundCall_(*boundComponent_, argument);
  return true;
}

float Button::shakeOffset() const {
  constexpr double kShakeSeconds = 0.35;
  const double t = Time::time() - refusedAt_;
  if (refusedAt_ < 0 || t < 0 || t >= kShakeSeconds) return 0;
  // The swing fades linearly: at 0.175 s, half the time, it reaches 5 pixels at most.
  return static_cast<float>(10 * std::sin(t * 50) * (1 - t / kShakeSeconds));
}

}  // namespace engine
