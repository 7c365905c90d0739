#pragma once
// Settings: persistent 32-bit signed integers by string key, in one file.
// Every write reaches the disk atomically (writeFileAtomically() of engine/base/files.h:
// temporary file, fsync, rename, fsync of the folder), so a crash leaves the old or the new
// file, never neither. A corrupt file is set aside (renamed next to it) and reported, and the
// store starts empty. A failed write is logged and leaves the previous file intact.
//
// Two games may run on one file (two windows on a desktop, a copy left open): each write takes
// a lock beside the file, reads what is there now, changes only its own key and writes, so one
// game never undoes what the other stored. Progress goes through raiseInt(), which keeps the
// higher of the stored and the new value. A write that cannot take the lock in time (another
// game's write stuck on a slow card) does not write without it: the change holds in memory and
// goes to the file, with the lock, at the next write or flush(). A settings file that is a link
// is followed: the link's target is read and replaced, the link stays. Only a regular file is
// ever read, written or set aside: a folder, a device or a pipe named as the settings file is
// left as it is, and the settings are kept in memory.
//
// Two stores are in use: the game's (the progress, which the menu's reset deletes) and the
// device's own preferences (the sound switch, full screen), in a file of their own beside it,
// which the reset leaves alone.
//
//   engine::SettingsStore store(engine::SettingsStore::defaultPath());  // or the --settings FILE
//   engine::SettingsStore::setGlobal(&store);
//   engine::SettingsStore::current().setInt("levelIsUnlocked", 4);  // on disk before it returns
//
// The file is one JSON object of integers, e.g. {"levelIsUnlocked": 4}. Readers skip (and log)
// any entry that is not a 32-bit integer, so other kinds of values never stop the rest loading.
// No public function throws; every failure is a log line naming the file and the OS error.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SettingsStore {
 public:
  /// Opens (or starts) the store backed by `path`; an empty path keeps the store in memory only.
  /// A missing file starts an empty store; a corrupt or unreadable one is renamed to
  /// `path` + ".corrupt-<UTC time>[-n]" (never over an earlier one), logged, and the store starts
  /// empty. Temporary files left by a writer that died are removed.
  explicit SettingsStore(std::string path);
  /// What `path` holds now, in a store kept in memory: nothing is ever written to `path`, and a
  /// corrupt file is reported but left where it is (a replay, the autopilot: runs that are not
  /// the player's own play and must not change what the player has stored).
  static SettingsStore inMemoryCopyOf(const std::string& path);
  /// This store's values in a store kept in memory.
  SettingsStore detached() const;

  std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const;
  bool hasKey(std::string_view key) const;
  /// Sets and writes at once. False when the write failed (the value still holds in memory, and
  /// goes with the next write that succeeds).
  bool setInt(std::string_view key, std::int32_t value);
  /// Sets the key to `value` unless it already holds more, also when another game raised it
  /// since this one read the file; writes at once.
  bool raiseInt(std::string_view key, std::int32_t value);
  /// Deletes every key, and writes.
  bool deleteAll();
  /// Writes the changes that earlier writes could not store (the lock not taken in time, a full
  /// disk), waiting at most `lockWaitMs` for the lock: longer than a write in play may wait
  /// where no frame is waiting (the end of a run). True when nothing is left unwritten.
  bool flush(int lockWaitMs = kLockWaitMs);
  /// How long a write waits for another game's write to end before it keeps its change for later.
  static constexpr int kLockWaitMs = 2000;
  bool hasUnsaved() const { return !unsaved_.empty(); }
  /// The file written; empty for a store kept in memory.
  const std::string& path() const { return path_; }

  /// The game's store, the one components use (class-wide): global(), or, while none is set,
  /// one process-wide in-memory store (nothing reaches the disk), so tests and tools that set no
  /// store still read back what they wrote and never crash. A failed write is logged by the
  /// store; play goes on with the value in memory.
  static SettingsStore& current();
  /// The device's own preferences (sound, full screen): the device store set, or one
  /// process-wide in-memory store of its own.
  static SettingsStore& device();
  /// Set by the app and by tests. Not owned; null when unset.
  static SettingsStore* global();
  static void setGlobal(SettingsStore* store);
  static void setDevice(SettingsStore* store);
  /// Counts every change to any store and every switch of a class-wide one: a component that
  /// shows a setting compares it each frame instead of looking the key up.
  static std::uint64_t revision();
  /// SDL's preference path for this game + "settings.json" (a fallback in the working folder if none).
  static std::string defaultPath();
  /// The file of the device's preferences that goes with the settings file `settingsPath`:
  /// beside it, "settings.json" giving "settings.device.json".
  static std::string devicePathFor(const std::string& settingsPath);
  /// Removes a settings file and the lock its writes leave beside it (tests and tools that made
  /// one of their own; the game never removes its settings).
  static void removeFiles(const std::string& path);

 private:
  struct Change {
    enum Kind { Set, Raise, Clear } kind;
    std::string key;
    std::int32_t value = 0;
  };
  using Values = std::map<std::string, std::int32_t, std::less<>>;
  static void apply(const Change& change, Values& values);
  bool write(Change change);
  void keep(Change change);
  bool commit(int lockWaitMs);
  bool load(Values& into, bool quiet);
  bool save();
  std::string path_;
  bool readOnly_ = false;  // inMemoryCopyOf: a corrupt file is reported, never set aside
  Values values_;
  std::vector<Change> unsaved_;  // changes not yet in the file, applied again with the next write
};

}  // namespace engine
