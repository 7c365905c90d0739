// The program selects this platform's advertising layer at start: the desktop one here.
#include <gtest/gtest.h>

#include "ads/ad_layer.h"
#include "ads/desktop_ads.h"
#include "app/options.h"
#include "app/run.h"
#include "tests/ads/recording_ad_layer.h"
#include "tests/support/scene_kit.h"

namespace {

TEST(ProgramStart, SelectsThePlatformsAdLayerWhicheverWasSetBefore) {
  kit::TempSettings settings;
  RecordingAdLayer earlier;  // what a previous owner left selected
  std::string problem;
  // level1 carries the Ads component, so its banner goes to whichever layer is current.
  auto options =
      parseOptions({"--headless", "--scene", "level1", "--frames", "3", "--settings", settings.path()}, problem);
  ASSERT_TRUE(options) << problem;
  EXPECT_EQ(::runProgram(*options), 0);
  EXPECT_EQ(&ads::AdLayer::current(), &ads::platformLayer());
  EXPECT_NE(dynamic_cast<ads::DesktopAdLayer*>(&ads::platformLayer()), nullptr) << "the desktop layer on desktop";
  EXPECT_TRUE(earlier.calls.empty()) << "the level's banner went to the platform's layer";
}

}  // namespace
