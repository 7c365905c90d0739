#include "hazards/register.h"

#include "engine/core/registry.h"

void registerHazardsComponents(engine::Registry& /*registry*/) {}
