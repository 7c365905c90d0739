/*
 * Passes one registry through the engine's registration, then the four game modules' in turn.
 */
#include "app/register_all.h"

#include "ads/register.h"
#include "engine/core/registry.h"
#include "engine/engine.h"
#include "flow/register.h"
#include "hazards/register.h"
#include "player/register.h"

void registerAllComponents(engine::Registry& registry) {
  // This one name stands for the whole set: a registry already holding it gets nothing more.
  if (registry.find("Rigidbody2D")) return;
  engine::registerEngineComponents(registry);
  registerPlayerComponents(registry);
  registerFlowComponents(registry);
  registerHazardsComponents(registry);
  registerAdsComponents(registry);
}
