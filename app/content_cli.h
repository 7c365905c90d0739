#pragma once
// The content operations of the command line. Each writes to `out` and returns the process's
// exit status (0: success).
//   boneyard --check-content          checkContent
//   boneyard --export-tiled-types     exportTiledTypes  (> content/boneyard.tiled-project)
//   boneyard --export-component-docs  exportComponentDocs (> docs/components.md)
//   boneyard --export-families        exportFamilies (read by tools/make-levels)
// Each but exportFamilies registers every component into the global registry first
// (registerAllComponents); exportFamilies reads the constant tables and needs no registry.
#include <iosfwd>
#include <memory>

namespace engine {
class ContentStore;
class Registry;
}  // namespace engine

/// Loads every scene of the catalogue from scenes/<Name>.tmj of `store` and prints each
/// problem as `FILE: object ID "NAME": what is wrong`, then a summary line; two files whose
/// names differ only in case are an error too. Non-zero when any error was found, a missing
/// scene file included.
int checkContent(std::ostream& out, std::shared_ptr<const engine::ContentStore> store);
int checkContent(std::ostream& out, std::shared_ptr<const engine::ContentStore> store,
                 const engine::Registry& registry);

/// Writes the Tiled project file (Tiled 1.8 JSON): every registered component as a class type
/// with its fields, their Tiled types and the code's defaults, in name order with stable ids.
int exportTiledTypes(std::ostream& out);
int exportTiledTypes(std::ostream& out, const engine::Registry& registry);

/// Writes the component reference: one Markdown table of fields per registered component.
int exportComponentDocs(std::ostream& out);
int exportComponentDocs(std::ostream& out, const engine::Registry& registry);

/// Writes the class tables of the hazard and level families as JSON, so that tools which lay
/// out levels take classes, pools and bounds from the game instead of a copy. Each table is an
/// array of one object per row, in table order:
///   "patrollingEnemies", "movers": "name", "pool" (level; 0 for movers), "left" and "right"
///     (world x), "faces" and, where it faces, "scaleRightX" and "scaleY" (local scale while
///     moving right);
///   "bobbingHazards", "fallingHazards", "damageZones", "healthPickups": "name", "pool" and
///     "amount" (health one contact takes or, for pickups, adds);
///   "levelExits": "name" and "next" (the scene it loads); "healthBars": "name" and "level";
/// and "fullPool": the health a pool starts a level with, the most its bar lets it hold.
/// Numbers are the shortest decimals that read back as the table's floats.
int exportFamilies(std::ostream& out);
