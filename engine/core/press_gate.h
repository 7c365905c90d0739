#pragma once
// PressGate: a press belongs to the scene and the state (running or paused) it began in.
// Game::frame passes each frame's input through it before anything acts on it:
//
// - A finger, a key or a pad button held while the state changes (the game pauses or resumes, a
//   scene replaces the last) acts no more until it is lifted and pressed again: a finger held on
//   a run arrow through the pause panel does not run on after Resume, and one held through a
//   level's restart does not run in the new level.
// - While the game is paused nothing reaches the player's keys and pad axes (the "up" push
//   included); fingers still reach the UI (the pause panel's buttons), and the on-screen
//   controls leave them alone (OnScreenControls).
// - A press that comes within kDoubleTapSeconds of a press of the same kind (a finger, or a key
//   of the UI) made on another scene belongs to that scene: the second tap of a double tap on a
//   button that loaded a scene (and the second press of a way-back key) presses nothing on the
//   scene it brought.
#include <array>
#include <cstdint>

#include "engine/core/frame_input.h"
#include "engine/core/virtual_axes.h"

namespace engine {

class PressGate {
 public:
  /// Presses closer than this to one on another scene are the same gesture (a double tap).
  static constexpr double kDoubleTapSeconds = 0.3;

  /// `input` as the frame may act on it: `scene` tells the scenes apart (the game's load count),
  /// `paused` whether the time scale is 0, `realDelta` the wall-clock time since the last frame.
  FrameInput pass(const FrameInput& input, long long scene, bool paused, float realDelta);

 private:
  struct State {
    long long scene = -1;
    bool paused = false;
    bool operator==(const State&) const = default;
  };
  struct Finger {
    std::int64_t id = 0;
    bool used = false;
    bool live = false;  // false from the moment it is found to belong elsewhere
    State began;
  };
  /// A key source's value on one axis (or the up push): a change is a new press.
  struct Held {
    float value = 0;
    bool live = true;
    State began;
  };
  /// The latest press of one kind: when, and the scene it belongs to.
  struct Latest {
    double at = -1e9;
    long long scene = -1;
  };
  /// Whether a press beginning now is the second half of a gesture begun on another scene;
  /// records it as the latest press of its kind either way.
  bool secondHalf(Latest& latest, State now) const;
  static float gated(Held& h, float value, State now);

  std::array<Finger, FrameInput::kMaxPointers> fingers_{};
  std::array<Held, VirtualAxes::kAxes> keys_{}, pad_{};
  Held up_;
  double clock_ = 0;
  Latest lastTap_, lastKey_;
};

}  // namespace engine
