// A window's rasters with an empty raster cache: the first frame draws quick stand-ins, raster
// workers make the full rasters and write them to the disk cache, and the frames after draw
// those; a screenshot waits for them; quitting never waits for a raster still being made.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/raster_cache.h"
#include "engine/render/raster_workers.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/runner/runner.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/harness.h"

namespace fs = std::filesystem;

namespace {

/// A scratch folder of the test's own, set as the raster cache; removed at the end.
struct ScratchCache {
  fs::path dir;
  std::string before = engine::spriteCacheFolder();
  explicit ScratchCache(const std::string& tag)
      : dir(fs::temp_directory_path() / ("boneyard-refine-" + std::to_string(::getpid()) + "-" + tag)) {
    fs::remove_all(dir);
    engine::setSpriteCacheFolder(dir.string());
  }
  ~ScratchCache() {
    engine::setSpriteCacheFolder(before);
    fs::remove_all(dir);
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

/// The camera over the fixture's hills, two of its heroes (one tinted, so copies are asked of
/// its raster) and a row of ground.
void sprites(engine::Scene& s) {
  auto& cam = s.createObject("Camera");
  cam.setPosition({0, 0, -10});
  auto& c = cam.addComponent<engine::Camera>();
  c.size = 5;
  c.background = {0.1f, 0.1f, 0.2f, 1};
  c.backgroundSprite = "hills";
  for (int i = -4; i <= 4; ++i) {
    auto& g = s.createObject("Ground");
    g.setPosition({static_cast<float>(i), -2, 0});
    auto& r = g.addComponent<engine::SpriteRenderer>();
    r.sprite = "ground";
    r.width = r.height = 1;
  }
  for (float x : {-2.0f, 2.0f}) {
    auto& hero = s.createObject("Hero");
    hero.setPosition({x, 0, 0});
    auto& r = hero.addComponent<engine::SpriteRenderer>();
    r.sprite = "hero";
    r.width = r.height = 2;
    if (x > 0) r.color = {1, 0.5f, 0.5f, 1};
  }
}

/// The pixels of `target`, an ARGB8888 image, row after row.
std::vector<Uint32> pixels(SDL_Surface* target) {
  std::vector<Uint32> out;
  for (int y = 0; y < target->h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(target->pixels) + y * target->pitch);
    out.insert(out.end(), row, row + target->w);
  }
  return out;
}

struct Offscreen {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 360, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
  std::unique_ptr<engine::Renderer> renderer = std::make_unique<engine::Renderer>(sdl);
  engine::ScreenLayout layout;
  Offscreen() { layout.setOutputSize(640, 360); }
  ~Offscreen() {
    renderer.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(target);
  }
  std::vector<Uint32> draw(const engine::Scene& scene) {
    renderer->render(scene, layout, false);
    return pixels(target);
  }
};

// The stand-ins are replaced by the full rasters, which the disk cache then holds: the frame
// drawn after them is the frame a renderer that makes every raster whole draws, pixel for
// pixel, and a later start reads every raster from the disk.
TEST(Refining, StandInsAreReplacedByTheFullRastersWhichTheDiskCacheThenHolds) {
  window_test::FixtureGame t;
  t.scene("Test", sprites);
  ASSERT_TRUE(t.load("Test"));
  std::vector<Uint32> whole;
  {
    ScratchCache cache("whole");
    Offscreen plain;
    whole = plain.draw(t.active());
    EXPECT_EQ(plain.renderer->standInsMade(), 0) << "off unless asked";
  }
  ScratchCache cache("refined");
  Offscreen refined;
  refined.renderer->refineRasters(true);
  const long long misses = engine::spriteCacheMisses();
  const std::vector<Uint32> first = refined.draw(t.active());
  EXPECT_GE(refined.renderer->standInsMade(), 3) << "hills, ground and hero drawn from stand-ins";
  EXPECT_NE(first, whole) << "the first frame is the stand-ins'";
  // Swapped in as the workers finish, at the start of a frame; each one swapped in is a
  // texture made, so a window draws the frame again.
  std::vector<Uint32> later;
  const auto start = std::chrono::steady_clock::now();
  const long long made = refined.renderer->texturesMade();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
    later = refined.draw(t.active());
    if (later == whole) break;
    SDL_Delay(5);
  }
  EXPECT_EQ(later, whole) << "the full rasters drawn, as a renderer without stand-ins draws them";
  EXPECT_GT(refined.renderer->texturesMade(), made);
  EXPECT_EQ(refined.renderer->texturesMade() - refined.renderer->texturesFreed(),
            static_cast<long long>(refined.renderer->texturesAlive()));
  EXPECT_GE(engine::spriteCacheMisses() - misses, 3) << "made by the workers";
  const std::vector<std::string> files = cache.files();
  EXPECT_GE(files.size(), 3u);
  for (const std::string& f : files) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;

  Offscreen again;
  again.renderer->refineRasters(true);
  const long long before = engine::spriteCacheMisses();
  EXPECT_EQ(again.draw(t.active()), whole) << "the next start draws every raster whole at once";
  EXPECT_EQ(again.renderer->standInsMade(), 0);
  EXPECT_EQ(engine::spriteCacheMisses(), before) << "read from the disk cache";
}

/// An SVG within the sprites' limits whose raster takes long at 2048 px: shapes of a thousand
/// wide curves each (about a third of a second a shape on a desktop).
std::string slowSvg() {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">";
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % 100);
  };
  for (int shape = 0; shape < 6; ++shape) {
    svg += "<path fill=\"none\" stroke=\"#336699\" stroke-width=\"3\" d=\"M50 50";
    for (int c = 0; c < 999; ++c)
      svg += " C" + std::to_string(next()) + " " + std::to_string(next()) + " " + std::to_string(next()) + " " +
             std::to_string(next()) + " " + std::to_string(next()) + " " + std::to_string(next());
    svg += "\"/>";
  }
  return svg + "</svg>";
}

// Quitting while the workers still make rasters: the runner's end does not wait for them, the
// rasters not begun are dropped, and those being made are not written once they finish.
TEST(Refining, QuittingWhileWorkersRasteriseDoesNotWaitAndWritesNothingAfter) {
  window_test::flushEvents();
  ScratchCache cache("quit");
  const fs::path content = cache.dir.parent_path() / ("boneyard-refine-content-" + std::to_string(::getpid()));
  fs::create_directories(content / "sprites");
  std::ofstream(content / "sprites" / "slow.svg") << slowSvg();
  std::vector<std::string> sources{content.string()};
  for (const std::string& s : testing_support::overGameContent(BONEYARD_TEST_FIXTURES "/window")) sources.push_back(s);
  testing_support::TestGame t(testing_support::catalogueWith(), testing_support::contentAt(sources));
  t.scene("Test", [](engine::Scene& s) {
    auto& cam = s.createObject("Camera");
    cam.setPosition({0, 0, -10});
    cam.addComponent<engine::Camera>().size = 5;
    // Five sizes of the slow sprite, so some wait for a worker behind the others.
    for (int i = 0; i < 2 + engine::kMaxRasterWorkers; ++i) {
      auto& o = s.createObject("Slow");
      auto& r = o.addComponent<engine::SpriteRenderer>();
      r.sprite = "slow";
      r.width = r.height = 9.0f + 0.5f * static_cast<float>(i);
    }
  });
  ASSERT_TRUE(t.load("Test"));
  const std::size_t busyBefore = engine::rasterWorkersBusy();
  {
    engine::Runner runner(t.game());
    engine::WindowConfig config;
    config.width = 1280;
    config.height = 720;
    config.vsync = false;
    ASSERT_TRUE(runner.openWindow(config));
    EXPECT_EQ(runner.run(1), 1);
    ASSERT_GE(runner.renderer()->standInsMade(), 2 + engine::kMaxRasterWorkers);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(runner.run(), 0) << "the quit ends the run before another frame";
  }
  // The runner is gone, its workers not waited for: rasters are still being made, none queued.
  const std::size_t busy = engine::rasterWorkersBusy() - busyBefore;
  const std::vector<std::string> written = cache.files();  // by workers that finished before the quit
  EXPECT_GT(busy, 0u) << "the runner's end did not wait for the rasters being made";
  EXPECT_LE(busy, static_cast<std::size_t>(engine::kMaxRasterWorkers)) << "those not begun were dropped";
  const auto start = std::chrono::steady_clock::now();
  while (engine::rasterWorkersBusy() > busyBefore && std::chrono::steady_clock::now() - start < std::chrono::minutes(2))
    SDL_Delay(20);
  EXPECT_EQ(engine::rasterWorkersBusy(), busyBefore) << "the workers finished their rasters";
  EXPECT_EQ(cache.files(), written) << "and wrote none of them";
  fs::remove_all(content);
}

// A window's screenshot waits for the full rasters: taken right after a first frame of
// stand-ins, it is the picture a start with every raster on disk takes.
TEST(Refining, AWindowsScreenshotWaitsForTheFullRasters) {
  window_test::flushEvents();
  ScratchCache cache("shot");
  window_test::FixtureGame t;
  t.scene("Test", sprites);
  std::string shots[2];
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "an empty cache" : "every raster on disk");
    ASSERT_TRUE(t.load("Test"));
    engine::Runner runner(t.game());
    engine::WindowConfig config;
    config.width = 640;
    config.height = 360;
    config.vsync = false;
    ASSERT_TRUE(runner.openWindow(config));
    EXPECT_EQ(runner.run(1), 1);
    EXPECT_EQ(runner.renderer()->standInsMade() > 0, start == 0);
    const fs::path png = cache.dir.parent_path() / ("boneyard-refine-shot-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(runner.savePng(png.string()));
    std::ifstream in(png, std::ios::binary);
    shots[start].assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(png);
  }
  EXPECT_FALSE(shots[0].empty());
  EXPECT_TRUE(shots[0] == shots[1]) << "the same picture, byte for byte";
}

}  // namespace
