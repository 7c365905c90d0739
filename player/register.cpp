#include "player/register.h"

#include "engine/core/registry.h"

void registerPlayerComponents(engine::Registry& /*registry*/) {}
