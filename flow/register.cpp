/*
 * Passes one registry to the four registration functions of this folder, giving callers a single
 * entry point.
 */
#include "flow/register.h"

#include "engine/core/registry.h"
#include "flow/health_bar.h"
#include "flow/level_exit.h"
#include "flow/menus.h"
#include "flow/overlays.h"

void registerFlowComponents(engine::Registry& registry) {
  registerHealthBars(registry);
  registerLevelExits(registry);
  registerMenus(registry);
  registerOverlays(registry);
}
