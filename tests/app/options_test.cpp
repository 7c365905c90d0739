#include "app/options.h"

#include <gtest/gtest.h>

TEST(Options, ParsesTheFlagsTheReadmeAndToolsUse) {
  std::string problem;
  auto o = parseOptions({"--headless", "--autoplay", "--frames", "600", "--settings", "s.json", "--screenshot",
                         "level3", "out.png", "--size", "1600x720"},
                        problem);
  ASSERT_TRUE(o) << problem;
  EXPECT_TRUE(o->headless);
  EXPECT_TRUE(o->autoplay);
  EXPECT_EQ(o->frames, 600);
  EXPECT_EQ(o->settingsFile, "s.json");
  EXPECT_EQ(o->screenshotScene, "level3");
  EXPECT_EQ(o->screenshotFile, "out.png");
  EXPECT_EQ(o->width, 1600);
  EXPECT_EQ(o->height, 720);
}

TEST(Options, RejectsBadCommandLinesWithAReason) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--frames"}, "--frames needs"},
      {{"--frames", "-3"}, "number of frames"},
      {{"--frames", "12abc"}, "number of frames"},
      {{"--size", "wide"}, "WIDTHxHEIGHT"},
      {{"--size", "10x10"}, "WIDTHxHEIGHT"},
      {{"--screenshot", "Menu"}, "scene name and a PNG"},
      {{"--record", "a", "--replay", "b"}, "cannot be used together"},
      {{"--frobnicate"}, "unknown option"},
  };
  for (const auto& [args, expected] : cases) {
    std::string problem;
    EXPECT_FALSE(parseOptions(args, problem));
    EXPECT_NE(problem.find(expected), std::string::npos) << problem;
  }
}
