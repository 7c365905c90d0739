// Hostile and damaged archives: each bad entry gets a message of its own, an archive of too
// many entries is refused before it is mounted, and an archive replaced while it is open is
// still read as it was when opened.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "engine/content/store.h"
#include "tests/support/harness.h"
#include "tests/support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using engine::ContentStore;
using testing_support::ZipEntry;

class Archive : public testing::Test {
 protected:
  void SetUp() override {
    testing_support::ensureSdl();
    base_ = fs::temp_directory_path() / ("boneyard-archive-" + std::to_string(::getpid()));
    fs::create_directories(base_);
  }
  void TearDown() override { fs::remove_all(base_); }
  std::shared_ptr<ContentStore> open(const char* file, std::string& problem) {
    return ContentStore::open((base_ / file).string(), problem);
  }
  fs::path base_;
};

TEST_F(Archive, EachEntryTheStoreCannotReadSaysWhy) {
  struct Case {
    const char* what;
    ZipEntry entry;
    const char* problem;  // what read() and find() say of sprites/x.svg
  };
  auto entry = [](std::string data, std::uint16_t method, std::uint32_t size, std::uint32_t mode) {
    return ZipEntry{"sprites/x.svg", std::move(data), method, size, mode};
  };
  const Case cases[] = {
      {"bzip2", entry("BZh91AY&SY", 12, UINT32_MAX, 0100644), "is packed with bzip2 (zip method 12)"},
      {"LZMA", entry("\x09\x14\x05\x00", 14, UINT32_MAX, 0100644), "is packed with LZMA (zip method 14)"},
      {"a link", entry("../secret", 0, UINT32_MAX, 0120777), "is a symbolic link in the archive"},
      {"stored, two sizes", entry("0123456789", 0, 100000, 0100644),
       "is damaged in the archive: stored as it is, yet its header gives it two sizes (10 and 100000 bytes)"},
      {"deflate that does not inflate", entry("\xff\xff\xff\xff not deflate", 8, 64, 0100644),
       "is damaged in the archive: it does not read back as the 64 bytes its header gives"},
      {"deflate shorter than it says", entry(std::string("\x03\x00", 2), 8, 5000, 0100644),
       "is damaged in the archive: it does not read back as the 5000 bytes its header gives"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::writeZip(base_ / "bad.pak", {{"sprites/good.svg", "<svg/>"}, c.entry});
    std::string problem;
    auto store = open("bad.pak", problem);
    ASSERT_TRUE(store) << problem;
    std::string text;
    EXPECT_TRUE(store->read("sprites/good.svg", text, problem)) << problem;
    EXPECT_FALSE(store->read("sprites/x.svg", text, problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    EXPECT_TRUE(text.empty());
    // What the central directory shows is said before anything is read; damaged data when it is.
    const bool seenAtMount = std::string_view(c.problem).find("does not read back") == std::string_view::npos;
    SDL_RWops* rw = store->openRW("sprites/x.svg", problem);
    EXPECT_EQ(rw == nullptr, seenAtMount);
    if (rw) {
      SDL_RWclose(rw);
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    std::string file;
    EXPECT_EQ(store->find(engine::ResourceKind::Sprite, "x", file, &problem), !seenAtMount);
    if (seenAtMount) {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

TEST_F(Archive, EntriesThatAreNotContentNamesAreLeftOut) {
  // "sounds/" and "sounds//pain.wav" hold an empty part: PhysFS lists it inside the folder it
  // names, so a walk that took it for a folder of its own went round that folder without end.
  for (const char* name : {".", "./", "scenes/.", "..", "", "./scenes/level1.tmj", "sounds/", "sounds//pain.wav"}) {
    SCOPED_TRACE(name);
    testing_support::writeZip(base_ / "dots.pak", {{"sprites/a.svg", "<svg/>"}, {name, "x"}});
    std::string problem;
    auto store = open("dots.pak", problem);
    ASSERT_TRUE(store) << problem;
    EXPECT_EQ(store->files(), std::vector<std::string>{"sprites/a.svg"});
    std::string text;
    EXPECT_TRUE(store->read("sprites/a.svg", text, problem)) << problem;
    EXPECT_EQ(text, "<svg/>");
  }
}

TEST_F(Archive, TooManyEntriesAreRefusedBeforeMounting) {
  std::vector<ZipEntry> entries;
  for (std::uint64_t k = 0; k <= ContentStore::kMaxArchiveEntries; ++k)
    entries.push_back({"e/" + std::to_string(k), ""});
  testing_support::writeZip(base_ / "over.pak", entries);
  entries.pop_back();
  testing_support::writeZip(base_ / "at.pak", entries);
  // A count past what 16 bits hold, as a zip64 end record gives it (no entries behind it).
  testing_support::writeZip(base_ / "zip64.pak", {}, 200000);
  std::string problem;
  EXPECT_TRUE(open("at.pak", problem)) << problem;
  const std::string limit =
      " entries, more than a content archive may (" + std::to_string(ContentStore::kMaxArchiveEntries) + ")";
  EXPECT_FALSE(open("over.pak", problem));
  EXPECT_EQ(problem,
            (base_ / "over.pak").string() + ": holds " + std::to_string(ContentStore::kMaxArchiveEntries + 1) + limit);
  EXPECT_FALSE(open("zip64.pak", problem));
  EXPECT_EQ(problem, (base_ / "zip64.pak").string() + ": holds 200000" + limit);
}

TEST_F(Archive, AnOpenArchiveKeepsReadingTheFileItOpened) {
  testing_support::writeZip(base_ / "content.pak",
                            {{"scenes/a.tmj", R"({"type": "map", "v": 1})"}, {"scenes/b.tmj", "the first b"}});
  std::string problem;
  auto store = open("content.pak", problem);
  ASSERT_TRUE(store) << problem;
  std::string text;
  ASSERT_TRUE(store->read("scenes/a.tmj", text, problem)) << problem;
  // A build or an update puts a new archive in its place by rename: other sizes, other offsets.
  testing_support::writeZip(base_ / "next.pak", {{"sprites/new.svg", std::string(300, 'n')},
                                                 {"scenes/a.tmj", R"({"type": "map", "v": 2, "more": true})"},
                                                 {"scenes/b.tmj", "the second b, longer"}});
  fs::rename(base_ / "next.pak", base_ / "content.pak");
  ASSERT_TRUE(store->read("scenes/b.tmj", text, problem)) << problem;
  EXPECT_EQ(text, "the first b");
  ASSERT_TRUE(store->read("scenes/a.tmj", text, problem)) << problem;
  EXPECT_EQ(text, R"({"type": "map", "v": 1})");
  EXPECT_FALSE(store->exists("sprites/new.svg"));
  // A store opened now reads the new one.
  auto fresh = open("content.pak", problem);
  ASSERT_TRUE(fresh) << problem;
  ASSERT_TRUE(fresh->read("scenes/b.tmj", text, problem)) << problem;
  EXPECT_EQ(text, "the second b, longer");
}

}  // namespace
