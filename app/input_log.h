#pragma once
// Recorded virtual inputs: what a player fed the game, frame by frame, so that a run can be
// replayed. The headless runner uses a fixed delta, so the same build fed the same inputs
// from the same start reproduces the same run.
//
//   InputLog log;                       // recording
//   log.record(frame, input);           // once per frame, after deciding the frame's input
//   log.save("run.txt", problem);
//
//   auto replay = InputLog::load("run.txt", problem);   // replaying
//   InputLog::apply(game, replay->at(frame));           // once per frame, before Game::frame
//
// File format (text, one line per frame on which something changed or a button was pressed):
//   boneyard-input 1
//   <frame> <axis target> <joystick raw x> <joystick raw y> [<button object id> ...]
// Values hold until the next line. Floats are written with 9 significant digits, so they
// read back to the same single-precision value.
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Game;
}

/// The recorded inputs of one frame: the "Horizontal" axis target, the joystick's raw deflection
/// and the buttons pressed (by scene object id), in the order pressed. They are fed as a script
/// feeds them, before the frame, beside the platform input the runner hands to Game::frame.
struct RecordedInput {
  float axis = 0;
  float stickX = 0, stickY = 0;
  std::vector<int> presses;
  bool sameValues(const RecordedInput& o) const { return axis == o.axis && stickX == o.stickX && stickY == o.stickY; }
};

class InputLog {
 public:
  /// The longest run a log may hold: four hours at 60 frames a second. A log claiming more is
  /// damaged (an end frame of 10^12 would replay for ever).
  static constexpr long kMaxFrames = 60L * 60 * 60 * 4;

  /// Stores the input of `frame` (frames must come in increasing order).
  void record(long frame, const RecordedInput& input);
  /// The input of `frame`: the last recorded values at or before it, with the presses of that frame only.
  RecordedInput at(long frame) const;
  /// The last frame recorded, -1 when empty.
  long lastFrame() const { return last_; }
  bool empty() const { return lines_.empty(); }

  /// Writes the log; false with `problem` naming the file when it cannot be written.
  bool save(const std::string& path, std::string& problem) const;
  /// Reads a log; nullopt with `problem` naming the file and line when it is missing or malformed.
  static std::optional<InputLog> load(const std::string& path, std::string& problem);

  /// Feeds `input` to the game as a player's controls would: the axis through the script
  /// source, the raw deflection of every on-screen joystick of the scene, and button presses.
  static void apply(engine::Game& game, const RecordedInput& input);

 private:
  struct Line {
    long frame;
    RecordedInput input;
  };
  std::vector<Line> lines_;
  RecordedInput current_;
  long last_ = -1;
};
