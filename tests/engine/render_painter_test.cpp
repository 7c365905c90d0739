// The painter on SDL's software renderer: a sprite drawn scaled (its raster not at the size
// drawn) and tinted, blended or mirrored goes through the painter's own stretch buffer, and must
// give the pixels SDL's own scaled copy gives (which makes and frees a surface for each draw).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "engine/render/painter.h"
#include "engine/render/texture_cache.h"
#include "tests/support/pixels.h"

namespace {

constexpr int kW = 160, kH = 120;

/// A 24x16 sprite with a gradient in every channel; `alpha` 255 makes it opaque.
SDL_Surface* gradient(Uint8 alpha) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 24, 16, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x) {
      const Uint8 a = alpha == 255 ? 255 : static_cast<Uint8>(alpha - x * 4);
      static_cast<Uint32*>(s->pixels)[y * s->pitch / 4 + x] = SDL_MapRGBA(
          s->format, static_cast<Uint8>(x * 10), static_cast<Uint8>(y * 15), static_cast<Uint8>(200 - x * 5), a);
    }
  return s;
}

struct Case {
  const char* what;
  Uint8 alpha;  // of the sprite's pixels
  engine::Color color;
  bool mirror;
  SDL_Rect dst;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Painter : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");  // as the runner sets it
    target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    sdl = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    cache = std::make_unique<engine::TextureCache>(sdl, true);
  }
  void TearDown() override {
    cache.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(target);
  }
  /// A background for blending onto: a checker of two greys.
  void clear() {
    SDL_SetRenderDrawColor(sdl, 60, 60, 60, 255);
    SDL_RenderClear(sdl);
    SDL_SetRenderDrawColor(sdl, 150, 90, 30, 255);
    for (int y = 0; y < kH; y += 8)
      for (int x = (y / 8) % 2 * 8; x < kW; x += 16) {
        const SDL_Rect r{x, y, 8, 8};
        SDL_RenderFillRect(sdl, &r);
      }
  }
  SDL_Surface* target = nullptr;
  SDL_Renderer* sdl = nullptr;
  std::unique_ptr<engine::TextureCache> cache;
};

TEST_P(Painter, AScaledSpriteTintedBlendedOrMirroredHasThePixelsOfSdlsOwnScaledCopy) {
  const Case& c = GetParam();
  SDL_Surface* art = gradient(c.alpha);
  cache->defineSprite("art", art);
  SDL_FreeSurface(art);
  engine::TextureCache::Sized* t = cache->texture(cache->asset("art"), 24, 16, true);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->tw, 24);

  // SDL's own: the copy as the painter asked for it before it kept a buffer.
  clear();
  const SDL_Color col{engine::colorByte(c.color.r), engine::colorByte(c.color.g), engine::colorByte(c.color.b),
                      engine::colorByte(c.color.a)};
  const bool plain = col.r == 255 && col.g == 255 && col.b == 255 && col.a == 255;
  SDL_SetTextureColorMod(t->texture, col.r, col.g, col.b);
  SDL_SetTextureAlphaMod(t->texture, col.a);
  SDL_SetTextureBlendMode(t->texture, t->opaque && plain ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  const SDL_Rect src{0, 0, 24, 16};
  if (c.mirror)
    SDL_RenderCopyEx(sdl, t->texture, &src, &c.dst, 0, nullptr, SDL_FLIP_HORIZONTAL);
  else
    SDL_RenderCopy(sdl, t->texture, &src, &c.dst);
  const std::vector<Uint32> want = render_test::screen(sdl);

  clear();
  engine::Painter painter(sdl, *cache);
  painter.begin();
  const float hw = 0.5f * static_cast<float>(c.dst.w), hh = 0.5f * static_cast<float>(c.dst.h);
  painter.sprite(t, static_cast<float>(c.dst.x) + hw, static_cast<float>(c.dst.y) + hh, hw, hh, 0, c.mirror, c.color);
  painter.finish(0);
  const std::vector<Uint32> got = render_test::screen(sdl);

  ASSERT_EQ(got.size(), want.size());
  int differ = 0, first = -1;
  for (std::size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      if (first < 0) first = static_cast<int>(i);
      ++differ;
    }
  EXPECT_EQ(differ, 0) << c.what << ": first at (" << first % kW << ", " << first / kW << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Painter,
    ::testing::Values(
        Case{"blended, larger", 240, {1, 1, 1, 1}, false, {20, 30, 61, 37}},
        Case{"blended, smaller", 240, {1, 1, 1, 1}, false, {20, 30, 17, 11}},
        Case{"opaque, tinted", 255, {0.37f, 0.37f, 0.47f, 1}, false, {40, 20, 70, 50}},
        Case{"blended, tinted and faded", 240, {1, 0.5f, 0.25f, 0.6f}, false, {10, 10, 50, 30}},
        Case{"blended, over the left and bottom edges", 240, {0.8f, 0.9f, 1, 1}, false, {-15, 100, 48, 32}},
        Case{"opaque, over the right edge, tinted", 255, {0.5f, 1, 0.5f, 1}, false, {130, 40, 50, 33}},
        Case{"blended, mirrored", 240, {1, 1, 1, 1}, true, {30, 40, 55, 35}},
        Case{"opaque, mirrored, tinted", 255, {0.6f, 0.6f, 1, 1}, true, {30, 40, 55, 35}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });

// A window skips a frame that is the last one again, call for call. A texture freed and another
// made (a sprite edited and its scene loaded again, the textures made anew after the device lost
// them) may take the old one's address, so the same calls may draw other pixels: the count of
// textures made tells that frame apart, and it is drawn. Here the texture's pixels are replaced
// in place, as such a texture's would be.
TEST(PainterSkip, AFrameWithTexturesMadeSinceIsDrawnThoughItsCallsAreTheSame) {
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  {
    engine::TextureCache cache(sdl, true);
    SDL_Surface* art = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(art, nullptr, 0xFFFF0000u);
    cache.defineSprite("art", art);
    engine::TextureCache::Sized* t = cache.texture(cache.asset("art"), 8, 8, true);
    ASSERT_NE(t, nullptr);
    engine::Painter painter(sdl, cache);
    painter.skipUnchanged(true);
    auto frame = [&](long long mark) {
      SDL_SetRenderDrawColor(sdl, 1, 2, 3, 255);  // what a frame not drawn leaves
      SDL_RenderClear(sdl);
      painter.begin();
      painter.sprite(t, 80, 60, 20, 20, 0, false, {1, 1, 1, 1});
      const bool drawn = painter.finish(mark);
      return std::make_pair(drawn, render_test::screen(sdl)[60 * kW + 80] & 0xFFFFFFu);
    };
    const long long made = cache.texturesMade();
    EXPECT_EQ(frame(made), std::make_pair(true, 0xFF0000u));
    EXPECT_EQ(frame(made), std::make_pair(false, 0x010203u)) << "the same frame again is skipped";
    SDL_FillRect(art, nullptr, 0xFF00FF00u);
    ASSERT_EQ(SDL_UpdateTexture(t->texture, nullptr, art->pixels, art->pitch), 0) << SDL_GetError();
    if (t->pixels) SDL_BlitSurface(art, nullptr, t->pixels, nullptr);
    EXPECT_EQ(frame(made + 1), std::make_pair(true, 0x00FF00u)) << "a texture made since: the frame is drawn";
    EXPECT_EQ(frame(made + 1), std::make_pair(false, 0x010203u));
    SDL_FreeSurface(art);
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(target);
}

// A sprite far larger than the screen (a designer's scale of 600): only what shows is stretched,
// so the buffer stays within the screen, and it shows what SDL's own scaled copy shows there (to
// a step of the bilinear weights: SDL steps in 16.16 fixed point from the whole rectangle).
TEST_F(Painter, ASpriteLargerThanTheScreenStretchesOnlyWhatShows) {
  SDL_Surface* art = gradient(240);
  cache->defineSprite("art", art);
  SDL_FreeSurface(art);
  engine::TextureCache::Sized* t = cache->texture(cache->asset("art"), 24, 16, true);
  ASSERT_NE(t, nullptr);
  const engine::Color tint{1, 0.5f, 0.25f, 0.8f};
  struct Big {
    const char* what;
    SDL_Rect dst;
    bool mirror;
  };
  for (const Big& big : {Big{"over every edge", {-300, -200, 760, 520}, false},
                         Big{"over the left edge, mirrored", {-500, 10, 620, 100}, true},
                         Big{"wholly off the screen", {400, 10, 620, 100}, false}}) {
    SCOPED_TRACE(big.what);
    clear();
    SDL_SetTextureColorMod(t->texture, 255, 128, 64);
    SDL_SetTextureAlphaMod(t->texture, 204);
    SDL_SetTextureBlendMode(t->texture, SDL_BLENDMODE_BLEND);
    const SDL_Rect src{0, 0, 24, 16};
    SDL_RenderCopyEx(sdl, t->texture, &src, &big.dst, 0, nullptr, big.mirror ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
    const std::vector<Uint32> want = render_test::screen(sdl);

    clear();
    engine::Painter painter(sdl, *cache);
    painter.begin();
    const float hw = 0.5f * static_cast<float>(big.dst.w), hh = 0.5f * static_cast<float>(big.dst.h);
    painter.sprite(t, static_cast<float>(big.dst.x) + hw, static_cast<float>(big.dst.y) + hh, hw, hh, 0, big.mirror,
                   tint);
    painter.finish(0);
    const std::vector<Uint32> got = render_test::screen(sdl);
    EXPECT_LE(painter.stretchBytes(), static_cast<std::size_t>(kW) * kH * 4);

    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
      for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst,
                         std::abs(static_cast<int>(got[i] >> shift & 255) - static_cast<int>(want[i] >> shift & 255)));
    EXPECT_LE(worst, 3);
  }
}

// A tint that moves every frame (a hit's flash fading back to white over 90 frames) is copied at
// a few steps, and a second flash finds every copy made by the first.
TEST_F(Painter, AFadingTintReusesAFewCopies) {
  SDL_Surface* art = gradient(240);
  cache->defineSprite("art", art);
  SDL_FreeSurface(art);
  engine::TextureCache::Sized* t = cache->texture(cache->asset("art"), 24, 16, true);
  ASSERT_NE(t, nullptr);
  auto flash = [&] {
    engine::Color c{2, 0, 0, 1};
    for (int frame = 0; frame < 90; ++frame) {
      EXPECT_NE(cache->variant(*t, c, false), nullptr) << "frame " << frame;
      c.g = c.b = std::min(1.0f, static_cast<float>(frame + 1) / 90);
    }
  };
  flash();
  const long long first = cache->variantsMade();
  EXPECT_LE(first, 13);
  flash();
  EXPECT_EQ(cache->variantsMade(), first);
}

}  // namespace
