#include "engine/settings/settings.h"

#include <SDL.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/base/files.h"
#include "engine/base/log.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace engine {
namespace {

using Json = nlohmann::json;

// A settings file holds a handful of integers; anything this large is not one of ours, and
// reading it whole would only cost memory.
constexpr std::size_t kMaxFileBytes = 1u << 20;
// Bound on the names tried for a set-aside file before giving up.
constexpr int kMaxNameAttempts = 1000;

SettingsStore* g_global = nullptr;
SettingsStore* g_device = nullptr;
std::uint64_t g_revision = 1;  // 0 is never current: a component's first look always reads

std::string osError(int err) { return std::strerror(err); }

// Finds the first syntax error of `text` for the log (the DOM parse only says that there is one).
std::string describeParseError(const std::string& text) {
  struct ErrorOnly : nlohmann::json_sax<Json> {
    std::string message = "not valid JSON";
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
      std::string what = ex.what();
      const auto bracket = what.find("] ");  // drop the library's "[json.exception...]" tag
      message = bracket == std::string::npos ? what : what.substr(bracket + 2);
      return false;
    }
  } sax;
  Json::sax_parse(text, &sax);
  return sax.message;
}

// A 32-bit integer, also written as a float without a fraction (1e2, 4.0); nothing else.
bool toInt32(const Json& v, std::int32_t& out) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kMax)) return false;
    out = static_cast<std::int32_t>(u);
    return true;
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < kMin || i > kMax) return false;
    out = static_cast<std::int32_t>(i);
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    // The range test comes first: converting an out-of-range double to an integer is undefined.
    if (!std::isfinite(d) || d < static_cast<double>(kMin) || d > static_cast<double>(kMax)) return false;
    if (std::trunc(d) != d) return false;
    out = static_cast<std::int32_t>(d);
    return true;
  }
  return false;
}

// For the log. Arrays and objects are named, not dumped: dump() recurses once per level of
// nesting, and a hostile file can nest deep enough to overflow the stack.
std::string shortDump(const Json& v) {
  if (v.is_structured()) return std::string("a JSON ") + v.type_name();
  std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#if defined(_WIN32)
  gmtime_s(&tm, &now);
#else
  gmtime_r(&now, &tm);
#endif
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// What `path` is when it is there and is not a regular file ("a folder", ...); empty otherwise.
std::string notARegularFile(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return {};
  if (std::filesystem::is_directory(status)) return "a folder";
  if (std::filesystem::is_symlink(status)) return "a symbolic link";
  if (std::filesystem::is_fifo(status)) return "a named pipe";
  if (std::filesystem::is_character_file(status) || std::filesystem::is_block_file(status)) return "a device";
  return "not a regular file";
}

// Renames a corrupt file out of the way so that the next write cannot destroy what a player (or
// a developer) may still want to look at. Never replaces an earlier set-aside file. Only a
// regular file is set aside: a folder, a device or a pipe is not ours to rename or remove.
void setAside(const std::string& path, const std::string& problem) {
  if (const std::string what = notARegularFile(path); !what.empty()) {
    logf(LogLevel::Error, "settings: %s is %s, not a settings file (%s); it is left as it is", path.c_str(),
         what.c_str(), problem.c_str());
    return;
  }
  const std::string stem = path + ".corrupt-" + utcStamp();
  for (int n = 0; n < kMaxNameAttempts; ++n) {
    const std::string aside = n == 0 ? stem : stem + "-" + std::to_string(n);
    std::error_code ec;
#if !defined(_WIN32)
    // link() fails with EEXIST instead of replacing, so no earlier aside file can be lost.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      if (::unlink(path.c_str()) != 0)
        logf(LogLevel::Warning, "settings: could not remove %s after keeping it as %s: %s", path.c_str(), aside.c_str(),
             osError(errno).c_str());
      logf(LogLevel::Error, "settings: %s is corrupt (%s); kept it as %s and started with no settings", path.c_str(),
           problem.c_str(), aside.c_str());
      return;
    }
    if (errno == EEXIST) continue;
      // link() is not possible here (a folder, or a file system without hard links): check, then rename.
#endif
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) continue;
    std::filesystem::rename(path, aside, ec);
    if (!ec) {
      logf(LogLevel::Error, "settings: %s is corrupt (%s); kept it as %s and started with no settings", path.c_str(),
           problem.c_str(), aside.c_str());
    } else {
      logf(LogLevel::Error,
           "settings: %s is corrupt (%s) and could not be renamed to %s (%s); started with no settings, "
           "and the next write replaces it",
           path.c_str(), problem.c_str(), aside.c_str(), ec.message().c_str());
    }
    return;
  }
  logf(LogLevel::Error, "settings: %s is corrupt (%s); no free name to keep it aside; started with no settings",
       path.c_str(), problem.c_str());
}

SettingsStore& memoryStore() {
  static SettingsStore store{std::string()};
  return store;
}

SettingsStore& memoryDeviceStore() {
  static SettingsStore store{std::string()};
  return store;
}

// The file a settings path names: the target when the path is a link, so that the atomic write
// replaces the target and the link stays. A link that leads nowhere usable keeps the store in
// memory (an empty path) rather than replace the link with a file of its own.
std::string followLink(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  const fs::path target = fs::canonical(path, ec);
  if (ec) {
    logf(LogLevel::Error, "settings: %s is a link that leads to no file (%s); settings are kept in memory only",
         path.c_str(), ec.message().c_str());
    return {};
  }
  logf(LogLevel::Info, "settings: %s is a link; reading and writing %s", path.c_str(), target.c_str());
  return target.string();
}

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  try {
    path_ = followLink(path_);
    if (path_.empty()) return;
    if (const std::string what = notARegularFile(path_); !what.empty()) {
      logf(LogLevel::Error,
           "settings: %s is %s, not a settings file; it is left as it is and the settings are kept "
           "in memory only",
           path_.c_str(), what.c_str());
      path_.clear();
      return;
    }
    removeDeadWritersTemporaries(path_);
    load(values_, false);
  } catch (const std::exception& e) {
    values_.clear();
    logf(LogLevel::Error, "settings: could not load %s (%s); started with no settings", path_.c_str(), e.what());
  } catch (...) {
    values_.clear();
    logf(LogLevel::Error, "settings: could not load %s; started with no settings", path_.c_str());
  }
}

// Reads the file into `into`; false when it was not there or was set aside as corrupt.
// `quiet` leaves out the warnings of skipped keys (said once already, when the store opened).
bool SettingsStore::load(Values& into, bool quiet) {
  std::string text, problem;
  auto refuse = [&](const std::string& why) {
    if (readOnly_)
      logf(LogLevel::Error,
           "settings: %s is not read (%s); this run starts with no settings and leaves the file as it is",
           path_.c_str(), why.c_str());
    else
      setAside(path_, why);
    return false;
  };
  switch (readUserFile(path_, text, problem, kMaxFileBytes)) {
    case UserFileRead::Missing:
      return false;
    case UserFileRead::Failed:
      return refuse(problem);
    case UserFileRead::Read:
      break;
  }
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return refuse(text.empty() ? std::string("empty file") : describeParseError(text));
  if (!doc.is_object()) return refuse(std::string("holds a JSON ") + doc.type_name() + ", not an object");
  for (const auto& [key, value] : doc.items()) {
    std::int32_t v = 0;
    if (toInt32(value, v)) {
      into.insert_or_assign(key, v);
    } else if (!quiet) {
      logf(LogLevel::Warning, "settings: %s: skipped key \"%.*s\": %s is not a 32-bit integer", path_.c_str(),
           static_cast<int>(std::min<std::size_t>(key.size(), 80)), key.c_str(), shortDump(value).c_str());
    }
  }
  return true;
}

void SettingsStore::apply(const Change& change, Values& values) {
  switch (change.kind) {
    case Change::Clear:
      values.clear();
      break;
    case Change::Set:
      values.insert_or_assign(change.key, change.value);
      break;
    case Change::Raise: {
      const auto it = values.find(change.key);
      if (it == values.end())
        values.emplace(change.key, change.value);
      else
        it->second = std::max(it->second, change.value);
      break;
    }
  }
}

SettingsStore SettingsStore::inMemoryCopyOf(const std::string& path) {
  SettingsStore copy{std::string()};
  if (path.empty()) return copy;
  try {
    copy.path_ = path;
    copy.readOnly_ = true;
    if (const std::string what = notARegularFile(path); !what.empty() && what != "a symbolic link") {
      logf(LogLevel::Error, "settings: %s is %s, not a settings file; this run starts with no settings", path.c_str(),
           what.c_str());
    } else {
      copy.load(copy.values_, false);  // a link is followed by the read itself
    }
  } catch (...) {
    copy.values_.clear();
    logf(LogLevel::Error, "settings: could not read %s; this run starts with no settings", path.c_str());
  }
  copy.path_.clear();
  return copy;
}

SettingsStore SettingsStore::detached() const {
  SettingsStore copy{std::string()};
  copy.values_ = values_;
  return copy;
}

bool SettingsStore::write(Change change) {
  ++g_revision;
  apply(change, values_);  // what this game reads from now on, whatever the file says
  if (path_.empty()) return true;
  keep(std::move(change));
  return commit(kLockWaitMs);
}

// Adds a change to those the file has not got yet; one entry a key and kind, so a disk that
// stays full or a lock that stays taken never grows the list. A raise keeps the highest value.
void SettingsStore::keep(Change change) {
  if (change.kind == Change::Clear) unsaved_.clear();
  for (Change& c : unsaved_) {
    if (c.kind == Change::Raise && change.kind == Change::Raise && c.key == change.key) {
      c.value = std::max(c.value, change.value);
      return;
    }
  }
  unsaved_.erase(std::remove_if(unsaved_.begin(), unsaved_.end(),
                                [&](const Change& c) {
                                  return c.kind == Change::Set && change.kind == Change::Set && c.key == change.key;
                                }),
                 unsaved_.end());
  unsaved_.push_back(std::move(change));
}

// Writes what the file holds now (another game may have written since) with this game's
// changes that never reached it. Only with the lock: without it, two games' read-change-writes
// could interleave and one land an older value over the other's.
bool SettingsStore::commit(int lockWaitMs) {
  FileLock lock(path_, lockWaitMs);
  if (!lock.held()) {
    logf(LogLevel::Error,
         "settings: %s is not written now (%s); the change holds in memory and is written with the "
         "lock at the next write",
         path_.c_str(), lock.problem().c_str());
    return false;
  }
  Values now;
  if (!load(now, true)) now = Values{};
  for (const Change& c : unsaved_) apply(c, now);
  values_.swap(now);
  if (!save()) return false;
  unsaved_.clear();
  return true;
}

bool SettingsStore::flush(int lockWaitMs) {
  if (unsaved_.empty() || path_.empty()) return true;
  try {
    ++g_revision;
    return commit(lockWaitMs);
  } catch (...) {
    logf(LogLevel::Error, "settings: out of memory writing %s", path_.c_str());
    return false;
  }
}

std::int32_t SettingsStore::getInt(std::string_view key, std::int32_t defaultValue) const {
  const auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool SettingsStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool SettingsStore::setInt(std::string_view key, std::int32_t value) {
  try {
    return write({Change::Set, std::string(key), value});
  } catch (...) {
    logf(LogLevel::Error, "settings: out of memory setting \"%.*s\"",
         static_cast<int>(std::min<std::size_t>(key.size(), 80)), key.data());
    return false;
  }
}

bool SettingsStore::raiseInt(std::string_view key, std::int32_t value) {
  try {
    return write({Change::Raise, std::string(key), value});
  } catch (...) {
    logf(LogLevel::Error, "settings: out of memory setting \"%.*s\"",
         static_cast<int>(std::min<std::size_t>(key.size(), 80)), key.data());
    return false;
  }
}

bool SettingsStore::deleteAll() {
  try {
    return write({Change::Clear, {}, 0});
  } catch (...) {
    logf(LogLevel::Error, "settings: out of memory clearing the settings");
    return false;
  }
}

bool SettingsStore::save() {
  if (path_.empty()) return true;
  try {
    Json doc = Json::object();
    for (const auto& [key, value] : values_) doc[key] = value;
    // Keys are stored as given; invalid UTF-8 is replaced rather than refused, so a write never throws.
    std::string problem;
    if (writeFileAtomically(path_, doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n", problem))
      return true;
    logf(LogLevel::Error, "settings: cannot write %s (%s); the previous file is kept", path_.c_str(), problem.c_str());
    return false;
  } catch (const std::exception& e) {
    logf(LogLevel::Error, "settings: cannot write %s: %s", path_.c_str(), e.what());
  } catch (...) {
    logf(LogLevel::Error, "settings: cannot write %s", path_.c_str());
  }
  return false;
}

SettingsStore* SettingsStore::global() { return g_global; }

void SettingsStore::removeFiles(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  std::filesystem::remove(path + ".lock", ec);
}

void SettingsStore::setGlobal(SettingsStore* store) {
  g_global = store;
  ++g_revision;
}

void SettingsStore::setDevice(SettingsStore* store) {
  g_device = store;
  ++g_revision;
}

SettingsStore& SettingsStore::current() { return g_global ? *g_global : memoryStore(); }

SettingsStore& SettingsStore::device() { return g_device ? *g_device : memoryDeviceStore(); }

std::uint64_t SettingsStore::revision() { return g_revision; }

std::string SettingsStore::devicePathFor(const std::string& settingsPath) {
  constexpr std::string_view kJson = ".json";
  if (settingsPath.size() > kJson.size() && settingsPath.ends_with(kJson))
    return settingsPath.substr(0, settingsPath.size() - kJson.size()) + ".device.json";
  return settingsPath + ".device";
}

std::string SettingsStore::defaultPath() {
  try {
    std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetPrefPath("boneyard-studio", "boneyard"), &SDL_free);
    if (!base) {
      logf(LogLevel::Warning, "settings: no preference folder (%s); using settings.json in the working folder",
           SDL_GetError());
      return "settings.json";
    }
    return std::string(base.get()) + "settings.json";
  } catch (...) {
    return "settings.json";
  }
}

}  // namespace engine
