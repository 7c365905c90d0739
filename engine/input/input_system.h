#pragma once
// The input layer: SDL events in, the frame's input (engine/core/frame_input.h) out.
// Engine-internal: the runner feeds it the events and takes one FrameInput per frame.
//
// Each finger is tracked on its own by its SDL finger id; the mouse is one more finger on
// desktop. A tap that starts and ends between two frames still counts for that frame, and so
// does a key or pad button pressed and released between two frames. Keys and a gamepad feed the
// axes of their own sources. Touches never also arrive as mouse clicks:
// SDL's synthetic mouse events (SDL_TOUCH_MOUSEID) are ignored.
#include <array>
#include <cstdint>

#include "engine/core/frame_input.h"
#include "engine/core/math.h"

union SDL_Event;

namespace engine {

struct ScreenLayout;

class InputSystem {
 public:
  static constexpr int kMaxFingers = FrameInput::kMaxPointers;

  /// Touches and the mouse are placed on `layout`, which must outlive the input layer.
  explicit InputSystem(const ScreenLayout& layout) : layout_(layout) {}

  /// Window size in the units of mouse events (points); touches come normalised to 0..1.
  void setWindowSize(float w, float h) { windowW_ = w, windowH_ = h; }
  /// Feeds one event; ignores those it has no use for.
  void handleEvent(const SDL_Event& e);
  /// The input of the frame about to run, from the events fed since the last call; once per frame.
  FrameInput takeFrame();
  /// Lifts every finger, key and button (app sent to the background, window lost focus).
  void releaseAll();
  /// Lifts everything as releaseAll does and asks the next frame to pause the game
  /// (FrameInput::suspend): the window lost focus or the app is going to the background.
  void suspend();
  /// Whether the on-screen controls are shown: hidden while keys or a gamepad are in use,
  /// shown again on touch.
  bool controlsVisible() const { return controlsVisible_; }
  int fingersDown() const;

 private:
  struct Finger {
    Pointer pointer;
    bool active = false;
    long long order = 0;  // when it went down: the frame's fingers are listed in this order
  };
  Finger* find(std::int64_t id);
  void fingerDown(std::int64_t id, Vec2 logical);
  void fingerMove(std::int64_t id, Vec2 logical);
  void fingerUp(std::int64_t id, Vec2 logical);
  Vec2 fromNormalised(float x, float y) const;
  Vec2 fromWindow(float x, float y) const;
  // handleEvent by kind of event.
  void pointerEvent(const SDL_Event& e);
  void keyDown(std::int32_t key);
  void padButton(std::uint8_t button, bool down);
  void padAxis(std::uint8_t axis, std::int16_t value);
  void setKey(std::int32_t key, bool down);
  void openController(int deviceIndex);

  /// A key or pad button that moves the player: held now, or pressed since the last frame
  /// (a press shorter than a frame counts for one frame).
  struct Hold {
    bool held = false, pressed = false;
    void set(bool down) {
      held = down;
      pressed = pressed || down;
    }
    bool on() const { return held || pressed; }
  };

  const ScreenLayout& layout_;
  std::array<Finger, kMaxFingers> fingers_{};
  long long downs_ = 0;
  float windowW_ = 0, windowH_ = 0;
  Hold left_, right_, up_;           // keyboard
  Hold padLeft_, padRight_, padUp_;  // gamepad d-pad and A
  float padStickX_ = 0;
  bool pause_ = false;
  bool back_ = false;
  int navX_ = 0, navY_ = 0;
  bool confirm_ = false;
  bool suspend_ = false;
  bool controlsVisible_ = true;
};

}  // namespace engine
