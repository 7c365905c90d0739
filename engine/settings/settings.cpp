#include "engine/settings/settings.h"

#include <SDL.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/platform/log.h"

#if defined(_WIN32)
#include <fstream>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace engine {
namespace {

using Json = nlohmann::json;

// A settings file holds a handful of integers; anything this large is not one of ours, and
// reading it whole would only cost memory.
constexpr std::size_t kMaxFileBytes = 1u << 20;
// Temporary files are named <settings file><kTempInfix><pid>-<counter>, so a later open can tell
// those left by a writer that died (its pid is gone) from those of a writer still running.
constexpr std::string_view kTempInfix = ".tmp-";
// Bound on the names tried for a temporary or a set-aside file before giving up.
constexpr int kMaxNameAttempts = 1000;

SettingsStore* g_global = nullptr;

std::string osError(int err) { return std::strerror(err); }

struct PathParts {
  std::string folder;  // never empty: "." when the path names no folder
  std::string name;
};

PathParts splitPath(const std::string& path) {
#if defined(_WIN32)
  const auto slash = path.find_last_of("/\\");
#else
  const auto slash = path.find_last_of('/');
#endif
  if (slash == std::string::npos) return {".", path};
  if (slash == 0) return {"/", path.substr(1)};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

enum class ReadOutcome { Missing, Read, Unreadable, TooLarge };

ReadOutcome readWhole(const std::string& path, std::string& text, int& err) {
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    err = errno;
    // ENOTDIR: a folder on the way is a regular file, so no settings file can be there.
    return (err == ENOENT || err == ENOTDIR) ? ReadOutcome::Missing : ReadOutcome::Unreadable;
  }
  char buf[4096];
  ReadOutcome outcome = ReadOutcome::Read;
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f);
    text.append(buf, n);
    if (text.size() > kMaxFileBytes) {
      outcome = ReadOutcome::TooLarge;
      break;
    }
    if (n < sizeof buf) {
      if (std::ferror(f)) {
        err = errno;
        outcome = ReadOutcome::Unreadable;
      }
      break;
    }
  }
  std::fclose(f);
  return outcome;
}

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

// Renames a corrupt file out of the way so that the next write cannot destroy what a player (or
// a developer) may still want to look at. Never replaces an earlier set-aside file.
void setAside(const std::string& path, const std::string& problem) {
  const std::string stem = path + ".corrupt-" + utcStamp();
  for (int n = 0; n < kMaxNameAttempts; ++n) {
    const std::string aside = n == 0 ? stem : stem + "-" + std::to_string(n);
    std::error_code ec;
#if !defined(_WIN32)
    // link() fails with EEXIST instead of replacing, so no earlier aside file can be lost.
    if (::link(path.c_str(), aside.c_str()) == 0) {
      if (::unlink(path.c_str()) != 0)
        logf(LogLevel::Warning, "settings: could not remove %s after keeping it as %s: %s", path.c_str(),
             aside.c_str(), osError(errno).c_str());
      logf(LogLevel::Error, "settings: %s is corrupt (%s); kept it as %s and started with no settings",
           path.c_str(), problem.c_str(), aside.c_str());
      return;
    }
    if (errno == EEXIST) continue;
    // link() is not possible here (a folder, or a file system without hard links): check, then rename.
#endif
    if (std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) continue;
    std::filesystem::rename(path, aside, ec);
    if (!ec) {
      logf(LogLevel::Error, "settings: %s is corrupt (%s); kept it as %s and started with no settings",
           path.c_str(), problem.c_str(), aside.c_str());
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

// Temporary files whose writer died (killed mid-write) are garbage; those of a live writer are not.
void removeStaleTemporaries(const std::string& path) {
#if !defined(_WIN32)
  const PathParts parts = splitPath(path);
  const std::string prefix = parts.name + std::string(kTempInfix);
  std::error_code ec;
  std::filesystem::directory_iterator it(parts.folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    long pid = 0;
    char dash = 0;
    if (std::sscanf(name.c_str() + prefix.size(), "%ld%c", &pid, &dash) != 2 || dash != '-' || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code removeError;
    std::filesystem::remove(it->path(), removeError);
  }
#else
  (void)path;
#endif
}

#if !defined(_WIN32)
bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}
#endif

// Replaces `path` with `text` so that at every moment the file holds the old or the new text:
// temporary file in the same folder (a rename is atomic only within one file system), data forced
// to disk before the rename, then the folder forced to disk so the rename itself survives a crash.
bool writeAtomically(const std::string& path, const std::string& text) {
#if !defined(_WIN32)
  static unsigned long counter = 0;
  const std::string base = path + std::string(kTempInfix) + std::to_string(::getpid()) + "-";
  std::string temp;
  int fd = -1;
  int err = 0;
  for (int attempt = 0; attempt < kMaxNameAttempts && fd < 0; ++attempt) {
    temp = base + std::to_string(counter++);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    err = errno;
    if (fd < 0 && err != EEXIST) break;
  }
  if (fd < 0) {
    logf(LogLevel::Error, "settings: cannot write %s: creating %s failed: %s", path.c_str(), temp.c_str(),
         osError(err).c_str());
    return false;
  }
  const char* step = nullptr;
  if (!writeAll(fd, text)) {
    step = "writing";
  } else if (::fsync(fd) != 0) {
    step = "syncing";
  }
  err = errno;
  // close() can report a delayed write error (NFS, some FUSE file systems).
  if (::close(fd) != 0 && !step) {
    step = "closing";
    err = errno;
  }
  if (!step && ::rename(temp.c_str(), path.c_str()) != 0) {
    step = "renaming";
    err = errno;
  }
  if (step) {
    ::unlink(temp.c_str());
    logf(LogLevel::Error, "settings: cannot write %s (%s %s failed: %s); the previous file is kept", path.c_str(),
         step, temp.c_str(), osError(err).c_str());
    return false;
  }
  const std::string folder = splitPath(path).folder;
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) {
    // The new file is in place; only its durability across a power cut is in doubt.
    if (errno != EINVAL && errno != ENOTSUP)
      logf(LogLevel::Warning, "settings: wrote %s but could not sync its folder %s: %s", path.c_str(),
           folder.c_str(), osError(errno).c_str());
  }
  if (dir >= 0) ::close(dir);
  return true;
#else
  // Not a target platform; a best effort without the POSIX durability calls.
  const std::string temp = path + std::string(kTempInfix) + "0-0";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      logf(LogLevel::Error, "settings: cannot write %s (writing %s failed)", path.c_str(), temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    logf(LogLevel::Error, "settings: cannot write %s (renaming failed: %s)", path.c_str(), ec.message().c_str());
    return false;
  }
  return true;
#endif
}

SettingsStore& memoryStore() {
  static SettingsStore store{std::string()};
  return store;
}

SettingsStore& current() { return g_global ? *g_global : memoryStore(); }

}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {
  if (path_.empty()) return;
  try {
    load();
  } catch (const std::exception& e) {
    values_.clear();
    logf(LogLevel::Error, "settings: could not load %s (%s); started with no settings", path_.c_str(), e.what());
  } catch (...) {
    values_.clear();
    logf(LogLevel::Error, "settings: could not load %s; started with no settings", path_.c_str());
  }
}

void SettingsStore::load() {
  removeStaleTemporaries(path_);
  std::string text;
  int err = 0;
  switch (readWhole(path_, text, err)) {
    case ReadOutcome::Missing: return;
    case ReadOutcome::Unreadable: setAside(path_, "cannot be read: " + osError(err)); return;
    case ReadOutcome::TooLarge: setAside(path_, "larger than 1 MiB"); return;
    case ReadOutcome::Read: break;
  }
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    setAside(path_, text.empty() ? std::string("empty file") : describeParseError(text));
    return;
  }
  if (!doc.is_object()) {
    setAside(path_, std::string("holds a JSON ") + doc.type_name() + ", not an object");
    return;
  }
  for (const auto& [key, value] : doc.items()) {
    std::int32_t v = 0;
    if (toInt32(value, v)) {
      values_.insert_or_assign(key, v);
    } else {
      logf(LogLevel::Warning, "settings: %s: skipped key \"%.*s\": %s is not a 32-bit integer", path_.c_str(),
           static_cast<int>(std::min<std::size_t>(key.size(), 80)), key.c_str(), shortDump(value).c_str());
    }
  }
}

std::int32_t SettingsStore::getInt(std::string_view key, std::int32_t defaultValue) const {
  const auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

bool SettingsStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

bool SettingsStore::setInt(std::string_view key, std::int32_t value) {
  try {
    const auto it = values_.find(key);
    if (it != values_.end())
      it->second = value;
    else
      values_.emplace(std::string(key), value);
  } catch (...) {
    logf(LogLevel::Error, "settings: out of memory setting \"%.*s\"", static_cast<int>(std::min<std::size_t>(key.size(), 80)),
         key.data());
    return false;
  }
  return save();
}

bool SettingsStore::deleteAll() {
  values_.clear();
  return save();
}

bool SettingsStore::save() {
  if (path_.empty()) return true;
  try {
    Json doc = Json::object();
    for (const auto& [key, value] : values_) doc[key] = value;
    // Keys are stored as given; invalid UTF-8 is replaced rather than refused, so a write never throws.
    return writeAtomically(path_, doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
  } catch (const std::exception& e) {
    logf(LogLevel::Error, "settings: cannot write %s: %s", path_.c_str(), e.what());
  } catch (...) {
    logf(LogLevel::Error, "settings: cannot write %s", path_.c_str());
  }
  return false;
}

SettingsStore* SettingsStore::global() { return g_global; }

void SettingsStore::setGlobal(SettingsStore* store) { g_global = store; }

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

std::int32_t Prefs::GetInt(std::string_view key, std::int32_t defaultValue) {
  return current().getInt(key, defaultValue);
}

void Prefs::SetInt(std::string_view key, std::int32_t value) { current().setInt(key, value); }

void Prefs::DeleteAll() { current().deleteAll(); }

}  // namespace engine
