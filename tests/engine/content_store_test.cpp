// The content store: the same tree read from a folder and from a zip archive answers the same,
// names stay inside it, bad files and bad archives get a message, and parsed documents are
// kept only while their file is unchanged.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/content/store.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;
using engine::ContentStore;
using engine::ResourceKind;

/// Packs `folder` into the zip `archive` as the build packs content/ (cmake -E tar).
void pack(const fs::path& folder, const fs::path& archive) {
  std::string command;
  // A failed ASSERT leaves only this helper; the calling test goes on. The command is filled in so
  // that the failure shows what was run.
  ASSERT_TRUE(testing_support::packArchive(folder.string(), archive.string(), command)) << command;
}

// Creates missing parent folders and replaces existing text. The stream is a temporary, closed at
// the end of its statement, so the file is complete when write returns. Binary mode keeps the
// bytes exactly as given.
void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

class Store : public testing::TestWithParam<bool> {  // true: read from the archive
 protected:
  void SetUp() override {
    testing_support::ensureSdl();
    base_ = fs::temp_directory_path() / ("boneyard-store-" + std::to_string(::getpid()));
    root_ = base_ / "content";
    for (const char* f :
         {"sprites/bone.svg", "sprites/bone.png", "sprites/flag.png", "sprites/ui/button.svg", "sounds/pain.ogg",
          "sounds/laugh.wav", "sounds/laugh.ogg", "fonts/Title.otf", "animations/hero.json"})
      write(root_ / f, std::string("bytes of ") + f);
    write(root_ / "scenes/level1.tmj", R"({"type": "map"})");
    write(base_ / "secret.txt", "outside");
    if (GetParam()) {
      pack(root_, base_ / "content.pak");
      source_ = (base_ / "content.pak").string();
    } else {
      source_ = root_.string();
    }
    std::string problem;
    store_ = ContentStore::open(source_, problem);
    ASSERT_TRUE(store_) << problem;
  }
  void TearDown() override {
    store_.reset();
    fs::remove_all(base_);
  }
  std::string find(ResourceKind kind, const char* name) {
    std::string file, problem;
    return store_->find(kind, name, file, &problem) ? file : "! " + problem;
  }
  fs::path base_, root_;
  std::string source_;
  std::shared_ptr<ContentStore> store_;
};

TEST_P(Store, FindsEachKindByNameInExtensionOrder) {
  EXPECT_EQ(find(ResourceKind::Sprite, "bone"), "sprites/bone.svg");  // SVG first
  EXPECT_EQ(find(ResourceKind::Sprite, "flag"), "sprites/flag.png");
  EXPECT_EQ(find(ResourceKind::Sprite, "ui/button"), "sprites/ui/button.svg");  // folders are allowed
  EXPECT_EQ(find(ResourceKind::Sound, "pain"), "sounds/pain.ogg");
  EXPECT_EQ(find(ResourceKind::Sound, "laugh"), "sounds/laugh.wav");  // WAV first
  EXPECT_EQ(find(ResourceKind::Font, "Title"), "fonts/Title.otf");
  EXPECT_EQ(find(ResourceKind::Animation, "hero"), "animations/hero.json");
  EXPECT_EQ(find(ResourceKind::Sound, "cry"),
            "! no sound named \"cry\" (looked for sounds/cry.wav or sounds/cry.ogg in content/)");
  // Taken as a plain path, sprites/../secret.svg would still lie inside content/, yet it is
  // refused: a ".." component is enough. The message names .svg because that extension is tried
  // first.
  EXPECT_EQ(find(ResourceKind::Sprite, "../secret"),
            "! bad sprite name \"../secret\": \"sprites/../secret.svg\" leads out of content/ (a \"..\" component)");
}

TEST_P(Store, ReadsWholeFilesAndRefusesNamesThatLeadOut) {
  std::string text, problem;
  ASSERT_TRUE(store_->read("sprites/ui/button.svg", text, problem)) << problem;
  EXPECT_EQ(text, "bytes of sprites/ui/button.svg");
  struct Case {
    const char* name;
    const char* problem;
  };
  const Case cases[] = {
      {"sprites/missing.svg", "cannot be opened: no such file"},
      {"sprites", "it is a folder"},
      {"/etc/passwd", "is an absolute path"},
      {"\\windows\\x", "is an absolute path"},
      {"C:/x", "is an absolute path"},
      {"../secret.txt", "leads out of content/ (a \"..\" component)"},
      {"sprites/../../secret.txt", "a \"..\" component"},
      {"sprites/./bone.svg", "\".\" component"},
      {"sprites\\bone.svg", "content paths use '/'"},
      {"sprites/bone:1.svg", "content paths use '/'"},  // a ':' is a drive or a stream elsewhere
      {"", "empty path"},
  };
  for (const Case& c : cases) {
    text = "x";
    EXPECT_FALSE(store_->read(c.name, text, problem)) << c.name;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
    EXPECT_EQ(text, "") << c.name;
    EXPECT_FALSE(store_->exists(c.name)) << c.name;
  }
}

TEST_P(Store, GivesSdlTheBytesThroughRwops) {
  std::string problem;
  SDL_RWops* rw = store_->openRW("animations/hero.json", problem);
  ASSERT_TRUE(rw) << problem;
  // One byte more than is read, all zero, so the eight bytes end as a C string.
  char head[9] = {};
  EXPECT_EQ(SDL_RWread(rw, head, 1, 8), 8u);
  EXPECT_STREQ(head, "bytes of");
  EXPECT_EQ(SDL_RWsize(rw), static_cast<Sint64>(std::string("bytes of animations/hero.json").size()));
  // SDL_RWseek returns the new offset from the start. The text is 9 + 20 = 29 bytes long, so four
  // before the end is offset 25, where "json" begins.
  EXPECT_EQ(SDL_RWseek(rw, -4, RW_SEEK_END), SDL_RWsize(rw) - 4);
  char tail[5] = {};
  EXPECT_EQ(SDL_RWread(rw, tail, 1, 8), 4u);
  EXPECT_STREQ(tail, "json");
  // The caller owns the SDL_RWops that openRW returns and has to close it.
  SDL_RWclose(rw);
  EXPECT_FALSE(store_->openRW("sounds/none.wav", problem));
}

TEST_P(Store, ListsEveryFileAndMessagesNameTheSource) {
  const auto files = store_->files();
  // Nine files from the loop in SetUp plus level1.tmj make ten; folders are not counted. The first
  // and last names show that the list is sorted by full path, not grouped by source order.
  EXPECT_EQ(files.size(), 10u);
  EXPECT_EQ(files.front(), "animations/hero.json");
  EXPECT_EQ(files.back(), "sprites/ui/button.svg");
  // For an archive this gives a path that goes "into" the .pak file. It serves to tell a reader
  // where the content came from and cannot be opened as a file.
  EXPECT_EQ(store_->where("scenes/level1.tmj"), source_ + "/scenes/level1.tmj");
}

// testing::Bool() yields false and true, which become the Folder and Archive variants of each
// test.
INSTANTIATE_TEST_SUITE_P(FolderAndArchive, Store, testing::Bool(),
                         [](const auto& info) { return info.param ? "Archive" : "Folder"; });

TEST(ContentPaths, PathsWrittenInAFileAreRelativeToItsFolder) {
  struct Case {
    const char* written;
    const char* name;  // "" when refused
  };
  const Case cases[] = {
      {"../sprites/bone.png", "sprites/bone.png"},
      {"tiles.tsj", "scenes/tiles.tsj"},
      {"..\\sounds\\pain.ogg", "sounds/pain.ogg"},
      {"./sub/../../sprites/./x.svg", "sprites/x.svg"},
      {"sub//deeper/../y.tx", "scenes/sub/y.tx"},
      {"../../secret.txt", ""},
      {"../sprites/../../secret.txt", ""},
      {"..", ""},
      {"../", ""},
      {"/etc/passwd", ""},
  };
  // "./sub/../../sprites/./x.svg" starts in scenes, enters sub, climbs back to scenes and then to
  // the root, and ends as sprites/x.svg. Climbing is fine as long as it stops at the root;
  // "../../secret.txt" takes one step more and is refused.
  for (const Case& c : cases) {
    std::string name, problem;
    // join needs no open store: it works on the name of the referring file and the text written in
    // it.
    const bool ok = ContentStore::join("scenes/level1.tmj", c.written, name, problem);
    EXPECT_EQ(ok, *c.name != 0) << c.written << ": " << problem;
    if (ok) {
      EXPECT_EQ(name, c.name);
    }
  }
}

/// A folder of content with things in it that the store must not follow or wait on.
class StoreFolder : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureSdl();
    base_ = fs::temp_directory_path() / ("boneyard-storefolder-" + std::to_string(::getpid()));
    root_ = base_ / "content";
    write(root_ / "scenes/level1.tmj", R"({"type": "map", "n": 1})");
    write(base_ / "secret.txt", "outside");
  }
  void TearDown() override { fs::remove_all(base_); }
  std::shared_ptr<ContentStore> open() {
    std::string problem;
    auto store = ContentStore::open(root_.string(), problem);
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(store) << problem;
    return store;
  }
  fs::path base_, root_;
};

TEST_F(StoreFolder, SymbolicLinksPipesAndHugeFilesAreRefusedWithAMessage) {
  fs::create_directories(root_ / "sprites");
  // Named .svg because that extension is tried first, so the find at the end of the test meets
  // this link straight away.
  fs::create_symlink(base_ / "secret.txt", root_ / "sprites" / "leak.svg");
  // secret.txt is an ordinary file when reached through "up"; only the folder on the way is a
  // link, so checking the last component alone would let it pass.
  fs::create_directory_symlink(base_, root_ / "up");
  ASSERT_EQ(::mkfifo((root_ / "scenes" / "pipe.tmj").c_str(), 0600), 0);
  {
    std::ofstream big(root_ / "scenes" / "big.tmj");
    // Seeking to the limit plus one and writing a byte there gives a size of kMaxFileBytes + 2,
    // just over what is allowed.
    big.seekp(static_cast<std::streamoff>(ContentStore::kMaxFileBytes) + 1);
    big << 'x';  // sparse: no disk is filled
  }
  auto store = open();
  struct Case {
    const char* name;
    const char* problem;
  };
  const Case cases[] = {
      {"sprites/leak.svg", "symbolic link"},
      {"up/secret.txt", "symbolic link"},
      {"scenes/pipe.tmj", "not a regular file"},  // answered at once: nobody writes to the pipe
      {"scenes/big.tmj", "more than a content file may be (64 MiB)"},
  };
  for (const Case& c : cases) {
    std::string text, problem;
    EXPECT_FALSE(store->read(c.name, text, problem)) << c.name;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
  }
  std::string file, problem;
  // The lookup by name has to stop at the link as well, with its reason, and not report that there
  // is no such sprite.
  EXPECT_FALSE(store->find(ResourceKind::Sprite, "leak", file, &problem));
  EXPECT_NE(problem.find("\"sprites/leak.svg\" goes through a symbolic link"), std::string::npos) << problem;
}

// The limit is a size a file may have: one of exactly 64 MiB reads whole, one byte more is refused.
TEST_F(StoreFolder, AFileOfExactlyTheSizeLimitIsReadWhole) {
  {
    std::ofstream edge(root_ / "scenes" / "edge.tmj");
    edge.seekp(static_cast<std::streamoff>(ContentStore::kMaxFileBytes) - 1);
    edge << 'x';  // sparse: no disk is filled
  }
  auto store = open();
  std::string text, problem;
  ASSERT_TRUE(store->read("scenes/edge.tmj", text, problem)) << problem;
  EXPECT_EQ(text.size(), ContentStore::kMaxFileBytes);
  EXPECT_EQ(text.back(), 'x');
  SDL_RWops* rw = store->openRW("scenes/edge.tmj", problem);
  ASSERT_TRUE(rw) << problem;
  EXPECT_EQ(SDL_RWsize(rw), static_cast<Sint64>(ContentStore::kMaxFileBytes));
  SDL_RWclose(rw);
}

TEST_F(StoreFolder, ADocumentIsKeptUntilItsFileChangesAndChangesAreReported) {
  auto store = open();
  std::string problem;
  bool malformed = false;
  auto first = store->document("scenes/level1.tmj", problem, malformed);
  ASSERT_TRUE(first) << problem;
  // Comparing the results themselves, not their contents, shows that the kept document is handed
  // out again.
  EXPECT_EQ(store->document("scenes/level1.tmj", problem, malformed), first);  // a revisit parses nothing
  EXPECT_TRUE(store->changedFiles().empty());

  // Saved again at once with the same size: a stamp of whole seconds would miss it.
  write(root_ / "scenes/level1.tmj", R"({"type": "map", "n": 2})");
  // Only the digit differs, so the size cannot give the change away either.
  EXPECT_EQ(store->changedFiles(), std::vector<std::string>{"scenes/level1.tmj"});
  EXPECT_TRUE(store->changedFiles().empty());  // reported once
  auto second = store->document("scenes/level1.tmj", problem, malformed);
  ASSERT_TRUE(second) << problem;
  EXPECT_NE(second, first);
  // The value of n tells which version was parsed: 1 is the text from SetUp, 2 the one just
  // written.
  EXPECT_EQ(second->root().find("n")->integer(), 2);

  write(root_ / "scenes/level1.tmj", "{\n  \"type\": ]");
  EXPECT_FALSE(store->document("scenes/level1.tmj", problem, malformed));
  EXPECT_TRUE(malformed);
  EXPECT_EQ(problem.rfind("malformed JSON at line 2, column 11", 0), 0u) << problem;
}

TEST_F(StoreFolder, AnOverlayAnswersFromItsFirstSource) {
  // This map exists in both sources with a different n, so the value read shows which source
  // answered; extra.svg exists only in the overlay.
  write(base_ / "over/scenes/level1.tmj", R"({"type": "map", "n": 9})");
  write(base_ / "over/sprites/extra.svg", "<svg/>");
  std::string problem;
  auto store = ContentStore::open({(base_ / "over").string(), root_.string()}, problem);
  ASSERT_TRUE(store) << problem;
  std::string text;
  ASSERT_TRUE(store->read("scenes/level1.tmj", text, problem));
  EXPECT_EQ(text, R"({"type": "map", "n": 9})");
  EXPECT_TRUE(store->exists("sprites/extra.svg"));
  // The folder underneath is still mounted for a store of its own.
  auto plain = open();
  ASSERT_TRUE(plain->read("scenes/level1.tmj", text, problem)) << problem;
  EXPECT_EQ(text, R"({"type": "map", "n": 1})");
  EXPECT_FALSE(plain->exists("sprites/extra.svg"));
}

TEST_F(StoreFolder, ABadSourceIsRefusedNamingIt) {
  pack(root_, base_ / "good.pak");
  const auto size = fs::file_size(base_ / "good.pak");
  std::string bytes;
  {
    std::ifstream in(base_ / "good.pak", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // A zip keeps its central directory at the end, so the first half has lost the index of its
  // entries.
  write(base_ / "truncated.pak", bytes.substr(0, size / 2));
  write(base_ / "text.pak", "this is not a zip archive at all, only some words");
  write(base_ / "empty.pak", "");
  // Opening a pipe for reading normally waits for a writer, and there is none, so this source has
  // to be turned down without such a wait.
  ASSERT_EQ(::mkfifo((base_ / "pipe.pak").c_str(), 0600), 0);
  struct Case {
    const char* source;
    const char* problem;
  };
  const Case cases[] = {
      {"truncated.pak", "is not a readable content archive (a zip)"},
      {"text.pak", "is not a readable content archive (a zip)"},
      {"empty.pak", "is not a readable content archive (a zip)"},
      {"pipe.pak", "is neither a folder nor an archive"},
      {"none", "no such folder or archive"},
  };
  for (const Case& c : cases) {
    const std::string source = (base_ / c.source).string();
    std::string problem;
    EXPECT_FALSE(ContentStore::open(source, problem)) << c.source;
    // The message must begin with the full source path, so that with several sources it is clear
    // which one failed.
    EXPECT_EQ(problem.rfind(source + ": ", 0), 0u) << problem;
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.source << ": " << problem;
  }
}

TEST_F(StoreFolder, AnArchiveEntryThatIsNotWhatItsNameSaysIsMalformed) {
  // A map that holds a PNG's bytes, as a packing mistake would leave it.
  write(root_ / "scenes/level1.tmj", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  pack(root_, base_ / "mixed.pak");
  std::string problem;
  auto store = ContentStore::open((base_ / "mixed.pak").string(), problem);
  // The archive itself is well formed, so opening it succeeds; the trouble shows only when the
  // entry is parsed.
  ASSERT_TRUE(store) << problem;
  bool malformed = false;
  EXPECT_FALSE(store->document("scenes/level1.tmj", problem, malformed));
  EXPECT_TRUE(malformed);
  // The first byte, 0x89, cannot begin a JSON value, so parsing stops at the very first column.
  EXPECT_EQ(problem.rfind("malformed JSON at line 1, column 1", 0), 0u) << problem;
}

TEST_F(StoreFolder, AnArchiveWithADamagedEntryGivesAMessageNotGarbage) {
  pack(root_, base_ / "good.pak");
  std::string bytes;
  {
    std::ifstream in(base_ / "good.pak", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Flip bytes in the middle of the map's data, found through the central directory (the local
  // header may leave its sizes to a descriptor after the data): the deflated stream, or the
  // text it holds, no longer reads as what was packed.
  auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  const std::size_t central = bytes.rfind("scenes/level1.tmj") - 46;
  ASSERT_EQ(bytes.compare(central, 4, "PK\x01\x02"), 0);
  const std::size_t packed = u32(central + 20);
  const std::size_t header = u32(central + 42);
  ASSERT_EQ(bytes.compare(header, 4, "PK\x03\x04"), 0);
  const std::size_t data = header + 30 + u16(header + 26) + u16(header + 28);
  ASSERT_GT(packed, 2u);
  for (std::size_t i = data + packed / 2 - 1; i < data + packed / 2 + 1; ++i)
    bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
  write(base_ / "damaged.pak", bytes);
  std::string problem;
  auto store = ContentStore::open((base_ / "damaged.pak").string(), problem);
  if (!store) {
    EXPECT_NE(problem.find("damaged.pak"), std::string::npos) << problem;
    return;
  }
  std::string text;
  bool malformed = false;
  auto doc = store->document("scenes/level1.tmj", problem, malformed);
  if (doc) {
    ADD_FAILURE() << "a damaged entry read as a document";
  } else {
    EXPECT_FALSE(problem.empty());
  }
}

}  // namespace
