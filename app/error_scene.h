#pragma once
// The scene a window shows in place of a scene that cannot be played (a broken scene file):
// "This scene cannot be played:" and the errors, as the content check prints them, so the
// player sees why, never a crash or a blank screen.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/scene.h"

namespace engine {
class ContentStore;
}

/// A scene named `name` at `buildIndex` (so --watch keeps watching the broken file) that shows
/// the first eight of `errors`. Its texts are drawn with the font of `store`, the store the
/// broken scene was to come from; the components are the global registry's.
std::unique_ptr<engine::Scene> makeErrorScene(std::string_view name, int buildIndex,
                                              const std::vector<engine::ContentError>& errors,
                                              std::shared_ptr<const engine::ContentStore> store);
