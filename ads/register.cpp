/*
 * Adds the advert component to the registry by calling registerAds.
 */
#include "ads/register.h"

#include "ads/ads.h"
#include "engine/core/registry.h"

void registerAdsComponents(engine::Registry& registry) { registerAds(registry); }
