#include "flow/register.h"

#include "engine/core/registry.h"

void registerFlowComponents(engine::Registry& /*registry*/) {}
