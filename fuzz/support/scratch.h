#pragma once
// The start the fuzz targets that read files share: a quiet log and a scratch folder of the
// run's own, removed when the process ends.
//
//   extern "C" int LLVMFuzzerInitialize(int*, char***) {
//     g_folder = fuzz_support::startScratch("settings", {});   // temp/boneyard-settings-fuzz-<pid>/
//     ...
//   }
//   fuzz_support::write(g_folder / "settings.json", data, size);   // per input
#include <SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

namespace fuzz_support {

inline std::filesystem::path g_scratch;

/// Silences SDL's log (a refused input logs a line; millions of them would only slow the run)
/// and makes the folder temp/boneyard-<name>-fuzz-<pid>/ with the subfolders `folders`, removed
/// at exit. Returns the folder.
inline std::filesystem::path startScratch(const char* name, std::initializer_list<const char*> folders) {
  SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
  g_scratch = std::filesystem::temp_directory_path() /
              ("boneyard-" + std::string(name) + "-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(g_scratch);
  for (const char* f : folders) std::filesystem::create_directories(g_scratch / f);
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(g_scratch, ec);
  });
  return g_scratch;
}

/// Writes `data` as the whole of `file`.
inline void write(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz_support
