#pragma once
// Recorded inputs: what a player fed the game, frame by frame, so that a run can be replayed
// (a bug report). Two kinds, told apart by the file's first line.
//
// Version 1, a headless run (the autopilot's): the headless runner uses a fixed delta, so the
// same build fed the same virtual inputs from the same start reproduces the same run.
//
//   InputLog log;                       // recording
//   log.record(frame, input);           // once per frame, after deciding the frame's input
//   log.save("run.txt", problem);
//
//   auto replay = InputLog::load("run.txt", problem);   // replaying
//   InputLog::apply(game, replay->at(frame));           // once per frame, before Game::frame
//
//   boneyard-input 1
//   <frame> <axis target> <joystick raw x> <joystick raw y> [<button object id> ...]
//   end <last frame>
// Values hold until the next line.
//
// Version 2, a run in a window (FrameLog): a window runs on the screen's clock and its input
// comes from devices, so each frame keeps its delta and the FrameInput the runner handed to
// Game::frame, with the screen's layout (where the buttons were) and the scene and settings the
// run started from. A replay feeds them back through Runner::replay.
//
//   boneyard-input 2
//   scene <name>
//   settings [<key> <value> ...]
//   <frame> <delta> [screen <width> <height> <left> <right> <top> <bottom>] [keys <axis>...]
//           [pad <axis>...] [up 0|1] [pause] [back] [nav <x> <y>] [confirm] [suspend]
//           [fingers <n> (<id> <x> <y> <down x> <down y> -|d|u|du)...]
//   end <frames>
// Every frame has its line, numbered from 0. A group is written only where it differs from
// what the previous frame leaves held: its keys, pad axes, up, screen and fingers not lifted
// (with their down flags cleared); the presses (pause .. suspend) count for their frame only.
//
// Floats are written with 9 significant digits, so they read back to the same single-precision
// value.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/frame_input.h"
#include "engine/ui/layout.h"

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
  /// Reads the text of a version-1 log read from `path`.
  static std::optional<InputLog> parse(const std::string& path, const std::string& text, std::string& problem);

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

/// A run in a window, frame by frame (version 2 above). Recorded in memory as the lines of the
/// file, written at once by save().
class FrameLog {
 public:
  /// Where the run starts: the scene and the settings it was played with.
  struct Start {
    std::string scene = "Menu";
    std::vector<std::pair<std::string, std::int32_t>> settings;
  };

  FrameLog() = default;
  explicit FrameLog(Start start) : start_(std::move(start)) {}
  const Start& start() const { return start_; }
  /// Frames recorded (or read).
  long frames() const { return frames_; }

  /// Appends a frame: its delta, the input Game::frame got and the screen it was laid out on.
  /// False, storing nothing, once the log holds InputLog::kMaxFrames frames.
  bool record(float delta, const engine::FrameInput& input, const engine::ScreenLayout& screen);

  /// Writes the log; false with `problem` naming the file when it cannot be written.
  bool save(const std::string& path, std::string& problem) const;
  /// Reads the text of a version-2 log read from `path`; nullopt with `problem` naming the file
  /// and line when it is malformed. Every frame is checked here, so a replay never stops halfway.
  static std::optional<FrameLog> parse(const std::string& path, const std::string& text, std::string& problem);

  /// The frames in order, as Runner::replay asks for them.
  class Reader {
   public:
    explicit Reader(const FrameLog& log) : log_(log) {}
    /// The next frame: its delta, input and layout (the layout's fields the log has no word for
    /// are left as they are); false after the last.
    bool next(float& delta, engine::FrameInput& input, engine::ScreenLayout& screen);

   private:
    const FrameLog& log_;
    std::size_t at_ = 0;
    long frame_ = 0;
    engine::FrameInput last_;
  };

 private:
  Start start_;
  std::string lines_;  // the frame lines, as written
  long frames_ = 0;
  engine::FrameInput last_;
  engine::ScreenLayout lastScreen_;
};

/// A log of either version.
using AnyInputLog = std::variant<InputLog, FrameLog>;
/// Reads a log of either version, as its first line says; nullopt with `problem` naming the file
/// (and the line) when it is missing, malformed or of a version this build does not know.
/// Whether a log can be written at `path` when the run ends, asked before it starts: the folder
/// takes a new file there and `path` is not a folder, a device or a pipe. False with `problem`
/// ("<path>: cannot be written (...)") when not, so a player never plays for a report that is lost.
bool logCanBeWritten(const std::string& path, std::string& problem);

std::optional<AnyInputLog> loadInputLog(const std::string& path, std::string& problem);
