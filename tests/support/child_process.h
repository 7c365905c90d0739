#pragma once
// Running a piece of a test in a forked child: for what must not touch the test's own process
// (another user, a resource limit, a private mount, a crash); and running the built program as
// a player would, with its own working folder, environment and output.
//
//   testing_support::ProgramSetup setup;
//   setup.folder = work;                         // its output goes to work/output.txt
//   setup.unset = {"BONEYARD_CONTENT"};
//   const auto run = testing_support::runProgram({"--headless", "--autoplay"}, setup);
//   EXPECT_TRUE(run.exited && run.status == 0) << run.output;
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// Runs `body` in a forked child and returns what it returned: "" on success, "SKIP: why" to
/// skip, or what went wrong. An exception in the body, or a child killed by a signal, comes
/// back as a message saying so.
std::string runInChild(const std::function<std::string()>& body);

/// How runProgram starts the program.
struct ProgramSetup {
  std::string folder;  ///< the working folder (must exist); its output.txt gets stdout and stderr
  std::vector<std::pair<std::string, std::string>> env;  ///< set on top of the test's (a later one wins)
  std::vector<std::string> unset;                        ///< removed from it
  /// Folders the program finds empty: each is covered by an empty, read-only tmpfs in a mount
  /// namespace of the program's own (root only); ProgramRun::unhidden says when that failed.
  std::vector<std::string> hidden;
  std::chrono::seconds timeout{120};  ///< the program is killed after this long
  /// When not 0, the program is sent SIGTERM after this long, as a session's end or `kill` would.
  std::chrono::milliseconds terminateAfter{0};
};

/// What a run of the program gave.
struct ProgramRun {
  bool exited = false;   ///< false: killed by a signal (the timeout's SIGKILL included)
  int status = -1;       ///< the exit status, or the signal when !exited
  std::string output;    ///< its stdout and stderr, interleaved as written
  std::string unhidden;  ///< why a folder of ProgramSetup::hidden stayed in reach; "" when none did
  std::string problem;   ///< why the program could not be started; "" when it was
};

/// Runs the built program (BONEYARD_BINARY) with `args` as `setup` says and waits for it.
ProgramRun runProgram(const std::vector<std::string>& args, const ProgramSetup& setup);

}  // namespace testing_support

/// Expects a runInChild result to be success; skips the test when the child asked to skip.
#define EXPECT_CHILD_OK(result)                                   \
  do {                                                            \
    const std::string r_ = (result);                              \
    if (r_.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << r_.substr(6); \
    EXPECT_EQ(r_, "");                                            \
  } while (0)
