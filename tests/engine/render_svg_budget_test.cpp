// What a sprite may cost to rasterise: the estimate read from an SVG's text refuses the files
// that would take the phone's time (and passes every sprite of the game), and a raster under
// way is walked away from when the program is asked to quit.
#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "engine/content/store.h"
#include "engine/render/svg_budget.h"
#include "tests/support/harness.h"

namespace {

std::string svg(const std::string& body) {
  return R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100" width="100" height="100">)" + body + "</svg>";
}

/// One path of `n` cubic curves zigzagging over the whole picture, stroked.
std::string cubics(int n) {
  std::string d = "M 10 10";
  for (int i = 0; i < n; ++i)
    d += " C " + std::to_string((i * 37) % 100) + " " + std::to_string((i * 61) % 100) + " " +
         std::to_string((i * 13) % 100) + " " + std::to_string((i * 89) % 100) + " " + std::to_string((i * 7) % 100) +
         " " + std::to_string((i * 53) % 100);
  return svg(R"(<path fill="none" stroke="black" stroke-width="2" d=")" + d + R"("/>)");
}

std::string repeated(const std::string& element, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += element;
  return svg(out);
}

TEST(SvgBudget, TheEstimateRefusesWhatWouldTakeTooLong) {
  struct Case {
    const char* what;
    std::string text;
    const char* problem;  // "" when within the budget
  };
  const Case cases[] = {
      {"10,000 cubics in one path (20 s)", cubics(10000),
       "one of its shapes has 10001 segments, more than a sprite's shape may (1000)"},
      {"1,000 cubics in one path", cubics(999), ""},
      {"1,300 rects", repeated(R"(<rect x="1" y="1" width="2" height="2"/>)", 1300),
       "its shapes have 10400 segments, more than a sprite may (10000)"},
      {"a polygon of 1,200 points",
       repeated(R"(<polygon points=")" +
                    [] {
                      std::string p;
                      for (int i = 0; i < 1200; ++i)
                        p += std::to_string(i % 100) + "," + std::to_string(i * 7 % 100) + " ";
                      return p;
                    }() +
                    R"("/>)",
                1),
       "one of its shapes has 1200 segments"},
      // The 168-byte file that never finished.
      {"stroke-dasharray 0.0001",
       svg(R"(<circle cx="50" cy="50" r="40" fill="none" stroke="red" stroke-dasharray="0.0001"/>)"),
       "its dashed strokes (stroke-dasharray) would make some 1256637 dashes, more than a sprite may (10000)"},
      {"a dash pattern in a style",
       svg(R"(<path d="M0 0 H 100 V 100" style="fill:none;stroke:red;stroke-dasharray: 0.001 0.001"/>)"),
       "would make some 100000 dashes"},
      {"an odd pattern counts twice", svg(R"(<line x1="0" y1="0" x2="100" y2="0" stroke-dasharray="0.004"/>)"),
       "would make some 12500 dashes, more than"},
      {"relative arcs", svg(R"(<path d="m 0 0 a 100 100 0 1 1 1 0" stroke-dasharray="0.01 0.01"/>)"),
       "would make some 31466 dashes"},
      {"ordinary dashes", svg(R"(<rect width="90" height="90" stroke-dasharray="4 2"/>)"), ""},
      {"a pattern below what draws dashes", svg(R"(<rect width="90" height="90" stroke-dasharray="0 0"/>)"), ""},
      {"no dashes", svg(R"(<circle r="40" stroke-dasharray="none"/>)"), ""},
  };
  for (const Case& c : cases) {
    std::string problem;
    const bool within = engine::svgWithinBudget(c.text, problem);
    EXPECT_EQ(within, !*c.problem) << c.what << ": " << problem;
    if (*c.problem) {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
    }
  }
}

TEST(SvgBudget, EverySpriteOfTheGameIsWithinIt) {
  const auto content = testing_support::gameContent();
  int sprites = 0;
  for (const std::string& file : content->files()) {
    if (file.rfind("sprites/", 0) != 0 || file.size() < 4 || file.compare(file.size() - 4, 4, ".svg") != 0) continue;
    std::string bytes, problem;
    ASSERT_TRUE(content->read(file, bytes, problem)) << file << ": " << problem;
    EXPECT_TRUE(engine::svgWithinBudget(bytes, problem)) << file << ": " << problem;
    const engine::SvgCost cost = engine::svgCost(bytes);
    EXPECT_LT(cost.largestShape * 4, engine::kMaxShapeSegments) << file << ": a quarter of the limit at most";
    ++sprites;
  }
  EXPECT_GT(sprites, 50);
}

TEST(SvgBudget, ARasterUnderWayIsLeftWhenTheProgramIsAskedToQuit) {
  testing_support::ensureSdl();
  // SDL turns SIGTERM into its quit event (the handler it installs when events start).
  struct sigaction installed {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &installed), 0);
  ASSERT_NE(installed.sa_handler, SIG_DFL) << "SDL's SIGTERM handler";
  SDL_FlushEvent(SDL_QUIT);
  // Within the estimate's limits only by passing it by: a second or more of rasterising.
  const std::string slow = cubics(3000);
  std::raise(SIGTERM);
  SDL_Surface* s = engine::rasteriseSvgAbandonably(slow, 512, 512);
  EXPECT_EQ(s, nullptr);
  if (s) SDL_FreeSurface(s);
  EXPECT_STREQ(SDL_GetError(), "rasterising was stopped: the program is quitting");
  // The quit stays for the game loop to see.
  SDL_PumpEvents();
  EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT), 1);
  SDL_FlushEvent(SDL_QUIT);
  // With no quit, the same rasteriser makes the raster.
  s = engine::rasteriseSvgAbandonably(svg(R"(<rect width="100" height="100" fill="#00ff00"/>)"), 16, 16);
  ASSERT_NE(s, nullptr) << SDL_GetError();
  EXPECT_EQ(s->w, 16);
  SDL_FreeSurface(s);
}

}  // namespace
