#pragma once
// What the boneyard program does with its options: the content tools, a screenshot, the game in
// a window, or the game headless (with the autopilot, recorded or replayed input).
#include "app/options.h"

/// Runs the program and returns its exit status.
int runProgram(const Options& options);
