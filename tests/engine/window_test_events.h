#pragma once
// Helpers of the window-layer tests: real SDL events pushed onto SDL's queue, and the fixture
// content (the tests' own sprites, sounds and controllers over the game's), with a test game
// whose code-built scenes carry it.
#include <SDL.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/content/store.h"
#include "engine/core/game.h"
#include "engine/core/time.h"
#include "engine/input/control_components.h"
#include "engine/ui/layout.h"
#include "tests/support/harness.h"

namespace window_test {

/// tests/fixtures/window over the game's content: the fixtures answer first.
inline std::shared_ptr<const engine::ContentStore> fixtureContent() {
  static const std::shared_ptr<const engine::ContentStore> store =
      testing_support::contentAt(testing_support::overGameContent(BONEYARD_TEST_FIXTURES "/window"));
  return store;
}

/// A test game whose code-built scenes carry the fixtures.
struct FixtureGame : testing_support::TestGame {
  FixtureGame() : TestGame(testing_support::catalogueWith(), fixtureContent()) {}
};

inline void flushEvents() { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

/// A finger event at logical pixels (x, y) of `l` (a headless runner's is the default).
inline void pushFinger(Uint32 type, SDL_FingerID id, float x, float y, const engine::ScreenLayout& l = {}) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.touchId = 1;
  e.tfinger.fingerId = id;
  e.tfinger.x = x / l.width;
  e.tfinger.y = y / l.height;
  SDL_PushEvent(&e);
}

inline void pushMouseButton(Uint32 type, int x, int y, Uint32 which = 0) {
  SDL_Event e{};
  e.type = type;
  e.button.which = which;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

inline void pushKey(Uint32 type, SDL_Keycode key) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  SDL_PushEvent(&e);
}

inline void pushPadButton(Uint32 type, Uint8 button) {
  SDL_Event e{};
  e.type = type;
  e.cbutton.which = 0;
  e.cbutton.button = button;
  SDL_PushEvent(&e);
}

inline void pushPadAxis(Uint8 axis, Sint16 value) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERAXISMOTION;
  e.caxis.axis = axis;
  e.caxis.value = value;
  SDL_PushEvent(&e);
}

inline void pushType(Uint32 type) {
  SDL_Event e{};
  e.type = type;
  SDL_PushEvent(&e);
}

}  // namespace window_test
