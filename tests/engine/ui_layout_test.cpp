// The screen's shapes: every landscape output from 4:3 to 21:9 is laid out as it is; a taller or
// wider one is boxed to the nearest of the two, and fingers and drawing both go through the box.
#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "tests/support/harness.h"
#include "tests/support/pixels.h"

namespace {

// Turns output sizes into a view and a logical screen, first as numbers and then as pixels. The
// table test gives each size to a fresh ScreenLayout and checks the view, the logical size and the
// mapping of output points back to logical ones. The drawing test passes such a layout to the
// renderer with a small scene and reads the surface back, to show that the camera's background and
// the UI stay inside the same view.
struct ShapeCase {
  const char* name;
  int w, h;
  engine::ViewRect view;  // where the game is drawn
  float logicalWidth;
};

class ScreenShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(ScreenShape, KeepsTheGameBetween4to3And21to9) {
  const ShapeCase& c = GetParam();
  engine::ScreenLayout l;
  l.setOutputSize(c.w, c.h);
  EXPECT_EQ(l.view.x, c.view.x);
  EXPECT_EQ(l.view.y, c.view.y);
  EXPECT_EQ(l.view.w, c.view.w);
  EXPECT_EQ(l.view.h, c.view.h);
  EXPECT_FLOAT_EQ(l.height, engine::ScreenLayout::kLogicalHeight);
  // The width is the fixed height times the view's aspect ratio: 720 * 2532 / 1170 = 1558.15,
  // which the table rounds to 1558.
  EXPECT_NEAR(l.width, c.logicalWidth, 0.5f);
  // The view's corners are the logical screen's; a point on a bar lies off it.
  const float fx0 = static_cast<float>(c.view.x) / static_cast<float>(c.w);
  // fromOutput takes fractions of the whole output, bars included. In the portrait row the view
  // runs from 370 / 1280 = 0.289 to 910 / 1280 = 0.711, which must map to 0 and 720.
  const float fy0 = static_cast<float>(c.view.y) / static_cast<float>(c.h);
  const float fx1 = static_cast<float>(c.view.x + c.view.w) / static_cast<float>(c.w);
  const float fy1 = static_cast<float>(c.view.y + c.view.h) / static_cast<float>(c.h);
  const engine::Vec2 topLeft = l.fromOutput(fx0, fy0), bottomRight = l.fromOutput(fx1, fy1);
  EXPECT_NEAR(topLeft.x, 0, 0.01f);
  EXPECT_NEAR(topLeft.y, 0, 0.01f);
  EXPECT_NEAR(bottomRight.x, l.width, 0.01f);
  EXPECT_NEAR(bottomRight.y, l.height, 0.01f);
  // Half the offset is the middle of the bar. A result clamped to 0 would put a touch there onto
  // whatever stands at the screen's edge.
  if (c.view.y > 0) {
    EXPECT_LT(l.fromOutput(0.5f, fy0 / 2).y, 0);
  }
  if (c.view.x > 0) {
    EXPECT_LT(l.fromOutput(fx0 / 2, 0.5f).x, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ScreenShape,
                         testing::Values(ShapeCase{"w16x9", 1280, 720, {0, 0, 1280, 720}, 1280},
                                         ShapeCase{"w4x3", 1024, 768, {0, 0, 1024, 768}, 960},
                                         ShapeCase{"w21x9", 2520, 1080, {0, 0, 2520, 1080}, 1680},
                                         ShapeCase{"phone19_5x9", 2532, 1170, {0, 0, 2532, 1170}, 1558},
                                         ShapeCase{"nearlySquare900x700", 900, 700, {0, 12, 900, 675}, 960},
                                         ShapeCase{"portrait", 720, 1280, {0, 370, 720, 540}, 960},
                                         ShapeCase{"w32x9", 3840, 1080, {660, 0, 2520, 1080}, 1680}),
                         [](const testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

TEST(ScreenShape, ABoxedOutputIsDrawnBetweenBlackBarsWithTheUiInsideTheView) {
  testing_support::ensureSdl();
  // 120x160 (3:4): the game is 120x90 from y 35, at 1/8 output pixel per logical pixel.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 120, 160, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(sdl, nullptr) << SDL_GetError();
  engine::ScreenLayout layout;
  layout.safe = {0, 0, 0, 0};
  layout.setOutputSize(120, 160);
  {
    engine::Scene scene("Test", 0, testing_support::gameContent());
    scene.createObject("Camera").addComponent<engine::Camera>().background = {1, 0, 0, 1};
    auto& img = scene.createObject("Corner").addComponent<engine::Image>();
    img.rect = {engine::Anchor::BottomRight, 0, 0, 160, 160};  // 20x20 output pixels
    img.color = {0, 1, 0, 1};
    engine::Renderer r(sdl);
    r.render(scene, layout);
    const auto px = render_test::screen(sdl);
    ASSERT_EQ(px.size(), 120u * 160u);
    auto at = [&](int x, int y) {
      return px[static_cast<std::size_t>(y) * 120 + static_cast<std::size_t>(x)] & 0xFFFFFFu;
    };
    EXPECT_EQ(at(60, 10), 0x000000u) << "the bar above";
    EXPECT_EQ(at(60, 150), 0x000000u) << "the bar below";
    EXPECT_EQ(at(60, 36), 0xFF0000u) << "the game's top row";
    EXPECT_EQ(at(60, 123), 0xFF0000u) << "the game's bottom row";
    EXPECT_EQ(at(110, 115), 0x00FF00u) << "the UI's bottom-right corner, in the view";
    EXPECT_EQ(at(110, 130), 0x000000u) << "nothing of the UI on the bar";
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(target);
}

}  // namespace
