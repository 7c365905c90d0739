#include "engine/content/store.h"

#include <SDL.h>
#include <physfs.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "engine/base/log.h"
#include "engine/content/zip_index.h"

namespace engine {
namespace {

std::string inQuotes(std::string_view text) {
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

/// The '/'- or '\\'-separated parts of `p`, empty ones dropped.
template <class F>
void forEachPart(std::string_view p, F f) {
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = p.size();
    if (end > start) f(p.substr(start, end - start));
    start = end + 1;
  }
}

const char* physfsError() { return PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode()); }

/// PhysFS for as long as a store is open. Its search path is the process's; each store takes
/// a mount point of its own. A folder PhysFS has mounted already is not mounted twice (it
/// answers success and keeps the first mount point), so mounts are counted by name.
struct PhysFs {
  // Counts acquired mounts, not ContentStore objects: a store with two sources adds two, and its
  // destructor releases once for each.
  int stores = 0;
  int nextMount = 1;
  std::map<std::string, std::pair<std::string, int>> mounts;  // name -> mount point, users

  bool acquire(std::string& problem) {
    if (stores == 0 && !PHYSFS_isInit() && !PHYSFS_init(nullptr)) {
      problem = std::string("the file system layer (PhysFS) cannot start: ") + physfsError();
      return false;
    }
    PHYSFS_permitSymbolicLinks(0);
    ++stores;
    return true;
  }
  void release() {
    if (--stores == 0) PHYSFS_deinit();
  }
  // The counter only rises, so a closed store's point is not handed out again. The closing slash
  // lets a name be appended directly; mount() cuts it off for PhysFS.
  std::string newMountPoint() { return "boneyard-" + std::to_string(nextMount++) + "/"; }
};
PhysFs& physfs() {
  static PhysFs p;
  return p;
}

// ---- an archive read through SDL_RWops (Android's assets, or a file on desktop) ----

// Every PHYSFS_Io of one archive (PhysFS duplicates the archive's for each file it opens)
// reads through the one SDL_RWops opened at the mount, each at its own position. The archive
// stays the file that was opened: one replaced by rename while the game runs (a build, an
// update) is not read at the old directory's offsets.
struct OpenArchive {
  SDL_RWops* rw;
  explicit OpenArchive(SDL_RWops* r) : rw(r) {}
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;
  ~OpenArchive() { SDL_RWclose(rw); }
};
struct RwSource {
  std::shared_ptr<OpenArchive> archive;
  PHYSFS_uint64 position = 0;
};

PHYSFS_Io* makeIo(std::shared_ptr<OpenArchive> archive, PHYSFS_uint64 position);

PHYSFS_sint64 ioRead(PHYSFS_Io* io, void* buf, PHYSFS_uint64 len) {
  auto* s = static_cast<RwSource*>(io->opaque);
  SDL_RWops* rw = s->archive->rw;
  if (SDL_RWseek(rw, static_cast<Sint64>(s->position), RW_SEEK_SET) < 0) {
    PHYSFS_setErrorCode(PHYSFS_ERR_IO);
    return -1;
  }
  std::size_t done = 0;
  auto* out = static_cast<char*>(buf);
  while (done < len) {
    const std::size_t n = SDL_RWread(rw, out + done, 1, static_cast<std::size_t>(len - done));
    if (n == 0) break;
    done += n;
  }
  s->position += done;
  return static_cast<PHYSFS_sint64>(done);
}
PHYSFS_sint64 ioWrite(PHYSFS_Io*, const void*, PHYSFS_uint64) {
  PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
  return -1;
}
PHYSFS_sint64 ioLength(PHYSFS_Io* io) { return SDL_RWsize(static_cast<RwSource*>(io->opaque)->archive->rw); }
int ioSeek(PHYSFS_Io* io, PHYSFS_uint64 offset) {
  const PHYSFS_sint64 length = ioLength(io);
  if (length < 0 || offset > static_cast<PHYSFS_uint64>(length)) {
    PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
    return 0;
  }
  static_cast<RwSource*>(io->opaque)->position = offset;
  return 1;
}
PHYSFS_sint64 ioTell(PHYSFS_Io* io) { return static_cast<PHYSFS_sint64>(static_cast<RwSource*>(io->opaque)->position); }
PHYSFS_Io* ioDuplicate(PHYSFS_Io* io) {
  auto* s = static_cast<RwSource*>(io->opaque);
  return makeIo(s->archive, s->position);
}
int ioFlush(PHYSFS_Io*) { return 1; }
void ioDestroy(PHYSFS_Io* io) {
  delete static_cast<RwSource*>(io->opaque);
  delete io;
}

PHYSFS_Io* makeIo(std::shared_ptr<OpenArchive> archive, PHYSFS_uint64 position) {
  auto* io = new PHYSFS_Io{};
  io->version = 0;
  io->opaque = new RwSource{std::move(archive), position};
  io->read = ioRead;
  io->write = ioWrite;
  io->seek = ioSeek;
  io->tell = ioTell;
  io->length = ioLength;
  io->duplicate = ioDuplicate;
  io->flush = ioFlush;
  io->destroy = ioDestroy;
  return io;
}

// ---- a content file as SDL_RWops (for SDL_image, SDL_mixer, SDL_ttf) ----

PHYSFS_File* fileOf(SDL_RWops* rw) { return static_cast<PHYSFS_File*>(rw->hidden.unknown.data1); }
Sint64 rwSize(SDL_RWops* rw) { return PHYSFS_fileLength(fileOf(rw)); }
Sint64 rwSeek(SDL_RWops* rw, Sint64 offset, int whence) {
  PHYSFS_File* f = fileOf(rw);
  Sint64 base = 0;
  if (whence == RW_SEEK_CUR)
    base = PHYSFS_tell(f);
  else if (whence == RW_SEEK_END)
    base = PHYSFS_fileLength(f);
  const Sint64 to = base + offset;
  if (base < 0 || to < 0 || !PHYSFS_seek(f, static_cast<PHYSFS_uint64>(to))) return SDL_SetError("%s", physfsError());
  return to;
}
std::size_t rwRead(SDL_RWops* rw, void* ptr, std::size_t size, std::size_t count) {
  if (size == 0 || count == 0) return 0;
  const PHYSFS_sint64 n = PHYSFS_readBytes(fileOf(rw), ptr, static_cast<PHYSFS_uint64>(size) * count);
  if (n < 0) {
    SDL_SetError("%s", physfsError());
    return 0;
  }
  return static_cast<std::size_t>(n) / size;
}
std::size_t rwWrite(SDL_RWops*, const void*, std::size_t, std::size_t) {
  SDL_SetError("content is read-only");
  return 0;
}
int rwClose(SDL_RWops* rw) {
  PHYSFS_close(fileOf(rw));
  SDL_FreeRW(rw);
  return 0;
}

}  // namespace

#if !defined(__ANDROID__)
namespace {
/// The folder the program is in, with its trailing separator; empty when SDL cannot tell.
std::string programFolder() {
  std::string folder;
  if (char* base = SDL_GetBasePath()) {
    folder = base;
    SDL_free(base);
  }
  return folder;
}
}  // namespace
#endif

std::string defaultContentSource() {
  if (const char* env = std::getenv("BONEYARD_CONTENT"); env && *env) return env;
#if defined(__ANDROID__)
  return "boneyard.pak";
#else
  const std::string pak = programFolder() + "boneyard.pak";
#if defined(BONEYARD_PREFER_ARCHIVE)
  std::error_code ec;
  if (std::filesystem::is_regular_file(pak, ec)) return pak;
#endif
  if (const char* source = buildTreeContent().source) return source;
  return pak;
#endif
}

std::vector<std::string> contentSources(const std::string& source) {
  std::vector<std::string> sources{source};
  std::error_code ec;
  if (!std::filesystem::is_directory(source, ec)) return sources;
  const char* built = buildTreeContent().built;
#if !defined(__ANDROID__)
  const std::string besideProgram = programFolder() + "content-built";
  if (!built && std::filesystem::is_directory(besideProgram, ec)) built = besideProgram.c_str();
#endif
  if (built && std::filesystem::is_directory(built, ec)) sources.push_back(built);
  return sources;
}

std::vector<std::string> defaultContentSources() { return contentSources(defaultContentSource()); }

std::shared_ptr<ContentStore> ContentStore::empty() { return std::shared_ptr<ContentStore>(new ContentStore()); }

std::shared_ptr<ContentStore> ContentStore::open(const std::string& source, std::string& problem) {
  return open(std::vector<std::string>{source}, problem);
}

// All or nothing: when one source fails, dropping `store` runs the destructor, which unmounts
// those mounted before it.
std::shared_ptr<ContentStore> ContentStore::open(const std::vector<std::string>& sources, std::string& problem) {
  std::shared_ptr<ContentStore> store(new ContentStore());
  if (sources.empty()) return store;
  store->source_ = sources.front();
  for (const std::string& source : sources)
    if (!store->mount(source, problem)) return nullptr;
  return store;
}

bool ContentStore::mount(const std::string& source, std::string& problem) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(source, ec);
#if !defined(__ANDROID__)  // Android's packaged assets are not on the file system: SDL reaches them
  if (ec || !fs::exists(status)) {
    problem = source + ": no such folder or archive";
    return false;
  }
#endif
  if (fs::exists(status) && !fs::is_directory(status) && !fs::is_regular_file(status)) {
    problem = source + ": is neither a folder nor an archive";
    return false;
  }
  if (!physfs().acquire(problem)) return false;
  Mount m;
  m.point = physfs().newMountPoint();
  const std::string point = m.point.substr(0, m.point.size() - 1);
  if (fs::is_directory(status)) {
    std::string dir = fs::absolute(source, ec).lexically_normal().string();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    m.folder = dir + "/";
    m.name = dir;
    auto& mounts = physfs().mounts;
    if (auto it = mounts.find(dir); it != mounts.end()) {
      m.point = it->second.first;
      ++it->second.second;
    } else if (!PHYSFS_mount(dir.c_str(), point.c_str(), 1)) {
      problem = source + ": cannot be read as a content folder: " + physfsError();
      physfs().release();
      return false;
    } else {
      mounts.emplace(dir, std::make_pair(m.point, 1));
    }
    mounts_.push_back(std::move(m));
    return true;
  }
  SDL_RWops* rw = SDL_RWFromFile(source.c_str(), "rb");
  if (!rw) {
    problem = source + ": cannot be opened: " + SDL_GetError();
    physfs().release();
    return false;
  }
  // The count first: PhysFS 3.0 takes time that grows with its square to mount.
  ZipIndex index;
  if (readZipIndex(rw, kMaxArchiveEntries, index) && index.entries > kMaxArchiveEntries) {
    problem = source + ": holds " + std::to_string(index.entries) + " entries, more than a content archive may (" +
              std::to_string(kMaxArchiveEntries) + ")";
    SDL_RWclose(rw);
    physfs().release();
    return false;
  }
  for (const std::string& bad : index.badNames)
    logLine(source + ": holds an entry named " + inQuotes(bad) +
                " that is not a content path (empty, absolute, or with a \".\" or \"..\" component); it is not read",
            LogLevel::Warning);
  m.entryProblems = std::move(index.problems);
  // A name of its own for PhysFS: an archive it holds already would be "mounted" in place.
  m.name = source + "#" + point;
  PHYSFS_Io* io = makeIo(std::shared_ptr<OpenArchive>(new OpenArchive(rw)), 0);
  if (!PHYSFS_mountIo(io, m.name.c_str(), point.c_str(), 1)) {
    problem = source + ": is not a readable content archive (a zip): " + physfsError();
    io->destroy(io);
    physfs().release();
    return false;
  }
  if (!ec) {
    const auto size = fs::file_size(source, ec);
    const auto time = fs::last_write_time(source, ec);
    m.archiveStamp = {static_cast<long long>(size), static_cast<long long>(time.time_since_epoch().count())};
  }
  physfs().mounts.emplace(m.name, std::make_pair(m.point, 1));
  mounts_.push_back(std::move(m));
  return true;
}

// The unmount comes before release(), which may shut PhysFS down. A folder shared with another
// store stays mounted while it has users. PhysFS refuses to unmount while files are open there, so
// streams from openRW must be closed before the store goes.
ContentStore::~ContentStore() {
  auto& mounts = physfs().mounts;
  for (const Mount& m : mounts_) {
    auto it = mounts.find(m.name);
    if (it == mounts.end() || --it->second.second == 0) {
      if (!PHYSFS_unmount(m.name.c_str()))
        logLine("content: " + m.name + " could not be unmounted: " + physfsError(), LogLevel::Warning);
      if (it != mounts.end()) mounts.erase(it);
    }
    physfs().release();
  }
}

struct ContentStore::Look {
  const Mount* mount = nullptr;  // null: no mount has it (or the name is not valid)
  bool linked = false;           // a symbolic link on the way: refused
  PHYSFS_Stat stat{};
  std::string path;  // under the mount point
  // `mount` is tested first because `stat` starts zeroed, and zero is PhysFS's value for a regular
  // file.
  bool regular() const { return mount && !linked && stat.filetype == PHYSFS_FILETYPE_REGULAR; }
};

ContentStore::Look ContentStore::look(std::string_view name) const {
  Look l;
  std::string problem;
  if (!validName(name, problem)) return l;
  for (const Mount& m : mounts_) {
    l.path = m.point;
    l.path += name;
    if (PHYSFS_stat(l.path.c_str(), &l.stat)) {
      l.mount = &m;
      return l;
    }
    // A link on the way answers for the name: a mount below must not show what it hides.
    // So does an archive's entry that PhysFS does not show (a link): its own message.
    if (PHYSFS_getLastErrorCode() == PHYSFS_ERR_SYMLINK_FORBIDDEN || m.entryProblems.count(name)) {
      l.mount = &m;
      l.linked = true;
      return l;
    }
  }
  return l;
}

// Joins the name to the first source, whichever mount holds the file.
std::string ContentStore::where(std::string_view name) const {
  if (source_.empty()) return std::string(name);
  std::string out = source_;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

// Judges the text only, without looking at files. Parts are split at '\\' too, so "a\..\b" is
// refused for its ".." rather than for its separator. The first bad part sets `problem`.
bool ContentStore::validName(std::string_view name, std::string& problem) {
  if (name.empty()) {
    problem = "empty path";
    return false;
  }
  if (isAbsolute(name)) {
    problem = inQuotes(name) + " is an absolute path; content paths are relative to content/";
    return false;
  }
  bool ok = true;
  forEachPart(name, [&](std::string_view part) {
    if (!ok) return;
    if (part == "..") {
      problem = inQuotes(name) + " leads out of content/ (a \"..\" component)";
      ok = false;
    } else if (part == ".") {
      problem = inQuotes(name) + " has a \".\" component; write the path without it";
      ok = false;
    }
  });
  if (ok && name.find_first_of("\\:") != std::string_view::npos) {
    problem = inQuotes(name) + " holds a '\\' or ':'; content paths use '/' between folders";
    ok = false;
  }
  return ok;
}

bool ContentStore::join(std::string_view fromFile, std::string_view written, std::string& name, std::string& problem) {
  if (written.empty() || isAbsolute(written)) return validName(written, problem);  // refused, with its reason
  // The file's folder and what it wrote, taken apart lexically; a ".." above the top leads out.
  std::vector<std::string_view> parts;
  bool out = false;
  auto add = [&](std::string_view part) {
    if (part == ".") return;
    if (part == "..") {
      if (parts.empty())
        out = true;
      else
        parts.pop_back();
      return;
    }
    parts.push_back(part);
  };
  const std::size_t slash = fromFile.find_last_of('/');
  if (slash != std::string_view::npos) forEachPart(fromFile.substr(0, slash), add);
  forEachPart(written, add);
  if (out || parts.empty()) {
    problem = inQuotes(written) + " leads out of content/";
    return false;
  }
  name.clear();
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k) name += '/';
    name += parts[k];
  }
  return validName(name, problem);
}

FileStamp ContentStore::stampOf(const Look& l, std::string_view name) const {
  if (!l.regular()) return {};
  if (l.mount->folder.empty())
    return {l.stat.filesize, l.mount->archiveStamp.modified ^ (l.stat.modtime * 1000000007LL)};
  // PhysFS gives seconds; a designer saving twice in a second must still be seen.
  struct stat real {};
  const std::string file = l.mount->folder + std::string(name);
  if (::stat(file.c_str(), &real) != 0) return {};
  return {static_cast<long long>(real.st_size),
          static_cast<long long>(real.st_mtim.tv_sec) * 1000000000LL + real.st_mtim.tv_nsec,
          static_cast<long long>(real.st_ino)};
}

FileStamp ContentStore::stamp(std::string_view name) const { return stampOf(look(name), name); }

bool ContentStore::exists(std::string_view name) const { return look(name).regular(); }

namespace {

/// Why a file found by look() cannot be read, or "" when it can.
std::string unreadable(const PHYSFS_Stat& st, bool found, bool linked) {
  if (linked || (found && st.filetype == PHYSFS_FILETYPE_SYMLINK))
    return "goes through a symbolic link, which content may not use";
  if (!found) return "cannot be opened: no such file";
  // A named pipe would block the open, a folder would read as nothing.
  if (st.filetype == PHYSFS_FILETYPE_DIRECTORY) return "cannot be opened: it is a folder";
  if (st.filetype != PHYSFS_FILETYPE_REGULAR) return "cannot be opened: it is not a regular file";
  if (st.filesize > static_cast<PHYSFS_sint64>(ContentStore::kMaxFileBytes))
    return "is " + std::to_string(st.filesize / (1024 * 1024)) + " MiB, more than a content file may be (" +
           std::to_string(ContentStore::kMaxFileBytes / (1024 * 1024)) + " MiB)";
  return {};
}

}  // namespace

std::string ContentStore::unreadableEntry(const Look& l, std::string_view name) {
  if (!l.mount) return {};
  auto it = l.mount->entryProblems.find(name);
  return it == l.mount->entryProblems.end() ? std::string() : it->second;
}

bool ContentStore::read(std::string_view name, std::string& out, std::string& problem) const {
  out.clear();
  if (!validName(name, problem)) return false;
  const Look l = look(name);
  problem = unreadableEntry(l, name);
  if (problem.empty()) problem = unreadable(l.stat, l.mount != nullptr, l.linked);
  if (!problem.empty()) return false;
  const FileStamp before = stampOf(l, name);
  const PHYSFS_sint64 size = l.stat.filesize;
  PHYSFS_File* f = PHYSFS_openRead(l.path.c_str());
  if (!f) {
    problem = std::string("cannot be opened: ") + physfsError();
    return false;
  }
  // The size it had a moment ago; a file that grew since reads to kMaxFileBytes at most.
  out.resize(static_cast<std::size_t>(size));
  PHYSFS_sint64 have = size > 0 ? PHYSFS_readBytes(f, out.data(), static_cast<PHYSFS_uint64>(size)) : 0;
  if (have >= 0 && have == size) {
    char more[4096];
    PHYSFS_sint64 n;
    while ((n = PHYSFS_readBytes(f, more, sizeof more)) > 0 && out.size() < kMaxFileBytes) {
      out.append(more, static_cast<std::size_t>(n));
      have += n;
    }
  }
  const bool ok = have >= 0 && static_cast<std::size_t>(have) == out.size() && out.size() <= kMaxFileBytes;
  if (!ok && l.mount->folder.empty())
    // An archive does not change under an open store: its data does not read back as its header says.
    problem = "is damaged in the archive: it does not read back as the " + std::to_string(size) +
              " bytes its header gives" + (have < 0 ? std::string(" (") + physfsError() + ")" : std::string());
  else if (!ok)
    problem = std::string("cannot be read: ") + (have < 0 ? physfsError() : "it changed while being read");
  PHYSFS_close(f);
  if (!ok) {
    out.clear();
    return false;
  }
  remember(name, before, &out);
  return true;
}

SDL_RWops* ContentStore::openRW(std::string_view name, std::string& problem) const {
  if (!validName(name, problem)) return nullptr;
  const Look l = look(name);
  problem = unreadableEntry(l, name);
  if (problem.empty()) problem = unreadable(l.stat, l.mount != nullptr, l.linked);
  if (!problem.empty()) return nullptr;
  const FileStamp now = stampOf(l, name);
  PHYSFS_File* f = PHYSFS_openRead(l.path.c_str());
  if (!f) {
    problem = std::string("cannot be opened: ") + physfsError();
    return nullptr;
  }
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    PHYSFS_close(f);
    problem = std::string("cannot be opened: ") + SDL_GetError();
    return nullptr;
  }
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->size = rwSize;
  rw->seek = rwSeek;
  rw->read = rwRead;
  rw->write = rwWrite;
  rw->close = rwClose;
  rw->hidden.unknown.data1 = f;
  remember(name, now, nullptr);
  return rw;
}

bool ContentStore::find(ResourceKind kind, std::string_view name, std::string& file, std::string* problem) const {
  struct Rule {
    std::string_view folder;
    std::array<std::string_view, 2> extensions;
  };
  static constexpr Rule kRules[] = {
      {"sprites/", {".svg", ".png"}},
      {"sounds/", {".wav", ".ogg"}},
      {"fonts/", {".ttf", ".otf"}},
      {"animations/", {".json", ""}},
  };
  const Rule& rule = kRules[static_cast<int>(kind)];
  std::string tried;
  for (std::string_view ext : rule.extensions) {
    if (ext.empty()) continue;
    std::string candidate(rule.folder);
    candidate += name;
    candidate += ext;
    std::string why;
    if (!validName(candidate, why)) {
      if (problem) *problem = "bad " + std::string(resourceKindName(kind)) + " name " + inQuotes(name) + ": " + why;
      return false;
    }
    const Look l = look(candidate);
    if (l.mount) {
      std::string why = unreadableEntry(l, candidate);
      if (why.empty()) why = unreadable(l.stat, true, l.linked);
      if (why.empty()) {
        file = std::move(candidate);
        return true;
      }
      // There, but not a file the store reads: say so rather than "not found".
      if (problem) *problem = inQuotes(candidate) + " " + why;
      return false;
    }
    if (!tried.empty()) tried += " or ";
    tried += candidate;
  }
  if (problem)
    *problem = "no " + std::string(resourceKindName(kind)) + " named " + inQuotes(name) + " (looked for " + tried +
               " in content/)";
  return false;
}

namespace {

std::uint64_t textHash(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Uses the system clock because the result is compared with file modification times.
long long wallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

/// Within this of its modification a stamp may not yet tell an edit apart (see the header).
constexpr long long kRacyNs = 1'000'000'000;

}  // namespace

void ContentStore::remember(std::string_view name, FileStamp stamp, const std::string* text) const {
  Seen seen;
  seen.stamp = stamp;
  seen.racy = stamp.file >= 0 && wallClockNs() - stamp.modified < kRacyNs;
  if (seen.racy) {
    std::string bytes, problem;
    if (!text && read(name, bytes, problem)) text = &bytes;  // read() remembers it too, first
    seen.hash = text ? textHash(*text) : 0;
  }
  if (auto it = seen_.find(name); it != seen_.end())
    it->second = seen;
  else
    seen_.emplace(std::string(name), seen);
}

std::shared_ptr<const JsonDocument> ContentStore::document(std::string_view name, std::string& problem,
                                                           bool& malformed) const {
  malformed = false;
  const FileStamp now = stamp(name);
  std::string text;
  auto it = documents_.find(name);
  if (it != documents_.end() && now.size >= 0 && it->second.stamp == now) {
    Kept& kept = it->second;
    const bool racy = now.file >= 0 && kept.checkedAt - now.modified < kRacyNs;
    if (!racy) {
      kept.used = ++clock_;
      if (auto seen = seen_.find(name); seen == seen_.end() || !(seen->second.stamp == now))
        remember(name, now, nullptr);
      return kept.doc;
    }
    const long long readAt = wallClockNs();
    if (!read(name, text, problem)) return nullptr;
    if (textHash(text) == kept.textHash) {
      kept.used = ++clock_;
      kept.checkedAt = readAt;
      return kept.doc;
    }
  }
  if (it != documents_.end()) {
    keptBytes_ -= it->second.doc->bytes();
    documents_.erase(it);
  }
  const long long readAt = wallClockNs();
  if (text.empty() && !read(name, text, problem)) return nullptr;
  JsonDocument::Error error;
  std::shared_ptr<const JsonDocument> doc = JsonDocument::parse(text, error, JsonDocument::kTiledFile);
  if (!doc) {
    malformed = true;
    problem = error.describe(text);
    return nullptr;
  }
  // The least recently used go first once the kept documents pass kMaxKeptBytes.
  const std::size_t bytes = doc->bytes();
  while (keptBytes_ + bytes > kMaxKeptBytes && !documents_.empty()) {
    auto oldest = std::min_element(documents_.begin(), documents_.end(),
                                   [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
    keptBytes_ -= oldest->second.doc->bytes();
    documents_.erase(oldest);
  }
  if (bytes <= kMaxKeptBytes && now.size >= 0) {
    documents_.emplace(std::string(name), Kept{now, doc, ++clock_, textHash(text), readAt});
    keptBytes_ += bytes;
  }
  return doc;
}

// Only the parses go; seen_ stays, so changedFiles() keeps its basis.
void ContentStore::forgetDocuments() const {
  documents_.clear();
  keptBytes_ = 0;
}

std::vector<std::string> ContentStore::files() const {
  std::vector<std::string> out;
  for (const Mount& m : mounts_) {
    std::vector<std::string> folders{""};
    while (!folders.empty()) {
      const std::string folder = std::move(folders.back());
      folders.pop_back();
      char** list = PHYSFS_enumerateFiles((m.point + folder).c_str());
      if (!list) continue;
      for (char** entry = list; *entry; ++entry) {
        // One part of a name: an empty one or one with a separator (a damaged archive's "a/" or
        // "a//b") would name its own folder again and walk it without end.
        const std::string_view part = *entry;
        if (part.empty() || part.find_first_of("/\\") != std::string_view::npos) continue;
        const std::string name = folder.empty() ? std::string(part) : folder + "/" + std::string(part);
        std::string why;
        if (!validName(name, why)) continue;  // an archive's "." entry: said when it was mounted
        PHYSFS_Stat st;
        if (!PHYSFS_stat((m.point + name).c_str(), &st)) continue;
        if (st.filetype == PHYSFS_FILETYPE_DIRECTORY)
          folders.push_back(name);
        else if (st.filetype == PHYSFS_FILETYPE_REGULAR)
          out.push_back(name);
      }
      PHYSFS_freeList(list);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Compares each remembered file with its present state, then remembers that state, so a change is
// reported once. A deleted file counts as changed, since its stamp turns empty.
std::vector<std::string> ContentStore::changedFiles() const {
  std::vector<std::string> changed;
  for (auto& [name, seen] : seen_) {
    const FileStamp now = stamp(name);
    bool same = now == seen.stamp;
    std::string text, problem;
    if (same && seen.racy && read(name, text, problem)) same = textHash(text) == seen.hash;
    if (same && !seen.racy) continue;
    const bool wasSame = same;
    // Overwrites the entry in place, so the loop over seen_ stays valid. A racy entry that matched
    // comes here too: once its second has passed it is no longer racy and needs no more reads.
    remember(name, now, text.empty() && !same ? nullptr : &text);
    if (!wasSame) changed.push_back(name);
  }
  return changed;
}

}  // namespace engine
