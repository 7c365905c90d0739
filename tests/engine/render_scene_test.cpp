// Rendering through SDL's software renderer into an offscreen image, checked at a few pixels.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "engine/base/log.h"
#include "engine/content/store.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/raster_cache.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/runner/runner.h"
#include "engine/ui/widgets.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/harness.h"
#include "tests/support/pixels.h"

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
  over.sortingLayer = engine::SortingLayer::Foreground;
  sprite(s, "Missing", "no_such_sprite", {-6, -3, 0}, 1);
  auto& bar = s.createObject("HealthBar").addComponent<engine::Image>();
  bar.rect = {engine::Anchor::TopLeft, 0, 0, 200, 40};
  bar.color = {0, 1, 0, 1};
  bar.setFillAmount(0.5f);
}

struct Render : ::testing::Test {
  FixtureGame t;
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

  /// The runner's last frame as saved to a PNG and read back (ARGB8888); null, with a failure,
  /// when either step fails.
  SDL_Surface* screenshot() {
    if (!runner->savePng(png)) {
      ADD_FAILURE() << "savePng failed";
      return nullptr;
    }
    SDL_Surface* raw = IMG_Load(png.c_str());
    if (!raw) {
      ADD_FAILURE() << IMG_GetError();
      return nullptr;
    }
    SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(raw);
    return img;
  }
};

TEST_F(Render, SceneToPngShowsMirroringTintLayersAndAHalfFilledBar) {
  engine::LogCapture log;
  runner->runHeadless(2);
  SDL_Surface* img = screenshot();
  ASSERT_NE(img, nullptr);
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
  SDL_Surface* img = screenshot();
  ASSERT_NE(img, nullptr);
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
  SDL_Surface* img = screenshot();
  ASSERT_NE(img, nullptr);
  EXPECT_TRUE(near(pixel(img, 410, 180), {255, 0, 0}));
  EXPECT_TRUE(near(pixel(img, 446, 180), {0, 0, 255}));
  SDL_FreeSurface(img);
}

namespace {

using render_test::screen;

/// How many pixels differ (all of them when the sizes do).
std::size_t differing(const std::vector<Uint32>& a, const std::vector<Uint32>& b) {
  if (a.size() != b.size() || a.empty()) return std::max(a.size(), b.size()) + 1;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

engine::Text& text(engine::Scene& s, const char* name, const char* words, float y) {
  auto& t = s.createObject(name).addComponent<engine::Text>();
  t.rect = {engine::Anchor::Top, 0, y, 600, 60};
  t.text = words;
  t.fontSize = 40;
  t.color = {1, 0.9f, 0.8f, 1};
  return t;
}

// Every kind of texture a frame makes: a background, a raster drawn as it is, mirrored and
// tinted copies, a tiled stretch, a widget's sprite, a button's label and a text.
void buildEveryKind(engine::Scene& s) {
  auto& cam = s.createObject("Camera").addComponent<engine::Camera>();
  cam.background = {0, 0, 0, 1};
  cam.backgroundSprite = "hills";
  sprite(s, "AsDrawn", "halves", {3, 0, 0});
  sprite(s, "Mirrored", "halves", {-3, 0, 0}).gameObject().setLocalScale({-1, 1, 1});
  sprite(s, "Tinted", "white", {0, 2, 0}, 1).color = {0.5f, 1, 0.25f, 0.8f};
  auto& ground = sprite(s, "Ground", "ground", {0, -4, 0}, 1);
  ground.width = 3.5f;
  ground.tileWidth = 1;
  auto& button = s.createObject("Button").addComponent<engine::Button>();
  button.rect = {engine::Anchor::BottomRight, -20, -20, 200, 80};
  button.sprite = "white";
  button.label = "Go";
  button.color = {0.2f, 0.4f, 0.9f, 1};
  text(s, "Score", "Bones 42", 10);
}

}  // namespace

TEST_F(Render, EveryKindOfTextureIsMadeInTheFirstFrameAndOnlyThere) {
  t.scene("Other", buildEveryKind);
  ASSERT_TRUE(t.load("Other"));
  SDL_Renderer* sdl = runner->sdlRenderer();
  engine::Renderer& r = *runner->renderer();
  SDL_SetRenderDrawColor(sdl, 10, 20, 30, 255);
  SDL_RenderClear(sdl);
  const std::vector<Uint32> cleared = screen(sdl);

  r.render(t.active(), runner->layout());
  EXPECT_EQ(r.texturesMade(), 7) << "hills, halves, white twice (sprite and button), ground, the label, the text";
  EXPECT_EQ(r.variantsMade(), 2) << "halves mirrored, white tinted";
  EXPECT_EQ(r.spritesDrawn(), 4);
  const std::vector<Uint32> first = screen(sdl);
  EXPECT_GT(differing(first, cleared), 0u);

  const long long made = r.texturesMade(), variants = r.variantsMade();
  r.render(t.active(), runner->layout());
  EXPECT_EQ(r.texturesMade(), made) << "the second frame makes no texture";
  EXPECT_EQ(r.variantsMade(), variants);
  EXPECT_EQ(differing(screen(sdl), first), 0u);

  // Another renderer draws the very same pixels, and its fonts outlive it.
  {
    engine::Renderer fresh(sdl);
    fresh.render(t.active(), runner->layout());
    EXPECT_EQ(fresh.texturesMade(), made);
    EXPECT_EQ(differing(screen(sdl), first), 0u);
  }
  r.invalidateTextures();
  r.render(t.active(), runner->layout());
  EXPECT_EQ(differing(screen(sdl), first), 0u) << "drawn again after the other renderer is gone";
}

// A page pasted into a text field once made a 1.4 GB surface: it is drawn as nothing, said once.
TEST_F(Render, ATextTooLargeForAnyTextureIsNotDrawnAndSaidOnce) {
  static const std::string page(200000, 'x');
  t.scene("Other", [](engine::Scene& s) {
    s.createObject("Camera").addComponent<engine::Camera>();
    text(s, "Page", page.c_str(), 10);
    text(s, "Short", "fine", 80);
  });
  ASSERT_TRUE(t.load("Other"));
  engine::LogCapture log;
  runner->runHeadless(3);
  EXPECT_EQ(runner->renderer()->texturesAlive(), 1u) << "only the short text";
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("object"), std::string::npos);
  EXPECT_NE(log.lines()[0].find("\"Page\": a text of 200000 bytes"), std::string::npos) << log.lines()[0];
}

// Texts at a huge size (each a megabyte and more of texture) keep their textures within the
// texts' budget: the ones drawn least lately go first, and what cannot fit in one frame is not
// drawn and said once; nothing grows with the count of texts.
TEST_F(Render, TextsKeepTheirTexturesWithinABudget) {
  constexpr int kTexts = 60;
  t.scene("Other", [](engine::Scene& s) {
    s.createObject("Camera").addComponent<engine::Camera>();
    for (int i = 0; i < kTexts; ++i) text(s, ("Big" + std::to_string(i)).c_str(), "Boneyard", 10).fontSize = 400;
  });
  ASSERT_TRUE(t.load("Other"));
  engine::LogCapture log;
  engine::Renderer& r = *runner->renderer();
  runner->runHeadless(2);
  EXPECT_LE(r.textureBytes(), std::size_t{32} << 20);
  EXPECT_LT(r.texturesAlive(), static_cast<std::size_t>(kTexts)) << "not every text fits";
  EXPECT_GT(r.texturesAlive(), 0u);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("MB of textures"), std::string::npos) << log.lines()[0];
  // Hidden, they are not drawn: other texts take their room.
  for (int i = 0; i < kTexts; ++i)
    t.object(("Big" + std::to_string(i)).c_str()).getComponent<engine::Text>()->visible = i % 2 == 0;
  runner->runHeadless(2);
  EXPECT_LE(r.textureBytes(), std::size_t{32} << 20);
}

TEST_F(Render, TheTextsOfWidgetsThatAreGoneAreFreed) {
  t.scene("Other", [](engine::Scene& s) {
    s.createObject("Camera").addComponent<engine::Camera>();
    text(s, "First", "one", 10);
  });
  ASSERT_TRUE(t.load("Other"));
  engine::Renderer& r = *runner->renderer();
  runner->runHeadless(1);
  ASSERT_EQ(r.texturesAlive(), 1u);
  // A new text, made while the old one is still there (so never at its address), then the old one goes.
  text(t.active(), "Second", "two", 80);
  t.active().destroy(t.object("First"));  // removed at the end of the next frame, before it is drawn
  runner->runHeadless(1);
  EXPECT_EQ(r.texturesAlive(), 1u) << "the text of the widget that is gone was freed";
  EXPECT_EQ(r.texturesMade(), 2);
}

TEST_F(Render, ASpriteDefinedAgainIsDrawnAnewBySpritesThatFoundTheOldOne) {
  t.scene("Other", [](engine::Scene& s) {
    s.createObject("Camera").addComponent<engine::Camera>();
    sprite(s, "Box", "box", {0, 0, 0});
  });
  ASSERT_TRUE(t.load("Other"));
  engine::Renderer& r = *runner->renderer();
  auto define = [&](Uint32 argb) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, argb);
    r.defineSprite("box", s);
    SDL_FreeSurface(s);
  };
  define(0xFFFF0000u);
  runner->runHeadless(1);
  ASSERT_EQ(screen(runner->sdlRenderer())[180 * 640 + 320], 0xFFFF0000u);
  define(0xFF00FF00u);
  runner->runHeadless(1);
  EXPECT_EQ(screen(runner->sdlRenderer())[180 * 640 + 320], 0xFF00FF00u);
}

TEST_F(Render, AWidgetDrawsTheSpriteItNamesNowWhenTheNameOrTheOrderChanges) {
  // Two images side by side, 40x40 logical pixels each (20x20 on screen); what the frame
  // before found for each is remembered, so a change must still be seen at once.
  engine::Image* left = nullptr;
  engine::Image* right = nullptr;
  t.scene("Other", [&](engine::Scene& s) {
    s.createObject("Camera").addComponent<engine::Camera>().background = {0, 0, 0, 1};
    left = &s.createObject("Left").addComponent<engine::Image>();
    left->rect = {engine::Anchor::TopLeft, 0, 0, 40, 40};
    left->fillMethod = engine::FillMethod::None;
    right = &s.createObject("Right").addComponent<engine::Image>();
    right->rect = {engine::Anchor::TopLeft, 40, 0, 40, 40};
    right->fillMethod = engine::FillMethod::None;
  });
  ASSERT_TRUE(t.load("Other"));
  auto colours = [&] {
    runner->runHeadless(1);
    const std::vector<Uint32> s = screen(runner->sdlRenderer());
    return std::make_pair(s[10 * 640 + 10] & 0xFFFFFFu, s[10 * 640 + 30] & 0xFFFFFFu);
  };
  constexpr Uint32 kWhite = 0xFFFFFF, kGreen = 0x00FF00, kBlue = 0x0000FF;  // white, walker_a, walker_b
  struct Step {
    const char* what;
    const char* left;
    const char* right;
    int leftOrder;
    std::pair<Uint32, Uint32> want;
  };
  const Step steps[] = {
      {"as named", "white", "walker_a", 0, {kWhite, kGreen}},
      {"the left one renamed", "walker_b", "walker_a", 0, {kBlue, kGreen}},
      {"drawn in the other order", "walker_b", "walker_a", 1, {kBlue, kGreen}},
      {"both renamed", "walker_a", "white", 1, {kGreen, kWhite}},
  };
  for (const Step& st : steps) {
    left->sprite = st.left;
    right->sprite = st.right;
    left->order = st.leftOrder;
    EXPECT_EQ(colours(), st.want) << st.what;
  }
}

TEST_F(Render, ATintedOrMirroredSpriteHasExactlyThePixelsOfColourModulation) {
  // The ground art is opaque to its edges, so over black a copy shows each channel as it is,
  // c * m / 255. 105 x 105 pixels: a width that is no multiple of four.
  engine::SpriteRenderer* ground = nullptr;
  t.scene("Other", [&](engine::Scene& s) {
    s.createObject("Camera").addComponent<engine::Camera>().background = {0, 0, 0, 1};
    ground = &sprite(s, "Ground", "ground", {0, 0, 0}, 105.0f / 36);
  });
  ASSERT_TRUE(t.load("Other"));
  runner->runHeadless(1);
  const std::vector<Uint32> plain = screen(runner->sdlRenderer());
  int x0 = 640, x1 = -1, y0 = 360, y1 = -1;
  for (int y = 0; y < 360; ++y)
    for (int x = 0; x < 640; ++x)
      if ((plain[y * 640 + x] & 0xFFFFFFu) != 0) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  ASSERT_EQ(x1 - x0 + 1, 105);
  ASSERT_EQ(y1 - y0 + 1, 105);

  auto channel = [](float v) { return static_cast<Uint32>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  struct Case {
    engine::Color tint;
    bool mirror;
  };
  const Case cases[] = {
      {{0.3f, 0.7f, 0.55f, 1}, false}, {{1, 1, 1, 1}, true}, {{0.1f, 0.9f, 0.5f, 1}, true}, {{2, 0.5f, 0, 1}, false}};
  for (const Case& c : cases) {
    ground->color = c.tint;
    ground->flipX = c.mirror;
    runner->runHeadless(1);
    const std::vector<Uint32> got = screen(runner->sdlRenderer());
    const Uint32 m[3] = {channel(c.tint.r), channel(c.tint.g), channel(c.tint.b)};
    int wrong = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const Uint32 p = plain[y * 640 + (c.mirror ? x0 + x1 - x : x)];
        const Uint32 want = 0xFF000000u | ((p >> 16) & 255) * m[0] / 255 << 16 | ((p >> 8) & 255) * m[1] / 255 << 8 |
                            (p & 255) * m[2] / 255;
        wrong += got[y * 640 + x] != want;
      }
    EXPECT_EQ(wrong, 0) << "tint " << c.tint.r << " " << c.tint.g << " " << c.tint.b << (c.mirror ? " mirrored" : "");
  }
  EXPECT_EQ(runner->renderer()->variantsMade(), 4);
}

// ---- Sprites from the scene's content store ---------------------------------------------------

namespace {

namespace fs = std::filesystem;

constexpr Uint32 kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kMagenta = 0xFF00FF;

/// An 8x8 SVG of one colour; `pad` makes another file of the same picture (another size).
std::string svgOf(Uint32 rgb, int pad = 0) {
  char fill[8];
  std::snprintf(fill, sizeof fill, "#%06x", static_cast<unsigned>(rgb));
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\" fill=\"" +
         std::string(fill) + "\"/>" + std::string(static_cast<std::size_t>(pad), ' ') + "</svg>";
}

void writeFile(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

/// Writes `file` as an 8x8 PNG or SVG (by its extension) of one colour.
void writeSprite(const fs::path& file, Uint32 rgb, int pad = 0) {
  if (file.extension() == ".svg") return writeFile(file, svgOf(rgb, pad));
  fs::create_directories(file.parent_path());
  // A PNG's size follows its pixels; `pad` widens it by columns outside the sprite's middle.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8 + pad, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0xFF000000u | rgb);
  ASSERT_EQ(IMG_SavePNG(s, file.string().c_str()), 0) << IMG_GetError();
  SDL_FreeSurface(s);
}

// 160x90 pixels through SDL's software renderer, camera size 5: 9 pixels per world unit, the
// world's origin at (80, 45). The UI at 1/8 pixel per logical pixel, with no safe margins.
struct RenderContent : ::testing::Test {
  fs::path folder = fs::temp_directory_path() / ("boneyard-render-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string cacheBefore = engine::spriteCacheFolder();
  SDL_Surface* target = nullptr;
  SDL_Renderer* sdl = nullptr;
  engine::ScreenLayout layout;

  void SetUp() override {
    testing_support::ensureSdl();
    fs::remove_all(folder);
    fs::create_directories(folder);
    engine::setSpriteCacheFolder((folder / "cache").string());
    target = SDL_CreateRGBSurfaceWithFormat(0, 160, 90, 32, SDL_PIXELFORMAT_ARGB8888);
    sdl = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    layout.safe = {0, 0, 0, 0};
    layout.setOutputSize(160, 90);
  }
  void TearDown() override {
    if (sdl) SDL_DestroyRenderer(sdl);
    if (target) SDL_FreeSurface(target);
    engine::setSpriteCacheFolder(cacheBefore);
    fs::remove_all(folder);
  }
  /// A scene over `store` with a camera and `art` drawn 4 units wide at the origin.
  static std::unique_ptr<engine::Scene> sceneOf(std::shared_ptr<const engine::ContentStore> store,
                                                const std::string& art) {
    auto s = std::make_unique<engine::Scene>("Test", 0, std::move(store));
    s->createObject("Camera").addComponent<engine::Camera>().background = {0, 0, 0, 1};
    auto& o = s->createObject("Art");
    auto& r = o.addComponent<engine::SpriteRenderer>();
    r.sprite = art;
    r.width = r.height = 4;
    return s;
  }
  /// The colour drawn at (x, y) by the last frame.
  Uint32 at(int x = 80, int y = 45) { return screen(sdl)[static_cast<std::size_t>(y) * 160 + x] & 0xFFFFFFu; }
};

TEST_F(RenderContent, AnEditedSpriteIsDrawnAnewWhenItsSceneIsLoadedAgain) {
  for (const char* file : {"sprites/box.svg", "sprites/box.png"}) {
    SCOPED_TRACE(file);
    fs::remove_all(folder / "sprites");
    writeSprite(folder / file, kRed);
    const auto store = testing_support::contentAt({folder.string()});
    engine::Renderer r(sdl);
    auto scene = sceneOf(store, "box");
    r.render(*scene, layout);
    ASSERT_EQ(at(), kRed);

    writeSprite(folder / file, kGreen, 4);  // saved again, a few bytes longer
    r.render(*scene, layout);
    EXPECT_EQ(at(), kRed) << "within a scene nothing is read again";
    // Loaded again (made while the old one is alive, so at another address, as a reload may not be).
    auto again = sceneOf(store, "box");
    scene.reset();
    const long long made = r.texturesMade();
    r.render(*again, layout);
    EXPECT_EQ(at(), kGreen);
    EXPECT_EQ(r.texturesMade(), made + 1);
    EXPECT_EQ(r.texturesAlive(), 1u) << "the old texture is freed";

    auto unchanged = sceneOf(store, "box");
    again.reset();
    r.render(*unchanged, layout);
    EXPECT_EQ(r.texturesMade(), made + 1) << "a file that did not change is not read again";
  }
}

// A sprite missing when one scene was drawn is looked for again when the next scene is: a file
// added since (a designer saving it, an archive mounted over) is drawn, not the magenta box.
TEST_F(RenderContent, ASpriteMissingInOneSceneIsLookedForAgainInTheNext) {
  for (const char* file : {"sprites/late.png", "sprites/late.svg"}) {
    SCOPED_TRACE(file);
    fs::remove_all(folder / "sprites");
    const auto store = testing_support::contentAt({folder.string()});
    engine::Renderer r(sdl);
    engine::LogCapture log;
    auto scene = sceneOf(store, "late");
    r.render(*scene, layout);
    ASSERT_EQ(at(), kMagenta);
    writeSprite(folder / file, kBlue);
    auto next = sceneOf(store, "late");
    r.sceneLoaded(*next);
    scene.reset();
    r.render(*next, layout);
    EXPECT_EQ(at(), kBlue);
  }
}

TEST_F(RenderContent, ASceneOfAnotherStoreIsDrawnWithThatStoresSprites) {
  // Two versions of content with a sprite of one name, as folders and as archives; in the
  // archives the two files have one size and one time, so only the store tells them apart.
  const fs::path a = folder / "a", b = folder / "b";
  writeSprite(a / "sprites/box.svg", kRed);
  writeSprite(b / "sprites/box.svg", kGreen);
  writeSprite(b / "sprites/other.svg", kBlue);
  const auto time = fs::last_write_time(a / "sprites/box.svg");
  for (const fs::path& f : {b / "sprites/box.svg", b / "sprites/other.svg"}) fs::last_write_time(f, time);
  for (const fs::path& root : {a, b}) {
    std::string command;
    ASSERT_TRUE(testing_support::packArchive(root.string(), root.string() + ".pak", command)) << command;
    fs::last_write_time(root.string() + ".pak", time);
  }
  for (const bool archives : {false, true}) {
    SCOPED_TRACE(archives ? "archives" : "folders");
    const std::string sa = archives ? a.string() + ".pak" : a.string();
    const std::string sb = archives ? b.string() + ".pak" : b.string();
    const auto storeA = testing_support::contentAt({sa}), storeB = testing_support::contentAt({sb});
    // The overlay answers from its first source, and from the second for what the first lacks.
    const auto both = testing_support::contentAt({sa, sb});
    const struct {
      std::shared_ptr<const engine::ContentStore> store;
      const char* art;
      Uint32 want;
    } steps[] = {{storeA, "box", kRed},  {storeB, "box", kGreen},     {both, "box", kRed},
                 {both, "other", kBlue}, {storeA, "other", kMagenta}, {storeB, "box", kGreen}};
    engine::Renderer r(sdl);
    std::unique_ptr<engine::Scene> shown;
    for (const auto& step : steps) {
      shown = sceneOf(step.store, step.art);  // made before the one shown goes: at another address
      r.render(*shown, layout);
      EXPECT_EQ(at(), step.want) << step.store->source() << " " << step.art;
    }
  }
}

TEST_F(RenderContent, ASpriteNameMayHoldFoldersAndABadNameIsAMagentaBoxAndALine) {
  writeSprite(folder / "sprites/ui/button.svg", kBlue);
  writeSprite(folder / "sprites/ui/icons/star.png", kGreen);
  // Sizes that once had the decoder or the rasteriser ask for gigabytes: 9000 mm, read as
  // 34,016 pixels a side, draws at the size drawn; a PNG header claiming 30000 x 30000 (its
  // 24 bytes and no pixels) and a size in a relative unit are refused.
  writeFile(folder / "sprites/millimetres.svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="9000mm" height="9000mm" viewBox="0 0 8 8">)"
            R"(<rect width="8" height="8" fill="#0000ff"/></svg>)");
  writeFile(folder / "sprites/ems.svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="50em" height="50em"><rect width="8" height="8"/></svg>)");
  writeFile(folder / "sprites/huge.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x75\x30\0\0\x75\x30", 24));
  // Either side alone beyond the limit is refused too: 8 x 30000, 30000 x 8.
  writeFile(folder / "sprites/tall.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x08\0\0\x75\x30", 24));
  writeFile(folder / "sprites/wide.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x75\x30\0\0\0\x08", 24));
  writeFile(folder / "sprites/text.png", "not a picture at all, just words");
  // A gradient of one stop: SDL_image's rasteriser read past it (a crash now and then).
  writeFile(folder / "sprites/onestop.svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><defs><radialGradient id="g">)"
            R"(<stop offset="0" stop-color="#0000ff"/></radialGradient></defs>)"
            R"svg(<rect width="8" height="8" fill="url(#g)"/></svg>)svg");
  // A dash pattern so short that the rasteriser never finished: refused from its text.
  writeFile(folder / "sprites/dashes.svg",
            R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><circle cx="32" cy="32" r="30" )"
            R"(fill="none" stroke="#0000ff" stroke-width="4" stroke-dasharray="0.0001"/></svg>)");
  const auto store = testing_support::contentAt({folder.string()});
  const struct {
    const char* name;
    Uint32 want;
    std::string line;  // the warning it gives, "" for none
  } cases[] = {
      {"ui/button", kBlue, ""},
      {"ui/icons/star", kGreen, ""},
      {"ui/absent", kMagenta, store->where("sprites/ui/absent") + ": no such sprite (looked for .svg and .png)"},
      {"../button", kMagenta, "\"sprites/../button.svg\" leads out of content/"},
      {"millimetres", kBlue, ""},
      {"ems", kMagenta, store->where("sprites/ems.svg") + ": its <svg> element gives no size that can be read"},
      {"huge", kMagenta, store->where("sprites/huge.png") + ": is 30000 x 30000 pixels; a sprite may be at most 4096"},
      {"tall", kMagenta, store->where("sprites/tall.png") + ": is 8 x 30000 pixels; a sprite may be at most 4096"},
      {"wide", kMagenta, store->where("sprites/wide.png") + ": is 30000 x 8 pixels; a sprite may be at most 4096"},
      {"text", kMagenta, store->where("sprites/text.png") + ": is not a PNG file"},
      {"onestop", kBlue, ""},
      {"dashes", kMagenta, store->where("sprites/dashes.svg") + ": its dashed strokes (stroke-dasharray) would make"},
  };
  engine::Renderer r(sdl);
  std::unique_ptr<engine::Scene> shown;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    auto next = sceneOf(store, c.name);
    // The same name on a widget at the top left, 40x40 logical pixels (5x5 on screen).
    auto& image = next->createObject("Icon").addComponent<engine::Image>();
    image.rect = {engine::Anchor::TopLeft, 0, 0, 40, 40};
    image.fillMethod = engine::FillMethod::None;
    image.sprite = c.name;
    shown = std::move(next);
    r.render(*shown, layout);
    EXPECT_EQ(at(), c.want) << "the world sprite";
    EXPECT_EQ(at(2, 2), c.want) << "the widget";
    if (c.line.empty()) {
      EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    } else {
      ASSERT_EQ(log.lines().size(), 1u) << "one line for both users of the name";
      EXPECT_NE(log.lines()[0].find(c.line), std::string::npos) << log.lines()[0];
      EXPECT_NE(log.lines()[0].find("drawn as a magenta box"), std::string::npos) << log.lines()[0];
    }
  }
}

}  // namespace

// A window keeps what it shows, so a frame that is the last one again is not drawn; anything
// that changes a pixel is. Each change is made to the same scene after a frame drawn and one
// skipped; the screen is cleared to a mark in between, so a frame not drawn leaves the mark.
TEST_F(Render, AFrameLikeTheLastIsNotDrawnAndEveryChangeIs) {
  t.scene("Other", buildEveryKind);
  ASSERT_TRUE(t.load("Other"));
  SDL_Renderer* sdl = runner->sdlRenderer();
  engine::Renderer& r = *runner->renderer();
  r.skipUnchangedFrames(true);
  engine::Scene& s = t.active();
  struct Case {
    const char* change;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a sprite moved",
       [&] {
         s.find("AsDrawn")->setPosition({2, 0, 0});
       }},
      {"a sprite tinted otherwise",
       [&] {
         s.find("Tinted")->getComponent<engine::SpriteRenderer>()->color = {1, 0, 0, 1};
       }},
      {"a text changed (a texture made)", [&] { s.find("Score")->getComponent<engine::Text>()->text = "Bones 43"; }},
      {"a button pressed in colour",
       [&] {
         s.find("Button")->getComponent<engine::Button>()->color = {0.9f, 0.4f, 0.2f, 1};
       }},
      {"the background's colour",
       [&] {
         s.find("Camera")->getComponent<engine::Camera>()->background = {0, 0, 1, 1};
       }},
      {"a redraw asked for (the window exposed)", [&] { r.redraw(); }},
  };
  auto mark = [&] {
    SDL_SetRenderDrawColor(sdl, 1, 2, 3, 255);
    SDL_RenderClear(sdl);
    return screen(sdl);
  };
  ASSERT_TRUE(r.render(s, runner->layout()));
  for (const Case& c : cases) {
    std::vector<Uint32> marked = mark();
    EXPECT_FALSE(r.render(s, runner->layout())) << "before " << c.change << ": nothing changed";
    EXPECT_EQ(differing(screen(sdl), marked), 0u) << "a frame not drawn leaves the screen as it was";
    c.make();
    marked = mark();
    EXPECT_TRUE(r.render(s, runner->layout())) << c.change;
    EXPECT_GT(differing(screen(sdl), marked), 0u) << c.change << ": the frame is drawn";
  }
  // Off (offscreen images, benchmarks), every frame is drawn.
  r.skipUnchangedFrames(false);
  EXPECT_TRUE(r.render(s, runner->layout()));
}

namespace {

// A sprite whose scale grows through twenty-six sizes keeps a few of them, the ones drawn last:
// its textures do not grow with every size it was ever drawn at.
TEST_F(RenderContent, ASpriteDrawnAtManySizesKeepsAFew) {
  writeSprite(folder / "sprites/box.svg", kRed);
  const auto store = testing_support::contentAt({folder.string()});
  engine::Renderer r(sdl);
  auto scene = sceneOf(store, "box");
  auto* art = scene->find("Art")->getComponent<engine::SpriteRenderer>();
  r.render(*scene, layout);
  const std::size_t one = r.texturesAlive();
  for (int size = 0; size < 26; ++size) {
    art->width = art->height = 0.5f * std::pow(1.2f, static_cast<float>(size));
    r.render(*scene, layout);
    ASSERT_EQ(at(), kRed) << "size " << size;
  }
  EXPECT_GE(r.texturesMade(), 20);
  EXPECT_LE(r.texturesAlive(), one - 1 + 8) << "eight sizes of the sprite at most";
}

}  // namespace
