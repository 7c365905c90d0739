#include "engine/content/resources.h"

#include "engine/content/content_changes.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <vector>

#if defined(__unix__)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif
#if defined(__linux__) && !defined(__ANDROID__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

namespace engine {
namespace {

/// "text" with its quotes, for messages.
std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out.append(text);
  out += '"';
  return out;
}

bool isAbsolute(std::string_view p) {
  if (p.empty()) return false;
  if (p[0] == '/' || p[0] == '\\') return true;
  return p.size() >= 2 && p[1] == ':';  // a drive letter, written on Windows
}

bool hasDotDot(std::string_view p) {
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = p.size();
    if (p.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

/// The root without a trailing slash ("" stays "": Android's asset root).
std::string rootText() {
  std::string root = contentRoot();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

#if !defined(__ANDROID__)
/// Where a file really is, links followed. An existing file is asked of the kernel in three
/// calls (open it as a path, read its link in /proc, close); weakly_canonical would read the link
/// of every folder above it, about ten calls and a dozen allocations, and a level asks for dozens.
std::filesystem::path realLocation(const std::string& file, std::error_code& ec) {
#if defined(__linux__)
  const int fd = ::open(file.c_str(), O_PATH | O_CLOEXEC);
  if (fd >= 0) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target);
    ::close(fd);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof target && target[0] == '/') {
      ec.clear();
      return std::filesystem::path(std::string(target, static_cast<std::size_t>(n)));
    }
  }
#endif
  return std::filesystem::weakly_canonical(std::filesystem::path(file), ec);
}
#endif

/// Answers about content files, kept while nothing under the content root changes (see
/// content_changes.h); emptied at the first change, and when it grows past kMax.
template <class T>
class Memo {
 public:
  static constexpr std::size_t kMax = 4096;
  const T* find(const std::string& key, std::uint64_t generation) {
    if (generation == 0 || generation != generation_) return nullptr;
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
  }
  void keep(const std::string& key, T value, std::uint64_t generation) {
    if (generation == 0) return;
    if (generation != generation_ || entries_.size() >= kMax) {
      entries_.clear();
      generation_ = generation;
    }
    entries_[key] = std::move(value);
  }
  void clear() { entries_.clear(); }

 private:
  std::unordered_map<std::string, T> entries_;
  std::uint64_t generation_ = 0;
};

struct Resolved {
  bool ok = false;
  std::string path, problem;
};

Memo<Resolved>& resolvedMemo() {
  static Memo<Resolved> memo;
  return memo;
}
Memo<bool>& existsMemo() {
  static Memo<bool> memo;
  return memo;
}

#if defined(__linux__) && !defined(__ANDROID__)
/// The file the fence opened last, left open for readFile: a template or map is resolved and
/// then read at once, and the open that proved it inside serves the read as well. Only while
/// nothing under the root changed: a file saved again since is a new file to open.
struct Opened {
  std::string path;
  int fd = -1;
  std::uint64_t generation = 0;
  void set(std::string p, int f, std::uint64_t g) {
    drop();
    path = std::move(p);
    fd = f;
    generation = g;
  }
  /// The descriptor kept for `p`, handed over (the caller closes it), or -1.
  int take(const std::string& p) {
    if (fd < 0 || p != path) return -1;
    if (contentGeneration() != generation) {
      drop();
      return -1;
    }
    const int f = fd;
    fd = -1;
    return f;
  }
  void drop() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};
Opened& lastOpened() {
  static Opened opened;
  return opened;
}

/// Whether `relative` names an existing file inside the root, asked of the kernel in one call:
/// openat2 with RESOLVE_BENEATH refuses any resolution that would leave the root (a "..", an
/// absolute link, a link leading out). False when it cannot say: a missing file, a refusal,
/// a kernel without openat2; the caller then works the answer out the long way. The file is
/// left open for a readFile of `path` that may follow (non-blocking, so that a pipe in the
/// tree cannot hold the fence).
bool insideByKernel(const std::string& root, std::string_view relative, const std::string& path) {
  static std::string openedRoot;
  static std::uint64_t openedAt = 0;
  static int rootFd = -1;
  const std::uint64_t generation = contentGeneration();
  if (generation == 0) return false;
  if (rootFd < 0 || openedRoot != root || openedAt != generation) {
    if (rootFd >= 0) ::close(rootFd);
    rootFd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    openedRoot = root;
    openedAt = generation;
    if (rootFd < 0) return false;
  }
  struct open_how how {};
  how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  const std::string rel(relative);
  long fd = ::syscall(SYS_openat2, rootFd, rel.c_str(), &how, sizeof how);
  if (fd < 0 && errno == EACCES) {
    // There but not readable: inside all the same (readFile will say it cannot be opened).
    how.flags = O_PATH | O_CLOEXEC;
    fd = ::syscall(SYS_openat2, rootFd, rel.c_str(), &how, sizeof how);
    if (fd >= 0) ::close(static_cast<int>(fd));
    return fd >= 0;
  }
  if (fd < 0) return false;
  lastOpened().set(path, static_cast<int>(fd), generation);
  return true;
}
#endif

bool resolveUncached(std::string_view relative, std::string& out, std::string& problem) {
  if (relative.empty()) {
    problem = std::string("empty path");
    return false;
  }
  if (isAbsolute(relative)) {
    problem = quoted(relative) + " is an absolute path; content paths are relative to content/";
    return false;
  }
  if (hasDotDot(relative)) {
    problem = quoted(relative) + " leads out of content/ (a \"..\" component)";
    return false;
  }
  const std::string root = rootText();
  out = root.empty() ? std::string(relative) : root + "/" + std::string(relative);
#if !defined(__ANDROID__)
  // A link inside content/ may point anywhere: compare the real locations.
#if defined(__linux__)
  if (!root.empty() && insideByKernel(root, relative, out)) {
    existsMemo().keep(out, true, contentGeneration());
    return true;
  }
#endif
  if (!root.empty()) {
    namespace fs = std::filesystem;
    // The root's real location is worked out once per root: every content path asks.
    static std::string knownRoot;
    static fs::path realRoot;
    static std::error_code ec1;
    if (knownRoot != root) {
      ec1.clear();
      realRoot = fs::weakly_canonical(fs::path(root), ec1);
      knownRoot = root;
    }
    std::error_code ec2;
    const fs::path realFile = realLocation(out, ec2);
    if (!ec1 && !ec2) {
      auto r = realRoot.begin(), f = realFile.begin();
      for (; r != realRoot.end() && f != realFile.end() && *r == *f; ++r, ++f) {
      }
      // weakly_canonical may leave a trailing empty element for a root with a slash.
      if (r != realRoot.end() && !r->empty()) {
        problem = quoted(relative) + " leads out of content/ (through a symbolic link)";
        return false;
      }
    }
  }
#endif
  return true;
}

}  // namespace

void forgetContentLookups() {
  resolvedMemo().clear();
  existsMemo().clear();
#if defined(__linux__) && !defined(__ANDROID__)
  lastOpened().drop();
#endif
}

bool resolveContentPath(std::string_view relative, std::string& out, std::string& problem) {
  const std::uint64_t now = contentGeneration();
  Memo<Resolved>& memo = resolvedMemo();
  const std::string key(relative);
  if (const Resolved* known = memo.find(key, now)) {
    out = known->path;
    if (!known->ok) problem = known->problem;
    return known->ok;
  }
  Resolved r;
  r.ok = resolveUncached(relative, r.path, r.problem);
  const bool ok = r.ok;
  out = r.path;
  if (!ok) problem = r.problem;
  memo.keep(key, std::move(r), now);
  return ok;
}

namespace {

/// Appends the components of `path` ('/' or '\\' between them) to `parts`, with "." and
/// "name/.." taken out as std::filesystem's lexically_normal does: a ".." above the start of a
/// relative path stays, one above the root of an absolute path goes.
void appendNormal(std::string_view path, bool absolute, std::vector<std::string_view>& parts) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!absolute) parts.push_back(part);
      continue;
    }
    parts.push_back(part);
  }
}

}  // namespace

bool contentPathFrom(std::string_view fromFile, std::string_view written, std::string& relative, std::string& problem) {
  if (written.empty()) {
    problem = std::string("empty path");
    return false;
  }
  if (isAbsolute(written)) {
    problem = quoted(written) + " is an absolute path; content paths are relative to content/";
    return false;
  }
  // The file's folder joined with what it wrote, against the root, both taken apart lexically
  // (no file is looked at: whether it exists, and where links lead, is resolveContentPath's).
  const std::size_t slash = fromFile.find_last_of("/\\");
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : fromFile.substr(0, slash);
  const bool absolute = isAbsolute(fromFile);
  std::vector<std::string_view> joined, root;
  appendNormal(folder, absolute, joined);
  appendNormal(written, absolute, joined);
  const std::string rootPath = rootText();
  appendNormal(rootPath, isAbsolute(rootPath), root);
  const bool inside = !rootPath.empty() ? isAbsolute(rootPath) == absolute && joined.size() > root.size() &&
                                              std::equal(root.begin(), root.end(), joined.begin())
                                        : !joined.empty() && !absolute;
  const std::size_t skip = rootPath.empty() ? 0 : root.size();
  if (!inside || std::find(joined.begin() + static_cast<std::ptrdiff_t>(skip), joined.end(), "..") != joined.end()) {
    problem = quoted(written) + " leads out of content/";
    return false;
  }
  relative.clear();
  for (std::size_t k = skip; k < joined.size(); ++k) {
    if (k > skip) relative += '/';
    relative += joined[k];
  }
  return true;
}

bool contentFileExists(const std::string& path) {
  const std::string root = rootText();
  const bool inside = root.empty() || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                                       path[root.size()] == '/');
  const std::uint64_t now = inside ? contentGeneration() : 0;
  Memo<bool>& memo = existsMemo();
  if (const bool* known = memo.find(path, now)) return *known;
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (rw) SDL_RWclose(rw);
  memo.keep(path, rw != nullptr, now);
  return rw != nullptr;
}

std::string_view resourceKindName(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Sprite: return "sprite";
    case ResourceKind::Sound: return "sound";
    case ResourceKind::Font: return "font";
    case ResourceKind::Animation: return "animation";
  }
  return "?";
}

bool resourceKindFromName(std::string_view word, ResourceKind& kind) {
  for (ResourceKind k : {ResourceKind::Sprite, ResourceKind::Sound, ResourceKind::Font, ResourceKind::Animation}) {
    if (resourceKindName(k) == word) {
      kind = k;
      return true;
    }
  }
  return false;
}

bool findResource(ResourceKind kind, std::string_view name, std::string& out, std::string* problem) {
  struct Rule {
    std::string_view folder;
    std::array<std::string_view, 2> extensions;
  };
  static constexpr Rule kRules[] = {
      {"sprites/", {".svg", ".png"}},
      {"sounds/", {".wav", ".ogg"}},
      {"fonts/", {".ttf", ""}},
      {"animations/", {".json", ""}},
  };
  const Rule& rule = kRules[static_cast<int>(kind)];
  std::string tried;
  for (std::string_view ext : rule.extensions) {
    if (ext.empty()) continue;
    std::string rel = std::string(rule.folder) + std::string(name) + std::string(ext);
    std::string path, why;
    if (!resolveContentPath(rel, path, why)) {
      if (problem) *problem = "bad " + std::string(resourceKindName(kind)) + " name \"" + std::string(name) + "\": " + why;
      return false;
    }
    if (contentFileExists(path)) {
      out = std::move(path);
      return true;
    }
    if (!tried.empty()) tried += " or ";
    tried += rel;
  }
  if (problem) {
    *problem = "no " + std::string(resourceKindName(kind)) + " named \"" + std::string(name) + "\" (looked for " +
               tried + " in content/)";
  }
  return false;
}

bool readFile(const std::string& path, std::string& out, std::string& problem) {
#if defined(__unix__) && !defined(__ANDROID__)
  // open, fstat, one read, close: half the system calls of SDL's stdio-backed RWops, and a
  // level reads forty small templates. The open is spared when the fence just opened the file.
  // Non-blocking, so that a pipe named like a content file reads as empty instead of waiting
  // for a writer (a regular file reads the same either way).
#if defined(__linux__)
  int fd = lastOpened().take(path);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
#endif
  if (fd < 0) {
    problem = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  struct stat st {};
  out.clear();
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    problem = std::string("cannot be opened: it is a folder");
    return false;
  }
  // A regular file in one read of the size it has; anything else (a pipe, /proc) until its end.
  const bool sized = S_ISREG(st.st_mode) && st.st_size > 0;
  const std::size_t size = sized ? static_cast<std::size_t>(st.st_size) : 0;
  out.resize(sized ? size : 4096);
  std::size_t have = 0;
  while (!(sized && have == size)) {
    if (have == out.size()) out.resize(out.size() * 2 + 4096);
    const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = std::string("cannot be read: ") + std::strerror(errno);
      ::close(fd);
      out.clear();
      return false;
    }
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(have);
  return true;
#else
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) {
    problem = std::string("cannot be opened: ") + SDL_GetError();
    return false;
  }
  out.clear();
  // The size the file has now in one read (on a phone each read is a system call), then
  // whatever a file that grew meanwhile still holds.
  const Sint64 size = SDL_RWsize(rw);
  if (size > 0) {
    out.resize(static_cast<std::size_t>(size));
    out.resize(SDL_RWread(rw, out.data(), 1, out.size()));
  }
  char buffer[16384];
  for (;;) {
    const std::size_t n = SDL_RWread(rw, buffer, 1, sizeof buffer);
    if (n == 0) break;
    out.append(buffer, n);
  }
  SDL_RWclose(rw);
  return true;
#endif
}

}  // namespace engine
