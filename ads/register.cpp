#include "ads/register.h"

#include "engine/core/registry.h"

void registerAdsComponents(engine::Registry& /*registry*/) {}
