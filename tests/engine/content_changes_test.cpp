// What is kept across loads (file lookups, the fence, parsed maps) is kept only while nothing
// under the content root changed: the kernel's word on changes, every kind of change, at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/content/content_changes.h"
#include "engine/content/resources.h"

namespace {

namespace fs = std::filesystem;

// Runs the engine against a small content folder in the temp directory and changes that folder
// under it. SetUp saves the engine's content root and points it at the new folder, and TearDown
// puts the old root back before deleting the files. The tests then compare contentGeneration()
// before and after each change, and ask the lookups and the path fence about names whose answer
// has just changed. The last test holds the generation still with ContentFreeze while a file is
// edited.
class ContentChanges : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    base_ = fs::temp_directory_path() / ("boneyard-changes-" + std::to_string(::getpid()));
    root_ = base_ / "content";
    fs::remove_all(base_);
    fs::create_directories(root_ / "sprites" / "deep");
    write("sprites/bone.svg");
    write("sprites/deep/rib.svg");
    // This file lies beside content/, not in it, so a link to it from sprites/ leads outside the
    // root.
    std::ofstream(base_ / "secret.svg") << "outside";
    old_ = engine::contentRoot();
    engine::setContentRoot(root_.string());
  }
  void TearDown() override {
    engine::setContentRoot(old_);
    fs::remove_all(base_);
  }
  void write(const std::string& rel, const std::string& text = "x") { std::ofstream(root_ / rel) << text; }
  bool found(const char* name) {
    std::string path;
    return engine::findResource(engine::ResourceKind::Sprite, name, path);
  }
  fs::path base_, root_;
  std::string old_;
};

TEST_F(ContentChanges, EveryKindOfChangeMovesTheGenerationAndNothingElseDoes) {
  const std::uint64_t start = engine::contentGeneration();
  // A generation of 0 means that changes are not watched, so the comparisons below would prove
  // nothing.
  ASSERT_NE(start, 0u) << "changes cannot be watched here: nothing would be kept";
  EXPECT_EQ(engine::contentGeneration(), start);
  found("bone");  // reading is no change
  EXPECT_EQ(engine::contentGeneration(), start);

  // The rows run in this order and build on each other: new.svg is made, renamed to old.svg and
  // then removed, and fresh/ is made, filled, moved into sprites/ and written to there. Moving or
  // dropping a row can break the ones after it.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"an edit in place", [&] { write("sprites/bone.svg", "y"); }},
      {"an edit two folders down", [&] { write("sprites/deep/rib.svg", "y"); }},
      {"a new file", [&] { write("sprites/new.svg"); }},
      {"a new folder", [&] { fs::create_directory(root_ / "fresh"); }},
      {"a file in the new folder", [&] { write("fresh/a.svg"); }},
      {"a rename", [&] { fs::rename(root_ / "sprites/new.svg", root_ / "sprites/old.svg"); }},
      {"a removal", [&] { fs::remove(root_ / "sprites/old.svg"); }},
      {"a permission change",
       [&] { fs::permissions(root_ / "sprites/bone.svg", fs::perms::owner_read, fs::perm_options::replace); }},
      {"a link made", [&] { fs::create_symlink(base_ / "secret.svg", root_ / "sprites/leak.svg"); }},
      {"a folder moved", [&] { fs::rename(root_ / "fresh", root_ / "sprites/fresh"); }},
      {"a file in the moved folder", [&] { write("sprites/fresh/a.svg", "z"); }},
      {"the tree deleted and made again",
       [&] {
         // The root folder itself is replaced here, and the next row writes into its successor, so
         // a change must still be noticed there.
         fs::remove_all(root_);
         fs::create_directories(root_ / "sprites");
       }},
      {"a file in the new tree", [&] { write("sprites/bone.svg"); }},
  };
  std::uint64_t last = engine::contentGeneration();
  for (const auto& [what, change] : changes) {
    change();
    const std::uint64_t now = engine::contentGeneration();
    EXPECT_TRUE(now == 0 || now != last) << what << ": a change not seen";
    last = now;
  }
}

TEST_F(ContentChanges, LookupsAndTheFenceSeeChangesAtOnce) {
  // Asking before the file exists matters: an answer of "not found" kept from this call would make
  // the check after the write fail.
  EXPECT_FALSE(found("new"));
  write("sprites/new.svg");
  EXPECT_TRUE(found("new"));
  fs::remove(root_ / "sprites/new.svg");
  EXPECT_FALSE(found("new"));

  std::string path, problem;
  EXPECT_TRUE(engine::resolveContentPath("sprites/bone.svg", path, problem)) << problem;
  EXPECT_TRUE(engine::contentFileExists(path));
  // The same name, now a link leading out of content/.
  fs::remove(root_ / "sprites/bone.svg");
  // This path was resolved successfully just above, so a kept answer would still let it through.
  fs::create_symlink(base_ / "secret.svg", root_ / "sprites/bone.svg");
  EXPECT_FALSE(engine::resolveContentPath("sprites/bone.svg", path, problem));
  EXPECT_NE(problem.find("through a symbolic link"), std::string::npos) << problem;
}

TEST_F(ContentChanges, AFreezeHoldsTheGenerationUntilItEnds) {
  const std::uint64_t before = engine::contentGeneration();
  ASSERT_NE(before, 0u);
  {
    const engine::ContentFreeze load;
    write("sprites/bone.svg", "edited during the load");
    EXPECT_EQ(engine::contentGeneration(), before);
    // Both freezes end at the closing brace, the nested one first. Only after that must the edit
    // made meanwhile show in the generation.
    const engine::ContentFreeze nested;
    EXPECT_EQ(engine::contentGeneration(), before);
  }
  EXPECT_NE(engine::contentGeneration(), before);
}

}  // namespace
