#include "engine/content/resources.h"

#include <SDL.h>

#include <array>
#include <filesystem>
#include <system_error>

namespace engine {
namespace {

bool isAbsolute(std::string_view p) {
  if (p.empty()) return false;
  if (p[0] == '/' || p[0] == '\\') return true;
  return p.size() >= 2 && p[1] == ':';  // a drive letter, written on Windows
}

bool hasDotDot(std::string_view p) {
  std::size_t start = 0;
  while (start <= p.size()) {
    std::size_t end = p.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = p.size();
    if (p.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

/// The root without a trailing slash ("" stays "": Android's asset root).
std::string rootText() {
  std::string root = contentRoot();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

bool resolveContentPath(std::string_view relative, std::string& out, std::string& problem) {
  if (relative.empty()) {
    problem = "empty path";
    return false;
  }
  if (isAbsolute(relative)) {
    problem = "\"" + std::string(relative) + "\" is an absolute path; content paths are relative to content/";
    return false;
  }
  if (hasDotDot(relative)) {
    problem = "\"" + std::string(relative) + "\" leads out of content/ (a \"..\" component)";
    return false;
  }
  const std::string root = rootText();
  out = root.empty() ? std::string(relative) : root + "/" + std::string(relative);
#if !defined(__ANDROID__)
  // A link inside content/ may point anywhere: compare the real locations.
  if (!root.empty()) {
    namespace fs = std::filesystem;
    // The root's real location is worked out once per root: every content path asks.
    static std::string knownRoot;
    static fs::path realRoot;
    static std::error_code ec1;
    if (knownRoot != root) {
      ec1.clear();
      realRoot = fs::weakly_canonical(fs::path(root), ec1);
      knownRoot = root;
    }
    std::error_code ec2;
    const fs::path realFile = fs::weakly_canonical(fs::path(out), ec2);
    if (!ec1 && !ec2) {
      auto r = realRoot.begin(), f = realFile.begin();
      for (; r != realRoot.end() && f != realFile.end() && *r == *f; ++r, ++f) {
      }
      // weakly_canonical may leave a trailing empty element for a root with a slash.
      if (r != realRoot.end() && !r->empty()) {
        problem = "\"" + std::string(relative) + "\" leads out of content/ (through a symbolic link)";
        return false;
      }
    }
  }
#endif
  return true;
}

bool contentPathFrom(std::string_view fromFile, std::string_view written, std::string& relative, std::string& problem) {
  namespace fs = std::filesystem;
  if (written.empty()) {
    problem = "empty path";
    return false;
  }
  if (isAbsolute(written)) {
    problem = "\"" + std::string(written) + "\" is an absolute path; content paths are relative to content/";
    return false;
  }
  std::string w(written);
  for (char& c : w)
    if (c == '\\') c = '/';
  const fs::path joined = (fs::path(std::string(fromFile)).parent_path() / w).lexically_normal();
  const std::string root = rootText();
  fs::path rel = root.empty() ? joined : joined.lexically_relative(fs::path(root).lexically_normal());
  const std::string relText = rel.generic_string();
  if (relText.empty() || relText == "." || hasDotDot(relText) || rel.is_absolute()) {
    problem = "\"" + std::string(written) + "\" leads out of content/";
    return false;
  }
  relative = relText;
  return true;
}

bool contentFileExists(const std::string& path) {
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) return false;
  SDL_RWclose(rw);
  return true;
}

std::string_view resourceKindName(ResourceKind kind) {
  switch (kind) {
    case ResourceKind::Sprite: return "sprite";
    case ResourceKind::Sound: return "sound";
    case ResourceKind::Font: return "font";
    case ResourceKind::Animation: return "animation";
  }
  return "?";
}

bool resourceKindFromName(std::string_view word, ResourceKind& kind) {
  for (ResourceKind k : {ResourceKind::Sprite, ResourceKind::Sound, ResourceKind::Font, ResourceKind::Animation}) {
    if (resourceKindName(k) == word) {
      kind = k;
      return true;
    }
  }
  return false;
}

bool findResource(ResourceKind kind, std::string_view name, std::string& out, std::string* problem) {
  struct Rule {
    std::string_view folder;
    std::array<std::string_view, 2> extensions;
  };
  static constexpr Rule kRules[] = {
      {"sprites/", {".svg", ".png"}},
      {"sounds/", {".wav", ".ogg"}},
      {"fonts/", {".ttf", ""}},
      {"animations/", {".json", ""}},
  };
  const Rule& rule = kRules[static_cast<int>(kind)];
  std::string tried;
  for (std::string_view ext : rule.extensions) {
    if (ext.empty()) continue;
    std::string rel = std::string(rule.folder) + std::string(name) + std::string(ext);
    std::string path, why;
    if (!resolveContentPath(rel, path, why)) {
      if (problem) *problem = "bad " + std::string(resourceKindName(kind)) + " name \"" + std::string(name) + "\": " + why;
      return false;
    }
    if (contentFileExists(path)) {
      out = std::move(path);
      return true;
    }
    if (!tried.empty()) tried += " or ";
    tried += rel;
  }
  if (problem) {
    *problem = "no " + std::string(resourceKindName(kind)) + " named \"" + std::string(name) + "\" (looked for " +
               tried + " in content/)";
  }
  return false;
}

bool readFile(const std::string& path, std::string& out, std::string& problem) {
  SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) {
    problem = std::string("cannot be opened: ") + SDL_GetError();
    return false;
  }
  out.clear();
  const Sint64 size = SDL_RWsize(rw);
  if (size > 0) out.reserve(static_cast<std::size_t>(size));
  char buffer[16384];
  for (;;) {
    const std::size_t n = SDL_RWread(rw, buffer, 1, sizeof buffer);
    if (n == 0) break;
    out.append(buffer, n);
  }
  SDL_RWclose(rw);
  return true;
}

}  // namespace engine
