#include "engine/content/content_changes.h"

#include <SDL.h>

#include <map>
#include <string>

#include "engine/platform/content_files.h"

#if defined(__linux__) && !defined(__ANDROID__)
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <system_error>
#endif

namespace engine {
namespace {

int g_frozen = 0;
std::uint64_t g_frozenGeneration = 0;

// Packaged assets never change. A watched tree's generations start above this one, so that
// nothing kept for one root is taken for the other's.
[[maybe_unused]] constexpr std::uint64_t kPackagedAssets = 1;

#if defined(__linux__) && !defined(__ANDROID__)

constexpr std::uint32_t kEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                                  IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::size_t kMaxFolders = 4096;  // a content tree bigger than this is not watched

class Watch {
 public:
  ~Watch() { close(); }

  std::uint64_t generation() {
    const std::string& root = contentRoot();
    if (root != root_) {
      start(root);
    } else if (fd_ < 0) {
      // Not watched (the root missing, or the watch limit reached): every answer is asked of
      // the file system again meanwhile. Try again now and then.
      const Uint64 now = SDL_GetTicks64();
      if (now >= retryAt_) start(root);
    }
    if (fd_ >= 0) drain();
    return fd_ < 0 ? 0 : generation_;
  }

 private:
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    folders_.clear();
  }

  void start(const std::string& root) {
    close();
    root_ = root;
    tooBig_ = false;
    ++generation_;
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0 || !watchTree(root)) fail();
  }

  void fail() {
    close();
    // A missing root may come back: look again in a second. A tree too big to watch (or the
    // system's watches used up) stays so: walking it again at every look would cost more than
    // everything the watch saves.
    retryAt_ = tooBig_ ? std::numeric_limits<Uint64>::max() : SDL_GetTicks64() + 1000;
  }

  bool watchFolder(const std::string& folder) {
    if (folders_.size() >= kMaxFolders) {
      tooBig_ = true;
      return false;
    }
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kEvents | IN_ONLYDIR);
    if (wd < 0) {
      if (errno == ENOSPC) tooBig_ = true;
      return false;
    }
    folders_[wd] = folder;
    return true;
  }

  bool watchTree(const std::string& top) {
    namespace fs = std::filesystem;
    if (!watchFolder(top)) return false;
    std::error_code ec;
    fs::recursive_directory_iterator it(top, fs::directory_options::none, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
      if (ec) return false;
      std::error_code kind;
      if (it->is_directory(kind) && !it->is_symlink(kind) && !watchFolder(it->path().string())) return false;
    }
    return !ec;
  }

  void drain() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // EAGAIN: nothing more
      ++generation_;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        // Events lost, a watched folder gone or moved (the root too: a tree deleted and made
        // again is a new tree): the folders known are no longer the tree. Watch it afresh.
        if ((e->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) ||
            ((e->mask & IN_ISDIR) && (e->mask & (IN_MOVED_FROM | IN_MOVED_TO)))) {
          start(root_);
          return;
        }
        if ((e->mask & IN_ISDIR) && (e->mask & IN_CREATE) && e->len > 0) {
          auto folder = folders_.find(e->wd);
          if (folder != folders_.end() && !watchTree(folder->second + "/" + e->name)) {
            fail();
            return;
          }
        }
      }
    }
  }

  int fd_ = -1;
  Uint64 retryAt_ = 0;
  bool tooBig_ = false;  // until the root changes
  std::string root_;
  std::map<int, std::string> folders_;  // watch -> folder
  std::uint64_t generation_ = kPackagedAssets;  // the first start moves it past
};

std::uint64_t currentGeneration() {
  if (contentRoot().empty()) return kPackagedAssets;
  static Watch watch;
  return watch.generation();
}

#else

std::uint64_t currentGeneration() {
#if defined(__ANDROID__)
  if (contentRoot().empty()) return kPackagedAssets;
#endif
  return 0;
}

#endif

}  // namespace

std::uint64_t contentGeneration() { return g_frozen > 0 ? g_frozenGeneration : currentGeneration(); }

ContentFreeze::ContentFreeze() {
  if (g_frozen++ == 0) g_frozenGeneration = currentGeneration();
}

ContentFreeze::~ContentFreeze() { --g_frozen; }

}  // namespace engine
