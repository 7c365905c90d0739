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
#include "fuzz/support/scratch.h"

namespace {

std::filesystem::path g_folder;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = fuzz_support::startScratch("settings", {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (g_folder / "settings.json").string();
  fuzz_support::write(path, data, size);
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
