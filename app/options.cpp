#include "app/options.h"

#include <charconv>

namespace {

bool toLong(const std::string& s, long& out) {
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out);
  return ec == std::errc() && p == end;
}

}  // namespace

const char* usageText() {
  return "usage: boneyard [options]\n"
         "  --headless               run without a window (SDL dummy drivers, fixed 1/60 s frames)\n"
         "  --autoplay               the autopilot plays from the menu through every level to the win screen\n"
         "  --human SEED             with --autoplay: play like a person (reacting late, seeing only the\n"
         "                           screen), the jitter of the reactions drawn from SEED; with --scene\n"
         "                           LEVEL the autopilot plays that level only\n"
         "  --reaction MS            the human model's average reaction delay (default 200, at most 500)\n"
         "  --jitter MS              how much that delay differs from move to move, a standard deviation\n"
         "                           (default 40, at most 200)\n"
         "  --frames N               stop after N frames\n"
         "  --record FILE            store the inputs of this run, to replay it (a bug report): headless, the\n"
         "                           autopilot's; in a window, every frame's input and delta, written when the\n"
         "                           game ends (the window closed, Escape on the menu, SIGTERM)\n"
         "  --replay FILE            replay a stored run headless, frame for frame; a run from a window starts\n"
         "                           in its scene with its settings, in memory (--settings is not touched)\n"
         "  --scene NAME             start in scene NAME instead of the menu\n"
         "  --settings FILE          keep the settings (progress) in FILE\n"
         "  --content PATH           read content from PATH: a folder, or an archive such as boneyard.pak\n"
         "  --watch                  reload the scene when a file it uses changes (for level designers)\n"
         "  --check-content          validate every scene and exit (non-zero on errors)\n"
         "  --screenshot SCENE FILE  render the first frames of SCENE to FILE (PNG) and exit; with --autoplay,\n"
         "                           after the autopilot has played it for --frames frames (default 1200)\n"
         "  --size WxH               window or screenshot size in pixels\n"
         "  --fullscreen             start in desktop full screen (F11 or Alt+Enter toggles it, remembered)\n"
         "  --export-tiled-types     print the Tiled project file with every component type\n"
         "  --export-component-docs  print the component reference (Markdown)\n"
         "  --export-families        print the hazard and level class tables (class, level, bounds,\n"
         "                           scale, amount) as JSON, for tools/make-levels\n"
         "  --exit-after-first-frame exit once the first frame has been presented\n"
         "  --help                   this text\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& problem) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](const char* what) -> const std::string* {
      if (i + 1 >= args.size()) {
        problem = a + " needs " + what;
        return nullptr;
      }
      return &args[++i];
    };
    if (a == "--headless") {
      o.headless = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--check-content") {
      o.checkContent = true;
    } else if (a == "--export-tiled-types") {
      o.exportTiledTypes = true;
    } else if (a == "--export-component-docs") {
      o.exportComponentDocs = true;
    } else if (a == "--export-families") {
      o.exportFamilies = true;
    } else if (a == "--watch") {
      o.watch = true;
    } else if (a == "--fullscreen") {
      o.fullscreen = true;
    } else if (a == "--exit-after-first-frame") {
      o.exitAfterFirstFrame = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--frames") {
      const std::string* v = value("a number of frames");
      if (!v) return std::nullopt;
      if (!toLong(*v, o.frames) || o.frames < 0) {
        problem = "--frames needs a number of frames, not \"" + *v + "\"";
        return std::nullopt;
      }
    } else if (a == "--human" || a == "--reaction" || a == "--jitter") {
      const bool seed = a == "--human";
      const std::string* v = value(seed ? "a seed" : "a delay in milliseconds");
      if (!v) return std::nullopt;
      long& out = seed ? o.human : a == "--reaction" ? o.reactionMs : o.jitterMs;
      const long most = seed ? 4294967295L : a == "--reaction" ? 500L : 200L;
      if (!toLong(*v, out) || out < 0 || out > most) {
        problem = a + (seed ? " needs a seed, 0..4294967295" : " needs a delay of 0.." + std::to_string(most) + " ms") +
                  ", not \"" + *v + "\"";
        return std::nullopt;
      }
    } else if (a == "--record" || a == "--replay" || a == "--settings" || a == "--content" || a == "--scene") {
      const std::string* v = value(a == "--scene" ? "a scene name" : a == "--content" ? "a folder or an archive" : "a file");
      if (!v) return std::nullopt;
      (a == "--record" ? o.record : a == "--replay" ? o.replay : a == "--settings" ? o.settingsFile
                                    : a == "--content"                            ? o.content
                                                                                  : o.startScene) = *v;
    } else if (a == "--screenshot") {
      if (i + 2 >= args.size()) {
        problem = "--screenshot needs a scene name and a PNG file";
        return std::nullopt;
      }
      o.screenshotScene = args[++i];
      o.screenshotFile = args[++i];
    } else if (a == "--size") {
      const std::string* v = value("a size such as 1280x720");
      if (!v) return std::nullopt;
      const auto x = v->find('x');
      long w = 0, h = 0;
      if (x == std::string::npos || !toLong(v->substr(0, x), w) || !toLong(v->substr(x + 1), h) || w < 64 ||
          h < 64 || w > 8192 || h > 8192) {
        problem = "--size needs WIDTHxHEIGHT in pixels (64..8192), not \"" + *v + "\"";
        return std::nullopt;
      }
      o.width = static_cast<int>(w);
      o.height = static_cast<int>(h);
    } else {
      problem = "unknown option \"" + a + "\" (see --help)";
      return std::nullopt;
    }
  }
  // The human model plays only as the autopilot: without it the option would be dropped unsaid.
  if (o.human >= 0 && !o.autoplay) {
    problem = "--human plays with the autopilot: add --autoplay";
    return std::nullopt;
  }
  if (!o.record.empty() && !o.replay.empty()) {
    problem = "--record and --replay cannot be used together";
    return std::nullopt;
  }
  return o;
}
