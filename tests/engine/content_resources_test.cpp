// Resources by name and the content root's fence: absolute paths, "..", and links out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/content/resources.h"

namespace {

namespace fs = std::filesystem;

// Builds a small content tree in a temporary folder, makes it the engine's content root and checks
// what the lookup functions accept, refuse and report. The tree carries its own traps: a secret
// file beside the root, and symbolic links that lead out to it. The root is shared by the whole
// process, so SetUp must install it before a lookup and TearDown must put the old one back. The
// checks compare paths, messages or file text with what is expected.
class Resources : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    base_ = fs::temp_directory_path() / ("boneyard-res-" + std::to_string(::getpid()));
    root_ = base_ / "content";
    for (const char* d : {"sprites", "sounds", "fonts", "animations", "scenes"}) fs::create_directories(root_ / d);
    for (const char* f : {"sprites/bone.svg", "sprites/bone.png", "sprites/flag.png", "sounds/pain.ogg",
                          "sounds/laugh.wav", "sounds/laugh.ogg", "fonts/DejaVuSans.ttf", "animations/hero.json"})
      std::ofstream(root_ / f) << "x";
    std::ofstream(base_ / "secret.txt") << "outside";
    // This link is to a file and the next one to a folder, so the fence has to look at the parent
    // folders of a path as well as at its last component.
    fs::create_symlink(base_ / "secret.txt", root_ / "sprites" / "leak.png");
    fs::create_directory_symlink(base_, root_ / "up");
    old_ = engine::contentRoot();
    engine::setContentRoot(root_.string());
  }
  void TearDown() override {
    engine::setContentRoot(old_);
    // remove_all deletes symbolic links without following them, so "up", which points back at
    // base_, causes no loop.
    fs::remove_all(base_);
  }
  // Folds both outcomes into one string, the path relative to root_ or the problem after "! ", so
  // one EXPECT_EQ can check either. The relative path is worked out from the text alone and
  // resolves no links.
  std::string find(engine::ResourceKind kind, const char* name) {
    std::string path, problem;
    if (!engine::findResource(kind, name, path, &problem)) return "! " + problem;
    return fs::path(path).lexically_relative(root_).generic_string();
  }
  fs::path base_, root_;
  std::string old_;
};

TEST_F(Resources, FindsEachKindByNameInExtensionOrder) {
  using engine::ResourceKind;
  EXPECT_EQ(find(ResourceKind::Sprite, "bone"), "sprites/bone.svg");  // SVG first
  EXPECT_EQ(find(ResourceKind::Sprite, "flag"), "sprites/flag.png");
  EXPECT_EQ(find(ResourceKind::Sound, "pain"), "sounds/pain.ogg");
  EXPECT_EQ(find(ResourceKind::Sound, "laugh"), "sounds/laugh.wav");  // WAV first
  EXPECT_EQ(find(ResourceKind::Font, "DejaVuSans"), "fonts/DejaVuSans.ttf");
  EXPECT_EQ(find(ResourceKind::Animation, "hero"), "animations/hero.json");
  EXPECT_EQ(find(ResourceKind::Sound, "cry"),
            "! no sound named \"cry\" (looked for sounds/cry.wav or sounds/cry.ogg in content/)");
  // There is no leak.svg, so the search goes on to leak.png; the link there must be reported, not
  // passed over as a missing sprite.
  EXPECT_EQ(find(ResourceKind::Sprite, "leak"), "! bad sprite name \"leak\": \"sprites/leak.png\" leads out of content/ (through a symbolic link)");
}

TEST_F(Resources, PathsOutOfContentAreRefused) {
  struct Case {
    const char* path;
    const char* problem;  // "" when accepted
  };
  const Case cases[] = {
      {"sprites/bone.svg", ""},
      {"sprites/missing.svg", ""},  // existence is the caller's question
      {"/etc/passwd", "is an absolute path"},
      {"\\windows\\x", "is an absolute path"},
      {"C:/x", "is an absolute path"},
      {"../secret.txt", "leads out of content/ (a \"..\" component)"},
      {"sprites/../../secret.txt", "a \"..\" component"},
      {"up/secret.txt", "through a symbolic link"},
      {"sprites/leak.png", "through a symbolic link"},
      {"", "empty path"},
  };
  for (const Case& c : cases) {
    std::string out, problem;
    const bool ok = engine::resolveContentPath(c.path, out, problem);
    if (*c.problem == 0) {
      EXPECT_TRUE(ok) << c.path << ": " << problem;
      EXPECT_EQ(out, root_.string() + "/" + c.path);
    } else {
      EXPECT_FALSE(ok) << c.path;
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << ": " << problem;
    }
  }
}

TEST_F(Resources, PathsWrittenInAFileAreRelativeToItsFolder) {
  // The map itself is never created: the result depends on the folder in its path, not on the file
  // being there.
  const std::string map = (root_ / "scenes" / "level1.tmj").string();
  struct Case {
    const char* written;
    const char* relative;  // "" when refused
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
  // "../sprites/../../secret.txt" goes from scenes to the root, into sprites, back to the root and
  // then above it, so it is refused. ".." ends on the root itself, which names no file.
  for (const Case& c : cases) {
    std::string rel, problem;
    const bool ok = engine::contentPathFrom(map, c.written, rel, problem);
    EXPECT_EQ(ok, *c.relative != 0) << c.written << ": " << problem;
    if (ok) {
      EXPECT_EQ(rel, c.relative);
    }
  }
}

}  // namespace

namespace {

// The fence opens a file to prove it inside and leaves it open for the read that follows: a
// file saved again in between (written aside and renamed over, as editors save) is read anew,
// and a pipe in the tree neither holds the fence nor the read.
TEST_F(Resources, AFileSavedAgainAfterTheFenceIsReadAnewAndAPipeHoldsNothing) {
  const fs::path file = root_ / "scenes" / "saved.tmj";
  std::ofstream(file) << "old";
  std::string path, problem, text;
  ASSERT_TRUE(engine::resolveContentPath("scenes/saved.tmj", path, problem)) << problem;
  ASSERT_TRUE(engine::readFile(path, text, problem)) << problem;
  EXPECT_EQ(text, "old");

  engine::forgetContentLookups();
  ASSERT_TRUE(engine::resolveContentPath("scenes/saved.tmj", path, problem)) << problem;
  std::ofstream(root_ / "scenes" / "saved.tmj.new") << "new text";
  // The rename puts a different file under the same path, so a descriptor left open by the resolve
  // above would still read "old".
  fs::rename(root_ / "scenes" / "saved.tmj.new", file);
  ASSERT_TRUE(engine::readFile(path, text, problem)) << problem;
  EXPECT_EQ(text, "new text");

  // Nobody writes to the pipe: it reads as empty, at once, whether the fence opened it or not.
  ASSERT_EQ(::mkfifo((root_ / "scenes" / "pipe.tmj").c_str(), 0600), 0);
  // The first round reads the pipe without asking the fence, the second asks it first; a refusal
  // there is a valid answer too.
  for (int fenced = 0; fenced < 2; ++fenced) {
    engine::forgetContentLookups();
    text = "x";
    if (fenced && !engine::resolveContentPath("scenes/pipe.tmj", path, problem)) continue;
    // A failed read is accepted as well. If it succeeds, text must have lost the "x" set above.
    if (engine::readFile((root_ / "scenes" / "pipe.tmj").string(), text, problem)) {
      EXPECT_EQ(text, "");
    }
  }
}

}  // namespace
