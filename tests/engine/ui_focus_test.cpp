// The focus that keys and pads move over buttons goes to the nearest button within 45 degrees of
// the direction pressed, the edge of that cone included: a grid of buttons laid out on the
// diagonal is still reachable by arrows.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/runner/runner.h"
#include "engine/ui/widgets.h"
#include "tests/support/harness.h"

namespace {

struct FocusCase {
  const char* name;
  float dx, dy;    // where the other button's centre lies from the focused one's, logical pixels (y down)
  int navX, navY;  // the arrow pressed
  bool moves;
};

void PrintTo(const FocusCase& c, std::ostream* os) { *os << c.name; }

class FocusMove : public testing::TestWithParam<FocusCase> {};

TEST_P(FocusMove, ReachesAButtonWithinFortyFiveDegreesOfTheArrow) {
  const FocusCase& c = GetParam();
  testing_support::TestGame t;
  engine::Button* from = nullptr;
  engine::Button* other = nullptr;
  t.scene("Test", [&](engine::Scene& s) {
    engine::GameObject& manager = s.createObject("Manager");
    manager.addComponent(testing_support::registry().create("PauseScript"));
    auto button = [&](const char* name, float x, float y) {
      auto& b = s.createObject(name).addComponent<engine::Button>();
      b.rect = {engine::Anchor::Center, x, y, 80, 40};
      b.target = &manager;
      b.method = "pauseGame";
      return &b;
    };
    from = button("From", 0, 0);  // listed first: the first key shows the focus here
    other = button("Other", c.dx, c.dy);
  });
  ASSERT_TRUE(t.load("Test"));
  engine::Runner runner(t.game());
  auto arrow = [&](int x, int y) {
    engine::FrameInput in;
    in.navX = x, in.navY = y;
    t.game().frame(1.0f / 60, in);
  };
  arrow(c.navX, c.navY);
  ASSERT_TRUE(from->focused && !other->focused) << "the first key only shows the focus";
  arrow(c.navX, c.navY);
  EXPECT_EQ(other->focused, c.moves) << c.name;
  EXPECT_NE(from->focused, other->focused) << "one focus";
}

INSTANTIATE_TEST_SUITE_P(Table, FocusMove,
                         testing::Values(FocusCase{"RightStraight", 200, 0, 1, 0, true},
                                         FocusCase{"RightAt45Down", 200, 200, 1, 0, true},
                                         FocusCase{"RightJustPast45Down", 200, 201, 1, 0, false},
                                         FocusCase{"LeftAt45Up", -200, -200, -1, 0, true},
                                         FocusCase{"DownAt45Left", -200, 200, 0, 1, true},
                                         FocusCase{"UpAt45Right", 200, -200, 0, -1, true},
                                         // Up and Down fall back on the nearest button that way when none is within 45
                                         // degrees (a row of level buttons above a single one), so just past it moves.
                                         FocusCase{"UpJustPast45RightByTheFallback", 201, -200, 0, -1, true},
                                         FocusCase{"LeftJustPast45Up", -200, -201, -1, 0, false},
                                         FocusCase{"RightButTheOtherIsLeft", -200, 0, 1, 0, false}),
                         [](const testing::TestParamInfo<FocusCase>& info) { return std::string(info.param.name); });

}  // namespace
