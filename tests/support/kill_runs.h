#pragma once
// What the kill tests share (a writer killed at random moments, the file checked after each
// kill): how many kills a run makes, and the file's bytes as they are on disk.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

/// The number of kills: the environment variable `variable` when it holds a positive number
/// (a longer run by hand), else `otherwise`.
inline int killCount(const char* variable, int otherwise) {
  const char* env = std::getenv(variable);
  const int n = env ? std::atoi(env) : 0;
  return n > 0 ? n : otherwise;
}

/// The whole file at `path`; "" when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testing_support
