// Widget layers and modal images: which of two overlapping buttons a tap presses, through real
// SDL finger events on the dummy drivers. Each button loads a scene of its own, so the scene
// that follows the tap names the button that took it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/runner/runner.h"
#include "engine/ui/widgets.h"
#include "tests/engine/window_test_events.h"
#include "tests/support/harness.h"
#include "tests/support/scene_kit.h"

using namespace window_test;

namespace {

struct LayerCase {
  const char* name;
  int lowerLayer, upperLayer;  // layers of the lower-left and the upper-right button
  bool modalShown;
  int modalLayer;
  float x, y;            // the tap
  const char* expected;  // scene loaded by the pressed button, "Test" when none
};

// Both anchored at the centre (640, 360): they overlap at x 600..700, y 340..380, where the
// lower one, attached first, would win the tie.
//   lower: x 500..700, y 320..380 (loads level1)
//   upper: x 600..800, y 340..420 (loads level2)
class Layers : public ::testing::TestWithParam<LayerCase> {};

TEST_P(Layers, TheHighestLayerUnderTheFingerTakesItUnlessAModalBlocksIt) {
  const LayerCase& c = GetParam();
  flushEvents();
  testing_support::TestGame t(testing_support::catalogueWith({"Test"}));
  t.scene("Test", [&](engine::Scene& s) {
    auto& manager = s.createObject("Manager");
    kit::add(manager, "LevelManager");
    auto button = [&](const char* name, engine::UiRect rect, int layer, int level) {
      auto& b = s.createObject(name).addComponent<engine::Button>();
      b.rect = rect;
      b.layer = layer;
      b.target = &manager;
      b.method = "LoadLevel";
      b.argument = level;
    };
    button("Lower", {engine::Anchor::Center, -40, -10, 200, 60}, c.lowerLayer, 1);
    button("Upper", {engine::Anchor::Center, 60, 20, 200, 80}, c.upperLayer, 2);
    auto& veil = s.createObject("Veil").addComponent<engine::Image>();
    veil.rect = {engine::Anchor::Center, 0, 0, 1280, 720};
    veil.modal = true;
    veil.visible = c.modalShown;
    veil.layer = c.modalLayer;
  });
  for (const char* level : {"level1", "level2"}) t.scene(level, [](engine::Scene& s) { s.createObject("L"); });
  ASSERT_TRUE(t.load("Test"));
  engine::Runner runner(t.game());
  pushFinger(SDL_FINGERDOWN, 3, c.x, c.y);
  pushFinger(SDL_FINGERUP, 3, c.x, c.y);
  runner.runHeadless(2);
  EXPECT_EQ(t.game().scene()->name(), c.expected);
  flushEvents();
}

INSTANTIATE_TEST_SUITE_P(Table, Layers,
                         ::testing::Values(
                             // One layer: the tie in the overlap goes to the first attached, as it always has.
                             LayerCase{"same_layer_overlap_first_wins", 0, 0, false, 0, 650, 360, "level1"},
                             // Over it, the upper button takes the whole overlap, also beside its edge (the slop)...
                             LayerCase{"upper_layer_takes_the_overlap", 0, 1, false, 0, 650, 360, "level2"},
                             LayerCase{"upper_layer_takes_its_slop_over_the_lower", 0, 1, false, 0, 650, 325, "level2"},
                             // ...and only where it is: the lower one keeps what the upper does not reach.
                             LayerCase{"lower_button_outside_the_upper", 0, 1, false, 0, 520, 330, "level1"},
                             // A modal shown on the upper layer blocks the layer below it, not its own.
                             LayerCase{"modal_blocks_the_lower_layer", 0, 1, true, 1, 520, 330, "Test"},
                             LayerCase{"modal_keeps_its_own_layer", 0, 1, true, 1, 750, 400, "level2"},
                             LayerCase{"modal_beside_every_button_does_nothing", 0, 1, true, 1, 100, 100, "Test"},
                             // Hidden, it blocks nothing.
                             LayerCase{"hidden_modal_blocks_nothing", 0, 1, false, 1, 520, 330, "level1"},
                             // A modal under a layer leaves that layer pressable.
                             LayerCase{"modal_below_both_blocks_neither", 1, 2, true, 0, 520, 330, "level1"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Layers, AShownModalBlocksThePauseKeyOfALowerLayer) {
  flushEvents();
  testing_support::TestGame t(testing_support::catalogueWith({"Test"}));
  engine::Image* veil = nullptr;
  t.scene("Test", [&](engine::Scene& s) {
    auto& manager = s.createObject("Manager");
    kit::add(manager, "PauseScript");
    auto& b = s.createObject("Pause").addComponent<engine::Button>();
    b.target = &manager;
    b.method = "pauseGame";
    b.pauseButton = true;
    veil = &s.createObject("Veil").addComponent<engine::Image>();
    veil->modal = true;
    veil->layer = 1;
  });
  ASSERT_TRUE(t.load("Test"));
  engine::Runner runner(t.game());
  engine::Time::setTimeScale(1);
  pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
  pushKey(SDL_KEYUP, SDLK_ESCAPE);
  runner.runHeadless(1);
  EXPECT_EQ(engine::Time::timeScale(), 1.0f) << "the dialog keeps the key";
  veil->visible = false;
  pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
  pushKey(SDL_KEYUP, SDLK_ESCAPE);
  runner.runHeadless(1);
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  engine::Time::setTimeScale(1);
  flushEvents();
}

}  // namespace
