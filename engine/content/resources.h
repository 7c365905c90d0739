#pragma once
// Content files: the content root and lookup of resources by name.
//
//   std::string path, problem;
//   if (engine::findResource(engine::ResourceKind::Sound, "pain", path, &problem))
//     Mix_LoadWAV_RW(SDL_RWFromFile(path.c_str(), "rb"), 1);   // sounds/pain.wav or .ogg
//   else
//     logLine(problem, LogLevel::Error);
//
// Every path that content names is relative to the content root and must stay inside it:
// absolute paths, `..` components and (on desktop) symbolic links leading out are refused.
// The root is a folder on desktop (BONEYARD_SOURCE_CONTENT, or `--content DIR`) and the
// asset root "" inside an Android package. Paths returned here go straight to SDL_RWFromFile.
#include <string>
#include <string_view>

#include "engine/platform/content_files.h"

namespace engine {

// The content root itself (contentRoot(), setContentRoot() for `--content DIR`) lives in
// engine/platform/content_files.h, shared with the presentation layer's lookups.

/// Turns a content-relative path ("sprites/bone.svg") into a path for SDL_RWFromFile.
/// False, with `problem` saying why, for an empty or absolute path, a `..` component, or a
/// link leading out of the root. Existence is not checked (see contentFileExists).
bool resolveContentPath(std::string_view relative, std::string& out, std::string& problem);

/// Answers of resolveContentPath and contentFileExists are kept while nothing under the content
/// root changes (content_changes.h). This drops them (a cold start's lookups, for benchmarks).
void forgetContentLookups();

/// Turns a path written inside a content file (relative to that file's folder, as Tiled writes
/// file properties and templates: "../sprites/bone.png" from scenes/level1.tmj) into a
/// content-relative path ("sprites/bone.png"). `fromFile` is the content file's own path as
/// opened (under contentRoot()). False, with `problem`, for an absolute path or one leading
/// out of the content root.
bool contentPathFrom(std::string_view fromFile, std::string_view written, std::string& relative, std::string& problem);

/// Whether the file opens for reading through SDL (works for Android assets too).
bool contentFileExists(const std::string& path);

enum class ResourceKind { Sprite, Sound, Font, Animation };

/// "sprite", "sound", "font", "animation": the words of the "resource:KIND" field docs.
std::string_view resourceKindName(ResourceKind kind);
/// Parses a kind word; false for an unknown word.
bool resourceKindFromName(std::string_view word, ResourceKind& kind);

/// Finds the file of a named resource, trying each extension in order:
///   Sprite    sprites/<name>.svg, sprites/<name>.png
///   Sound     sounds/<name>.wav, sounds/<name>.ogg
///   Font      fonts/<name>.ttf
///   Animation animations/<name>.json
/// A name may contain folders ("ui/button") but no `..`. On success `out` is the path for
/// SDL_RWFromFile; otherwise false, and `problem` (when given) names the files looked for.
bool findResource(ResourceKind kind, std::string_view name, std::string& out, std::string* problem = nullptr);

/// Reads a whole file through SDL_RWops. False, with `problem` (SDL's reason), when it cannot.
bool readFile(const std::string& path, std::string& out, std::string& problem);

}  // namespace engine
