// The banner advert through a recording advertising layer, and the desktop layer's test banner.
#include "ads/ads.h"

#include <gtest/gtest.h>

#include "ads/desktop_ads.h"
#include "engine/core/scene.h"
#include "engine/ui/widgets.h"
#include "tests/ads/recording_ad_layer.h"
#include "tests/support/scene_kit.h"

namespace {

// Loading this scene starts the Ads component, which is what sets off the banner request in the
// tests that use it.
void adScene(engine::Scene& s) { kit::add(s.createObject("Ads"), "Ads"); }

TEST(Ads, EachStartCreatesOneCentredStandardBannerAndLoadsItWithoutWaiting) {
  // Must exist before the scene loads, because its constructor makes it the current layer.
  // Declared ahead of the game, it is also destroyed after it.
  RecordingAdLayer layer;
  testing_support::TestGame t;
  t.scene("Menu", adScene);
  ASSERT_TRUE(t.load("Menu"));
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"initialize", "createBanner", "buildRequest", "load"}));
  ASSERT_EQ(layer.banners.size(), 1u);
  const RecordingAdLayer::Banner& b = *layer.banners[0];
  EXPECT_EQ(b.adUnitId(), ads::bannerAdUnitId());
  EXPECT_FALSE(b.adUnitId().empty()) << "the build sets BONEYARD_BANNER_AD_UNIT_ID";
  EXPECT_EQ(b.size(), (ads::AdSize{320, 50}));
  EXPECT_EQ(b.position(), ads::AdPosition::Center);
  EXPECT_EQ(b.loads, 1);
  EXPECT_EQ(layer.loadAfterInit, std::vector<bool>{false}) << "the request did not wait for initialisation";
  layer.completeInit();  // the SDK finishing later changes nothing
  t.frames(10);
  // Still the four calls of the first load: neither the completed initialisation nor the ten
  // frames added one.
  EXPECT_EQ(layer.calls.size(), 4u);

  // The recorder is never reset, so its counts add up over both loads: 1 + 1 banners and 4 + 4
  // calls.
  ASSERT_TRUE(t.load("Menu"));  // another start: one more banner view
  EXPECT_EQ(layer.banners.size(), 2u);
  EXPECT_EQ(layer.calls.size(), 8u);
}

TEST(Ads, RequestBannerIsNotABindableOperation) {
  const engine::ComponentType* type = testing_support::registry().find("Ads");
  // Finding the type first shows that the null below means a missing method, not an unregistered
  // component.
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->findMethod("RequestBanner"), nullptr);
  EXPECT_TRUE(type->fields.empty());
}

TEST(DesktopAds, DrawsALabelledTestBannerOfTheStandardSizeAtTheCentre) {
  // No recording layer is made here, so the banner has to come from the layer in use without one,
  // which the checks expect to be the desktop layer.
  testing_support::TestGame t;
  t.scene("Menu", adScene);
  ASSERT_TRUE(t.load("Menu"));
  t.frames(2);
  engine::GameObject& banner = t.object(std::string(ads::DesktopAdLayer::kBannerObject));
  auto* image = banner.getComponent<engine::Image>();
  auto* text = banner.getComponent<engine::Text>();
  ASSERT_TRUE(image && text);
  EXPECT_EQ(image->rect.anchor, engine::Anchor::Center);
  EXPECT_EQ(image->rect.width, 320.0f);
  EXPECT_EQ(image->rect.height, 50.0f);
  EXPECT_NE(text->text.find("Test Ad"), std::string::npos);
}

TEST(DesktopAds, AFailedLoadIsSilent) {
  testing_support::TestGame t;
  // This scene has no Ads component, so a banner object could only come from the load requested
  // directly below.
  t.scene("Menu", [](engine::Scene& s) { s.createObject("Title"); });
  ASSERT_TRUE(t.load("Menu"));
  ads::DesktopAdLayer layer;
  auto view = layer.createBanner("", ads::AdSize::banner(), ads::AdPosition::Center);  // no ad unit: the load fails
  layer.load(*view, layer.buildRequest());
  EXPECT_EQ(t.active().find(std::string(ads::DesktopAdLayer::kBannerObject)), nullptr);
  t.frames(2);
}

}  // namespace
