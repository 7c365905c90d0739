// The runner's choice of renderer and its frame pacing, as the pure decisions they rest on.
#include <gtest/gtest.h>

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

TEST(FramePacing, FramesFollowTheDisplayAndAStallIsNotCaughtUpWithABurst) {
  constexpr double p = 1.0 / 60;
  struct Case {
    double due, now, next;
  };
  const Case cases[] = {
      {0, 100.0, 100.0},                          // the first frame is due at once
      {100.0, 100.004, 100.0 + p},                // early: wait for one period after the last due time
      {100.0, 100.0 + p, 100.0 + p},              // on time: no wait
      {100.0, 100.02, 100.0 + p},                 // a little late: the next is already due, the rate holds
      {100.0, 100.0 + 2.5 * p, 100.0 + 2.5 * p},  // over a period behind: start again from now
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(engine::nextFrameDue(c.due, c.now, p), c.next, 1e-9) << c.due << " at " << c.now;
  }
  // Early every frame, the loop keeps the display's rate exactly: 60 frames take one second.
  double due = 0, now = 10.0;
  for (int i = 0; i < 61; ++i) {
    due = engine::nextFrameDue(due, now, p);
    now = due + 0.003;  // each frame's work takes 3 ms
  }
  EXPECT_NEAR(due, 11.0, 1e-9);
}

}  // namespace
