#pragma once
// Whether anything under the content root may have changed, as the kernel tells it (inotify on
// every folder of the tree), so lookups and parses can be kept from one load to the next
// without asking the file system again. A level load asks the file system about dozens of
// files (is this template inside content/, does this sprite exist, has this map changed), and
// on a phone each question is a system call.
//
//   const std::uint64_t now = engine::contentGeneration();
//   if (now != 0 && now == entry.generation) return entry.value;   // nothing changed since
//   entry = {lookUp(), now};
//
// While a ContentFreeze is alive (a scene load) the generation is read once, at its start:
// files a load reads are not expected to change under it, and one check per load costs one
// system call instead of one per lookup.
#include <cstdint>

namespace engine {

/// A number that moves on whenever a file or folder under the content root may have changed,
/// and when the root is replaced. 0 when changes cannot be watched here (no inotify, too many
/// folders, an unreadable tree): then nothing may be kept. Android's packaged assets never
/// change while the game runs and have a constant non-zero generation.
std::uint64_t contentGeneration();

/// Holds the generation still for its lifetime (nested freezes hold the outer one's).
class ContentFreeze {
 public:
  ContentFreeze();
  ~ContentFreeze();
  ContentFreeze(const ContentFreeze&) = delete;
  ContentFreeze& operator=(const ContentFreeze&) = delete;
};

}  // namespace engine
