#include "app/input_log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "engine/base/files.h"
#include "engine/base/numbers.h"
#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/ui/widgets.h"

namespace {
constexpr const char* kHeader = "boneyard-input 1";
constexpr const char* kHeader2 = "boneyard-input 2";
// The start both headers share. loadInputLog uses it to tell a log of an unknown version from a
// file that is no log; what follows the space is quoted as the version.
constexpr std::string_view kHeaderWord = "boneyard-input ";
// A replay is a bug report: a few lines a second of play (a line a frame in a window), never near this.
constexpr std::size_t kMaxBytes = 64u << 20;

bool readLog(const std::string& path, std::string& text, std::string& problem) {
  std::string why;
  if (engine::readUserFile(path, text, why, kMaxBytes) != engine::UserFileRead::Read) {
    problem = path + ": cannot be read" + (why.empty() ? std::string() : " (" + why + ")");
    return false;
  }
  // A log that went through a mail or an editor on Windows comes back with CRLF line ends.
  if (text.find('\r') != std::string::npos) {
    std::size_t to = 0;
    for (std::size_t from = 0; from < text.size(); ++from)
      if (!(text[from] == '\r' && (from + 1 == text.size() || text[from + 1] == '\n'))) text[to++] = text[from];
    text.resize(to);
  }
  return true;
}

// Both parsers use this text. The limit works out as 60 * 60 * 60 * 4 = 864000 frames.
std::string tooLongText() { return "a frame beyond " + std::to_string(InputLog::kMaxFrames) + " (four hours of play)"; }
}  // namespace

// A frame at or before the last one is dropped, so a second call for the same frame stores
// nothing. This keeps lines_ sorted, which at() needs for its binary search.
void InputLog::record(long frame, const RecordedInput& input) {
  if (frame <= last_) return;
  last_ = frame;
  // With the axis at 0 from frame 0 and at 1 from frame 10 to 50, only frames 0 and 10 get a line,
  // while last_ still reaches 50. A press forces a line even when the values stand still.
  if (!input.presses.empty() || lines_.empty() || !input.sameValues(current_)) lines_.push_back({frame, input});
  current_ = input;
  current_.presses.clear();
}

RecordedInput InputLog::at(long frame) const {
  // Finds the first line after `frame`; the one before it is in force. With lines at 0, 10 and 25,
  // at(12) lands on 25 and steps back to 10. A frame before the first line gets a default input.
  auto it = std::upper_bound(lines_.begin(), lines_.end(), frame, [](long f, const Line& l) { return f < l.frame; });
  if (it == lines_.begin()) return {};
  const Line& l = *(it - 1);
  RecordedInput out = l.input;
  if (l.frame != frame) out.presses.clear();
  return out;
}

bool InputLog::save(const std::string& path, std::string& problem) const {
  std::ostringstream out;
  out << kHeader << '\n';
  // Room for the longest line start: up to 20 characters for a 64-bit frame number and 16 for each
  // of three floats with its space, 68 in all. The presses are appended outside the buffer, as
  // their number has no bound.
  char buf[96];
  for (const Line& l : lines_) {
    std::snprintf(buf, sizeof buf, "%ld %.9g %.9g %.9g", l.frame, static_cast<double>(l.input.axis),
                  static_cast<double>(l.input.stickX), static_cast<double>(l.input.stickY));
    out << buf;
    for (int id : l.input.presses) out << ' ' << id;
    out << '\n';
  }
  // The last frame, so a replay knows how long the run was even when nothing changed at its end.
  out << "end " << last_ << '\n';
  std::string why;
  if (!engine::writeFileAtomically(path, out.str(), why)) {
    problem = path + ": cannot be written (" + why + ")";
    return false;
  }
  return true;
}

std::optional<InputLog> InputLog::load(const std::string& path, std::string& problem) {
  std::string text;
  if (!readLog(path, text, problem)) return std::nullopt;
  return parse(path, text, problem);
}

std::optional<InputLog> InputLog::parse(const std::string& path, const std::string& text, std::string& problem) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    problem = path + ": line 1: not an input log (expected \"" + std::string(kHeader) + "\")";
    return std::nullopt;
  }
  InputLog log;
  int number = 1;
  const std::string tooLongText = ::tooLongText();
  const char* tooLong = tooLongText.c_str();
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    std::istringstream s(line);
    auto bad = [&](const char* what) {
      problem = path + ": line " + std::to_string(number) + ": " + what;
      return std::nullopt;
    };
    if (line.rfind("end ", 0) == 0) {
      std::string word;
      long last = -1;
      if (!(s >> word >> last) || last < log.last_) return bad("bad end line");
      if (last > kMaxFrames) return bad(tooLong);
      log.last_ = last;
      continue;
    }
    Line l{};
    if (!(s >> l.frame >> l.input.axis >> l.input.stickX >> l.input.stickY)) return bad("expected frame, axis, x, y");
    if (l.frame < 0 || (!log.lines_.empty() && l.frame <= log.lines_.back().frame)) return bad("frames must increase");
    if (l.frame > kMaxFrames) return bad(tooLong);
    int id = 0;
    while (s >> id) l.input.presses.push_back(id);
    if (!s.eof()) return bad("a button id is not a number");
    log.last_ = std::max(log.last_, l.frame);
    log.lines_.push_back(std::move(l));
  }
  if (!log.lines_.empty()) log.current_ = log.lines_.back().input;
  return log;
}

void InputLog::apply(engine::Game& game, const RecordedInput& input) {
  static const engine::AxisId horizontal = engine::VirtualAxes::axisId("Horizontal");
  engine::VirtualAxes::setAxisTarget(horizontal, engine::VirtualAxes::kSourceScript, input.axis);
  engine::Scene* scene = game.scene();
  if (!scene) return;
  for (const auto& o : scene->objects())
    if (auto* j = o->getComponent<engine::Joystick>()) j->setRaw(input.stickX, input.stickY);
  for (int id : input.presses) {
    engine::GameObject* o = scene->findById(id);
    if (auto* b = engine::componentOf<engine::Button>(o)) b->press();
  }
}

namespace {

using engine::FrameInput;
using engine::Pointer;
using engine::ScreenLayout;

/// What a frame leaves held for the next: keys, pad axes and up, and the fingers not lifted,
/// their down flags cleared; the presses count for their frame only.
FrameInput heldAfter(const FrameInput& f) {
  // Starts from a default FrameInput and copies only what lasts, so a field added to FrameInput
  // ends with its frame unless it is copied here.
  FrameInput h;
  h.keys = f.keys;
  h.pad = f.pad;
  h.up = f.up;
  for (const Pointer& p : f.fingers()) {
    if (p.up) continue;
    // The remaining fingers are packed to the front: if finger 3 in slot 0 was lifted and finger 5
    // in slot 1 still rests, finger 5 moves to slot 0.
    Pointer& q = h.pointers[static_cast<std::size_t>(h.pointerCount++)];
    q = p;
    q.down = false;
  }
  return h;
}

bool samePointer(const Pointer& a, const Pointer& b) {
  return a.finger == b.finger && a.pos.x == b.pos.x && a.pos.y == b.pos.y && a.downPos.x == b.downPos.x &&
         a.downPos.y == b.downPos.y && a.down == b.down && a.up == b.up;
}

// Order counts as well as content: the same fingers in other slots are written anew, so a replay
// gets them in the recorded slots.
bool sameFingers(const FrameInput& a, const FrameInput& b) {
  return std::equal(a.fingers().begin(), a.fingers().end(), b.fingers().begin(), b.fingers().end(), samePointer);
}

// Compares just the values the "screen" group carries; a change in another field of the layout
// writes nothing.
bool sameScreen(const ScreenLayout& a, const ScreenLayout& b) {
  return a.width == b.width && a.height == b.height && a.safe.left == b.safe.left && a.safe.right == b.safe.right &&
         a.safe.top == b.safe.top && a.safe.bottom == b.safe.bottom;
}

void appendFloat(std::string& out, float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %.9g", static_cast<double>(v));
  out += buf;
}

/// The words of a line, one at a time.
class Words {
 public:
  // Keeps a view, not a copy: the line's text must outlive this object and the words taken from
  // it.
  explicit Words(std::string_view line) : rest_(line) {}
  // From "  12 keys" it drops two spaces, returns "12" and leaves " keys". When no space follows,
  // find() gives npos and the min turns that into the rest of the line.
  bool next(std::string_view& word) {
    const std::size_t start = rest_.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    rest_.remove_prefix(start);
    const std::size_t end = std::min(rest_.find(' '), rest_.size());
    word = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return true;
  }
  bool number(float& v) {
    std::string_view w;
    return next(w) && engine::parseFloat(w, v);
  }
  template <class Int>
  bool integer(Int& v) {
    std::string_view w;
    if (!next(w)) return false;
    // The whole word must be used up: "12" passes, while "12x" stops at the x and is refused. A
    // value too large for Int is refused through `ec`.
    const auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    return ec == std::errc() && p == w.data() + w.size();
  }

 private:
  std::string_view rest_;
};

/// Reads one frame line into `delta`, `in` (holding what the previous frame left held) and
/// `screen`; false with `why` when it is malformed.
bool parseFrameLine(std::string_view line, long expected, float& delta, FrameInput& in, ScreenLayout& screen,
                    std::string& why) {
  Words words(line);
  long frame = -1;
  if (!words.integer(frame) || frame != expected) {
    why = "expected frame " + std::to_string(expected) + " (every frame has a line, in order)";
    return false;
  }
  if (!words.number(delta)) {
    why = "the delta is not a number";
    return false;
  }
  if (!(delta >= 0 && delta <= engine::Time::kMaxRealDelta)) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "a delta of %g s (a frame is 0 to %g s)", static_cast<double>(delta),
                  static_cast<double>(engine::Time::kMaxRealDelta));
    why = buf;
    return false;
  }
  auto axes = [&](std::array<float, engine::VirtualAxes::kAxes>& out, const char* what) {
    for (float& v : out)
      if (!words.number(v) || v < -1 || v > 1) {
        why = std::string(what) + ": expected " + std::to_string(engine::VirtualAxes::kAxes) + " axes from -1 to 1";
        return false;
      }
    return true;
  };
  std::string_view group;
  while (words.next(group)) {
    if (group == "screen") {
      float w = 0, h = 0, l = 0, r = 0, t = 0, b = 0;
      if (!words.number(w) || !words.number(h) || !words.number(l) || !words.number(r) || !words.number(t) ||
          !words.number(b) || !(w > 0 && h > 0 && l >= 0 && r >= 0 && t >= 0 && b >= 0)) {
        why = "screen: expected a width and a height above 0 and four margins of 0 or more";
        return false;
      }
      screen.width = w, screen.height = h;
      screen.safe = {l, r, t, b};
    } else if (group == "keys" || group == "pad") {
      if (!axes(group == "keys" ? in.keys : in.pad, group == "keys" ? "keys" : "pad")) return false;
    } else if (group == "up") {
      int up = 0;
      if (!words.integer(up) || (up != 0 && up != 1)) {
        why = "up: expected 0 or 1";
        return false;
      }
      in.up = up == 1;
    } else if (group == "pause") {
      in.pause = true;
    } else if (group == "back") {
      in.back = true;
    } else if (group == "confirm") {
      in.confirm = true;
    } else if (group == "suspend") {
      in.suspend = true;
    } else if (group == "nav") {
      if (!words.integer(in.navX) || !words.integer(in.navY) || std::abs(in.navX) > 1 || std::abs(in.navY) > 1) {
        why = "nav: expected two steps of -1, 0 or 1";
        return false;
      }
    } else if (group == "fingers") {
      int n = -1;
      if (!words.integer(n) || n < 0 || n > FrameInput::kMaxPointers) {
        why = "fingers: expected a count from 0 to " + std::to_string(FrameInput::kMaxPointers);
        return false;
      }
      in.pointerCount = n;
      for (Pointer& p : in.pointers) p = Pointer{};
      for (int i = 0; i < n; ++i) {
        Pointer& p = in.pointers[static_cast<std::size_t>(i)];
        std::string_view flags;
        if (!words.integer(p.finger) || !words.number(p.pos.x) || !words.number(p.pos.y) ||
            !words.number(p.downPos.x) || !words.number(p.downPos.y) || !words.next(flags) ||
            (flags != "-" && flags != "d" && flags != "u" && flags != "du")) {
          why = "fingers: finger " + std::to_string(i + 1) + " of " + std::to_string(n) +
                ": expected an id, x, y, down x, down y and -, d, u or du";
          return false;
        }
        p.down = flags.find('d') != std::string_view::npos;
        p.up = flags.find('u') != std::string_view::npos;
      }
    } else {
      why = "unknown word \"" + std::string(group) + "\"";
      return false;
    }
  }
  return true;
}

}  // namespace

bool FrameLog::record(float delta, const FrameInput& in, const ScreenLayout& screen) {
  if (frames_ >= InputLog::kMaxFrames) return false;
  const FrameInput held = heldAfter(last_);
  std::string& out = lines_;
  out += std::to_string(frames_);
  appendFloat(out, delta);
  if (frames_ == 0 || !sameScreen(screen, lastScreen_)) {
    out += " screen";
    for (float v :
         {screen.width, screen.height, screen.safe.left, screen.safe.right, screen.safe.top, screen.safe.bottom})
      appendFloat(out, v);
  }
  if (in.keys != held.keys) {
    out += " keys";
    for (float v : in.keys) appendFloat(out, v);
  }
  if (in.pad != held.pad) {
    out += " pad";
    for (float v : in.pad) appendFloat(out, v);
  }
  if (in.up != held.up) out += in.up ? " up 1" : " up 0";
  if (in.pause) out += " pause";
  if (in.back) out += " back";
  if (in.navX || in.navY) out += " nav " + std::to_string(in.navX) + ' ' + std::to_string(in.navY);
  if (in.confirm) out += " confirm";
  if (in.suspend) out += " suspend";
  if (!sameFingers(in, held)) {
    out += " fingers " + std::to_string(in.pointerCount);
    for (const Pointer& p : in.fingers()) {
      out += ' ' + std::to_string(p.finger);
      for (float v : {p.pos.x, p.pos.y, p.downPos.x, p.downPos.y}) appendFloat(out, v);
      out += p.down && p.up ? " du" : p.down ? " d" : p.up ? " u" : " -";
    }
  }
  out += '\n';
  last_ = in;
  lastScreen_ = screen;
  ++frames_;
  return true;
}

bool FrameLog::save(const std::string& path, std::string& problem) const {
  // parse() splits these lines at spaces, so neither the scene name nor a settings key may contain
  // one.
  std::string out = std::string(kHeader2) + "\nscene " + start_.scene + "\nsettings";
  for (const auto& [key, value] : start_.settings) out += ' ' + key + ' ' + std::to_string(value);
  out += '\n';
  out += lines_;
  // The count last: a file cut short (a full disk, a copy broken off) is told from a whole one.
  out += "end " + std::to_string(frames_) + '\n';
  std::string why;
  if (!engine::writeFileAtomically(path, out, why)) {
    problem = path + ": cannot be written (" + why + ")";
    return false;
  }
  return true;
}

std::optional<FrameLog> FrameLog::parse(const std::string& path, const std::string& text, std::string& problem) {
  FrameLog log;
  std::size_t at = 0;
  int number = 0;
  std::string_view line;
  auto nextLine = [&] {
    if (at >= text.size()) return false;
    const std::size_t end = std::min(text.find('\n', at), text.size());
    line = std::string_view(text).substr(at, end - at);
    at = end + 1;
    ++number;
    return true;
  };
  auto bad = [&](const std::string& what) {
    problem = path + ": line " + std::to_string(number) + ": " + what;
    return std::nullopt;
  };
  if (!nextLine() || line != kHeader2)
    return bad("not a version 2 input log (expected \"" + std::string(kHeader2) + "\")");
  std::string_view word;
  if (!nextLine() || !Words(line).next(word) || word != "scene") return bad("expected the scene the run starts in");
  {
    Words w(line);
    w.next(word);
    std::string_view name, more;
    if (!w.next(name) || w.next(more)) return bad("expected one scene name");
    log.start_.scene = std::string(name);
  }
  if (!nextLine() || !Words(line).next(word) || word != "settings")
    return bad("expected the settings the run starts with");
  {
    Words w(line);
    w.next(word);
    std::string_view key;
    while (w.next(key)) {
      std::int32_t value = 0;
      if (!w.integer(value)) return bad("settings: \"" + std::string(key) + "\" has no 32-bit integer value");
      log.start_.settings.emplace_back(std::string(key), value);
    }
  }
  // Every frame is read now, as the replay will read it, so a damaged one is found before it runs.
  const std::size_t firstFrame = at;
  float delta = 0;
  FrameInput held, input;
  ScreenLayout screen;
  long ended = -1;
  while (nextLine()) {
    if (ended >= 0) {
      if (!line.empty()) return bad("a line after the end line");
      continue;
    }
    if (line.rfind("end", 0) == 0) {
      Words w(line);
      w.next(word);
      std::string_view more;
      if (!w.integer(ended) || w.next(more) || ended != log.frames_)
        return bad("the end line should say " + std::to_string(log.frames_) + " frames");
      log.lines_ = text.substr(firstFrame, at - firstFrame - line.size() - 1);
      continue;
    }
    if (log.frames_ >= InputLog::kMaxFrames) return bad(tooLongText());
    input = heldAfter(held);
    std::string why;
    if (!parseFrameLine(line, log.frames_, delta, input, screen, why)) return bad(why);
    held = input;
    ++log.frames_;
  }
  if (ended < 0) return bad("cut short: no end line after frame " + std::to_string(log.frames_ - 1));
  return log;
}

// `screen` is carried from call to call: the log writes it only on a change, so the caller must
// pass the same object each time. The held input is kept here in last_, so `input` may hold
// anything on entry.
bool FrameLog::Reader::next(float& delta, FrameInput& input, ScreenLayout& screen) {
  if (frame_ >= log_.frames_) return false;
  // Each stored frame line ends in a newline, since both record() and parse() keep it, so the
  // search finds one while frames remain.
  const std::size_t end = log_.lines_.find('\n', at_);
  const std::string_view line = std::string_view(log_.lines_).substr(at_, end - at_);
  at_ = end + 1;
  input = heldAfter(last_);
  std::string why;
  parseFrameLine(line, frame_, delta, input, screen, why);  // checked when the log was read
  last_ = input;
  ++frame_;
  return true;
}

std::optional<AnyInputLog> loadInputLog(const std::string& path, std::string& problem) {
  std::string text;
  if (!readLog(path, text, problem)) return std::nullopt;
  // In a text without a newline, find() gives npos and the whole text counts as the first line.
  const std::string_view first = std::string_view(text).substr(0, text.find('\n'));
  if (first == kHeader) {
    if (auto log = InputLog::parse(path, text, problem)) return AnyInputLog(std::move(*log));
    return std::nullopt;
  }
  if (first == kHeader2) {
    if (auto log = FrameLog::parse(path, text, problem)) return AnyInputLog(std::move(*log));
    return std::nullopt;
  }
  if (first.starts_with(kHeaderWord))
    problem = path + ": line 1: an input log of version \"" + std::string(first.substr(kHeaderWord.size())) +
              "\", which this build does not read (it reads 1 and 2)";
  else
    problem = path + ": line 1: not an input log (expected \"" + std::string(kHeader) + "\" or \"" + kHeader2 + "\")";
  return std::nullopt;
}

bool logCanBeWritten(const std::string& path, std::string& problem) {
  if (engine::canReplaceFile(path, problem)) return true;
  problem = path + ": cannot be written (" + problem + ")";
  return false;
}
