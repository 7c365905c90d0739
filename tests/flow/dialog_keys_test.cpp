// A way-back key on the open pause panel of a real level: it closes the panel once. Escape and
// Android's Back are pause keys too, and the HUD's pause button stays shown above the panel, so
// a key that cancelled the dialog must not also press pause (the panel would open again at once).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/ui/widgets.h"
#include "flow/overlays.h"
#include "tests/support/real_game.h"

namespace {

constexpr float kDelta = 1.0f / 60.0f;

struct WayBack {
  const char* name;
  bool back, pause;  // as the input layer reads the key (tests/flow/menu_keys_test.cpp)
};

void PrintTo(const WayBack& c, std::ostream* os) { *os << c.name; }

class PausePanelKey : public testing::TestWithParam<WayBack> {};

TEST_P(PausePanelKey, ClosesThePanelOnceAndTheLevelRuns) {
  const WayBack& k = GetParam();
  kit::RealGame g;
  ASSERT_TRUE(g.game.loadNow("level1"));
  g.runner.runHeadless(3);
  engine::GameObject* menu = g.game.scene()->find("PauseMenu");
  ASSERT_NE(menu, nullptr);
  const PauseMenu& panel = *menu->getComponent<PauseMenu>();
  const engine::Button& pauseButton = *g.game.scene()->find("PauseButton")->getComponent<engine::Button>();

  engine::FrameInput open;
  open.pause = true;
  g.game.frame(kDelta, open);
  ASSERT_TRUE(panel.isOpen());
  ASSERT_EQ(engine::Time::timeScale(), 0.0f);
  ASSERT_TRUE(pauseButton.visible) << "the pause button shows above the panel (as play)";

  engine::FrameInput key;
  key.back = k.back;
  key.pause = k.pause;
  g.game.frame(kDelta, key);
  g.game.frame(kDelta);
  EXPECT_FALSE(panel.isOpen()) << k.name;
  EXPECT_EQ(engine::Time::timeScale(), 1.0f) << k.name;
  EXPECT_EQ(pauseButton.sprite, "button_pause") << k.name;
  EXPECT_EQ(g.game.scene()->name(), "level1");
  EXPECT_FALSE(g.runner.quitRequested()) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Keys, PausePanelKey,
                         testing::Values(WayBack{"EscapeOrAndroidBack", true, true}, WayBack{"PadB", true, false},
                                         WayBack{"P", false, true}),
                         [](const testing::TestParamInfo<WayBack>& info) { return std::string(info.param.name); });

}  // namespace
