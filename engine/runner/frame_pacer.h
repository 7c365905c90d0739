#pragma once
// FramePacer: holds the run loop to the display's refresh rate, whatever the renderer claims.
//
//   FramePacer pacer(1.0 / 60);
//   for (;;) { wait(pacer.beforeFrame(now())); frame(); present(); }
//
// A present that waits for the display paces the loop by itself; one that returns at once does
// not, vsync claimed or not (SDL's software renderer onto a window; Mesa's llvmpipe, whose GL
// claims vsync and returns at once; a desktop with vsync off in its driver), and neither does a
// frame that is not presented (one like the last, not drawn). So the loop never trusts the
// claim: each frame may start one period after the one before at the earliest, by the clock.
// What the present took is seen in when the next frame asks to start: a present that waited
// for the display brings the loop back at its due time, and it waits no more. A little slack
// keeps a loop held by a blocking present from waiting on top of it (which could make it miss
// the display's next refresh); over any run the frames are still at most the refresh rate
// (one more at most, plus the slack's share). A stall is not caught up with frames back to back.
namespace engine {

class FramePacer {
 public:
  /// `period`: the display's frame, seconds; 0 or less paces nothing.
  explicit FramePacer(double period = 0) : period_(period), slack_(period / 8) {}
  /// At `now` (seconds, any steady clock), before a frame: how long to wait before starting it
  /// (0: start now). The frame is taken to start then.
  double beforeFrame(double now);
  /// The next frame may start at once (the first after coming back from the background).
  void restart() { due_ = kNever; }
  double period() const { return period_; }

 private:
  static constexpr double kNever = -1e300;
  double period_;
  double slack_;
  double due_ = kNever;  // the earliest start of the next frame
};

}  // namespace engine
