#include "engine/base/files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/base/log.h"

#if defined(_WIN32)
#include <fstream>
#include <iterator>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace engine {
namespace {

constexpr std::string_view kTempInfix = ".tmp-";
// Names tried for a temporary before giving up (another process of ours may hold some).
constexpr int kMaxNameAttempts = 1000;

std::string osError(int err) { return std::strerror(err); }

std::string limitText(std::size_t maxBytes) {
  constexpr std::size_t kMiB = 1u << 20, kKiB = 1u << 10;
  if (maxBytes >= kMiB && maxBytes % kMiB == 0) return std::to_string(maxBytes / kMiB) + " MiB";
  if (maxBytes >= kKiB && maxBytes % kKiB == 0) return std::to_string(maxBytes / kKiB) + " KiB";
  return std::to_string(maxBytes) + " bytes";
}

/// The folder of `path` ("." when it names none), and its file name.
void splitPath(const std::string& path, std::string& folder, std::string& name) {
#if defined(_WIN32)
  const auto slash = path.find_last_of("/\\");
#else
  const auto slash = path.find_last_of('/');
#endif
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

#if !defined(_WIN32)
bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}
#endif

}  // namespace

#if !defined(_WIN32)

UserFileRead readUserFile(const std::string& path, std::string& out, std::string& problem, std::size_t maxBytes) {
  out.clear();
  // O_NONBLOCK: opening a named pipe with no writer would otherwise wait for one forever.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // ENOTDIR: a folder on the way is a regular file, so no file can be there.
    if (err == ENOENT || err == ENOTDIR) {
      problem = "no such file";
      return UserFileRead::Missing;
    }
    problem = "cannot be read: " + osError(err);
    return UserFileRead::Failed;
  }
  struct stat st {};
  UserFileRead result = UserFileRead::Read;
  if (::fstat(fd, &st) != 0) {
    problem = "cannot be read: " + osError(errno);
    result = UserFileRead::Failed;
  } else if (!S_ISREG(st.st_mode)) {
    problem = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
    result = UserFileRead::Failed;
  } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
    problem = "larger than " + limitText(maxBytes);
    result = UserFileRead::Failed;
  } else {
    // One byte more than the size it has now, to see the end in the same read; a file that
    // grows meanwhile is read on up to the limit.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t have = 0;
    for (;;) {
      if (have == out.size()) {
        if (out.size() > maxBytes) {
          problem = "larger than " + limitText(maxBytes);
          result = UserFileRead::Failed;
          break;
        }
        out.resize(std::min(maxBytes + 1, out.size() * 2));
      }
      const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = "cannot be read: " + osError(errno);
        result = UserFileRead::Failed;
        break;
      }
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
    out.resize(have);
  }
  ::close(fd);
  if (result != UserFileRead::Read) out.clear();
  return result;
}

UserFileReader::~UserFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

UserFileRead UserFileReader::open(const std::string& path, std::string& problem, std::size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    problem = err == ENOENT || err == ENOTDIR ? "no such file" : "cannot be read: " + osError(err);
    return err == ENOENT || err == ENOTDIR ? UserFileRead::Missing : UserFileRead::Failed;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > maxBytes) {
    problem = !S_ISREG(st.st_mode) ? "not a regular file" : "larger than " + limitText(maxBytes);
    ::close(fd);
    return UserFileRead::Failed;
  }
  fd_ = fd;
  size_ = static_cast<std::size_t>(st.st_size);
  return UserFileRead::Read;
}

bool UserFileReader::read(void* out, std::size_t n) {
  auto* to = static_cast<char*>(out);
  while (n > 0 && fd_ >= 0) {
    const ssize_t got = ::read(fd_, to, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    n -= static_cast<std::size_t>(got);
  }
  return n == 0;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string& problem) {
  // Only a regular file is replaced: a rename over a device (/dev/full), a pipe or a link would
  // replace the node itself, not write into it.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
    problem = path + " is not a regular file (" +
              (S_ISLNK(existing.st_mode)   ? "a symbolic link"
               : S_ISDIR(existing.st_mode) ? "a folder"
                                           : "a device or a pipe") +
              "), so it is not replaced";
    return false;
  }
  static std::atomic<unsigned long> counter{0};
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
    problem = "creating " + temp + " failed: " + osError(err);
    return false;
  }
  // The data reaches the disk before the rename, or a crash could leave the new name on no data.
  const char* step = nullptr;
  if (!writeAll(fd, bytes)) {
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
    problem = std::string(step) + " " + temp + " failed: " + osError(err);
    return false;
  }
  // The folder too, so that the rename itself survives a power cut.
  std::string folder, name;
  splitPath(path, folder, name);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) {
    // The new file is in place; only its durability is in doubt. Some file systems cannot sync a folder.
    if (errno != EINVAL && errno != ENOTSUP)
      logf(LogLevel::Warning, "wrote %s but could not sync its folder %s: %s", path.c_str(), folder.c_str(),
           osError(errno).c_str());
  }
  if (dir >= 0) ::close(dir);
  return true;
}

FileLock::FileLock(const std::string& path, int waitMs) {
  const std::string lockPath = path + ".lock";
  // O_NOFOLLOW: a link planted in its place is refused rather than followed; O_NONBLOCK: a pipe
  // there never blocks the open.
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    const int err = errno;
    struct stat st {};
    if (::lstat(lockPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      problem_ = lockPath + " is " +
                 (S_ISLNK(st.st_mode)   ? "a symbolic link"
                  : S_ISDIR(st.st_mode) ? "a folder"
                                        : "not a regular file") +
                 ", not a lock file: remove it";
    else
      problem_ = "cannot open the lock " + lockPath + ": " + osError(err);
    return;
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    problem_ = lockPath + " is " + (S_ISFIFO(st.st_mode) ? "a named pipe" : "not a regular file") +
               ", not a lock file: remove it";
    return;
  }
  constexpr int kPollMs = 5;
  for (int waited = 0;; waited += kPollMs) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited >= waitMs) break;
    ::usleep(kPollMs * 1000);
  }
  problem_ = errno == EWOULDBLOCK
                 ? "another process has held the lock " + lockPath + " for " + std::to_string(waitMs) + " ms"
                 : "cannot lock " + lockPath + ": " + osError(errno);
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing lets go of the lock
}

void removeDeadWritersTemporaries(const std::string& path) {
  std::string folder, name;
  splitPath(path, folder, name);
  const std::string prefix = name + std::string(kTempInfix);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    if (file.compare(0, prefix.size(), prefix) != 0) continue;
    long pid = 0;
    char dash = 0;
    if (std::sscanf(file.c_str() + prefix.size(), "%ld%c", &pid, &dash) != 2 || dash != '-' || pid <= 0) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    std::error_code ignored;
    std::filesystem::remove(it->path(), ignored);
  }
}

#else  // Not a target platform: a best effort without the POSIX calls.

UserFileReader::~UserFileReader() = default;

UserFileRead UserFileReader::open(const std::string& path, std::string& problem, std::size_t maxBytes) {
  const UserFileRead r = readUserFile(path, bytes_, problem, maxBytes);
  size_ = bytes_.size();
  at_ = 0;
  return r;
}

bool UserFileReader::read(void* out, std::size_t n) {
  if (n > bytes_.size() - at_) return false;
  std::memcpy(out, bytes_.data() + at_, n);
  at_ += n;
  return true;
}

UserFileRead readUserFile(const std::string& path, std::string& out, std::string& problem, std::size_t maxBytes) {
  namespace fs = std::filesystem;
  out.clear();
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    problem = "no such file";
    return UserFileRead::Missing;
  }
  if (!fs::is_regular_file(status)) {
    problem = fs::is_directory(status) ? "a folder, not a file" : "not a regular file";
    return UserFileRead::Failed;
  }
  if (fs::file_size(path, ec) > maxBytes) {
    problem = "larger than " + limitText(maxBytes);
    return UserFileRead::Failed;
  }
  std::ifstream in(path, std::ios::binary);
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad() || out.size() > maxBytes) {
    out.clear();
    problem = in.bad() ? "cannot be read" : "larger than " + limitText(maxBytes);
    return UserFileRead::Failed;
  }
  return UserFileRead::Read;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string& problem) {
  const std::string temp = path + std::string(kTempInfix) + "0-0";
  std::error_code ec;
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::filesystem::remove(temp, ec);
      problem = "writing " + temp + " failed";
      return false;
    }
  }
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    problem = "renaming " + temp + " failed: " + ec.message();
    return false;
  }
  return true;
}

FileLock::FileLock(const std::string&, int) : held_(true) {}
FileLock::~FileLock() = default;

void removeDeadWritersTemporaries(const std::string&) {}

#endif

bool canReplaceFile(const std::string& path, std::string& problem) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    problem = std::string(fs::is_directory(status) ? "a folder"
                          : fs::is_symlink(status) ? "a symbolic link"
                                                   : "a device or a pipe") +
              ", not a file; only a regular file is replaced";
    return false;
  }
  // A file made beside it and removed again: what writeFileAtomically() will need, asked now.
  const std::string probe = path + ".tmp-probe-" + std::to_string(::getpid());
  std::FILE* f = std::fopen(probe.c_str(), "wx");
  if (!f) {
    problem = std::strerror(errno);
    return false;
  }
  const bool written = std::fputc('\n', f) != EOF && std::fflush(f) == 0;
  const int err = errno;
  const bool closed = std::fclose(f) == 0;
  fs::remove(probe, ec);
  if (!written || !closed) {
    problem = std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace engine
