#pragma once
// Settings: persistent 32-bit signed integers by string key, in one file.
// Every write reaches the disk atomically (writeFileAtomically() of engine/base/files.h:
// temporary file, fsync, rename, fsync of the folder), so a crash leaves the old or the new
// file, never neither. A corrupt file is set aside (renamed next to it) and reported, and the
// store starts empty. A failed write is logged and leaves the previous file intact.
//
//   engine::SettingsStore store(engine::SettingsStore::defaultPath());  // or the --settings FILE
//   engine::SettingsStore::setGlobal(&store);
//   engine::Prefs::SetInt("levelIsUnlocked", 4);   // written to disk before it returns
//
// The file is one JSON object of integers, e.g. {"levelIsUnlocked": 4}. Readers skip (and log)
// any entry that is not a 32-bit integer, so other kinds of values never stop the rest loading.
// No public function throws; every failure is a log line naming the file and the OS error.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace engine {

class SettingsStore {
 public:
  /// Opens (or starts) the store backed by `path`; an empty path keeps the store in memory only.
  /// A missing file starts an empty store; a corrupt or unreadable one is renamed to
  /// `path` + ".corrupt-<UTC time>[-n]" (never over an earlier one), logged, and the store starts
  /// empty. Temporary files left by a writer that died are removed.
  explicit SettingsStore(std::string path);

  std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const;
  bool hasKey(std::string_view key) const;
  /// Sets and writes at once. False when the write failed (the value still holds in memory).
  bool setInt(std::string_view key, std::int32_t value);
  /// Deletes every key, and writes.
  bool deleteAll();
  const std::string& path() const { return path_; }

  /// The store components use (class-wide); set by the app and by tests. Not owned; null when unset.
  static SettingsStore* global();
  static void setGlobal(SettingsStore* store);
  /// SDL's preference path for this game + "settings.json" (a fallback in the working folder if none).
  static std::string defaultPath();

 private:
  void load();
  bool save();
  std::string path_;
  std::map<std::string, std::int32_t, std::less<>> values_;
};

/// What components call (class-wide): SettingsStore::global(), or, while none is set, one
/// process-wide in-memory store (nothing reaches the disk), so tests and tools that set no store
/// still read back what they wrote and never crash. A failed write is logged by the store; play
/// goes on with the value in memory.
class Prefs {
 public:
  static std::int32_t GetInt(std::string_view key, std::int32_t defaultValue);
  static void SetInt(std::string_view key, std::int32_t value);
  static void DeleteAll();
};

}  // namespace engine
