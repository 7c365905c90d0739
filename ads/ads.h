#pragma once
// Ads: at start, initialises the advertising layer (not waiting for it) and requests one
// centred standard banner for this build's ad unit. Which scenes carry it is content.
#include <memory>

#include "ads/ad_layer.h"
#include "engine/core/component.h"

namespace engine {
class Registry;
}

class Ads : public engine::Component {
 public:
  void start() override;

 private:
  /// Creates the banner view, builds a plain request and loads it.
  void RequestBanner();

  /// Kept for the component's lifetime; the game never hides, replaces or destroys the banner.
  std::unique_ptr<ads::BannerView> bannerView;
};

/// Registers Ads (no fields; RequestBanner is private and not bindable).
void registerAds(engine::Registry& registry);
