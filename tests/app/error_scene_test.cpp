// The scene a window shows for a scene that cannot be played: its texts must reach the screen,
// drawn with the font of the content the broken scene came from (a blank screen says nothing).
#include "app/error_scene.h"

#include <gtest/gtest.h>

#include "engine/core/game.h"
#include "engine/runner/runner.h"
#include "tests/support/harness.h"
#include "tests/support/pixels.h"
#include "tests/support/real_game.h"

TEST(ErrorScene, ShowsItsErrorsInTheContentsFont) {
  kit::DummySdl sdl;
  testing_support::registry();
  const std::vector<engine::ContentError> errors = {
      {"scenes/level1.tmj", 0, {}, "line 3: cut short"},
      {"scenes/level1.tmj", 12, "Camera", "Camera: size is 0: half the view height must be above 0 world units"},
  };
  engine::Game game({"Menu", "level1"}, [&](std::string_view name, int index, std::vector<engine::ContentError>&) {
    return makeErrorScene(name, index, errors, testing_support::gameContent());
  });
  engine::Runner runner(game);
  ASSERT_TRUE(runner.openOffscreen(960, 540));
  ASSERT_TRUE(game.loadNow("level1"));
  EXPECT_EQ(game.scene()->name(), "level1") << "named for the broken scene, so --watch reloads it when fixed";
  runner.runHeadless(2);
  const std::vector<Uint32> pixels = render_test::screen(runner.sdlRenderer());
  ASSERT_FALSE(pixels.empty());
  // The texts are light orange on the camera's dark blue: count the pixels of their ink.
  std::size_t ink = 0;
  for (Uint32 p : pixels)
    if (((p >> 16) & 0xff) > 150 && ((p >> 8) & 0xff) > 110) ++ink;
  EXPECT_GT(ink, 2000u) << "the title and the two errors are drawn";
}
