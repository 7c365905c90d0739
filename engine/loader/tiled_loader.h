#pragma once
// Scenes from Tiled JSON maps (.tmj), as Tiled 1.8 and later write them.
//
//   std::vector<engine::ContentError> errors;
//   auto scene = engine::loadTiledScene(store, engine::tiledScenePath("level1"), "level1", 1,
//                                       engine::Registry::global(), errors);
//   if (!scene) for (auto& e : errors) logLine(e.text(), LogLevel::Error);
//
// Every object of every object layer (group layers too) becomes a scene object. Map pixels
// become world units by the map property `pixelsPerUnit` (default 32); Tiled's y points down,
// the world's up. Object properties `tag`, `layer`, `scaleX`, `scaleY`, `parent`, `prefab`
// set the object; each property of Tiled type "class" is one component, named by its
// `propertytype` (or, when Tiled dropped that because it ran without our project, by the
// property's name up to a '#'), its value holding the component's public fields. Templates
// (.tx) and prefabs (a `prefab` file property naming another .tmj) are expanded in place.
// The full format is in docs/content-format.md.
//
// Order of work: objects and their plain fields first (fields are set before a component is
// attached to its object), then object references once every object of the scene (prefabs
// included) exists, then parents, then each component's `needs`, `check` and required
// references, then the registry's scene checks. Every problem found is reported, not just the
// first; a scene with any error is refused (null). Nothing thrown escapes, whatever the input.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game.h"
#include "engine/core/registry.h"
#include "engine/core/scene.h"

namespace engine {

class ContentStore;

/// Loads the map `path` (a content name, "scenes/level1.tmj") of `store` into a new scene that
/// keeps the store (its components find their sprites, sounds and controllers there). Null,
/// with every problem appended to `errors`, when the map has any error. Files are named in
/// messages as `store.where(name)`. The store keeps the parsed files, so a restart or a
/// revisit parses nothing that did not change.
std::unique_ptr<Scene> loadTiledScene(std::shared_ptr<const ContentStore> store, std::string_view path,
                                      std::string_view sceneName, int buildIndex, const Registry& registry,
                                      std::vector<ContentError>& errors);

/// The same from map text in memory; `path` (a content name) names it in messages and anchors
/// the relative paths of its templates, prefabs and file properties.
std::unique_ptr<Scene> loadTiledSceneFromText(std::shared_ptr<const ContentStore> store, std::string_view text,
                                              std::string_view path, std::string_view sceneName, int buildIndex,
                                              const Registry& registry, std::vector<ContentError>& errors);

/// The content name of a scene's map: scenes/<name>.tmj.
std::string tiledScenePath(std::string_view sceneName);

/// The game's scene factory: loads scenes/<name>.tmj of `store` with `registry` (which must
/// outlive it).
Game::SceneFactory tiledSceneFactory(std::shared_ptr<const ContentStore> store, const Registry& registry);

}  // namespace engine
