// libFuzzer target: arbitrary bytes as the content archive. The store reads the archive's end
// record and central directory before PhysFS mounts it (the entry count, the entries it does not
// read); then every file it lists is read whole, opened for SDL and read a little, and measured
// as a sound. Whatever the bytes: a store or a message, never a crash, an over-read, undefined
// behaviour, or an allocation sized by what a header claims. Seeds: fuzz/corpus/archive/.
#include <SDL.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/audio/sound_length.h"
#include "engine/content/store.h"

namespace {

namespace fs = std::filesystem;

fs::path g_folder;

void quiet(void*, int, SDL_LogPriority, const char*) {}

void removeFolder() {
  std::error_code ec;
  fs::remove_all(g_folder, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SDL_LogSetOutputFunction(quiet, nullptr);
  g_folder = fs::temp_directory_path() / ("boneyard-archive-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(g_folder);
  std::atexit(removeFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = g_folder / "content.pak";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  engine::SoundLength length;
  std::string problem;
  engine::soundLength(std::string_view(reinterpret_cast<const char*>(data), size), length, problem);
  auto store = engine::ContentStore::open(file.string(), problem);
  if (!store) return 0;
  for (const std::string& name : store->files()) {
    std::string bytes;
    if (store->read(name, bytes, problem)) engine::soundLength(bytes, length, problem);
    if (SDL_RWops* rw = store->openRW(name, problem)) {
      char some[256];
      SDL_RWread(rw, some, 1, sizeof some);
      SDL_RWseek(rw, -16, RW_SEEK_END);
      SDL_RWread(rw, some, 1, sizeof some);
      SDL_RWclose(rw);
    }
  }
  return 0;
}
