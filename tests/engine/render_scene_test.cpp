// Rendering through SDL's software renderer into an offscreen image, checked at a few pixels.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/platform/log.h"
#include "engine/platform/window.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/ui/widgets.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/harness.h"

using namespace window_test;

namespace {

struct Rgb {
  int r, g, b;
};

Rgb pixel(SDL_Surface* s, int x, int y) {
  const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
  Uint32 v = reinterpret_cast<const Uint32*>(row)[x];
  Uint8 r, g, b;
  SDL_GetRGB(v, s->format, &r, &g, &b);
  return {r, g, b};
}

::testing::AssertionResult near(Rgb got, Rgb want) {
  if (std::abs(got.r - want.r) <= 8 && std::abs(got.g - want.g) <= 8 && std::abs(got.b - want.b) <= 8)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r
                                       << "," << want.g << "," << want.b << ")";
}

engine::SpriteRenderer& sprite(engine::Scene& s, const char* name, const char* art, engine::Vec3 at, float size = 2) {
  auto& o = s.createObject(name);
  o.setPosition(at);
  auto& r = o.addComponent<engine::SpriteRenderer>();
  r.sprite = art;
  r.width = r.height = size;
  return r;
}

// 640x360 pixels, camera size 5: 36 pixels per world unit, the world's origin at (320, 180).
// The UI is 1280x720 logical pixels at half a pixel each.
void buildScene(engine::Scene& s) {
  auto& cam = s.createObject("Camera");
  cam.addComponent<engine::Camera>().background = {0, 0, 0, 1};
  sprite(s, "Mirrored", "halves", {-3, 0, 0}).gameObject().setLocalScale({-1, 1, 1});
  sprite(s, "AsDrawn", "halves", {3, 0, 0});
  sprite(s, "Flash", "white", {0, 2, 0}, 1).color = {2, 0, 0, 1};  // a hit flash: red above 1 saturates
  auto& under = sprite(s, "Under", "white", {6, -3, 0}, 1);
  under.color = {0, 1, 0, 1};
  under.orderInLayer = 10;
  auto& over = sprite(s, "Over", "white", {6, -3, 0}, 1);
  over.color = {0, 0, 1, 1};
  over.sortingLayer = "Foreground";
  sprite(s, "Missing", "no_such_sprite", {-6, -3, 0}, 1);
  auto& bar = s.createObject("HealthBar").addComponent<engine::Image>();
  bar.rect = {"top-left", 0, 0, 200, 40};
  bar.color = {0, 1, 0, 1};
  bar.setFillAmount(0.5f);
}

struct Render : ::testing::Test {
  FixtureContent fixtures;
  testing_support::TestGame t;
  std::unique_ptr<engine::Runner> runner;
  // One file per test and process: ctest runs tests side by side.
  std::string png = (std::filesystem::temp_directory_path() /
                     ("boneyard_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                      std::to_string(SDL_GetTicks64()) + "_" + std::to_string(getpid()) + ".png"))
                        .string();

  void SetUp() override {
    flushEvents();
    t.scene("Test", buildScene);
    ASSERT_TRUE(t.load("Test"));
    runner = std::make_unique<engine::Runner>(t.game());
    ASSERT_TRUE(runner->openOffscreen(640, 360, engine::SafeMargins{0, 0, 0, 0}));
  }
  void TearDown() override { std::filesystem::remove(png); }
};

TEST_F(Render, SceneToPngShowsMirroringTintLayersAndAHalfFilledBar) {
  engine::LogCapture log;
  runner->runHeadless(2);
  ASSERT_TRUE(runner->savePng(png));
  SDL_Surface* raw = IMG_Load(png.c_str());
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  ASSERT_EQ(img->w, 640);
  ASSERT_EQ(img->h, 360);

  // The sprite as drawn: red on the left, blue on the right (x 392..464).
  EXPECT_TRUE(near(pixel(img, 410, 180), {255, 0, 0}));
  EXPECT_TRUE(near(pixel(img, 446, 180), {0, 0, 255}));
  // Its mirror image through a negative x scale (x 176..248).
  EXPECT_TRUE(near(pixel(img, 190, 180), {0, 0, 255}));
  EXPECT_TRUE(near(pixel(img, 234, 180), {255, 0, 0}));
  // White tinted (2, 0, 0): pure red, not a wrapped or dimmed value.
  EXPECT_TRUE(near(pixel(img, 320, 108), {255, 0, 0}));
  // Foreground draws over Default whatever the order in layer.
  EXPECT_TRUE(near(pixel(img, 536, 288), {0, 0, 255}));
  // A missing sprite is a magenta box, logged once.
  EXPECT_TRUE(near(pixel(img, 104, 288), {255, 0, 255}));
  EXPECT_TRUE(log.contains("sprites/no_such_sprite"));
  // The bar, 100 pixels wide, is filled over its left half only.
  EXPECT_TRUE(near(pixel(img, 25, 10), {0, 255, 0}));
  EXPECT_TRUE(near(pixel(img, 48, 10), {0, 255, 0}));
  EXPECT_TRUE(near(pixel(img, 52, 10), {0, 0, 0}));
  EXPECT_TRUE(near(pixel(img, 90, 10), {0, 0, 0}));
  // Background where nothing is drawn.
  EXPECT_TRUE(near(pixel(img, 320, 300), {0, 0, 0}));
  SDL_FreeSurface(img);
}

TEST_F(Render, TexturesAreMadeOncePerSpriteAndSizeAndAgainAfterADeviceReset) {
  engine::Renderer& r = *runner->renderer();
  runner->runHeadless(1);
  const long long first = r.texturesMade();
  EXPECT_EQ(first, 2) << "halves and white, one size each";
  EXPECT_EQ(r.drawCalls(), 5) << "batched: one call per run of the same texture";
  runner->runHeadless(10);
  EXPECT_EQ(r.texturesMade(), first) << "steady frames make no texture";

  pushType(SDL_RENDER_DEVICE_RESET);
  runner->runHeadless(1);
  EXPECT_EQ(r.texturesMade(), 2 * first) << "every texture made again after the device was lost";
  EXPECT_EQ(r.texturesAlive(), static_cast<std::size_t>(first));
}

TEST_F(Render, ScreenshotOfASceneWithoutAWindow) {
  ASSERT_TRUE(engine::renderScreenshot(t.game(), "Test", 3, png, 320, 180));
  SDL_Surface* img = IMG_Load(png.c_str());
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->w, 320);
  EXPECT_EQ(img->h, 180);
  SDL_FreeSurface(img);
  engine::LogCapture log;
  EXPECT_FALSE(engine::renderScreenshot(t.game(), "Nowhere", 1, png, 320, 180));
}

}  // namespace

TEST_F(Render, ATiledSpriteRepeatsItsTileAndCutsTheLastOne) {
  t.scene("Other", [](engine::Scene& s) {
    s.createObject("Camera").addComponent<engine::Camera>().background = {0, 0, 0, 1};
    // A stretch 2.5 units wide repeating a 1-unit tile: x 275..365 pixels, y 306..342.
    auto& ground = sprite(s, "Ground", "halves", {0, -4, 0}, 1);
    ground.width = 2.5f;
    ground.tileWidth = 1;
  });
  ASSERT_TRUE(t.load("Other"));
  runner->runHeadless(2);
  ASSERT_TRUE(runner->savePng(png));
  SDL_Surface* raw = IMG_Load(png.c_str());
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  // Tiles of 36 pixels from x 275, each red then blue; the third is cut after its red half.
  const std::pair<int, Rgb> along[] = {{284, {255, 0, 0}}, {302, {0, 0, 255}}, {320, {255, 0, 0}},
                                       {338, {0, 0, 255}}, {356, {255, 0, 0}}, {372, {0, 0, 0}}};
  for (const auto& [x, want] : along) EXPECT_TRUE(near(pixel(img, x, 324), want)) << "x " << x;
  SDL_FreeSurface(img);
}

TEST_F(Render, ASceneDrawnByASecondRendererLooksItsSpritesUpAgain) {
  // The sprites remember what the first renderer found for them; that renderer and its assets
  // are gone once its runner is, so the next renderer must not use what they remembered.
  runner->runHeadless(1);
  runner.reset();
  runner = std::make_unique<engine::Runner>(t.game());
  ASSERT_TRUE(runner->openOffscreen(640, 360, engine::SafeMargins{0, 0, 0, 0}));
  runner->runHeadless(1);
  ASSERT_TRUE(runner->savePng(png));
  SDL_Surface* raw = IMG_Load(png.c_str());
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  EXPECT_TRUE(near(pixel(img, 410, 180), {255, 0, 0}));
  EXPECT_TRUE(near(pixel(img, 446, 180), {0, 0, 255}));
  SDL_FreeSurface(img);
}
