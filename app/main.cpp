// boneyard: the game's program. Parses the command line and hands over to app/run.
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/run.h"
// Renames main to SDL_main where the platform needs it (Android), else nothing.
#include "engine/runner/entry_point.h"

int main(int argc, char** argv) {
  // Progress lines (the autopilot's, the fallback notice) reach a pipe as they happen.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string problem;
  auto options = parseOptions(args, problem);
  if (!options) {
    std::fprintf(stderr, "boneyard: %s\n", problem.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(usageText(), stdout);
    return 0;
  }
  return runProgram(*options);
}
