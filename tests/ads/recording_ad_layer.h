#pragma once
// A recording advertising layer: the test double for the platform's SDK, which cannot run
// here. It records every call in order and never completes initialisation by itself, so a
// test sees whether the game waited for it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_layer.h"

class RecordingAdLayer : public ads::AdLayer {
 public:
  struct Banner : ads::BannerView {
    Banner(std::string_view id, ads::AdSize size, ads::AdPosition position) : BannerView(id, size, position) {}
    int loads = 0;
  };
  /// One line per call: "initialize", "createBanner", "buildRequest", "load".
  std::vector<std::string> calls;
  std::vector<Banner*> banners;  // as created (owned by whoever keeps them)
  std::function<void(const ads::InitStatus&)> pendingCompletion;
  bool initialized = false;
  /// Whether initialisation had completed when each load was asked for.
  std::vector<bool> loadAfterInit;

  RecordingAdLayer() { ads::AdLayer::setCurrent(this); }
  ~RecordingAdLayer() override { ads::AdLayer::setCurrent(nullptr); }

  void initialize(std::function<void(const ads::InitStatus&)> onComplete) override {
    calls.push_back("initialize");
    pendingCompletion = std::move(onComplete);
  }
  std::unique_ptr<ads::BannerView> createBanner(std::string_view adUnitId, ads::AdSize size,
                                                ads::AdPosition position) override {
    calls.push_back("createBanner");
    auto b = std::make_unique<Banner>(adUnitId, size, position);
    banners.push_back(b.get());
    return b;
  }
  ads::AdRequest buildRequest() override {
    calls.push_back("buildRequest");
    return {};
  }
  void load(ads::BannerView& banner, const ads::AdRequest&) override {
    calls.push_back("load");
    static_cast<Banner&>(banner).loads++;
    loadAfterInit.push_back(initialized);
  }
  /// Completes initialisation as the SDK would, later.
  void completeInit() {
    initialized = true;
    if (pendingCompletion) pendingCompletion(ads::InitStatus{true});
  }
};
