// The runner's choice of renderer and its frame pacing, as the pure decisions they rest on.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/runner/frame_pacer.h"
#include "engine/runner/runner.h"

namespace {

TEST(RendererChoice, OnlyAGlDrawingOnTheCpuIsLeftForTheSoftwareRenderer) {
  struct Case {
    const char* renderer;
    const char* gl;
    bool cpu;
  };
  const Case cases[] = {
      {"opengl", "llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"opengl", "softpipe", true},
      {"opengl", "Software Rasterizer", true},
      {"opengles2", "llvmpipe (LLVM 12.0.0, 128 bits)", true},
      {"opengl", "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"opengl", "NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
      {"opengl", "AMD Radeon RX 580 (polaris10, LLVM 15.0.6, DRM 3.49)", false},  // LLVM alone is no sign
      {"opengles2", "Adreno (TM) 640", false},                                    // the phone
      {"opengles2", "Mali-G78", false},
      {"direct3d11", "llvmpipe", false},  // not a GL renderer: the string is not its own
      {"software", "", false},
      {"opengl", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engine::glDrawsOnCpu(c.renderer, c.gl), c.cpu) << c.renderer << " / " << c.gl;
  }
}

// The run loop's pacing, on a simulated display and clock: each iteration asks the pacer, waits
// what it says, does the frame's work and, when the frame is drawn, presents, which either
// returns at once or waits for the display's next refresh. Whatever the renderer claims and the
// present does, the loop runs at most at the refresh rate, and where the present waits it loses
// no refresh to waiting on top of it.
TEST(FramePacing, TheLoopKeepsTheRefreshRateWhateverThePresentDoes) {
  enum class Drawn { Every, None, EveryOther };
  struct Case {
    const char* what;
    bool vsyncClaimed;   // what the renderer says; the loop does not ask
    bool presentBlocks;  // the present waits for the display's next refresh
    Drawn drawn;         // which frames are presented (the others are like the last)
    double displayHz;    // the display's real rate (the loop is told 60)
    double workSeconds;  // each frame's own work
    double minRate;      // frames a second at least
  };
  const Case cases[] = {
      {"vsync, present waits, every frame drawn", true, true, Drawn::Every, 60, 0.003, 59.5},
      {"vsync, present waits, frames like the last", true, true, Drawn::None, 60, 0.003, 59.5},
      {"vsync, present waits, every other frame drawn", true, true, Drawn::EveryOther, 60, 0.003, 59.5},
      {"vsync claimed, present at once (llvmpipe)", true, false, Drawn::Every, 60, 0.003, 59.5},
      {"vsync claimed, present at once, nothing drawn", true, false, Drawn::None, 60, 0.003, 59.5},
      {"vsync claimed, present at once, every other", true, false, Drawn::EveryOther, 60, 0.003, 59.5},
      {"no vsync, present at once (software renderer)", false, false, Drawn::Every, 60, 0.003, 59.5},
      {"no vsync, nothing drawn (an idle menu)", false, false, Drawn::None, 60, 0.0005, 59.5},
      {"no vsync, every other frame drawn", false, false, Drawn::EveryOther, 60, 0.003, 59.5},
      {"no vsync claimed, yet the present waits", false, true, Drawn::Every, 60, 0.003, 59.5},
      {"no vsync claimed, present waits, nothing drawn", false, true, Drawn::None, 60, 0.003, 59.5},
      {"no vsync claimed, present waits, every other", false, true, Drawn::EveryOther, 60, 0.003, 59.5},
      {"present waits, heavy frames (15 of 16.7 ms)", true, true, Drawn::Every, 60, 0.015, 59.5},
      {"present waits, a display a little slower (59.94 Hz)", true, true, Drawn::Every, 59.94, 0.003, 59.4},
      {"present at once, frames longer than a refresh", false, false, Drawn::Every, 60, 0.025, 39.5},
      {"present waits, frames longer than a refresh", true, true, Drawn::Every, 60, 0.020, 29.5},
  };
  constexpr double kTold = 60, kSeconds = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double refresh = 1 / c.displayHz;
    engine::FramePacer pacer(1 / kTold);
    double now = 1000.0 + 0.0037;  // the display's phase is not the loop's
    long frames = 0;
    const double end = now + kSeconds;
    for (long i = 0; now < end; ++i) {
      now += pacer.beforeFrame(now);
      ASSERT_GE(now, 0);
      ++frames;
      now += c.workSeconds;
      const bool drawn = c.drawn == Drawn::Every || (c.drawn == Drawn::EveryOther && i % 2 == 0);
      if (drawn && c.presentBlocks) now = (std::floor(now / refresh) + 1) * refresh;
      now += 0.0001;  // the rest of the loop: events, the clock
    }
    const double rate = static_cast<double>(frames) / kSeconds;
    EXPECT_LE(rate, kTold + 0.2) << frames << " frames";
    EXPECT_GE(rate, c.minRate) << frames << " frames";
  }
}

TEST(FramePacing, AStallIsNotCaughtUpWithFramesBackToBack) {
  engine::FramePacer pacer(1.0 / 60);
  double now = 50;
  for (int i = 0; i < 10; ++i) now += pacer.beforeFrame(now) + 0.002;
  now += 0.5;  // a frame of half a second
  EXPECT_EQ(pacer.beforeFrame(now), 0);
  // The next waits nearly a period again, not nothing as a catch-up would.
  EXPECT_GT(pacer.beforeFrame(now + 0.002), 1.0 / 60 - 1.0 / 60 / 8 - 0.0021);
  // Coming back from the background, the first frame starts at once.
  pacer.restart();
  EXPECT_EQ(pacer.beforeFrame(now + 0.003), 0);
  EXPECT_EQ(engine::FramePacer(0).beforeFrame(now), 0);  // no window: nothing to pace
}

}  // namespace
