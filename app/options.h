#pragma once
// The command line of the boneyard program.
#include <optional>
#include <string>
#include <vector>

struct Options {
  bool headless = false;
  bool autoplay = false;
  bool checkContent = false;
  bool exportTiledTypes = false;
  bool exportComponentDocs = false;
  bool exportFamilies = false;
  bool watch = false;
  bool fullscreen = false;
  bool exitAfterFirstFrame = false;
  bool help = false;
  long human = -1;        ///< --human SEED: the autopilot plays with a person's limits; -1: without
  long reactionMs = 200;  ///< the human model's average reaction delay
  long jitterMs = 40;     ///< the human model's spread of that delay (a standard deviation)
  long frames = -1;       ///< -1: until the game ends (autoplay) or the window closes
  std::string record, replay;
  std::string screenshotScene, screenshotFile;
  std::string settingsFile;
  std::string content;  // a folder or an archive
  std::string startScene = "Menu";
  int width = 0, height = 0;  ///< window or screenshot size; 0 picks the default
};

/// Parses argv. On a bad command line returns nullopt and sets `problem` to one line saying why.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& problem);
const char* usageText();
