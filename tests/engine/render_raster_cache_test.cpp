// The sprite raster cache on disk: a raster is made once, read back after, and a file that is
// corrupt, stale or cannot be written never changes what is drawn.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/platform/log.h"
#include "engine/render/raster_cache.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
    "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";

struct RasterCache : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("boneyard-raster-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string svg = (dir / "art.svg").string();
  fs::path cache = dir / "cache";

  void SetUp() override {
    fs::create_directories(dir);
    std::ofstream(svg) << kSvg;
    engine::setSpriteCacheFolder(cache.string());
  }
  void TearDown() override {
    engine::setSpriteCacheFolder("");
    fs::remove_all(dir);
  }
  /// The one cache file (the test makes one raster at a time).
  fs::path cacheFile() const {
    for (const auto& e : fs::directory_iterator(cache)) return e.path();
    return {};
  }
  /// Rasterises and says whether it came from the cache; the left half must be opaque red, the right clear.
  bool raster(bool& fromCache) {
    const long long hits = engine::spriteCacheHits();
    bool opaque = true;
    SDL_Surface* s = engine::rasteriseSvg(svg, "art", 40, 20, &opaque);
    if (!s) return false;
    fromCache = engine::spriteCacheHits() != hits;
    auto at = [&](int x, int y) { return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x]; };
    const bool ok = s->w == 40 && s->h == 20 && s->format->format == SDL_PIXELFORMAT_ARGB8888 &&
                    at(5, 10) == 0xFFFF0000u && (at(35, 10) >> 24) == 0 && !opaque;
    SDL_FreeSurface(s);
    return ok;
  }
};

TEST_F(RasterCache, ARasterIsMadeOnceThenRead) {
  bool cached = true;
  ASSERT_TRUE(raster(cached));
  EXPECT_FALSE(cached);
  ASSERT_TRUE(fs::exists(cacheFile()));
  EXPECT_NE(cacheFile().filename().string().find("art-40x20-"), std::string::npos);
  ASSERT_TRUE(raster(cached));
  EXPECT_TRUE(cached);
}

TEST_F(RasterCache, ACorruptOrStaleFileIsIgnoredAndWrittenAgain) {
  bool cached = true;
  ASSERT_TRUE(raster(cached));
  const fs::path file = cacheFile();
  const auto size = fs::file_size(file);
  struct Damage {
    const char* what;
    void (*apply)(const fs::path&, std::uintmax_t);
  };
  const Damage damages[] = {
      {"a pixel changed", [](const fs::path& f, std::uintmax_t n) {
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         io.seekp(static_cast<std::streamoff>(n - 3));
         io.put('\x55');
       }},
      {"cut short", [](const fs::path& f, std::uintmax_t n) { fs::resize_file(f, n / 2); }},
      {"not a raster", [](const fs::path& f, std::uintmax_t) { std::ofstream(f, std::ios::trunc) << "hello"; }},
  };
  for (const Damage& d : damages) {
    d.apply(file, size);
    ASSERT_TRUE(raster(cached)) << d.what;
    EXPECT_FALSE(cached) << d.what << ": rasterised again";
    EXPECT_EQ(fs::file_size(file), size) << d.what << ": written again";
    ASSERT_TRUE(raster(cached));
    EXPECT_TRUE(cached) << d.what;
  }
  // An edited SVG has another hash: its old raster is never read.
  std::ofstream(svg, std::ios::trunc) << std::string(kSvg).replace(std::strlen(kSvg) - 6, 0, "<!---->");
  ASSERT_TRUE(raster(cached));
  EXPECT_FALSE(cached);
}

TEST_F(RasterCache, AFolderThatCannotBeWrittenIsLoggedOnceAndRastersStillCome) {
  std::ofstream(cache.string()) << "a file where the folder should be";
  engine::LogCapture log;
  bool cached = true;
  ASSERT_TRUE(raster(cached));
  ASSERT_TRUE(raster(cached));
  EXPECT_FALSE(cached);
  int lines = 0;
  for (const auto& l : log.lines()) lines += l.find("sprite cache") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

}  // namespace
