#include "engine/input/input_system.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/base/log.h"
#include "engine/ui/layout.h"

namespace engine {
namespace {

// The mouse acts as one more finger with an id no touch device uses.
constexpr std::int64_t kMouseFinger = -0x4d4f555345;
// Gamepad stick travel below this fraction reads as centred (worn sticks drift).
constexpr float kStickDeadZone = 0.25f;

}  // namespace

int InputSystem::fingersDown() const {
  return static_cast<int>(
      std::count_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return f.active && !f.pointer.up; }));
}

// Skips a finger that has lifted but still holds its slot until takeFrame(), so if the same id
// goes down again within the frame it gets a new slot and both taps are reported.
InputSystem::Finger* InputSystem::find(std::int64_t id) {
  for (auto& f : fingers_)
    if (f.active && !f.pointer.up && f.pointer.finger == id) return &f;
  return nullptr;
}

Vec2 InputSystem::fromNormalised(float x, float y) const { return layout_.fromOutput(x, y); }

Vec2 InputSystem::fromWindow(float x, float y) const {
  // Without a window (headless) mouse coordinates are taken as logical pixels.
  if (windowW_ <= 0 || windowH_ <= 0) return {x, y};
  return layout_.fromOutput(x / windowW_, y / windowH_);
}

void InputSystem::fingerDown(std::int64_t id, Vec2 p) {
  controlsVisible_ = true;
  if (Finger* f = find(id)) {  // a lost up event: treat as a move
    f->pointer.pos = p;
    return;
  }
  auto slot = std::find_if(fingers_.begin(), fingers_.end(), [](const Finger& f) { return !f.active; });
  if (slot == fingers_.end()) return;  // more fingers than any hand has: ignore the extra one
  *slot = Finger{Pointer{id, p, p, true, false}, true, downs_++};
}

void InputSystem::fingerMove(std::int64_t id, Vec2 p) {
  // A finger that is not down matches no slot, which is how mouse motion with no button held gets
  // ignored.
  if (Finger* f = find(id)) f->pointer.pos = p;
}

// Only marks the slot. Freeing it here would lose a tap that goes down and up between two frames;
// this way takeFrame() reports it once with both `down` and `up` set.
void InputSystem::fingerUp(std::int64_t id, Vec2 p) {
  if (Finger* f = find(id)) {
    f->pointer.pos = p;
    f->pointer.up = true;
  }
}

void InputSystem::setKey(std::int32_t key, bool down) {
  switch (key) {
    case SDLK_LEFT:
    case SDLK_a:
      left_.set(down);
      break;
    case SDLK_RIGHT:
    case SDLK_d:
      right_.set(down);
      break;
    case SDLK_UP:
    case SDLK_w:
    case SDLK_SPACE:
      up_.set(down);
      break;
    default:
      return;
  }
  if (down) controlsVisible_ = false;
}

void InputSystem::openController(int deviceIndex) {
  // SDL sends button and axis events only for pads that have been opened, so each one is opened as
  // it appears.
  if (!SDL_IsGameController(deviceIndex)) return;
  if (SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex)) {
    logf(LogLevel::Info, "gamepad connected: %s", SDL_GameControllerName(pad) ? SDL_GameControllerName(pad) : "?");
  } else {
    logf(LogLevel::Warning, "gamepad %d could not be opened: %s", deviceIndex, SDL_GetError());
  }
}

void InputSystem::handleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONUP:
      pointerEvent(e);
      break;
    case SDL_KEYDOWN:
      if (!e.key.repeat) keyDown(e.key.keysym.sym);
      break;
    case SDL_KEYUP:
      setKey(e.key.keysym.sym, false);
      break;
    case SDL_CONTROLLERDEVICEADDED:
      openController(e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      padButton(e.cbutton.button, e.type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_CONTROLLERAXISMOTION:
      padAxis(e.caxis.axis, e.caxis.value);
      break;
    default:
      break;
  }
}

// Touches and the mouse, one finger each; SDL's mouse events made from touches are left out.
void InputSystem::pointerEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_FINGERDOWN:
      fingerDown(e.tfinger.fingerId, fromNormalised(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERMOTION:
      fingerMove(e.tfinger.fingerId, fromNormalised(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERUP:
      fingerUp(e.tfinger.fingerId, fromNormalised(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
      const Vec2 p = fromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      if (e.type == SDL_MOUSEBUTTONDOWN)
        fingerDown(kMouseFinger, p);
      else
        fingerUp(kMouseFinger, p);
      break;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      fingerMove(kMouseFinger, fromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    default:
      break;
  }
}

// A key going down: the pause and way-back keys, the menus' arrows and Enter, the player's keys.
void InputSystem::keyDown(std::int32_t key) {
  if (key == SDLK_ESCAPE || key == SDLK_p || key == SDLK_AC_BACK) {
    controlsVisible_ = false;
    pause_ = true;
    if (key != SDLK_p) back_ = true;
    return;
  }
  switch (key) {
    case SDLK_LEFT:
      navX_ = -1;
      break;
    case SDLK_RIGHT:
      navX_ = 1;
      break;
    case SDLK_UP:
      navY_ = -1;
      break;
    case SDLK_DOWN:
      navY_ = 1;
      break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      confirm_ = true;
      break;
    default:
      break;
  }
  setKey(key, true);
}

// The pad's buttons: the d-pad runs and moves the menus' focus, A jumps and confirms, B is the
// way back, Start the pause.
void InputSystem::padButton(std::uint8_t button, bool down) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      padLeft_.set(down);
      if (down) navX_ = -1;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      padRight_.set(down);
      if (down) navX_ = 1;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      if (down) navY_ = -1;
      break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      if (down) navY_ = 1;
      break;
    case SDL_CONTROLLER_BUTTON_A:
      padUp_.set(down);
      if (down) confirm_ = true;
      break;
    case SDL_CONTROLLER_BUTTON_B:
      if (down) back_ = true;
      break;
    case SDL_CONTROLLER_BUTTON_START:
      if (down) pause_ = true;
      break;
    default:
      return;
  }
  if (down) controlsVisible_ = false;
}

// The pad's left stick runs; its other axes are not used.
void InputSystem::padAxis(std::uint8_t axis, std::int16_t value) {
  if (axis != SDL_CONTROLLER_AXIS_LEFTX) return;
  const float v = std::clamp(static_cast<float>(value) / 32767.0f, -1.0f, 1.0f);
  padStickX_ = std::fabs(v) < kStickDeadZone ? 0 : v;
  if (padStickX_ != 0) controlsVisible_ = false;
}

void InputSystem::releaseAll() {
  for (auto& f : fingers_) f = Finger{};
  left_ = right_ = up_ = padLeft_ = padRight_ = padUp_ = Hold{};
  padStickX_ = 0;
}

void InputSystem::suspend() {
  releaseAll();
  suspend_ = true;
}

FrameInput InputSystem::takeFrame() {
  FrameInput in;
  static const auto horizontal = static_cast<std::size_t>(VirtualAxes::axisId("Horizontal"));
  in.keys[horizontal] = (right_.on() ? 1.0f : 0.0f) - (left_.on() ? 1.0f : 0.0f);
  const float pad = (padRight_.on() ? 1.0f : 0.0f) - (padLeft_.on() ? 1.0f : 0.0f);
  in.pad[horizontal] = pad != 0 ? pad : padStickX_;
  in.up = up_.on() || padUp_.on();
  // Presses between two frames have counted for this one.
  for (Hold* h : {&left_, &right_, &up_, &padLeft_, &padRight_, &padUp_}) h->pressed = false;
  in.pause = pause_;
  in.back = back_;
  in.suspend = suspend_;
  in.navX = navX_;
  in.navY = navY_;
  in.confirm = confirm_;
  pause_ = back_ = suspend_ = confirm_ = false;
  navX_ = navY_ = 0;

  // Listed in the order they went down, so taps press their buttons in the order they came.
  std::array<const Finger*, kMaxFingers> active{};
  std::size_t n = 0;
  for (const auto& f : fingers_)
    if (f.active) active[n++] = &f;
  std::sort(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(n),
            [](const Finger* a, const Finger* b) { return a->order < b->order; });
  for (std::size_t i = 0; i < n; ++i) in.pointers[i] = active[i]->pointer;
  in.pointerCount = static_cast<int>(n);

  // Lifted fingers have counted for this frame; free their slots.
  for (auto& f : fingers_) {
    f.pointer.down = false;
    if (f.pointer.up) f = Finger{};
  }
  return in;
}

}  // namespace engine
