#pragma once
// Loading a small map made of inline objects and collecting its content errors as text.
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

/// Loads a map whose one object layer holds `objects` (JSON objects, comma-separated) with every
/// component registered, as scenes/Broken.tmj of the game's content (its templates and sprites
/// are found there); expects the scene to be refused and returns its errors' texts.
std::vector<std::string> loadErrors(const std::string& objects);

/// The same map loaded as the scene at `buildIndex` (1..10: a level), whether or not it is
/// refused: the errors' texts, none when the scene loaded.
std::vector<std::string> sceneErrors(const std::string& objects, int buildIndex);

/// Whether one of `errors` mentions both `a` and `b`.
bool mentions(const std::vector<std::string>& errors, std::string_view a, std::string_view b);

}  // namespace testing_support
