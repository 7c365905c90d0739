// The sprite raster cache on disk: a raster is made once, read back after, and a file that is
// corrupt, stale or cannot be written never changes what is drawn.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/log.h"
#include "engine/render/raster_cache.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
    "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";

struct RasterCache : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("boneyard-raster-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  engine::SvgFile svg = engine::svgFromBytes(kSvg);  // the bytes the renderer reads from the store
  fs::path cache = dir / "cache";

  void SetUp() override {
    fs::create_directories(dir);
    engine::setSpriteCacheFolder(cache.string());
  }
  /// The art edited: the same picture from other bytes.
  void edit(const char* comment) {
    svg = engine::svgFromBytes(std::string(kSvg).replace(std::strlen(kSvg) - 6, 0, comment));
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
  std::vector<std::string> cacheFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(cache)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  /// Whether `w` x `h` pixels, `pitch` bytes apart, are the art: the left half opaque red, the right clear.
  static bool isArt(const void* pixels, int pitch, int w, int h) {
    auto at = [&](int x, int y) {
      return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(pixels) + y * pitch)[x];
    };
    return at(w / 8, h / 2) == 0xFFFF0000u && (at(w - 1 - w / 8, h / 2) >> 24) == 0 &&
           at(w / 2 - 1, h - 1) == 0xFFFF0000u;
  }
  /// Rasterises at w x h (twice the SVG's size by default) and says whether it came from the cache.
  bool raster(bool& fromCache, int w = 40, int h = 20) {
    const long long hits = engine::spriteCacheHits();
    bool opaque = true;
    SDL_Surface* s = engine::rasteriseSvg(svg, "art", w, h, &opaque);
    if (!s) return false;
    fromCache = engine::spriteCacheHits() != hits;
    const bool ok = s->w == w && s->h == h && s->format->format == SDL_PIXELFORMAT_ARGB8888 &&
                    isArt(s->pixels, s->pitch, w, h) && !opaque;
    SDL_FreeSurface(s);
    return ok;
  }
};

/// Changes the byte at `offset` of `file`.
void flipByte(const fs::path& file, std::uintmax_t offset) {
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  io.seekg(static_cast<std::streamoff>(offset));
  const char was = static_cast<char>(io.get());
  io.seekp(static_cast<std::streamoff>(offset));
  io.put(static_cast<char>(was ^ 0x55));
}

/// Exchanges the four-byte pixels at `a` and `b` of `file`.
void swapPixels(const fs::path& file, std::streamoff a, std::streamoff b) {
  std::fstream io(file, std::ios::in | std::ios::out | std::ios::binary);
  char pa[4], pb[4];
  io.seekg(a);
  io.read(pa, 4);
  io.seekg(b);
  io.read(pb, 4);
  io.seekp(a);
  io.write(pb, 4);
  io.seekp(b);
  io.write(pa, 4);
}

TEST_F(RasterCache, ARasterIsMadeOnceThenRead) {
  bool cached = true;
  ASSERT_TRUE(raster(cached));
  EXPECT_FALSE(cached);
  ASSERT_TRUE(fs::exists(cacheFile()));
  EXPECT_NE(cacheFile().filename().string().find("art-40x20-"), std::string::npos);
  ASSERT_TRUE(raster(cached));
  EXPECT_TRUE(cached);
}

// A raster worker's raster (engine/render/raster_workers.h) is the file the main thread writes,
// byte for byte, and supersedes an edited sprite's old one the same way; one finished after the
// program began to stop (cancel set) is given but not written; and a worker reads what is there.
TEST_F(RasterCache, AWorkersRasterIsTheFileTheMainThreadWritesAndAStoppedOneIsNotWritten) {
  bool cached = true;
  ASSERT_TRUE(raster(cached, 80, 40));
  const fs::path mainThread = dir / "main-thread.rgba";
  fs::rename(cacheFile(), mainThread);
  edit("<!-- old -->");
  ASSERT_TRUE(raster(cached));  // 40x20 from the old bytes: the worker's edited one replaces it
  edit("<!-- edited -->");
  const std::vector<std::string> before = cacheFiles();
  const std::string folder = engine::spriteCacheFolder();
  std::atomic<bool> cancel{false};
  auto onWorker = [&](int w, int h, bool& fromCache) {
    const long long hits = engine::spriteCacheHits();
    bool opaque = true;
    std::pair<std::string, std::string> failed;
    SDL_Surface* s = nullptr;
    std::thread([&] {
      s = engine::rasteriseSvgOnThisThread(folder, svg, "art", w, h, &opaque, &cancel, &failed);
    }).join();
    fromCache = engine::spriteCacheHits() != hits;
    const bool ok = s && s->w == w && s->h == h && isArt(s->pixels, s->pitch, w, h) && !opaque && failed.first.empty();
    if (s) SDL_FreeSurface(s);
    return ok;
  };
  cancel = true;
  ASSERT_TRUE(onWorker(40, 20, cached));
  EXPECT_FALSE(cached);
  EXPECT_EQ(cacheFiles(), before) << "made after the stop began: not written";
  cancel = false;
  ASSERT_TRUE(onWorker(40, 20, cached));
  EXPECT_FALSE(cached);
  const std::vector<std::string> edited = cacheFiles();
  ASSERT_EQ(edited.size(), 1u) << "the old bytes' raster of that size superseded";
  EXPECT_NE(edited, before);
  svg = engine::svgFromBytes(kSvg);
  ASSERT_TRUE(onWorker(80, 40, cached));
  EXPECT_FALSE(cached);
  for (const std::string& name : cacheFiles()) {
    if (name.rfind("art-80x40-", 0) != 0) continue;
    std::ifstream a(cache / name, std::ios::binary), b(mainThread, std::ios::binary);
    const std::string worker((std::istreambuf_iterator<char>(a)), {}), main((std::istreambuf_iterator<char>(b)), {});
    EXPECT_TRUE(!worker.empty() && worker == main) << "the same bytes as the main thread's";
  }
  ASSERT_TRUE(onWorker(80, 40, cached));
  EXPECT_TRUE(cached) << "a worker reads the cache first";
  ASSERT_TRUE(raster(cached, 80, 40));
  EXPECT_TRUE(cached) << "and the main thread reads the worker's file";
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
  constexpr std::uintmax_t kVersionAt = 8;  // after the magic
  constexpr std::streamoff kPixelsAt = 48;  // after the header: the top left pixel, red
  const Damage damages[] = {
      {"a pixel changed", [](const fs::path& f, std::uintmax_t n) { flipByte(f, n - 3); }},
      {"cut short", [](const fs::path& f, std::uintmax_t n) { fs::resize_file(f, n / 2); }},
      {"a byte too many",
       [](const fs::path& f, std::uintmax_t) { std::ofstream(f, std::ios::app | std::ios::binary) << 'x'; }},
      {"two pixels swapped (a red one and a clear one 32 bytes on, so every sum of the words stays)",
       [](const fs::path& f, std::uintmax_t) { swapPixels(f, kPixelsAt, kPixelsAt + 128); }},
      {"written by the version before",
       [](const fs::path& f, std::uintmax_t) {
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         io.seekp(kVersionAt);
         const std::uint32_t before = 2;
         io.write(reinterpret_cast<const char*>(&before), sizeof before);
       }},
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
  // A whole raster of a larger size under this size's name (crafted, or copied by hand): its
  // header would size the texture (8192 x 8192 for a 140 x 140 sprite took 800 MB). Ignored.
  const fs::path small = file;
  fs::rename(small, dir / "kept");
  ASSERT_TRUE(raster(cached, 80, 40));
  fs::rename(cacheFile(), small);
  ASSERT_TRUE(raster(cached)) << "the 80 x 40 raster is not taken for 40 x 20";
  EXPECT_FALSE(cached);
  EXPECT_EQ(fs::file_size(small), size) << "written again at its own size";

  // An edited SVG has another hash: its old raster is never read.
  edit("<!---->");
  ASSERT_TRUE(raster(cached));
  EXPECT_FALSE(cached);
}

TEST_F(RasterCache, DamageAnywhereInALargeRasterIsFound) {
  // 400 x 200 pixels: the rows are read and checked in several pieces.
  bool cached = true;
  ASSERT_TRUE(raster(cached, 400, 200));
  const fs::path file = cacheFile();
  const auto size = fs::file_size(file);
  ASSERT_GT(size, 300000u);
  for (const std::uintmax_t at : {std::uintmax_t{48}, size / 2, size - 1}) {
    flipByte(file, at);
    ASSERT_TRUE(raster(cached, 400, 200)) << "byte " << at;
    EXPECT_FALSE(cached) << "byte " << at << " changed: rasterised again";
    ASSERT_TRUE(raster(cached, 400, 200));
    EXPECT_TRUE(cached) << "byte " << at;
  }
}

TEST_F(RasterCache, ARasterGoesStraightIntoTheCallersMemoryAndADamagedOneIsRasterisedThere) {
  const engine::SvgFile& art = svg;
  // Rows 4 bytes longer than the pixels, as a texture's may be.
  std::vector<std::vector<Uint32>> rooms;
  int asked = 0;
  auto rows = [&](int w, int h, int& pitch) -> void* {
    ++asked;
    pitch = (w + 1) * 4;
    rooms.emplace_back(static_cast<std::size_t>((w + 1) * h), 0xDEADBEEFu);
    return rooms.back().data();
  };
  const auto into = [&](bool& fromCache) {
    asked = 0;
    rooms.clear();
    const long long hits = engine::spriteCacheHits();
    bool opaque = true;
    const bool ok = engine::rasteriseSvgInto(art, "art", 40, 20, rows, &opaque);
    fromCache = engine::spriteCacheHits() != hits;
    return ok && !opaque && isArt(rooms.back().data(), 41 * 4, 40, 20);
  };
  bool cached = true;
  ASSERT_TRUE(into(cached));
  EXPECT_FALSE(cached);
  EXPECT_EQ(asked, 1);
  ASSERT_TRUE(into(cached));
  EXPECT_TRUE(cached);
  EXPECT_EQ(asked, 1);
  // A damaged pixel is found after the rows were read into the room: rasterised into a room
  // asked for again.
  flipByte(cacheFile(), fs::file_size(cacheFile()) - 3);
  ASSERT_TRUE(into(cached));
  EXPECT_FALSE(cached);
  EXPECT_EQ(asked, 2);
  // No room: nothing to read into, and a failure rather than a crash.
  auto none = [](int, int, int&) -> void* { return nullptr; };
  EXPECT_FALSE(engine::rasteriseSvgInto(art, "art", 40, 20, none));
}

TEST_F(RasterCache, ARasterReplacesOnlyTheOnesOfItsSpriteAndSizeMadeFromOtherBytes) {
  bool cached = true;
  ASSERT_TRUE(raster(cached));
  ASSERT_TRUE(raster(cached, 80, 40));
  SDL_FreeSurface(engine::rasteriseSvg(svg, "artist", 40, 20));  // a name that begins like this one
  const std::vector<std::string> before = cacheFiles();
  ASSERT_EQ(before.size(), 3u);
  edit("<!-- edited -->");
  ASSERT_TRUE(raster(cached));
  ASSERT_FALSE(cached);
  const std::vector<std::string> after = cacheFiles();
  ASSERT_EQ(after.size(), 3u) << "the 40x20 raster of the old bytes is gone";
  auto has = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  int kept = 0;
  for (const std::string& name : before) kept += has(after, name);
  EXPECT_EQ(kept, 2) << "art at 80x40 and artist stay";
  for (const std::string& name : before) {
    if (name.rfind("art-40x20-", 0) == 0) {
      EXPECT_FALSE(has(after, name));
    }
  }
}

// A window resized thirty times asks each sprite at thirty sizes: the folder keeps the dozen
// written last of each sprite, the rest are dropped (and rasterised again when asked again),
// and another sprite whose name begins the same keeps its own.
TEST_F(RasterCache, TheFolderKeepsADozenSizesOfASpriteWrittenLast) {
  SDL_FreeSurface(engine::rasteriseSvg(svg, "art-big", 40, 20));
  SDL_FreeSurface(engine::rasteriseSvg(svg, "artist", 40, 20));
  bool cached = true;
  for (int size = 0; size < 30; ++size) ASSERT_TRUE(raster(cached, 40 + 2 * size, 20 + size));
  int art = 0, others = 0;
  for (const std::string& name : cacheFiles())
    (name.rfind("art-", 0) == 0 && name.rfind("art-big", 0) != 0 ? art : others)++;
  EXPECT_EQ(art, 12);
  EXPECT_EQ(others, 2);
  ASSERT_TRUE(raster(cached, 40 + 2 * 29, 20 + 29));
  EXPECT_TRUE(cached) << "the last size written is read";
  ASSERT_TRUE(raster(cached, 40, 20));
  EXPECT_FALSE(cached) << "the first was dropped: rasterised again";
}

TEST_F(RasterCache, ASpriteInAFolderHasRastersOfItsOwn) {
  // "ui/art" is kept in the cache folder itself, under a name no other sprite's can take:
  // "ui_art" made from other bytes neither replaces it nor is replaced.
  SDL_FreeSurface(engine::rasteriseSvg(svg, "ui_art", 40, 20));
  edit("<!-- another -->");
  SDL_Surface* s = engine::rasteriseSvg(svg, "ui/art", 40, 20);
  ASSERT_NE(s, nullptr);
  SDL_FreeSurface(s);
  const std::vector<std::string> files = cacheFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].rfind("ui+art-40x20-", 0), 0u) << files[0];
  EXPECT_EQ(files[1].rfind("ui_art-40x20-", 0), 0u) << files[1];
  const long long hits = engine::spriteCacheHits();
  SDL_FreeSurface(engine::rasteriseSvg(svg, "ui/art", 40, 20));
  EXPECT_EQ(engine::spriteCacheHits(), hits + 1) << "read back";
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
