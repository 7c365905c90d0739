#include "ads/ads.h"

#include "engine/core/registry.h"

void Ads::start() {
  // The completion is ignored: the banner is requested at once, the SDK queues it.
  ads::AdLayer::current().initialize([](const ads::InitStatus&) {});
  RequestBanner();
}

void Ads::RequestBanner() {
  ads::AdLayer& layer = ads::AdLayer::current();
  bannerView = layer.createBanner(ads::bannerAdUnitId(), ads::AdSize::banner(), ads::AdPosition::Center);
  const ads::AdRequest request = layer.buildRequest();
  layer.load(*bannerView, request);
}

void registerAds(engine::Registry& registry) {
  registry.add<Ads>("Ads").doc("Requests a centred 320x50 banner advert when the scene starts");
}
