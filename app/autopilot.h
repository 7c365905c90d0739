#pragma once
// The autopilot: plays the game with the controls a player has, to show it can be finished.
//
//   Autopilot pilot(game);                       // game on the menu (or a level, in tests)
//   runner.runHeadless(limit, [&](long f) { pilot.beforeFrame(f); }, [&] { return pilot.done(); });
//   for (auto& r : pilot.results()) pilot.printLine(stdout, r);
//   return pilot.failed() ? 1 : 0;
//
// On the menu it presses the button of level 1 (Button::press(), as a finger would); in a
// level it runs, waits and jumps through the "Horizontal" axis (script source) and the
// joystick's raw deflection; on the win screen it presses the way back and is done on the
// menu. It reads the scene to look ahead (positions of the player, enemies and hazards, the
// clock that drives the bobbing hazards) but moves nothing itself.
//
// Each planning step tries short sequences of moves (run, jump while running, stand, jump
// standing, back off) over the next 1.25 s against a simple model of the player (the same
// speed, jump speed and gravity as the scene) and of every hazard near it, and takes the
// first move of the sequence that gets furthest to the right without being hit or falling;
// when every sequence is hurt, the one that loses least (a hit before a fall into a pit),
// latest.
//
// With a human model (setHuman) it plays more like a person, to measure how hard a level is
// for one: it knows only the hazards that show on a 16:9 screen, and each move it chooses
// starts a reaction delay later (about 200 ms, differing from move to move by a seeded
// jitter), the moves already chosen playing out in between. It plans with the delay it
// expects, so the jitter is a person's mistiming: a jump pressed early or late.
//
// With AUTOPILOT_DEBUG set in the environment it prints to stderr every hit it takes (where,
// and the nearest hazard), every moment it found no safe plan, and every 10 s where the
// player is: a level designer's check.
#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/input_log.h"
#include "engine/core/game.h"

/// One time a level's pool ran empty: where the player was, and how long that try had lasted
/// (the play the restart threw away).
struct Death {
  float x = 0;
  double seconds = 0;
};

/// How one level went.
struct LevelResult {
  std::string scene;
  double seconds = 0;  ///< game time from the level's first load to its exit, restarts included
  float health = 0;    ///< the level's health pool when its exit was reached
  int restarts = 0;    ///< times the level started again after its pool ran empty
  bool finished = false;
  float furthest = 0;         ///< the furthest point reached, as a fraction of the way from the start to the exit
  float healthLost = 0;       ///< every hit's loss, over all tries (the pool a restart threw away included)
  std::vector<Death> deaths;  ///< one per restart, in order
};

/// A person's limits, for the autopilot (see above).
struct HumanModel {
  unsigned seed = 1;
  float reaction = 0.2f;  ///< seconds from seeing to the move starting, on average (at most 0.5)
  float jitter = 0.04f;   ///< standard deviation of that delay, seconds (cut at three of them)
};

class Autopilot final : public engine::SceneListener {
 public:
  static constexpr float kDefaultLevelLimit = 240;  ///< seconds of game time per level
  /// A person has more tries: ten minutes a level, restarts included.
  static constexpr float kHumanLevelLimit = 600;

  /// `frameDelta`: the fixed delta the headless runner advances each frame by (seconds).
  explicit Autopilot(engine::Game& game, float levelLimitSeconds = kDefaultLevelLimit, float frameDelta = 1.0f / 60.0f);
  ~Autopilot();
  Autopilot(const Autopilot&) = delete;
  Autopilot& operator=(const Autopilot&) = delete;

  /// Records every frame's input into `log` (not owned; may be null).
  void setRecorder(InputLog* log) { recorder_ = log; }
  /// Prints each level's line to `out` as soon as the level ends (null: quiet).
  void setProgressOutput(std::FILE* out) { progress_ = out; }
  /// Plays like a person from the next plan on (see above).
  void setHuman(const HumanModel& human);
  /// Done once the first level played has ended (finished, or out of time), wherever that leads.
  void setSingleLevel(bool single) { singleLevel_ = single; }

  /// Decides and feeds this frame's input. Call once per frame, before Game::frame.
  void beforeFrame(long frame);

  /// Back on the menu after the win screen, or failed.
  bool done() const { return done_; }
  /// A level was not finished within the time limit, or a scene was missing.
  bool failed() const { return failed_; }
  const std::vector<LevelResult>& results() const { return results_; }
  /// The input fed on the latest frame.
  const RecordedInput& lastInput() const { return input_; }

  /// "level3   finished  time   97.4 s   health 150   restarts 0"; with the human model
  /// followed by "   furthest 100 %   lost 150" and, when it restarted, "   deaths 69.2@41.3 ..."
  /// (each death's x and the seconds that try had lasted).
  static std::string formatLine(const LevelResult& result, bool human = false);
  void printLine(std::FILE* out, const LevelResult& result) const;

  /// What it knows of the level being played (defined in autopilot.cpp).
  struct Model;

 private:
  void onSceneChanged();
  void finishLevel(bool finished);
  void playLevel();
  int chooseMove();
  long lagFrames();

  engine::Game& game_;
  float limit_;
  float delta_;
  bool debug_;
  InputLog* recorder_ = nullptr;
  std::FILE* progress_ = nullptr;
  std::unique_ptr<Model> model_;
  std::vector<LevelResult> results_;
  RecordedInput input_;
  // A scene was loaded since the last frame (or was there when the pilot took over): it is
  // looked at before that frame's input, so the pilot plans on the scene as it starts.
  bool sceneChanged_ = true;
  void sceneLoaded(engine::Scene& scene) override;
  std::string sceneName_;
  long sceneFrames_ = 0;
  long levelFrames_ = 0;
  bool inLevel_ = false;
  bool wonOnce_ = false;
  bool done_ = false;
  bool failed_ = false;
  float lastHealth_ = 0;
  engine::Vec2 lastPlayer_;  // where the player was on the latest frame (for the debug lines)
  int planCountdown_ = 0;
  int action_ = 0;
  bool singleLevel_ = false;
  // The human model: the move chosen but not yet started (one at a time).
  struct Pending {
    long starts;  // the level frame it starts at
    int action;
  };
  std::optional<HumanModel> human_;
  std::mt19937 random_;
  std::optional<Pending> pending_;
};
