#include "app/input_log.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/base/files.h"
#include "engine/ui/widgets.h"

namespace {
constexpr const char* kHeader = "boneyard-input 1";
}

void InputLog::record(long frame, const RecordedInput& input) {
  if (frame <= last_) return;
  last_ = frame;
  if (!input.presses.empty() || lines_.empty() || !input.sameValues(current_)) lines_.push_back({frame, input});
  current_ = input;
  current_.presses.clear();
}

RecordedInput InputLog::at(long frame) const {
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
  // A replay is a bug report: a few lines a second of play, never near this.
  constexpr std::size_t kMaxBytes = 64u << 20;
  std::string text, why;
  if (engine::readUserFile(path, text, why, kMaxBytes) != engine::UserFileRead::Read) {
    problem = path + ": cannot be read" + (why.empty() ? std::string() : " (" + why + ")");
    return std::nullopt;
  }
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) {
    problem = path + ": line 1: not an input log (expected \"" + std::string(kHeader) + "\")";
    return std::nullopt;
  }
  InputLog log;
  int number = 1;
  const std::string tooLongText = "a frame beyond " + std::to_string(kMaxFrames) + " (four hours of play)";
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
    if (l.frame < 0 || (!log.lines_.empty() && l.frame <= log.lines_.back().frame))
      return bad("frames must increase");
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
  static const engine::AxisId horizontal = engine::Input::axisId("Horizontal");
  engine::Input::setAxisTarget(horizontal, engine::Input::kSourceScript, input.axis);
  engine::Scene* scene = game.scene();
  if (!scene) return;
  for (const auto& o : scene->objects())
    if (auto* j = o->getComponent<engine::Joystick>()) j->setRaw(input.stickX, input.stickY);
  for (int id : input.presses) {
    engine::GameObject* o = scene->findById(id);
    if (auto* b = engine::componentOf<engine::Button>(o)) b->press();
  }
}
