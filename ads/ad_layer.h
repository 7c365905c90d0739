#pragma once
// The advertising layer: the four operations the game needs from a mobile advertising SDK,
// behind one interface so the platform's SDK stays out of the game.
//
//   ads::AdLayer& layer = ads::AdLayer::current();
//   layer.initialize([](const ads::InitStatus&) {});           // returns at once
//   auto banner = layer.createBanner(id, ads::AdSize::banner(), ads::AdPosition::Center);
//   layer.load(*banner, layer.buildRequest());                  // shows itself once loaded
//
// Implementations: DesktopAdLayer (a labelled test banner drawn with the UI widgets; the
// default), the Android one over the SDK through JNI (ads/android_ads.cpp, docs/ads-android.md),
// and a recording one in the tests. The program selects platformLayer() at start. No outcome
// is reported back: failures are silent and play goes on.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace ads {

/// Banner size in density-independent pixels (the SDK's units; logical pixels on desktop).
struct AdSize {
  int width = 0, height = 0;
  /// The SDK's standard banner, 320 x 50.
  static constexpr AdSize banner() { return {320, 50}; }
  friend bool operator==(const AdSize&, const AdSize&) = default;
};

/// Where the SDK places the banner; Center is the middle of the screen, not an edge.
enum class AdPosition { Top, Bottom, Center };

/// What the SDK reports when initialisation completes.
struct InitStatus {
  bool ready = false;
};

/// An ad request as the SDK's builder makes it; the game adds no keywords, extras or mediation.
struct AdRequest {};

/// A banner view created by a layer; the layer's own subclass holds the platform's view.
/// Destroying it does not hide a banner already shown.
class BannerView {
 public:
  virtual ~BannerView() = default;
  const std::string& adUnitId() const { return adUnitId_; }
  AdSize size() const { return size_; }
  AdPosition position() const { return position_; }

 protected:
  BannerView(std::string_view adUnitId, AdSize size, AdPosition position)
      : adUnitId_(adUnitId), size_(size), position_(position) {}

 private:
  std::string adUnitId_;
  AdSize size_;
  AdPosition position_;
};

class AdLayer {
 public:
  virtual ~AdLayer() = default;

  /// Starts the SDK; `onComplete` runs when it is ready (maybe later, maybe never on failure).
  virtual void initialize(std::function<void(const InitStatus&)> onComplete) = 0;
  /// Creates a banner view for `adUnitId` of the given size and place. Never null.
  virtual std::unique_ptr<BannerView> createBanner(std::string_view adUnitId, AdSize size, AdPosition position) = 0;
  /// Builds a request from a fresh builder, unchanged.
  virtual AdRequest buildRequest() = 0;
  /// Loads `request` into `banner`, which shows itself once the load succeeds. A failure is silent.
  virtual void load(BannerView& banner, const AdRequest& request) = 0;

  /// The layer components use: the one set with setCurrent, or the desktop layer.
  static AdLayer& current();
  /// Sets the layer (null restores the default). The caller keeps ownership.
  static void setCurrent(AdLayer* layer);
};

/// This platform's layer: the Android one over the Mobile Ads SDK on Android, the desktop one
/// elsewhere. It lives as long as the program.
AdLayer& platformLayer();

/// The banner ad unit identifier of this build (the BONEYARD_BANNER_AD_UNIT_ID build setting).
std::string_view bannerAdUnitId();

}  // namespace ads
