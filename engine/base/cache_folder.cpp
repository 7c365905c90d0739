/*
 * Finds the folder where derived files are cached, and clears out files that newer ones replace.
 * The folder is settled once, by set() or by the first path() call, and an empty string stands for
 * no cache.
 */
#include "engine/base/cache_folder.h"

#include <SDL.h>

#include <filesystem>
#include <system_error>

#include "engine/base/log.h"

namespace engine {

// Marks the folder as known even when it is empty, so path() will not fall back to the preference
// folder.
void CacheFolder::set(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  folder_ = std::move(folder);
  known_ = true;
}

const std::string& CacheFolder::path() {
  if (!known_) {
    // Set before the lookup, so a failure is neither retried nor logged again.
    known_ = true;
    if (char* base = SDL_GetPrefPath("boneyard-studio", "boneyard")) {
      folder_ = std::string(base) + "cache/" + name_ + "/";
      SDL_free(base);
    } else if (noFolder_) {
      logf(LogLevel::Warning, "%s: no preference folder (%s); %s", what_, SDL_GetError(), noFolder_);
    }
  }
  return folder_;
}

void CacheFolder::removeSuperseded(std::string_view prefix, std::string_view extension, const std::string& keep) {
  namespace fs = std::filesystem;
  // The prefix, 16 hex digits, the extension: "bat-72x72-" does not match "bat-72x72-2-72x72-...".
  const std::size_t length = prefix.size() + 16 + extension.size();
  std::error_code ec;
  // With no folder the iterator fails on the empty path and the loop is skipped.
  for (fs::directory_iterator it(path(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    // The length is tested first, which keeps the offset of the extension within the name.
    if (file.size() != length || file.compare(0, prefix.size(), prefix) != 0 ||
        file.compare(length - extension.size(), extension.size(), extension) != 0 || file == keep)
      continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

void CacheFolder::reportWriteFailure(const std::string& file, const std::string& why) {
  if (writeFailReported_) return;
  writeFailReported_ = true;
  logf(LogLevel::Warning, "%s: cannot write %s (%s); %s", what_, file.c_str(), why.c_str(), writeFailed_);
}

}  // namespace engine
