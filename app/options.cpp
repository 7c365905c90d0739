#include "app/options.h"

#include <charconv>
#include <cstddef>
#include <span>
#include <string_view>

namespace {

// The whole string must be a number: "", "12x", " 5" and "+5" are refused, and so is a value too
// large for a long. "-5" is accepted, so callers check the range themselves. `out` may have been
// written even on false, as 12 is for "12x".
bool toLong(const std::string& s, long& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

/// One option of the command line: what it takes, what --help says of it, and what it sets.
struct OptionRow {
  std::string_view name;
  std::string_view alias;  ///< another spelling ("-h"), or empty
  std::string_view args;   ///< its values as --help names them ("SCENE FILE"); empty for a switch
  int values;              ///< how many values follow it
  std::string_view what;   ///< for "needs ...": what the values are
  std::string_view help;   ///< --help's text; a new line starts each further line of it
  std::string_view needs;  ///< an option without which this one means nothing, or empty
  /// Sets the option from its values; false with `problem` set when a value is not good.
  bool (*set)(Options& o, std::span<const std::string> v, std::string& problem);
};

bool number(const std::string& v, long min, long max, long& out) { return toLong(v, out) && out >= min && out <= max; }

// clang-format off
constexpr OptionRow kOptions[] = {
    {"--headless", {}, {}, 0, {}, "run without a window (SDL dummy drivers, fixed 1/60 s frames)", {},
     [](Options& o, auto, std::string&) { return o.headless = true; }},
    {"--autoplay", {}, {}, 0, {}, "the autopilot plays from the menu through every level to the win screen", {},
     [](Options& o, auto, std::string&) { return o.autoplay = true; }},
    {"--human", {}, "SEED", 1, "a seed",
     "with --autoplay: play like a person (reacting late, seeing only the\n"
     "screen), the jitter of the reactions drawn from SEED; with --scene\n"
     "LEVEL the autopilot plays that level only", "--autoplay",
     [](Options& o, std::span<const std::string> v, std::string& problem) {
       if (number(v[0], 0, 4294967295L, o.human)) return true;
       problem = "--human needs a seed, 0..4294967295, not \"" + v[0] + "\"";
       return false;
     }},
    {"--reaction", {}, "MS", 1, "a delay in milliseconds",
     "with --human: the human model's average reaction delay (default 200, at\nmost 500)", "--human",
     [](Options& o, std::span<const std::string> v, std::string& problem) {
       if (number(v[0], 0, 500, o.reactionMs)) return true;
       problem = "--reaction needs a delay of 0..500 ms, not \"" + v[0] + "\"";
       return false;
     }},
    {"--jitter", {}, "MS", 1, "a delay in milliseconds",
     "with --human: how much that delay differs from move to move, a standard\ndeviation (default 40, at most 200)", "--human",
     [](Options& o, std::span<const std::string> v, std::string& problem) {
       if (number(v[0], 0, 200, o.jitterMs)) return true;
       problem = "--jitter needs a delay of 0..200 ms, not \"" + v[0] + "\"";
       return false;
     }},
    {"--frames", {}, "N", 1, "a number of frames", "stop after N frames", {},
     [](Options& o, std::span<const std::string> v, std::string& problem) {
       if (toLong(v[0], o.frames) && o.frames >= 0) return true;
       problem = "--frames needs a number of frames, not \"" + v[0] + "\"";
       return false;
     }},
    {"--record", {}, "FILE", 1, "a file",
     "store the inputs of this run, to replay it (a bug report): headless, the\n"
     "autopilot's; in a window, every frame's input and delta, written when the\n"
     "game ends (the window closed, Escape on the menu, SIGTERM); FILE must be\n"
     "writable before the run starts", {},
     [](Options& o, std::span<const std::string> v, std::string&) { o.record = v[0]; return true; }},
    {"--replay", {}, "FILE", 1, "a file",
     "replay a stored run headless, frame for frame, on settings in memory\n"
     "(no settings file is written); a run from a window starts in its scene\n"
     "with its settings", {},
     [](Options& o, std::span<const std::string> v, std::string&) { o.replay = v[0]; return true; }},
    {"--scene", {}, "NAME", 1, "a scene name", "start in scene NAME instead of the menu", {},
     [](Options& o, std::span<const std::string> v, std::string&) { o.startScene = v[0]; return true; }},
    {"--settings", {}, "FILE", 1, "a file",
     "keep the settings (progress) in FILE, the device's preferences (sound,\n"
     "full screen) beside it; headless runs write only a FILE given here", {},
     [](Options& o, std::span<const std::string> v, std::string&) { o.settingsFile = v[0]; return true; }},
    {"--content", {}, "PATH", 1, "a folder or an archive",
     "read content from PATH: a folder, or an archive such as boneyard.pak", {},
     [](Options& o, std::span<const std::string> v, std::string&) { o.content = v[0]; return true; }},
    {"--watch", {}, {}, 0, {}, "reload the scene when a file it uses changes (for level designers)", {},
     [](Options& o, auto, std::string&) { return o.watch = true; }},
    {"--check-content", {}, {}, 0, {}, "validate every scene and exit (non-zero on errors)", {},
     [](Options& o, auto, std::string&) { return o.checkContent = true; }},
    {"--screenshot", {}, "SCENE FILE", 2, "a scene name and a PNG file",
     "render the first frames of SCENE to FILE (PNG) and exit; with --autoplay,\n"
     "after the autopilot has played it for --frames frames (default 1200)", {},
     [](Options& o, std::span<const std::string> v, std::string&) {
       o.screenshotScene = v[0];
       o.screenshotFile = v[1];
       return true;
     }},
    {"--size", {}, "WxH", 1, "a size such as 1280x720", "window or screenshot size in pixels", {},
     [](Options& o, std::span<const std::string> v, std::string& problem) {
       const auto x = v[0].find('x');
       long w = 0, h = 0;
       if (x == std::string::npos || !number(v[0].substr(0, x), 64, 8192, w) || !number(v[0].substr(x + 1), 64, 8192, h)) {
         problem = "--size needs WIDTHxHEIGHT in pixels (64..8192), not \"" + v[0] + "\"";
         return false;
       }
       o.width = static_cast<int>(w);
       o.height = static_cast<int>(h);
       return true;
     }},
    {"--fullscreen", {}, {}, 0, {}, "start in desktop full screen (F11 or Alt+Enter toggles it, remembered)", {},
     [](Options& o, auto, std::string&) { return o.fullscreen = true; }},
    {"--export-tiled-types", {}, {}, 0, {}, "print the Tiled project file with every component type", {},
     [](Options& o, auto, std::string&) { return o.exportTiledTypes = true; }},
    {"--export-component-docs", {}, {}, 0, {}, "print the component reference (Markdown)", {},
     [](Options& o, auto, std::string&) { return o.exportComponentDocs = true; }},
    {"--export-families", {}, {}, 0, {},
     "print the hazard and level class tables (class, level, bounds,\nscale, amount) as JSON, for tools/make-levels", {},
     [](Options& o, auto, std::string&) { return o.exportFamilies = true; }},
    {"--exit-after-first-frame", {}, {}, 0, {}, "exit once the first frame has been presented", {},
     [](Options& o, auto, std::string&) { return o.exitAfterFirstFrame = true; }},
    {"--help", "-h", {}, 0, {}, "this text", {},
     [](Options& o, auto, std::string&) { return o.help = true; }},
};
// clang-format on

const OptionRow* findOption(std::string_view name) {
  for (const OptionRow& row : kOptions)
    if (row.name == name || (!row.alias.empty() && row.alias == name)) return &row;
  return nullptr;
}

std::string makeUsage() {
  constexpr std::size_t kColumn = 27;  // where the help texts start
  std::string out = "usage: boneyard [options]\n";
  for (const OptionRow& row : kOptions) {
    std::string left = "  " + std::string(row.name);
    if (!row.args.empty()) left += " " + std::string(row.args);
    if (left.size() + 1 > kColumn) left += "\n";
    left.resize(left.back() == '\n' ? left.size() : kColumn, ' ');
    std::string_view help = row.help;
    bool first = true;
    while (!help.empty()) {
      const auto nl = help.find('\n');
      out += first ? left : std::string(kColumn, ' ');
      out += help.substr(0, nl);
      out += "\n";
      first = false;
      help = nl == std::string_view::npos ? std::string_view() : help.substr(nl + 1);
    }
  }
  return out;
}

}  // namespace

const char* usageText() {
  static const std::string text = makeUsage();
  return text.c_str();
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& problem) {
  Options o;
  std::vector<const OptionRow*> given;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const OptionRow* row = findOption(args[i]);
    if (!row) {
      problem = "unknown option \"" + args[i] + "\" (see --help)";
      return std::nullopt;
    }
    const std::size_t n = static_cast<std::size_t>(row->values);
    if (args.size() - i - 1 < n) {
      problem = std::string(row->name) + " needs " + std::string(row->what);
      return std::nullopt;
    }
    const std::span<const std::string> values(args.data() + i + 1, n);
    // An empty value is a script's unset variable, never a choice: taken as "not given" it would
    // let the run go on as something else (no picture, the player's own settings).
    for (const std::string& v : values)
      if (v.empty()) {
        problem = std::string(row->name) + " needs " + std::string(row->what) + ", not an empty value";
        return std::nullopt;
      }
    if (!row->set(o, values, problem)) return std::nullopt;
    given.push_back(row);
    i += n;
  }
  // An option that means something only with another is refused alone, not dropped unsaid.
  for (const OptionRow* row : given) {
    if (row->needs.empty()) continue;
    bool with = false;
    for (const OptionRow* other : given) with = with || other->name == row->needs;
    if (!with) {
      problem = std::string(row->name) + " works only with " + std::string(row->needs) + ": add " +
                std::string(row->needs) + (row->needs == "--human" ? " SEED" : "");
      return std::nullopt;
    }
  }
  if (!o.record.empty() && !o.replay.empty()) {
    problem = "--record and --replay cannot be used together";
    return std::nullopt;
  }
  return o;
}
