// Hot reload: a saved scene file reloads its scene; a broken save leaves the game without a
// scene (and the message in the log) until the fixed file is saved.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/content/store.h"
#include "engine/loader/tiled_loader.h"
#include "engine/loader/watch.h"
#include "tests/engine/content_test_types.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

std::string mapNamed(const std::string& objectName) {
  return R"({"type":"map","layers":[{"type":"objectgroup","objects":[{"id":1,"name":")" + objectName + R"("}]}]})";
}

TEST(ContentWatch, SavingTheActiveSceneReloadsIt) {
  testing_support::ensureSdl();
  const fs::path root = fs::temp_directory_path() / ("boneyard-watch-" + std::to_string(::getpid()));
  fs::create_directories(root / "scenes");
  const fs::path file = root / "scenes" / "level1.tmj";
  std::ofstream(file) << mapNamed("Before");
  const auto store = testing_support::contentAt({root.string()});

  engine::Game game({"Menu", "level1"}, engine::tiledSceneFactory(store, content_test::testRegistry()));
  ASSERT_TRUE(game.loadNow("level1"));
  engine::SceneWatcher watcher(game, *store);
  EXPECT_FALSE(watcher.poll(10.0));  // first look: remembers the file
  EXPECT_FALSE(watcher.poll(10.5));

  std::ofstream(file) << mapNamed("After!");
  EXPECT_FALSE(watcher.poll(10.9));  // checks once a second only
  EXPECT_TRUE(watcher.poll(11.0));
  game.frame(1.0f / 60);
  ASSERT_TRUE(game.scene());
  EXPECT_TRUE(game.scene()->find("After!"));
  EXPECT_FALSE(watcher.poll(12.0));  // unchanged since

  std::ofstream(file) << "{ broken";
  EXPECT_TRUE(watcher.poll(13.0));
  game.frame(1.0f / 60);
  EXPECT_EQ(game.scene(), nullptr);
  ASSERT_FALSE(game.errors().empty());
  EXPECT_NE(game.errors()[0].text().find("malformed JSON"), std::string::npos);

  std::ofstream(file) << mapNamed("Fixed");
  EXPECT_TRUE(watcher.poll(14.0));
  game.frame(1.0f / 60);
  ASSERT_TRUE(game.scene());
  EXPECT_TRUE(game.scene()->find("Fixed"));

  fs::remove_all(root);
}

// A scene is more than its map: saving a template it instances reloads it too.
TEST(ContentWatch, SavingATemplateTheSceneUsesReloadsIt) {
  testing_support::ensureSdl();
  const fs::path root = fs::temp_directory_path() / ("boneyard-watch-tx-" + std::to_string(::getpid()));
  fs::create_directories(root / "scenes");
  fs::create_directories(root / "templates");
  auto templ = [](const std::string& name) {
    return R"({"type":"template","object":{"name":")" + name + R"(","width":32,"height":32}})";
  };
  std::ofstream(root / "templates" / "thing.tx") << templ("Before");
  std::ofstream(root / "scenes" / "level1.tmj")
      << R"({"type":"map","layers":[{"type":"objectgroup","objects":[{"id":1,"template":"../templates/thing.tx"}]}]})";
  const auto store = testing_support::contentAt({root.string()});
  engine::Game game({"Menu", "level1"}, engine::tiledSceneFactory(store, content_test::testRegistry()));
  ASSERT_TRUE(game.loadNow("level1"));
  engine::SceneWatcher watcher(game, *store);
  EXPECT_FALSE(watcher.poll(1.0));

  std::ofstream(root / "templates" / "thing.tx") << templ("After!");  // the same size, at once
  EXPECT_TRUE(watcher.poll(2.0));
  game.frame(1.0f / 60);
  ASSERT_TRUE(game.scene());
  EXPECT_TRUE(game.scene()->find("After!"));
  EXPECT_FALSE(watcher.poll(3.0));
  fs::remove_all(root);
}

}  // namespace
