// Where a program that runs from its build tree finds the content: compiled twice, into
// content_paths_dev (a Debug desktop build, the tests, the benchmarks and the fuzzers, with the
// build machine's folders) and into content_paths_none (a build made to ship, the phone's
// among them, which names no folder of the machine that built it). The engine links the one its
// program asks for (CMakeLists.txt, BONEYARD_SHIPPED).
#include "engine/content/store.h"

namespace engine {

BuildTreeContent buildTreeContent() {
#if defined(BONEYARD_SOURCE_CONTENT) && defined(BONEYARD_BUILT_CONTENT)
  return {BONEYARD_SOURCE_CONTENT, BONEYARD_BUILT_CONTENT};
#else
  return {};
#endif
}

}  // namespace engine
