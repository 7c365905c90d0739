#pragma once
// The input layer: SDL events in, virtual inputs out. Engine-internal (the runner drives it).
//
// Each finger is tracked on its own by its SDL finger id; the mouse is one more finger on
// desktop. Every frame apply() lays the fingers over the scene's on-screen controls: the
// nearest AxisButton under each finger feeds its axis, a finger that went down on a joystick
// keeps it until it lifts, and a finger going down queues a button press for the UI dispatch.
// A tap that starts and ends between two frames still counts for that frame. Keys and a
// gamepad feed the same inputs through their own axis sources. Touches never also arrive as
// mouse clicks: SDL's synthetic mouse events (SDL_TOUCH_MOUSEID) are ignored.
#include <SDL.h>

#include <array>

#include "engine/core/math.h"

namespace engine {

class Scene;
struct ScreenLayout;
class Joystick;

class InputSystem {
 public:
  static constexpr int kMaxFingers = 10;

  /// Window size in the units of mouse events (points); touches come normalised to 0..1.
  void setWindowSize(float w, float h) { windowW_ = w, windowH_ = h; }
  /// Feeds one event; ignores those it has no use for.
  void handleEvent(const SDL_Event& e);
  /// Applies this frame's state to the controls of `scene` and the axis sources; once per frame,
  /// before Game::frame.
  void apply(Scene& scene);
  /// Lifts every finger, key and button (app sent to the background, window lost focus, scene changed).
  void releaseAll();
  /// The scene whose controls the fingers hold is going: fingers still down keep their place
  /// but hold nothing (the runner calls it on the game's scene-unloading event).
  void sceneUnloading();
  /// Whether the on-screen controls are shown: hidden while keys or a gamepad are in use,
  /// shown again on touch.
  bool controlsVisible() const { return controlsVisible_; }
  int fingersDown() const;

 private:
  struct Finger {
    SDL_FingerID id = 0;
    Vec2 pos;          // logical pixels
    Vec2 downPos;      // where it went down: a stick is grabbed there, even if it moved since
    bool active = false;
    bool lifted = false;   // went up since the last apply(): counts once more, then is freed
    bool fresh = false;    // went down since the last apply()
    Joystick* stick = nullptr;
  };
  Finger* find(SDL_FingerID id);
  void fingerDown(SDL_FingerID id, Vec2 logical);
  void fingerMove(SDL_FingerID id, Vec2 logical);
  void fingerUp(SDL_FingerID id, Vec2 logical);
  Vec2 fromNormalised(float x, float y) const;
  Vec2 fromWindow(float x, float y) const;
  void setKey(SDL_Keycode key, bool down);
  void openController(int deviceIndex);

  std::array<Finger, kMaxFingers> fingers_{};
  float windowW_ = 0, windowH_ = 0;
  bool left_ = false, right_ = false, up_ = false;          // keyboard
  bool padLeft_ = false, padRight_ = false, padUp_ = false;  // gamepad d-pad and A
  float padStickX_ = 0;
  bool controlsVisible_ = true;
};

/// The input layer of the program (one, like SDL's event queue).
InputSystem& inputSystem();

}  // namespace engine
