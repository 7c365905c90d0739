#pragma once
// Settings: persistent 32-bit signed integers by string key, in one file.
// Every write reaches the disk atomically (temporary file, fsync, rename, fsync of the folder),
// so a crash leaves the old or the new file, never neither. A corrupt file is set aside
// (renamed next to it) and reported, and the store starts empty. A failed write is logged and
// leaves the previous file intact.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace engine {

class SettingsStore {
 public:
  /// Opens (or starts) the store backed by `path`.
  explicit SettingsStore(std::string path);

  std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const;
  bool hasKey(std::string_view key) const;
  /// Sets and writes at once. False when the write failed (the value still holds in memory).
  bool setInt(std::string_view key, std::int32_t value);
  /// Deletes every key, and writes.
  bool deleteAll();
  const std::string& path() const { return path_; }

  /// The store components use (class-wide); set by the app and by tests.
  static SettingsStore* global();
  static void setGlobal(SettingsStore* store);
  /// SDL's preference path for this game + "settings.json" (a fallback in the working folder if none).
  static std::string defaultPath();

 private:
  bool save();
  std::string path_;
  std::map<std::string, std::int32_t, std::less<>> values_;
};

/// What components call (class-wide): the global store, or an in-memory default when none is set.
class Prefs {
 public:
  static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue);
  static void SetInt(std::string_view key, std::int32_t value);
  static void DeleteAll();
};

}  // namespace engine
