// The game as it ships: the built program plays the ten levels headless from boneyard.pak
// alone. It runs in a folder of its own, without BONEYARD_CONTENT, and (where the test may
// make a mount namespace) with the source tree's content/ covered by an empty folder, so a
// file missing from the archive, or read past the content store, fails the run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

TEST(Archive, TheAutopilotFinishesAllTenLevelsFromTheArchiveAlone) {
  // content_pak packs it beside the program.
  const fs::path archive = fs::path(BONEYARD_BINARY).parent_path() / "boneyard.pak";
  ASSERT_TRUE(fs::is_regular_file(archive)) << archive << " is missing: build the content_pak target";
  const fs::path work = fs::temp_directory_path() / ("boneyard-archive-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);

  testing_support::ProgramSetup setup;
  setup.folder = work.string();
  setup.env = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};
  setup.unset = {"BONEYARD_CONTENT"};
  setup.hidden = {BONEYARD_SOURCE_CONTENT};
  // The autopilot searches for each move: the ten levels take minutes in a Debug build, and
  // longer under the sanitizers.
  setup.timeout = std::chrono::seconds(1200);
  const testing_support::ProgramRun r = testing_support::runProgram(
      {"--headless", "--autoplay", "--content", archive.string(), "--settings", (work / "settings.json").string()},
      setup);

  ASSERT_EQ(r.problem, "");
  if (!r.unhidden.empty())
    std::printf("content/ stayed in reach of the program (no mount namespace: %s)\n", r.unhidden.c_str());
  ASSERT_TRUE(r.exited) << "the program was stopped by signal " << r.status << "\n" << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("autopilot: all 10 levels finished"), std::string::npos) << r.output;
  fs::remove_all(work);
}

}  // namespace
