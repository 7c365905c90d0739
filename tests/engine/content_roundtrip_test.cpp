// A round trip through the real editor: Debian's Tiled opens our fixture maps and writes them
// back (`tiled --export-map json IN OUT`); what it writes must load into the same scene as what
// we wrote. This is what a level designer does when opening and saving a scene.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/content/store.h"
#include "engine/loader/tiled_loader.h"
#include "tests/engine/content_test_types.h"
#include "tests/support/harness.h"

namespace {

namespace fs = std::filesystem;

bool haveTiled() { return std::system("command -v tiled >/dev/null 2>&1") == 0; }

std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ContentRoundTrip, MapsSavedByTiledLoadTheSame) {
  if (!haveTiled()) GTEST_SKIP() << "the Tiled editor (Debian package tiled, see tools/install-deps) is not installed";
  // A copy of the fixture content, so Tiled writes next to the originals and relative paths
  // (templates, prefabs, files) mean the same in both maps.
  const fs::path root = fs::temp_directory_path() / ("boneyard-tiled-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::copy(BONEYARD_TEST_FIXTURES "/content", root, fs::copy_options::recursive);
  const auto store = testing_support::contentAt({root.string()});

  auto load = [&](const fs::path& map) {
    std::vector<engine::ContentError> errors;
    auto scene = engine::loadTiledScene(store, map.lexically_relative(root).generic_string(), "basic", 1,
                                        content_test::testRegistry(), errors);
    for (const auto& e : errors) ADD_FAILURE() << e.text();
    return scene ? content_test::describe(*scene) : std::string("(refused)");
  };
  auto tiledSaves = [&](const fs::path& in, const fs::path& out) {
    const std::string command = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=" + root.string() +
                                " HOME=" + root.string() + " tiled --export-map json '" + in.string() + "' '" +
                                out.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(fs::exists(out));
    EXPECT_NE(slurp(in), slurp(out)) << "Tiled wrote " << in << " unchanged: the test proves nothing";
  };

  const fs::path scene = root / "scenes" / "basic.tmj";
  const fs::path prefab = root / "prefabs" / "pair.tmj";
  const std::string ours = load(scene);
  ASSERT_GT(std::count(ours.begin(), ours.end(), '\n'), 8) << ours;

  // The scene as Tiled saves it (next to ours, so its relative paths mean the same).
  const fs::path saved = root / "scenes" / "basic.tiled.tmj";
  tiledSaves(scene, saved);
  EXPECT_EQ(load(saved), ours);

  // And the prefab it instances, saved by Tiled in place.
  const fs::path savedPrefab = root / "prefabs" / "pair.tiled.tmj";
  tiledSaves(prefab, savedPrefab);
  fs::rename(savedPrefab, prefab);
  EXPECT_EQ(load(saved), ours);
  EXPECT_EQ(load(scene), ours);

  fs::remove_all(root);
}

}  // namespace
