// libFuzzer target: arbitrary bytes as the content of the settings file, read by a fresh store.
// Whatever the bytes, opening and reading must not crash, leak or hit undefined behaviour; a
// corrupt file is set aside (and removed here before the next input).
#include <SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/settings/settings.h"

namespace {

std::filesystem::path g_folder;

void quiet(void*, int, SDL_LogPriority, const char*) {}

void removeFolder() {
  std::error_code ec;
  std::filesystem::remove_all(g_folder, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Every corrupt input logs a line; printing millions of them would only slow the run.
  SDL_LogSetOutputFunction(quiet, nullptr);
  g_folder = std::filesystem::temp_directory_path() / ("boneyard-settings-fuzz-" + std::to_string(::getpid()));
  std::filesystem::create_directories(g_folder);
  std::atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (g_folder / "settings.json").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  {
    engine::SettingsStore store(path);
    const std::int32_t a = store.getInt("levelIsUnlocked", 1);
    const bool has = store.hasKey("levelIsUnlocked");
    if (!has && a != 1) std::abort();  // an absent key must give the default
    (void)store.getInt("", 0);
    (void)store.hasKey(std::string_view(reinterpret_cast<const char*>(data), size < 16 ? size : 16));
  }
  // Set-aside files would pile up, one per corrupt input.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(g_folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code removeError;
    std::filesystem::remove_all(it->path(), removeError);
  }
  return 0;
}
