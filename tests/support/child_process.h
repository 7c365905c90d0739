#pragma once
// Running a piece of a test in a forked child: for what must not touch the test's own process
// (another user, a resource limit, a private mount, a crash).
#include <functional>
#include <string>

namespace testing_support {

/// Runs `body` in a forked child and returns what it returned: "" on success, "SKIP: why" to
/// skip, or what went wrong. An exception in the body, or a child killed by a signal, comes
/// back as a message saying so.
std::string runInChild(const std::function<std::string()>& body);

}  // namespace testing_support

/// Expects a runInChild result to be success; skips the test when the child asked to skip.
#define EXPECT_CHILD_OK(result)                                   \
  do {                                                            \
    const std::string r_ = (result);                              \
    if (r_.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << r_.substr(6); \
    EXPECT_EQ(r_, "");                                            \
  } while (0)
