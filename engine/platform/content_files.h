#pragma once
// Finding resource files by name for the presentation layer (sprites, sounds, animations, fonts).
//   std::string path = findContentFile("sprites", "player_idle1", {".svg", ".png"});
// Roots added with addContentSearchRoot() are searched first (tests, tools), then the content
// folder. This is the one place to switch to the content layer's resource lookup.
#include <initializer_list>
#include <string>
#include <string_view>

namespace engine {

/// The path of `<root>/<folder>/<name><ext>` for the first root and extension that exist, or ""
/// when none does. A name that could leave the folder (a '/', '\\' or "..") finds nothing.
std::string findContentFile(std::string_view folder, std::string_view name,
                            std::initializer_list<std::string_view> extensions);
/// Searched before the content folder, most recently added first.
void addContentSearchRoot(std::string root);
void removeContentSearchRoot(const std::string& root);
/// The content root: a folder without a trailing slash (BONEYARD_CONTENT_DIR from the
/// environment, else the source tree's content/), or "" for Android's packaged assets.
const std::string& contentRoot();
/// Replaces the content root (the app's --content option, tests). A trailing slash is dropped.
void setContentRoot(std::string root);

}  // namespace engine
