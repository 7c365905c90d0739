// The HUD of the real levels laid out on every screen shape the game meets: nothing overlaps,
// all of it inside the safe area, the controls off the road ahead of the player, and every
// touch control large enough for a thumb on a phone.
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/resource_kind.h"
#include "engine/content/store.h"
#include "engine/core/frame_input.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/input/control_components.h"
#include "engine/input/on_screen_controls.h"
#include "engine/render/camera.h"
#include "engine/ui/layout.h"
#include "engine/ui/widgets.h"
#include "player/player_controller.h"
#include "tests/support/real_game.h"

namespace {

using engine::ScreenLayout;
using engine::ScreenRect;

constexpr int kLevels = 10;

struct Size {
  const char* name;
  int w, h;
};
// Desktop windows and phones; 900x700 and the portrait window are boxed to 4:3.
const Size kSizes[] = {{"16:9", 1280, 720},        {"4:3", 1024, 768},      {"900x700", 900, 700},
                       {"21:9", 2520, 1080},       {"portrait", 720, 1280}, {"19.5:9 phone", 2532, 1170},
                       {"20:9 phone", 2400, 1080}, {"16:10", 1680, 1050},   {"32:9", 3840, 1080}};

// A 6.1-inch 19.5:9 phone: 2532x1170 pixels at about 460 per inch.
constexpr int kPhoneW = 2532, kPhoneH = 1170;
constexpr float kPhonePpi = 460;
constexpr float kMinTouchMm = 9;

struct Widget {
  const engine::GameObject* object;
  std::string name;
  ScreenRect r;
  bool image = false;
};

bool overlap(const ScreenRect& a, const ScreenRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
bool inside(const ScreenRect& in, const ScreenRect& out) {
  constexpr float e = 1e-3f;
  return in.x >= out.x - e && in.y >= out.y - e && in.x + in.w <= out.x + out.w + e && in.y + in.h <= out.y + out.h + e;
}
std::string str(const ScreenRect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + " x " +
         std::to_string(r.h) + ")";
}
ScreenRect stickRect(const engine::Joystick& j, const ScreenLayout& l, float radius) {
  const engine::Vec2 c = j.centre(l);
  return {c.x - radius, c.y - radius, 2 * radius, 2 * radius};
}

/// What the scene shows during play, as drawn: visible images, buttons and texts with words
/// (the HUD's and the ad banner's), and the on-screen controls.
std::vector<Widget> shown(const engine::Scene& scene, const ScreenLayout& l) {
  std::vector<Widget> out;
  for (const auto& o : scene.objects()) {
    const engine::GameObject* g = o.get();
    const std::string& n = o->name();
    for (const auto& c : o->components()) {
      if (auto* img = dynamic_cast<const engine::Image*>(c.get()); img && img->visible)
        out.push_back({g, n, l.place(img->rect), true});
      if (auto* b = dynamic_cast<const engine::Button*>(c.get()); b && b->visible)
        out.push_back({g, n, l.place(b->rect)});
      if (auto* t = dynamic_cast<const engine::Text*>(c.get()); t && t->visible && !t->text.empty())
        out.push_back({g, n, l.place(t->rect)});
      if (auto* a = dynamic_cast<const engine::AxisButton*>(c.get())) out.push_back({g, n, l.place(a->rect)});
      if (auto* j = dynamic_cast<const engine::Joystick*>(c.get())) out.push_back({g, n, stickRect(*j, l, j->radius)});
    }
  }
  return out;
}

/// The road ahead on screen: from the player's middle to the right edge, from its feet up to
/// its height, where what walks at it comes into view.
ScreenRect roadAhead(engine::Scene& scene, const ScreenLayout& l) {
  const engine::Camera* cam = nullptr;
  for (const auto& o : scene.objects())
    if (!cam) cam = o->getComponent<engine::Camera>();
  auto named = [&](const char* name) -> engine::GameObject* {
    for (const auto& o : scene.objects())
      if (o->name() == name) return o.get();
    return nullptr;
  };
  engine::GameObject* player = named("Player");
  engine::GameObject* feet = named("GroundCheck");
  if (!cam || !player || !feet) {
    ADD_FAILURE() << scene.name() << ": no camera, player or ground check";
    return {};
  }
  const engine::Vec3 eye = cam->gameObject().position();
  const float ppu = l.height / (2 * cam->size);  // logical pixels per world unit
  const float x = l.width / 2 + (player->position().x - eye.x) * ppu;
  const float groundY = l.height / 2 + (eye.y - feet->position().y) * ppu;
  const float tall = player->size().y * std::fabs(player->localScale().y) * ppu;
  EXPECT_GT(tall, ppu) << "the player's height";
  return {x, groundY - tall, l.width - x, tall};
}

struct Levels : testing::Test {
  static void SetUpTestSuite() { game = new kit::RealGame; }
  static void TearDownTestSuite() {
    delete game;
    game = nullptr;
  }
  static engine::Scene& load(const std::string& name) {
    EXPECT_TRUE(game->game.loadNow(name)) << name;
    return *game->game.scene();
  }
  static kit::RealGame* game;
};
kit::RealGame* Levels::game = nullptr;

TEST_F(Levels, TheHudOverlapsNothingAndStaysInTheSafeAreaOnEveryShape) {
  for (int n = 1; n <= kLevels; ++n) {
    engine::Scene& scene = load("level" + std::to_string(n));
    for (const Size& s : kSizes) {
      SCOPED_TRACE(scene.name() + " at " + s.name);
      ScreenLayout l;
      l.setOutputSize(s.w, s.h);
      ASSERT_GE(l.width, 960 - 0.5f);
      ASSERT_LE(l.width, 1680 + 0.5f);
      const ScreenRect safe{l.safe.left, l.safe.top, l.width - l.safe.left - l.safe.right,
                            l.height - l.safe.top - l.safe.bottom};
      const std::vector<Widget> ws = shown(scene, l);
      ASSERT_GE(ws.size(), 7u) << "the health bar and its fill, the title, two arrows, the stick and the pause button";
      for (std::size_t i = 0; i < ws.size(); ++i) {
        EXPECT_TRUE(inside(ws[i].r, safe))
            << ws[i].name << " " << str(ws[i].r) << " leaves the safe area " << str(safe);
        for (std::size_t k = i + 1; k < ws.size(); ++k) {
          const Widget &a = ws[i], &b = ws[k];
          // A panel and its label on one object are one widget, and so is a bar's fill drawn over its frame.
          if (a.object == b.object || (a.image && b.image && (inside(a.r, b.r) || inside(b.r, a.r)))) continue;
          EXPECT_FALSE(overlap(a.r, b.r)) << a.name << " " << str(a.r) << " overlaps " << b.name << " " << str(b.r);
        }
      }
    }
  }
}

TEST_F(Levels, TheHudKeepsOffTheRoadAheadOfThePlayer) {
  for (int n = 1; n <= kLevels; ++n) {
    engine::Scene& scene = load("level" + std::to_string(n));
    for (const Size& s : kSizes) {
      SCOPED_TRACE(scene.name() + " at " + s.name);
      ScreenLayout l;
      l.setOutputSize(s.w, s.h);
      const ScreenRect road = roadAhead(scene, l);
      ASSERT_GT(road.w, 0);
      for (const Widget& w : shown(scene, l))
        EXPECT_FALSE(overlap(w.r, road)) << w.name << " " << str(w.r) << " covers the road ahead " << str(road);
    }
  }
}

TEST_F(Levels, EveryTouchControlIsNineMillimetresOnA6Inch1Phone) {
  ScreenLayout l;
  l.setOutputSize(kPhoneW, kPhoneH);
  const float mmPerLogical = l.pixelsPerUnit / kPhonePpi * 25.4f;
  const ScreenRect screen{0, 0, l.width, l.height};
  // What a thumb can press: the touch area, cut by the screen's edges.
  auto reachable = [&](const ScreenRect& r) {
    const float x0 = std::max(r.x, screen.x), y0 = std::max(r.y, screen.y);
    const float x1 = std::min(r.x + r.w, screen.w), y1 = std::min(r.y + r.h, screen.h);
    return ScreenRect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
  };
  int controls = 0;
  auto check = [&](const std::string& what, const ScreenRect& touch) {
    ++controls;
    const ScreenRect r = reachable(touch);
    const float mm = std::min(r.w, r.h) * mmPerLogical;
    EXPECT_GE(mm, kMinTouchMm) << what << ": touch area " << str(r) << " is " << mm << " mm across";
  };
  std::vector<std::string> scenes = {"Menu", "Win"};
  for (int n = 1; n <= kLevels; ++n) scenes.push_back("level" + std::to_string(n));
  for (const std::string& name : scenes) {
    engine::Scene& scene = load(name);
    // Hidden buttons too: a dialog's buttons are pressed once it opens.
    for (const auto& o : scene.objects()) {
      const std::string what = name + " " + o->name();
      if (auto* b = o->getComponent<engine::Button>()) check(what, l.place(b->rect).grown(ScreenLayout::kHitSlop));
      if (auto* a = o->getComponent<engine::AxisButton>()) check(what, l.place(a->rect).grown(ScreenLayout::kHitSlop));
      if (auto* j = o->getComponent<engine::Joystick>()) check(what, stickRect(*j, l, j->reach()));
    }
  }
  EXPECT_GE(controls, 10 + 2 + 1 + 4 * kLevels) << "the menu's buttons, the win screen's, the HUD's controls";
}

// Points of the jump button's art (tools/make-art: joystick_base, a 128 canvas over the
// stick's diameter): the bold arrow's tip, head corners and foot corners, the centre, the faint
// chevron below it and the ring's lower edge, where a thumb lands; and the touch area's edge
// beyond the art (Joystick::kGrabReach), at 170 % of the radius below and beside the centre.
struct ArtPoint {
  const char* name;
  float x, y;
};
const ArtPoint kAnywhere[] = {{"tip", 64, 14},
                              {"head left", 34, 36},
                              {"head right", 94, 36},
                              {"middle", 64, 36},
                              {"foot left", 51, 49},
                              {"foot right", 77, 49},
                              {"centre", 64, 64},
                              {"chevron below", 64, 82},
                              {"ring's bottom", 64, 124},
                              {"ring's left", 4, 64},
                              {"below the ring", 64, 64 + 64 * 1.45f},
                              {"beside the ring", 64 - 64 * 1.45f, 64}};

TEST_F(Levels, APressAnywhereOnTheJumpButtonJumpsAndShowsItPushedUp) {
  engine::Scene& scene = load("level1");
  ScreenLayout l;
  l.setOutputSize(kPhoneW, kPhoneH);
  engine::OnScreenControls controls(l);
  engine::Joystick* stick = nullptr;
  for (const auto& o : scene.objects())
    if (!stick) stick = o->getComponent<engine::Joystick>();
  ASSERT_NE(stick, nullptr);
  const engine::Vec2 c = stick->centre(l);
  auto press = [&](engine::Vec2 at, bool down, bool up) {
    engine::FrameInput in;
    in.pointers[0] = {1, at, at, down, up};
    in.pointerCount = 1;
    controls.frameInput(scene, in);
  };
  auto onArt = [&](float x, float y) {
    return engine::Vec2{c.x + (x / 64 - 1) * stick->radius, c.y + (y / 64 - 1) * stick->radius};
  };
  for (const ArtPoint& p : kAnywhere) {
    SCOPED_TRACE(p.name);
    press(onArt(p.x, p.y), true, false);
    EXPECT_GE(stick->vertical(), PlayerController::kJumpThreshold);
    EXPECT_EQ(stick->rawY(), 1.0f) << "drawn pushed up while pressed";
    EXPECT_EQ(stick->rawX(), 0.0f);
    press(onArt(p.x, p.y + 200), false, false);  // a thumb sliding down keeps it up
    EXPECT_GE(stick->vertical(), PlayerController::kJumpThreshold);
    press(onArt(p.x, p.y), false, true);  // the lift still counts for its frame
    press(onArt(p.x, p.y), false, false);
    EXPECT_EQ(stick->vertical(), 0.0f) << "released once the finger is gone";
    EXPECT_EQ(stick->rawY(), 0.0f);
  }
  // Beyond the touch area the stick is not taken.
  press(onArt(64, 64 + 64 * 1.6f), true, false);
  EXPECT_EQ(stick->vertical(), 0.0f);
}

/// Widths in logical pixels of texts as the UI draws them, measured with the game's own fonts
/// from the content; each font opened once per size, and closed with the ruler.
class FontRuler {
 public:
  FontRuler() : startedTtf_(!TTF_WasInit() && TTF_Init() == 0) {}
  ~FontRuler() {
    for (auto& [key, font] : fonts_)
      if (font) TTF_CloseFont(font);
    if (startedTtf_) TTF_Quit();
  }
  FontRuler(const FontRuler&) = delete;
  FontRuler& operator=(const FontRuler&) = delete;

  /// The width of `text` at `fontSize` logical pixels on `layout`; -1 when it cannot be measured.
  float width(const std::string& font, const std::string& text, float fontSize, const ScreenLayout& layout) {
    if (!TTF_WasInit()) return -1;
    const int px = static_cast<int>(std::lround(std::clamp(fontSize * layout.pixelsPerUnit, 1.0f, 4096.0f)));
    TTF_Font*& f = fonts_[{font, px}];
    if (!f) {
      const auto store = testing_support::gameContent();
      std::string file, problem;
      if (!bytes_.count(font) &&
          (!store->find(engine::ResourceKind::Font, font, file) || !store->read(file, bytes_[font], problem)))
        return -1;
      const std::string& b = bytes_[font];
      f = TTF_OpenFontRW(SDL_RWFromConstMem(b.data(), static_cast<int>(b.size())), 1, px);
    }
    int w = 0, h = 0;
    if (!f || TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return -1;
    return static_cast<float>(w) / layout.pixelsPerUnit;
  }

 private:
  bool startedTtf_;
  std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
  std::map<std::string, std::string> bytes_;  // the font files, alive while their fonts are
};

// Every word of every scene (its texts, and its buttons' labels, those of its dialogs too) is
// drawn whole inside the safe area on every screen shape: a line wider than a 4:3 screen runs
// off both its edges.
TEST_F(Levels, EveryWordOfEveryScreenIsDrawnInsideTheSafeAreaOnEveryShape) {
  std::vector<std::string> scenes = {"Menu", "Win"};
  for (int n = 1; n <= kLevels; ++n) scenes.push_back("level" + std::to_string(n));
  FontRuler ruler;
  int words = 0;
  for (const std::string& name : scenes) {
    engine::Scene& scene = load(name);
    for (const Size& s : kSizes) {
      SCOPED_TRACE(name + " at " + s.name);
      ScreenLayout l;
      l.setOutputSize(s.w, s.h);
      const float left = l.safe.left, right = l.width - l.safe.right;
      auto check = [&](const std::string& what, const std::string& font, const std::string& text, float size,
                       const ScreenRect& r) {
        if (text.empty()) return;
        ++words;
        const float w = ruler.width(font, text, size, l);
        ASSERT_GT(w, 0) << "\"" << text << "\" cannot be measured in " << font;
        const float x = r.x + (r.w - w) / 2;  // centred in its rect, as the UI draws it
        EXPECT_TRUE(x >= left - 0.5f && x + w <= right + 0.5f)
            << what << " \"" << text << "\" is drawn from x " << x << " to " << x + w << ", beyond the safe area "
            << left << " to " << right;
      };
      for (const auto& o : scene.objects()) {
        if (auto* t = o->getComponent<engine::Text>(); t && t->align == engine::TextAlign::Center)
          check(o->name(), t->font, t->text, t->fontSize, l.place(t->rect));
        if (auto* b = o->getComponent<engine::Button>()) {
          const ScreenRect r = l.place(b->rect);
          check(o->name(), "DejaVuSans", b->label, r.h * 0.45f, r);  // a label is 0.45 of its button's height
        }
      }
    }
  }
  EXPECT_GE(words, static_cast<int>(std::size(kSizes)) * (2 + kLevels)) << "the words of every screen were measured";
}

}  // namespace
