#pragma once
// Files of the player's own (the settings, the sprite rasters in the cache folder): read whole
// with one reader, replaced with one atomic write. Content never comes through here; it comes
// through the ContentStore.
//
//   std::string text, problem;
//   if (!engine::readUserFile(path, text, problem, 1u << 20)) logLine(path + ": " + problem);
//   if (!engine::writeFileAtomically(path, text, problem)) logLine("cannot write " + path + " (" + problem + ")");
//
// A write goes to a temporary file beside the target, named <path>.tmp-<pid>-<n>, is forced to
// disk, and is renamed over the target: at every moment the target holds the old bytes or the
// new ones, never a mix, never nothing. Temporaries of a writer that died mid-write are removed
// by removeDeadWritersTemporaries().
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

enum class UserFileRead {
  Read,     ///< the whole file is in `out`
  Missing,  ///< no file there (nor the folder it would be in)
  Failed,   ///< there, but not read: `problem` says why
};

/// Reads the whole of `path` into `out`. A file that is not a regular file (a folder, a named
/// pipe, a device) is refused without blocking, and so is one larger than `maxBytes`.
/// `problem` (for Missing and Failed) reads after the file's name: "larger than 1 MiB",
/// "not a regular file", "cannot be read: <OS error>".
UserFileRead readUserFile(const std::string& path, std::string& out, std::string& problem, std::size_t maxBytes);

/// A file of the player's own read in pieces into memory the caller gives (a cached raster
/// straight into its texture, without a copy of megabytes in between). The same refusals as
/// readUserFile: only a regular file, opened without blocking, no larger than `maxBytes`.
class UserFileReader {
 public:
  UserFileReader() = default;
  ~UserFileReader();
  UserFileReader(const UserFileReader&) = delete;
  UserFileReader& operator=(const UserFileReader&) = delete;

  UserFileRead open(const std::string& path, std::string& problem, std::size_t maxBytes);
  /// The file's size when it was opened.
  std::size_t size() const { return size_; }
  /// Reads exactly `n` bytes into `out`; false at an error or the file's end.
  bool read(void* out, std::size_t n);

 private:
  int fd_ = -1;
  std::size_t size_ = 0;
  std::string bytes_;                    // where the POSIX calls are missing: the whole file
  [[maybe_unused]] std::size_t at_ = 0;  // where the POSIX calls are missing
};

/// Replaces `path` with `bytes` atomically (see the top). False, with `problem` naming the step,
/// the temporary file and the OS error, when any step fails; the old file is then untouched and
/// the temporary gone. A full disk or a file size limit is a failure like any other. Folders
/// are not created.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string& problem);

/// Whether writeFileAtomically() could replace `path` now: it is a regular file or nothing, and
/// a file can be made and written beside it. `problem` says why not.
bool canReplaceFile(const std::string& path, std::string& problem);

/// An exclusive lock between processes, held while it lives, on a file beside `path` named
/// <path>.lock (not `path` itself: an atomic write replaces that file, and a lock on the old
/// one would lock nothing). Two games started on one settings file take turns at each
/// read-change-write. Waits at most `waitMs` for a holder that does not let go; then held() is
/// false and problem() says why, and the caller must not write (it keeps its change for later
/// rather than stall a frame for ever). A lock that is a folder, a link or a pipe is never held.
class FileLock {
 public:
  explicit FileLock(const std::string& path, int waitMs = 2000);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return held_; }
  /// Why the lock is not held, naming the lock file: "another process holds <path>.lock", ...
  const std::string& problem() const { return problem_; }

 private:
  int fd_ = -1;
  bool held_ = false;
  std::string problem_;
};

/// Removes the temporaries writeFileAtomically() left beside `path` in processes that are gone
/// (killed mid-write); those of a running process stay.
void removeDeadWritersTemporaries(const std::string& path);

}  // namespace engine
