#pragma once
// The desktop advertising layer: no network, no SDK. A loaded banner is an object of the
// active scene with an Image of the banner's size at the screen centre and a Text saying it
// is a test advert, so a desktop run shows where the real banner will sit. It dies with its
// scene, like everything the scene holds.
#include "ads/ad_layer.h"

namespace ads {

class DesktopAdLayer : public AdLayer {
 public:
  /// Name of the scene object a loaded banner adds.
  static constexpr std::string_view kBannerObject = "TestBanner";
  static constexpr std::string_view kLabel = "Test Ad: banner 320x50";

  /// Reports ready at once.
  void initialize(std::function<void(const InitStatus&)> onComplete) override;
  std::unique_ptr<BannerView> createBanner(std::string_view adUnitId, AdSize size, AdPosition position) override;
  AdRequest buildRequest() override { return {}; }
  /// Adds the test banner to the active scene. Without an ad unit identifier or an active
  /// scene the load fails, silently.
  void load(BannerView& banner, const AdRequest& request) override;
};

}  // namespace ads
