#pragma once
// The kinds of resource content names by name: each has its folder and its extensions in the
// content store (ContentStore::find), and a field of the registry may hold one.
#include <string_view>

namespace engine {

enum class ResourceKind { Sprite, Sound, Font, Animation };

/// "sprite", "sound", "font", "animation".
std::string_view resourceKindName(ResourceKind kind);
/// Parses a kind word; false for an unknown word.
bool resourceKindFromName(std::string_view word, ResourceKind& kind);

}  // namespace engine
