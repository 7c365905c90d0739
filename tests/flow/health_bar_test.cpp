// The ten health bars over their class-wide pools: the fill, the ceiling, the restart, and
// each class reading only its own pool.
#include "flow/health_bar.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "engine/physics/layers.h"
#include "engine/physics/physics.h"
#include "engine/ui/widgets.h"
#include "flow/health_pool.h"
#include "tests/support/scene_kit.h"

namespace {

/// A hazard of the test: takes 50 from its pool when the player touches it.
class Bite : public engine::Component {
 public:
  // The hit goes straight to the class-wide pool and tells the bar nothing; the bar finds out when
  // it next updates.
  explicit Bite(int level) : level_(level) {}
  void onTriggerEnter(engine::Collider2D& other) override {
    if (other.gameObject().compareTag("Player")) HealthPools::pool(level_) -= 50;
  }

 private:
  int level_;
};

// The image goes on first, because the bar's class requires one on its object.
void barScene(engine::Scene& s, const HealthBarRow& row) {
  auto& bar = s.createObject("HealthBar");
  bar.addComponent<engine::Image>();
  kit::add(bar, row.name);
}

struct BarGame {
  testing_support::TestGame t;
  BarGame() {
    HealthPools::resetAll();
    for (const HealthBarRow& row : kHealthBars)
      t.scene(std::string(row.scene), [&row](engine::Scene& s) { barScene(s, row); });
  }
  engine::Image& image() { return *t.object("HealthBar").getComponent<engine::Image>(); }
  HealthBar& bar() { return *t.object("HealthBar").getComponent<HealthBar>(); }
};

// `pool` is set by hand before one update; `fill` and `poolAfter` are what that update leaves, and
// `restarts` tells whether the next frame loads the level again.
struct FillCase {
  const char* name;
  float pool;
  float fill;
  float poolAfter;
  bool restarts;
};

class Fill : public ::testing::TestWithParam<FillCase> {};

TEST_P(Fill, ShowsThePoolBeforeTheCeilingThenClampsOrRestarts) {
  const FillCase& c = GetParam();
  BarGame g;
  ASSERT_TRUE(g.t.load("level3"));
  EXPECT_EQ(HealthPools::pool(3), 200.0f) << "the bar's start fills its pool";
  HealthPools::pool(3) = c.pool;
  g.bar().update();
  EXPECT_EQ(g.image().fillAmount(), c.fill);
  EXPECT_EQ(HealthPools::pool(3), c.poolAfter);

  EXPECT_EQ(HealthPools::losing(), c.restarts);

  // An empty pool restarts the level once the death moment is over, not before.
  const long long loads = g.t.game().loadCount();
  const double emptied = engine::Time::time();
  g.t.frames(1);
  EXPECT_EQ(g.t.game().loadCount(), loads);
  if (c.restarts) {
    ASSERT_TRUE(g.t.runUntil([&] { return g.t.game().loadCount() > loads; }, 90));
    EXPECT_NEAR(engine::Time::time() - emptied, HealthPools::kLossSeconds, 1.5 / 60);
    EXPECT_EQ(g.t.active().name(), "level3");
    EXPECT_EQ(HealthPools::pool(3), 200.0f) << "the reloaded level starts full";
    EXPECT_FALSE(HealthPools::losing());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Fill,
                         ::testing::Values(FillCase{"three_quarters", 150, 0.75f, 150, false},
                                           FillCase{"above_ceiling_shows_full_then_clamps", 205, 1, 200, false},
                                           FillCase{"just_above_ceiling_clamps", std::nextafter(200.0f, 300.0f), 1, 200,
                                                    false},
                                           FillCase{"exactly_ceiling_untouched", 200, 1, 200, false},
                                           FillCase{"smallest_positive_is_alive", std::nextafter(0.0f, 1.0f), 0,
                                                    std::nextafter(0.0f, 1.0f), false},
                                           FillCase{"exactly_zero_restarts", 0, 0, 0, true},
                                           FillCase{"below_zero_restarts", -20, 0, -20, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HealthBar, EachClassOwnsItsPoolAndReloadsItsLevel) {
  BarGame g;
  for (const HealthBarRow& row : kHealthBars) {
    SCOPED_TRACE(std::string(row.name));
    ASSERT_TRUE(g.t.load(std::string(row.scene)));
    ASSERT_EQ(g.bar().row().level, row.level);
    for (int n = 1; n <= HealthPools::kLevels; ++n)
      if (n != row.level) HealthPools::pool(n) = -5;  // empty pools of other levels: never read
    const long long loads = g.t.game().loadCount();
    g.t.frames(2);
    EXPECT_EQ(g.t.game().loadCount(), loads);
    EXPECT_EQ(g.image().fillAmount(), 1.0f);

    HealthPools::pool(row.level) = -30;  // 30 left, a hit of 50
    ASSERT_TRUE(g.t.runUntil([&] { return g.t.game().loadCount() > loads; }, 90));
    EXPECT_EQ(g.t.game().loadCount(), loads + 1);
    EXPECT_EQ(g.t.active().name(), row.scene);
    EXPECT_EQ(HealthPools::pool(row.level), 200.0f);
  }
}

TEST(HealthBar, AnotherLevelsPoolIsOverwrittenWhenThatLevelLoads) {
  BarGame g;
  ASSERT_TRUE(g.t.load("level3"));
  // Any value other than 200 will do: it shows both that level 3's bar leaves this pool alone and
  // that level 5's start overwrites it.
  HealthPools::pool(5) = 17;
  g.t.frames(2);
  EXPECT_EQ(HealthPools::pool(5), 17.0f);
  EXPECT_EQ(g.image().fillAmount(), 1.0f);
  ASSERT_TRUE(g.t.load("level5"));
  EXPECT_EQ(HealthPools::pool(5), 200.0f);
}

TEST(HealthBar, TwoHitsInOneStepBothLandBeforeTheBarLooks) {
  HealthPools::resetAll();
  testing_support::TestGame t;
  t.scene("level4", [](engine::Scene& s) {
    // Row 3 is the fourth bar, that of level 4, and so matches the pool the bites drain.
    barScene(s, kHealthBars[3]);
    engine::PhysicsWorld::of(s).setGravity({0, 0});
    for (const char* name : {"BiteA", "BiteB"}) {
      auto& h = s.createObject(name);
      // Neither hazard nor the player is moved from the default position, so all three overlap
      // from the start and both contacts come in the first physics step.
      kit::trigger(h, 2);
      h.addComponent<Bite>(4);
    }
    auto& p = s.createObject("Player");
    p.setTag("Player");
    p.addComponent<engine::Rigidbody2D>();
    auto& pb = p.addComponent<engine::BoxCollider2D>();
    pb.width = pb.height = 0.5f;
  });
  ASSERT_TRUE(t.load("level4"));
  // Safe to keep here, unlike across a restart: two hits leave the pool above zero, so the scene
  // is not replaced.
  auto& image = *t.object("HealthBar").getComponent<engine::Image>();
  // Stops as soon as a physics step has run; a frame may pass without one.
  ASSERT_TRUE(t.runUntil([] { return engine::Time::fixedStepCount() > 0; }, 5));
  // 200 - 50 - 50 = 100, and 100 / 200 gives the fill of 0.5 below. A bar that looked between the
  // hits would show 0.75.
  EXPECT_EQ(HealthPools::pool(4), 100.0f);
  EXPECT_EQ(image.fillAmount(), 0.5f) << "the bar's tick after that step saw both hits";
}

TEST(HealthBar, RegistryMakesEachNameWithItsRowAndNeedsAnImage) {
  for (const HealthBarRow& row : kHealthBars) {
    auto c = testing_support::registry().create(row.name);
    ASSERT_NE(c, nullptr) << row.name;
    auto* bar = dynamic_cast<HealthBar*>(c.get());
    ASSERT_NE(bar, nullptr);
    // Compares addresses: the bar must refer to the table's own row, not to a copy with equal
    // values.
    EXPECT_EQ(&bar->row(), &row);
    EXPECT_EQ(c->type()->requiresOnObject, std::vector<std::string>{"Image"});
    EXPECT_TRUE(c->type()->fields.empty()) << "a bar has no content-set fields";
  }
  EXPECT_EQ(testing_support::registry().find("healthBarScript"), nullptr) << "names are case-sensitive";
  EXPECT_EQ(testing_support::registry().find("HealthBarScript1"), nullptr);
}

}  // namespace
