// Parsed maps kept on disk between runs: a map read again in a new run (its parses in memory
// forgotten) comes from the cache; an edited map, or a damaged or cut cache file, is parsed
// from its text and the cache file made again, one per map.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/content/document_cache.h"
#include "engine/content/resources.h"
#include "engine/content/tiled_loader.h"
#include "tests/engine/content_test_types.h"

namespace {

namespace fs = std::filesystem;
using namespace content_test;

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> cacheFiles(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
  return out;
}

TEST(DocumentCache, AMapReadInANewRunComesFromTheCacheUntilItsTextChanges) {
  const fs::path root = fs::temp_directory_path() / ("boneyard-doccache-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "content/scenes");
  const fs::path cache = root / "cache";
  const std::string oldRoot = engine::contentRoot();
  const std::string oldCache = engine::documentCacheFolder();
  engine::setContentRoot((root / "content").string());
  engine::setDocumentCacheFolder(cache.string());

  // Sixty objects: big enough to be worth keeping. The first one's x marks the text.
  auto map = [](int x) {
    std::string objects;
    for (int id = 1; id <= 60; ++id) {
      objects += std::string(id > 1 ? "," : "") + R"({"id":)" + std::to_string(id) + R"(,"name":"Thing)" +
                 std::to_string(id) + R"(","x":)" + std::to_string(id == 1 ? x : id * 32) +
                 R"(,"y":0,"width":32,"height":32,"properties":[{"name":"FxBody","propertytype":"FxBody",)"
                 R"("type":"class","value":{"mass":)" + std::to_string(id) + "}}]}";
    }
    return R"({"type":"map","layers":[{"type":"objectgroup","name":"L","objects":[)" + objects + "]}]}";
  };
  const fs::path file = root / "content/scenes/kept.tmj";
  auto write = [](const fs::path& f, const std::string& text) { std::ofstream(f, std::ios::binary | std::ios::trunc) << text; };

  struct Step {
    const char* what;
    int x;                          // the map written (0: left as it is)
    void (*damage)(const fs::path&);  // done to the cache file first, if any
    int hits, writes;               // expected of this load
  };
  const std::vector<Step> steps = {
      {"first run", 64, nullptr, 0, 1},
      {"a new run", 0, nullptr, 1, 0},
      {"the map edited (same size)", 96, nullptr, 0, 1},
      {"a new run after the edit", 0, nullptr, 1, 0},
      {"the cache file damaged", 0,
       [](const fs::path& f) {
         std::string bytes = readAll(f);
         for (std::size_t i = bytes.size() / 2; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5a);
         std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
       },
       0, 1},
      {"the cache file cut short", 0, [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) / 3); }, 0, 1},
      {"the cache file emptied", 0, [](const fs::path& f) { fs::resize_file(f, 0); }, 0, 1},
      {"a new run after the mending", 0, nullptr, 1, 0},
  };
  int x = 0;
  for (const Step& step : steps) {
    if (step.x) write(file, map(x = step.x));
    if (step.damage) {
      ASSERT_EQ(cacheFiles(cache).size(), 1u) << step.what;
      step.damage(cacheFiles(cache).front());
    }
    engine::forgetParsedContent();
    const long long hits = engine::documentCacheHits(), writes = engine::documentCacheWrites();
    std::vector<engine::ContentError> errors;
    auto scene = engine::loadTiledScene(file.string(), "kept", 0, testRegistry(), errors);
    ASSERT_TRUE(scene) << step.what << ": " << (errors.empty() ? "" : errors.front().text());
    EXPECT_EQ(scene->objects().size(), 60u) << step.what;
    EXPECT_NEAR(scene->find("Thing1")->position().x, (x + 16) / 32.0f, 1e-4) << step.what;
    EXPECT_EQ(scene->find("Thing60")->getComponent<FxBody>()->mass, 60) << step.what;
    EXPECT_EQ(engine::documentCacheHits() - hits, step.hits) << step.what;
    EXPECT_EQ(engine::documentCacheWrites() - writes, step.writes) << step.what;
    EXPECT_EQ(cacheFiles(cache).size(), 1u) << step.what << ": one cache file per map";
  }

  engine::forgetParsedContent();
  engine::setDocumentCacheFolder(oldCache);
  engine::setContentRoot(oldRoot);
  fs::remove_all(root);
}

}  // namespace
