#include "ads/desktop_ads.h"

#include <string>

#include "engine/core/game.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/ui/widgets.h"

namespace ads {
namespace {

class DesktopBanner : public BannerView {
 public:
  DesktopBanner(std::string_view adUnitId, AdSize size, AdPosition position) : BannerView(adUnitId, size, position) {}
};

engine::Anchor anchorOf(AdPosition p) {
  switch (p) {
    case AdPosition::Top:
      return engine::Anchor::Top;
    case AdPosition::Bottom:
      return engine::Anchor::Bottom;
    case AdPosition::Center:
      return engine::Anchor::Center;
  }
  return engine::Anchor::Center;
}

DesktopAdLayer g_desktop;
// Not owned: a layer set here must outlive its use, or be cleared with null first.
AdLayer* g_current = nullptr;

}  // namespace

AdLayer& AdLayer::current() { return g_current ? *g_current : g_desktop; }
void AdLayer::setCurrent(AdLayer* layer) { g_current = layer; }
#ifndef __ANDROID__
AdLayer& platformLayer() { return g_desktop; }  // Android's is in android_ads.cpp
#endif

std::string_view bannerAdUnitId() { return BONEYARD_BANNER_AD_UNIT_ID; }

void DesktopAdLayer::initialize(std::function<void(const InitStatus&)> onComplete) {
  // Runs before initialize returns; an empty function is skipped because calling it would throw.
  if (onComplete) onComplete(InitStatus{true});
}

std::unique_ptr<BannerView> DesktopAdLayer::createBanner(std::string_view adUnitId, AdSize size, AdPosition position) {
  return std::make_unique<DesktopBanner>(adUnitId, size, position);
}

void DesktopAdLayer::load(BannerView& banner, const AdRequest& /*request*/) {
  engine::Game* game = engine::Game::current();
  engine::Scene* scene = game ? game->scene() : nullptr;
  if (banner.adUnitId().empty() || !scene) return;

  engine::GameObject& o = scene->createObject(std::string(kBannerObject));
  // Image and label share this rectangle, so a 320 x 50 banner gives both 320 by 50 at the same
  // anchor.
  engine::UiRect rect;
  rect.anchor = anchorOf(banner.position());
  rect.width = static_cast<float>(banner.size().width);
  rect.height = static_cast<float>(banner.size().height);

  auto& image = o.addComponent<engine::Image>();
  image.rect = rect;
  image.color = {0.95f, 0.85f, 0.2f, 0.9f};
  image.fillMethod = engine::FillMethod::None;

  auto& text = o.addComponent<engine::Text>();
  text.rect = rect;
  text.text = std::string(kLabel);
  text.fontSize = 20;
  text.color = {0.1f, 0.1f, 0.1f, 1};
}

}  // namespace ads
