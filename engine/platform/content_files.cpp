/*
 * Turns a folder, a bare name and a list of extensions into the path of a file that exists. Extra
 * roots, held in a function-local static list, are probed directly on the file system, newest
 * first; after them every extension is tried again through resolveContentPath. The content root is
 * a second function-local static, settled on first use and replaceable afterwards.
 */
#include "engine/platform/content_files.h"

#include "engine/content/resources.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace engine {
namespace {

std::vector<std::string>& extraRoots() {
  static std::vector<std::string> roots;
  return roots;
}

std::string& rootStorage() {
  static std::string root = [] {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("BONEYARD_CONTENT_DIR"); env && *env) return std::string(env);
#if defined(__ANDROID__)
    return std::string();  // SDL_RWFromFile reads relative paths from the package's assets
#else
    return std::string(BONEYARD_SOURCE_CONTENT);
#endif
  }();
  return root;
}

bool safeName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
         name.find("..") == std::string_view::npos;
}

}  // namespace

const std::string& contentRoot() { return rootStorage(); }
// The loop stops at one character, so "/" stays "/", while "assets//" becomes "assets".
void setContentRoot(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  rootStorage() = std::move(root);
}

void addContentSearchRoot(std::string root) { extraRoots().push_back(std::move(root)); }

void removeContentSearchRoot(const std::string& root) {
  auto& r = extraRoots();
  // Roots are stored as given, so the string must match the added one exactly, trailing slash
  // included. Duplicates go together.
  r.erase(std::remove(r.begin(), r.end(), root), r.end());
}

std::string findContentFile(std::string_view folder, std::string_view name,
                            std::initializer_list<std::string_view> extensions) {
  if (!safeName(name)) return {};
  auto tryRoot = [&](const std::string& root) -> std::string {
    for (std::string_view ext : extensions) {
      std::string path = root;
      path += '/';
      path += folder;
      path += '/';
      path += name;
      path += ext;
      // With an error_code, a path that can't be examined counts as no file instead of throwing.
      std::error_code ec;
      if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return {};
  };
  const auto& roots = extraRoots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it)
    if (std::string p = tryRoot(*it); !p.empty()) return p;
  // The content root goes through the content layer: it keeps paths inside content/ and
  // reads Android's packaged assets too.
  for (std::string_view ext : extensions) {
    std::string relative(folder);
    relative += '/';
    relative += name;
    relative += ext;
    std::string path, problem;
    if (resolveContentPath(relative, path, problem) && contentFileExists(path)) return path;
  }
  return {};
}

}  // namespace engine
