#pragma once
// ContentStore: every content byte the game reads (maps, templates, prefabs, sprites, fonts,
// sounds, animation controllers) comes through one, on desktop and on the phone alike.
//
//   std::string problem;
//   auto store = engine::ContentStore::open(engine::contentSources("content"), problem);  // or "boneyard.pak"
//   if (!store) logLine(problem, LogLevel::Error);
//   std::string text, sprite;
//   store->read("scenes/level1.tmj", text, problem);
//   store->find(engine::ResourceKind::Sprite, "bone", sprite, &problem);  // "sprites/bone.svg"
//
// It sits on PhysFS. A folder is mounted as it is (while designing levels); an archive (a zip:
// boneyard.pak beside the desktop program, the same file among an APK's assets) is read through
// SDL_RWops, which reads Android's packaged assets too, so the phone runs the code the desktop
// Release runs. Names are content-relative and '/'-separated ("sprites/ui/button.svg"); the
// store refuses absolute names and ".." before PhysFS sees them, and PhysFS refuses symbolic
// links, so nothing outside the folder or the archive can be read.
//
// Parsed JSON documents (maps, templates, prefabs) are kept in memory, keyed by name and by
// the file's stamp (size, modification time, inode): a revisit parses nothing, and a file saved
// in Tiled is parsed again on its next load. A file whose stamp was taken within a second of
// its modification is read again and compared, as git does for its index: file systems keep
// times in ticks of a few milliseconds, and an edit within the tick keeps the stamp. Files the
// store has read are remembered with their stamps (and, the same way, their text when racy), so
// `--watch` can ask which of them changed.
//
// One thread: the main thread (PhysFS's search path is shared by every store of the process;
// each store mounts under a mount point of its own).
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/json_document.h"
#include "engine/content/resource_kind.h"

struct SDL_RWops;

namespace engine {

/// The build machine's content folders, for a program that runs from its build tree: the repo's
/// content/ folder and the content the build makes (the UI font, which the repo does not hold).
/// Both null in a build made to ship, which names no folder of the machine that built it.
struct BuildTreeContent {
  const char* source = nullptr;
  const char* built = nullptr;
};
/// Linked in beside the engine (content_paths_dev or content_paths_none, CMakeLists.txt).
BuildTreeContent buildTreeContent();

/// Where the game reads its content unless told otherwise (`--content`): the folder or archive
/// named by the environment variable BONEYARD_CONTENT; else, in a build made to ship
/// (BONEYARD_PREFER_ARCHIVE), boneyard.pak beside the program when it is there; else the build
/// tree's content/ folder; else (a shipped build without its archive) boneyard.pak beside the
/// program, which the store then reports missing. On Android, the packaged asset boneyard.pak.
std::string defaultContentSource();
/// What a store reads for the content at `source`: a folder is followed by the content the
/// build makes (the UI font, which the repo does not hold: the build tree's, else content-built
/// beside the program, where a build tree keeps it), an archive holds everything itself.
std::vector<std::string> contentSources(const std::string& source);
/// contentSources(defaultContentSource()).
std::vector<std::string> defaultContentSources();

/// A file's identity as the store sees it; both -1 when the file is not there.
struct FileStamp {
  long long size = -1;
  long long modified = -1;  ///< nanoseconds (a folder) or the archive's and entry's times
  long long file = -1;      ///< the file's inode in a folder (an editor's save makes a new one)
  bool operator==(const FileStamp&) const = default;
};

class ContentStore {
 public:
  /// Larger files are refused: no content file of ours comes near, and a damaged or hostile
  /// one must not take the phone's memory.
  static constexpr std::size_t kMaxFileBytes = 64u << 20;
  /// An archive of more entries is refused before it is mounted: PhysFS takes time that grows
  /// with the square of the count to mount one (10,000: 0.17 s on a desktop, 100,000: 1.9 s),
  /// and the game's content is a few hundred files.
  static constexpr std::uint64_t kMaxArchiveEntries = 10000;

  /// Mounts `source`: a folder, or a zip archive (any other file). Null, with `problem` naming
  /// the source and what is wrong, when it is neither or the archive is damaged.
  static std::shared_ptr<ContentStore> open(const std::string& source, std::string& problem);
  /// Several sources seen as one, the first that holds a name answering for it (a folder of
  /// test files over the game's content). `source()` is the first.
  static std::shared_ptr<ContentStore> open(const std::vector<std::string>& sources, std::string& problem);
  /// A store with nothing in it: every name is missing (scenes built in code, tests).
  static std::shared_ptr<ContentStore> empty();

  ~ContentStore();
  ContentStore(const ContentStore&) = delete;
  ContentStore& operator=(const ContentStore&) = delete;

  /// The folder or archive as given to open(); "" for an empty store.
  const std::string& source() const { return source_; }
  /// Whether the first source is an archive.
  bool isArchive() const { return !mounts_.empty() && mounts_.front().folder.empty(); }
  /// How messages name a content file: the source and the name ("content/scenes/level1.tmj").
  std::string where(std::string_view name) const;

  /// Whether `name` is a name the store would look up; false, with `problem`, for an empty or
  /// absolute name, a ".." or "." component, a backslash or a ':'.
  static bool validName(std::string_view name, std::string& problem);
  /// The content name of `written`, a path inside the content file `fromFile` relative to that
  /// file's folder, as Tiled writes templates and file properties ("../sprites/bone.png" from
  /// "scenes/level1.tmj" is "sprites/bone.png"). False, with `problem`, for an absolute path or
  /// one leading out of the content.
  static bool join(std::string_view fromFile, std::string_view written, std::string& name, std::string& problem);

  /// Whether `name` is a regular file of the store.
  bool exists(std::string_view name) const;
  /// The stamp of `name` now; {-1, -1} when it is not a regular file of the store.
  FileStamp stamp(std::string_view name) const;
  /// Reads the whole of `name`. False, with `problem` (without the name), when it is missing,
  /// not a regular file, a symbolic link, larger than kMaxFileBytes or unreadable.
  bool read(std::string_view name, std::string& out, std::string& problem) const;
  /// An SDL_RWops reading `name`, for SDL_image, SDL_mixer and SDL_ttf (which close it). Null,
  /// with `problem`, as read() fails.
  SDL_RWops* openRW(std::string_view name, std::string& problem) const;

  /// The file of a resource by name, trying each extension of its kind in order:
  ///   Sprite    sprites/<name>.svg, sprites/<name>.png
  ///   Sound     sounds/<name>.wav, sounds/<name>.ogg
  ///   Font      fonts/<name>.ttf, fonts/<name>.otf
  ///   Animation animations/<name>.json
  /// A name may hold folders ("ui/button"). False, with `problem` naming what was looked for.
  bool find(ResourceKind kind, std::string_view name, std::string& file, std::string* problem = nullptr) const;

  /// The parsed Tiled file (a map, template or prefab) `name`, kept while its stamp stays the
  /// same; parsed within JsonDocument::kTiledFile (a JSON object, its tile data left out, a
  /// bounded count of values). Null when it cannot be read (`problem` says why, `malformed`
  /// false), or is not JSON or not within those limits (`problem` gives the line and column or
  /// the limit, `malformed` true).
  std::shared_ptr<const JsonDocument> document(std::string_view name, std::string& problem, bool& malformed) const;
  /// Drops the kept documents (a cold load, for benchmarks).
  void forgetDocuments() const;

  /// Every regular file of the store, sorted, as content names (the content check, packing).
  std::vector<std::string> files() const;

  /// The files read since the store opened (or since the last call) whose stamp is not what it
  /// was when they were read; each is remembered with its new stamp.
  std::vector<std::string> changedFiles() const;

 private:
  struct Mount {
    std::string name;    // what PhysFS knows it by
    std::string point;   // "boneyard-N/"
    std::string folder;  // a folder's absolute path with a trailing '/'; "" for an archive
    FileStamp archiveStamp;
    /// An archive's entries that it holds but the store does not read (a link, bzip2...), by
    /// name, with the reason.
    std::map<std::string, std::string, std::less<>> entryProblems;
  };
  ContentStore() = default;
  bool mount(const std::string& source, std::string& problem);
  /// What the first mount that has anything by `name` says of it (store.cpp).
  struct Look;
  Look look(std::string_view name) const;
  FileStamp stampOf(const Look& l, std::string_view name) const;
  static std::string unreadableEntry(const Look& l, std::string_view name);
  /// Notes that `name` was read at `stamp`; `text` is what was read, when it was read whole.
  void remember(std::string_view name, FileStamp stamp, const std::string* text) const;

  std::string source_;
  std::vector<Mount> mounts_;

  struct Kept {
    FileStamp stamp;
    std::shared_ptr<const JsonDocument> doc;
    std::uint64_t used = 0;
    std::uint64_t textHash = 0;
    long long checkedAt = 0;  // the clock (ns) when the text was last read
  };
  static constexpr std::size_t kMaxKeptBytes = 16u << 20;
  mutable std::map<std::string, Kept, std::less<>> documents_;
  mutable std::size_t keptBytes_ = 0;
  mutable std::uint64_t clock_ = 0;
  struct Seen {
    FileStamp stamp;
    bool racy = false;       // read within a tick of its modification: compare the text too
    std::uint64_t hash = 0;  // of the text, when racy
  };
  mutable std::map<std::string, Seen, std::less<>> seen_;
};

}  // namespace engine
