// How long the renderer keeps a texture: while the scenes drawn hold its sprite. Another scene
// frees the rest at the end of its first frame; a restart makes nothing again.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/loader/tiled_loader.h"
#include "engine/render/animator.h"
#include "engine/render/animator_controller.h"
#include "engine/render/camera.h"
#include "engine/render/raster_cache.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/runner/runner.h"
#include "engine/ui/widgets.h"
#include "flow/health_pool.h"
#include "flow/scene_catalogue.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/harness.h"
#include "tests/support/pixels.h"
#include "tests/support/real_game.h"
#include "tests/support/scene_kit.h"

using namespace window_test;

namespace {

engine::SpriteRenderer& sprite(engine::Scene& s, const char* art, engine::Vec3 at, float size = 2) {
  auto& r = s.createObject(art).addComponent<engine::SpriteRenderer>();
  r.gameObject().setPosition(at);
  r.sprite = art;
  r.width = r.height = size;
  return r;
}

engine::Camera& camera(engine::Scene& s) {
  auto& cam = s.createObject("Camera").addComponent<engine::Camera>();
  cam.background = {0, 0, 0, 1};
  return cam;
}

using render_test::screen;

// 640x360 pixels, camera size 5 (36 pixels per world unit); the UI at half a pixel per logical one.
struct Lifetime : ::testing::Test {
  FixtureGame t;
  std::unique_ptr<engine::Runner> runner;

  void SetUp() override {
    flushEvents();
    engine::clearAnimationControllerCache();
    runner = std::make_unique<engine::Runner>(t.game());
    ASSERT_TRUE(runner->openOffscreen(640, 360, engine::SafeMargins{0, 0, 0, 0}));
  }
  engine::Renderer& renderer() { return *runner->renderer(); }
  /// Loads `name` and draws its first frame.
  void show(const std::string& name, bool controls = true) {
    ASSERT_TRUE(t.load(name)) << name;
    draw(controls);
  }
  void draw(bool controls = true) { renderer().render(t.active(), runner->layout(), controls); }
};

// "Test": a background, a sprite drawn as it is, a tinted one (a copy with kept pixels) and a text.
// "Other": the same white sprite, a tiled stretch of ground and a widget's sprite.
void buildA(engine::Scene& s) {
  camera(s).backgroundSprite = "hills";
  sprite(s, "halves", {3, 0, 0});
  sprite(s, "white", {-3, 0, 0}, 1).color = {0.5f, 1, 0.25f, 1};
  auto& text = s.createObject("Score").addComponent<engine::Text>();
  text.rect = {engine::Anchor::Top, 0, 10, 600, 60};
  text.text = "Bones 42";
  text.fontSize = 40;
}

void buildB(engine::Scene& s) {
  camera(s);
  sprite(s, "white", {-3, 0, 0}, 1);
  auto& ground = sprite(s, "ground", {0, -4, 0}, 1);
  ground.width = 3.5f;
  ground.tileWidth = 1;
  auto& icon = s.createObject("Icon").addComponent<engine::Image>();
  icon.rect = {engine::Anchor::TopLeft, 0, 0, 80, 80};
  icon.fillMethod = engine::FillMethod::None;
  icon.sprite = "walker_a";
}

TEST_F(Lifetime, AnotherSceneFreesWhatOnlyTheOneBeforeUsedAndARestartMakesNothingAgain) {
  // The old scene goes before the next is built, which then often takes its memory: only the
  // game's load count tells the two apart.
  t.scene("Test", buildA);
  t.scene("Other", buildB);
  engine::Renderer& r = renderer();

  show("Test");
  ASSERT_EQ(r.texturesMade(), 4) << "hills, halves, white, the text";
  ASSERT_EQ(r.variantsMade(), 1) << "white tinted";
  const std::vector<Uint32> firstA = screen(runner->sdlRenderer());
  const std::size_t bytesA = r.textureBytes();

  show("Other");
  EXPECT_EQ(r.texturesMade(), 6) << "ground and walker_a made; white kept";
  EXPECT_EQ(r.texturesFreed(), 3) << "hills, halves and the text of a widget that is gone";
  EXPECT_EQ(r.texturesAlive(), 3u);
  EXPECT_LT(r.textureBytes(), bytesA) << "the view-high background is gone";

  // The same scene again, as after the player ran out of health: all it needs is there.
  const std::size_t bytesB = r.textureBytes();
  show("Other");
  EXPECT_EQ(r.texturesMade(), 6);
  EXPECT_EQ(r.texturesFreed(), 3);
  EXPECT_EQ(r.textureBytes(), bytesB);

  show("Test");
  EXPECT_EQ(r.texturesMade(), 9) << "hills, halves and the text made again";
  EXPECT_EQ(r.variantsMade(), 1) << "white kept its tinted copy";
  EXPECT_EQ(r.texturesFreed(), 5) << "ground and walker_a";
  EXPECT_EQ(r.texturesAlive(), 4u);
  EXPECT_TRUE(screen(runner->sdlRenderer()) == firstA) << "made again, drawn the same";

  // A scene drawn many frames frees nothing; it was its first frame that did.
  for (int i = 0; i < 5; ++i) draw();
  EXPECT_EQ(r.texturesFreed(), 5);
  EXPECT_EQ(r.texturesMade() - r.texturesFreed(), static_cast<long long>(r.texturesAlive()));
}

// A sprite the new scene holds but does not draw in its first frame keeps its texture: drawn
// later, it makes none. Each case adds one such holder of `walker_b` (which "Test" drew at the
// size the holder shows it, beside `halves`, which goes) and then lets it show.
struct Holder {
  const char* what;
  std::function<void(engine::Scene&)> build;
  std::function<void(Lifetime&)> reveal;
  bool controlsFirst = true;  // on-screen controls drawn in the first frame
};

TEST_F(Lifetime, WhatTheNewSceneHoldsButDoesNotDrawYetIsKept) {
  auto object = [](Lifetime& f, const char* name) -> engine::GameObject& { return f.t.object(name); };
  const Holder holders[] = {
      {"a sprite off screen",
       [](engine::Scene& s) {
         sprite(s, "walker_b", {100, 0, 0});
       },
       [&](Lifetime& f) {
         object(f, "walker_b").setPosition({3, 0, 0});
       }},
      {"a hidden image",
       [](engine::Scene& s) {
         auto& i = s.createObject("Hidden").addComponent<engine::Image>();
         i.rect = {engine::Anchor::TopLeft, 0, 0, 144, 144};
         i.fillMethod = engine::FillMethod::None;
         i.sprite = "walker_b";
         i.visible = false;
       },
       [&](Lifetime& f) { object(f, "Hidden").getComponent<engine::Image>()->visible = true; }},
      {"a locked button's own look",
       [](engine::Scene& s) {
         auto& b = s.createObject("Locked").addComponent<engine::Button>();
         b.rect = {engine::Anchor::TopLeft, 0, 0, 144, 144};
         b.sprite = "walker_b";
         b.disabledSprite = "white";
         b.interactable = false;
       },
       [&](Lifetime& f) { object(f, "Locked").getComponent<engine::Button>()->interactable = true; }},
      {"an on-screen button while the controls are hidden",
       [](engine::Scene& s) {
         auto& b = s.createObject("Left").addComponent<engine::AxisButton>();
         b.rect = {engine::Anchor::TopLeft, 0, 0, 144, 144};
         b.sprite = "walker_b";
         b.color = {1, 1, 1, 1};
       },
       [](Lifetime&) {}, false},
      {"the on-screen joystick while the controls are hidden",
       [](engine::Scene& s) {
         auto& j = s.createObject("Stick").addComponent<engine::Joystick>();
         j.radius = 72;
         j.baseSprite = "walker_b";
       },
       [](Lifetime&) {}, false},
      {"a later frame of an animation",
       [](engine::Scene& s) {
         auto& o = sprite(s, "walker_a", {3, 0, 0}).gameObject();
         o.addComponent<engine::Animator>().controller = "walker";
       },
       [&](Lifetime& f) {
         auto* a = object(f, "walker_a").getComponent<engine::Animator>();
         a->setFloat("Speed", 5);
         a->setBool("onGround", true);
         f.t.frames(8);  // into the run state, past its first frame
         ASSERT_EQ(object(f, "walker_a").getComponent<engine::SpriteRenderer>()->sprite, "walker_b");
       }},
  };
  // walker_b is the blue one of the fixtures' sprites (faded on an on-screen button at rest).
  auto blue = [&] {
    const std::vector<Uint32> p = screen(runner->sdlRenderer());
    return std::count_if(p.begin(), p.end(), [](Uint32 v) { return (v & 0xFFFF00u) == 0 && (v & 0xFFu) >= 0x80; });
  };
  for (const Holder& h : holders) {
    SCOPED_TRACE(h.what);
    t.scene("Test", [](engine::Scene& s) {
      camera(s);
      sprite(s, "halves", {3, 0, 0});
      sprite(s, "walker_b", {-3, 0, 0});
    });
    t.scene("Other", [&](engine::Scene& s) {
      camera(s);
      h.build(s);
    });
    runner.reset();
    runner = std::make_unique<engine::Runner>(t.game());
    ASSERT_TRUE(runner->openOffscreen(640, 360, engine::SafeMargins{0, 0, 0, 0}));
    engine::Renderer& r = renderer();
    show("Test");
    ASSERT_EQ(r.texturesMade(), 2);
    show("Other", h.controlsFirst);
    EXPECT_EQ(blue(), 0) << "not drawn in the first frame";
    EXPECT_EQ(r.texturesFreed(), 1) << "halves freed, walker_b kept";
    h.reveal(*this);
    const long long made = r.texturesMade();
    draw();
    EXPECT_GT(blue(), 0) << "drawn now";
    EXPECT_EQ(r.texturesMade(), made) << "with the texture kept";
  }
}

TEST_F(Lifetime, ASpriteBeyondItsExactSizesKeepsTheSteppedSizeItWillTakeAgain) {
  // The software renderer rasterises the first six sizes of a sprite exactly and the ones after
  // in steps. "Test" draws white at seven sizes: the seventh, 58 px, takes the 64 px step.
  // "Other" holds a 58 px white out of view while it has no other size yet; by the time it
  // comes into view six new sizes were made, so it takes the step again, which must still be there.
  auto build = [](float first, float last, float x) {
    return [=](engine::Scene& s) {
      camera(s);
      float at = x;
      for (float size = first; size < last + 0.05f; size += 0.1f, ++at) sprite(s, "white", {at, 0, 0}, size);
    };
  };
  // Sprites out of view come into it (the camera stays).
  auto shift = [&](float dx) {
    for (auto& o : t.active().objects())
      if (o->getComponent<engine::SpriteRenderer>()) {
        engine::Vec3 p = o->position();
        p.x += dx;
        o->setPosition(p);
      }
  };
  t.scene("Test", build(1.0f, 1.6f, -4));
  t.scene("Other", [&](engine::Scene& s) {
    build(2.0f, 2.5f, 96)(s);
    sprite(s, "white", {100, 3, 0}, 1.6f);
  });
  engine::Renderer& r = renderer();
  show("Test");
  ASSERT_EQ(r.texturesMade(), 7);
  show("Other");
  EXPECT_EQ(r.texturesAlive(), 1u) << "the 64 px step held; the six exact sizes freed";
  shift(-100);
  draw();
  EXPECT_EQ(r.texturesMade(), 13) << "six new exact sizes, and the step found";
}

using kit::RealGame;

TEST(TextureLifetime, EveryLevelHoldsItsOwnTexturesAndARestartReadsNoRaster) {
  RealGame g;
  ASSERT_TRUE(g.runner.openOffscreen(640, 360));
  engine::Renderer& r = *g.runner.renderer();
  auto visit = [&](const std::string& name) {
    ASSERT_TRUE(g.game.loadNow(name)) << (g.game.errors().empty() ? name : g.game.errors()[0].text());
    r.render(*g.game.scene(), g.runner.layout());
  };
  auto rasters = [] { return engine::spriteCacheHits() + engine::spriteCacheMisses(); };
  const std::size_t background = 640 * 360 * 4;
  visit("Menu");
  const std::size_t menuTextures = r.texturesAlive(), menuBytes = r.textureBytes();
  for (int n = 1; n <= 10; ++n) {
    const std::string level = "level" + std::to_string(n);
    SCOPED_TRACE(level);
    visit(level);
    const long long made = r.texturesMade();
    r.render(*g.game.scene(), g.runner.layout());
    EXPECT_EQ(r.texturesMade(), made) << "nothing its first frame drew was freed";

    // A renderer that drew nothing before makes what this frame draws; this one holds that, and
    // sprites the level has out of view that a level before made, far less than a background more.
    {
      engine::Renderer fresh(g.runner.sdlRenderer());
      fresh.render(*g.game.scene(), g.runner.layout());
      EXPECT_GE(r.texturesAlive(), fresh.texturesAlive());
      EXPECT_LT(r.textureBytes(), fresh.textureBytes() + background) << "what earlier scenes made is gone";
    }

    const std::size_t alive = r.texturesAlive(), bytes = r.textureBytes();
    const long long read = rasters();
    visit(level);
    EXPECT_EQ(rasters(), read) << "a restart reads no sprite again (its texts are made anew per widget)";
    EXPECT_EQ(r.texturesAlive(), alive);
    EXPECT_EQ(r.textureBytes(), bytes);
  }
  visit("Win");
  visit("Menu");
  EXPECT_EQ(r.texturesAlive(), menuTextures) << "back on the menu it holds what it held at first";
  EXPECT_EQ(r.textureBytes(), menuBytes);
  EXPECT_EQ(r.texturesMade() - r.texturesFreed(), static_cast<long long>(r.texturesAlive()));
}

}  // namespace
