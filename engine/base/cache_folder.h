#pragma once
// A folder of files the game derives from its content and keeps between runs (today the sprite
// rasters, render/raster_cache.cpp), under the preference folder's cache/. Each file is named
// "<prefix><16 hex digits of a hash><extension>"; a new file replaces the ones of its prefix.

#include <string>
#include <string_view>

namespace engine {

class CacheFolder {
 public:
  /// `name`: the folder under cache/ ("sprites"); `what`: how messages name it ("sprite cache");
  /// `noFolder`, `writeFailed`: what a missing preference folder and a failed write mean for the
  /// player (null: a missing folder is not logged).
  CacheFolder(const char* name, const char* what, const char* noFolder, const char* writeFailed)
      : name_(name), what_(what), noFolder_(noFolder), writeFailed_(writeFailed) {}

  /// Another folder ("" turns the cache off).
  void set(std::string folder);
  /// The folder, with a trailing '/'; "" when there is none (said once in the log).
  const std::string& path();

  /// Removes the files of `prefix` and `extension` but `keep`: made from other bytes, they would
  /// not be read again.
  void removeSuperseded(std::string_view prefix, std::string_view extension, const std::string& keep);
  /// Says once per program that `file` could not be written, and why.
  void reportWriteFailure(const std::string& file, const std::string& why);

 private:
  const char* name_;
  const char* what_;
  const char* noFolder_;
  const char* writeFailed_;
  std::string folder_;
  bool known_ = false;
  bool writeFailReported_ = false;
};

}  // namespace engine
