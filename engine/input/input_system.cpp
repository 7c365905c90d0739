#include "engine/input/input_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene.h"
#include "engine/input/input.h"
#include "engine/base/live_list.h"
#include "engine/base/log.h"
#include "engine/ui/layout.h"
#include "engine/ui/ui.h"

namespace engine {
namespace {

// The mouse acts as one more finger with an id no touch device uses.
constexpr SDL_FingerID kMouseFinger = -0x4d4f555345;
// Gamepad stick travel below this fraction reads as centred (worn sticks drift).
constexpr float kStickDeadZone = 0.25f;
// A finger going down this far out from the stick's radius still grabs it.
constexpr float kJoystickGrab = 1.5f;
constexpr int kMaxAxes = 4;

}  // namespace

InputSystem& inputSystem() {
  static InputSystem input;
  return input;
}

int InputSystem::fingersDown() const {
  return static_cast<int>(std::count_if(fingers_.begin(), fingers_.end(),
                                        [](const Finger& f) { return f.active && !f.lifted; }));
}

InputSystem::Finger* InputSystem::find(SDL_FingerID id) {
  for (auto& f : fingers_)
    if (f.active && !f.lifted && f.id == id) return &f;
  return nullptr;
}

Vec2 InputSystem::fromNormalised(float x, float y) const {
  const ScreenLayout& l = currentLayout();
  return {x * l.width, y * l.height};
}

Vec2 InputSystem::fromWindow(float x, float y) const {
  const ScreenLayout& l = currentLayout();
  // Without a window (headless) mouse coordinates are taken as logical pixels.
  if (windowW_ <= 0 || windowH_ <= 0) return {x, y};
  return {x / windowW_ * l.width, y / windowH_ * l.height};
}

void InputSystem::fingerDown(SDL_FingerID id, Vec2 p) {
  controlsVisible_ = true;
  if (Finger* f = find(id)) {  // a lost up event: treat as a move
    f->pos = p;
    return;
  }
  auto slot = std::find_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return !f.active; });
  if (slot == fingers_.end()) return;  // more fingers than any hand has: ignore the extra one
  *slot = Finger{id, p, p, true, false, true, nullptr};
  ui::queuePointerDown(p.x, p.y);
}

void InputSystem::fingerMove(SDL_FingerID id, Vec2 p) {
  if (Finger* f = find(id)) f->pos = p;
}

void InputSystem::fingerUp(SDL_FingerID id, Vec2 p) {
  if (Finger* f = find(id)) {
    f->pos = p;
    f->lifted = true;
  }
}

void InputSystem::setKey(SDL_Keycode key, bool down) {
  switch (key) {
    case SDLK_LEFT: case SDLK_a: left_ = down; break;
    case SDLK_RIGHT: case SDLK_d: right_ = down; break;
    case SDLK_UP: case SDLK_w: case SDLK_SPACE: up_ = down; break;
    default: return;
  }
  if (down) controlsVisible_ = false;
}

void InputSystem::openController(int deviceIndex) {
  if (!SDL_IsGameController(deviceIndex)) return;
  if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex)) {
    logf(LogLevel::Info, "gamepad connected: %s", SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "?");
  } else {
    logf(LogLevel::Warning, "gamepad %d could not be opened: %s", deviceIndex, SDL_GetError());
  }
}

void InputSystem::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_FINGERDOWN: fingerDown(e.tfinger.fingerId, fromNormalised(e.tfinger.x, e.tfinger.y)); break;
    case SDL_FINGERMOTION: fingerMove(e.tfinger.fingerId, fromNormalised(e.tfinger.x, e.tfinger.y)); break;
    case SDL_FINGERUP: fingerUp(e.tfinger.fingerId, fromNormalised(e.tfinger.x, e.tfinger.y)); break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      fingerDown(kMouseFinger, fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      fingerMove(kMouseFinger, fromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      fingerUp(kMouseFinger, fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      break;
    case SDL_KEYDOWN:
      if (e.key.repeat) break;
      if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_p || e.key.keysym.sym == SDLK_AC_BACK) {
        controlsVisible_ = false;
        ui::queuePausePress();
        break;
      }
      setKey(e.key.keysym.sym, true);
      break;
    case SDL_KEYUP: setKey(e.key.keysym.sym, false); break;
    case SDL_CONTROLLERDEVICEADDED: openController(e.cdevice.which); break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
      const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
      switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: padLeft_ = down; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: padRight_ = down; break;
        case SDL_CONTROLLER_BUTTON_A: padUp_ = down; break;
        case SDL_CONTROLLER_BUTTON_START:
          if (down) ui::queuePausePress();
          break;
        default: return;
      }
      if (down) controlsVisible_ = false;
      break;
    }
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
        float v = static_cast<float>(e.caxis.value) / 32767.0f;
        v = std::clamp(v, -1.0f, 1.0f);
        padStickX_ = std::fabs(v) < kStickDeadZone ? 0 : v;
        if (padStickX_ != 0) controlsVisible_ = false;
      }
      break;
    default: break;
  }
}

void InputSystem::releaseAll() {
  for (auto& f : fingers_) f = Finger{};
  left_ = right_ = up_ = padLeft_ = padRight_ = padUp_ = false;
  padStickX_ = 0;
}

void InputSystem::sceneUnloading() {
  for (auto& f : fingers_) f.stick = nullptr;
}

void InputSystem::apply(Scene& scene) {
  const ScreenLayout& layout = currentLayout();
  auto& sticks = liveList<Joystick>();

  // A finger keeps a joystick it went down on; a stick removed since is let go.
  for (auto& f : fingers_) {
    if (!f.active) continue;
    if (f.stick && std::find(sticks.begin(), sticks.end(), f.stick) == sticks.end()) f.stick = nullptr;
    if (!f.fresh) continue;
    float best = 0;
    for (Joystick* j : sticks) {
      if (&j->gameObject().scene() != &scene) continue;
      const Vec2 c = layout.joystickCentre(*j);
      const float d = std::hypot(f.downPos.x - c.x, f.downPos.y - c.y);
      if (d <= j->radius * kJoystickGrab && (!f.stick || d < best)) {
        f.stick = j;
        best = d;
      }
    }
  }

  // Axis buttons: the nearest under each finger that holds no joystick.
  std::array<float, kMaxAxes> touchSum{};
  for (AxisButton* b : liveList<AxisButton>()) {
    b->pressed_ = false;
    if (b->axisIdCached == -2) b->axisIdCached = Input::axisId(b->axis);
  }
  for (const auto& f : fingers_) {
    if (!f.active || f.stick) continue;
    AxisButton* nearest = nullptr;
    float best = 0;
    for (AxisButton* b : liveList<AxisButton>()) {
      if (&b->gameObject().scene() != &scene || b->gameObject().isRemoving()) continue;
      const ScreenRect r = layout.place(b->rect);
      if (!r.grown(ScreenLayout::kHitSlop).contains(f.pos)) continue;
      const float d = r.distanceTo(f.pos);
      if (!nearest || d < best) nearest = b, best = d;
    }
    if (nearest) {
      nearest->pressed_ = true;
      if (nearest->axisIdCached >= 0 && nearest->axisIdCached < kMaxAxes)
        touchSum[static_cast<std::size_t>(nearest->axisIdCached)] += nearest->value;
    }
  }
  for (int a = 0; a < kMaxAxes; ++a) Input::setAxisTarget(a, Input::kSourceTouch, touchSum[static_cast<std::size_t>(a)]);

  const AxisId horizontal = Input::axisId("Horizontal");
  Input::setAxisTarget(horizontal, Input::kSourceKeyboard, (right_ ? 1.0f : 0.0f) - (left_ ? 1.0f : 0.0f));
  const float pad = (padRight_ ? 1.0f : 0.0f) - (padLeft_ ? 1.0f : 0.0f);
  Input::setAxisTarget(horizontal, Input::kSourceGamepad, pad != 0 ? pad : padStickX_);

  // Joysticks: a finger on the stick wins; else the up key or the pad's A pushes it up.
  for (Joystick* j : sticks) {
    if (&j->gameObject().scene() != &scene) continue;
    const Finger* holder = nullptr;
    for (const auto& f : fingers_)
      if (f.active && f.stick == j) holder = &f;
    if (holder) {
      const Vec2 c = layout.joystickCentre(*j);
      float x = (holder->pos.x - c.x) / j->radius;
      float y = (c.y - holder->pos.y) / j->radius;  // screen y points down, the stick's up
      const float mag = std::hypot(x, y);
      if (mag > 1) x /= mag, y /= mag;
      j->setRaw(x, y);
      j->inputDriven = true;
    } else if (up_ || padUp_) {
      j->setRaw(0, 1);
      j->inputDriven = true;
    } else if (j->inputDriven) {
      j->setRaw(0, 0);
      j->inputDriven = false;
    }
  }

  // Lifted fingers have counted for this frame; free their slots.
  for (auto& f : fingers_) {
    f.fresh = false;
    if (f.lifted) f = Finger{};
  }
}

}  // namespace engine
