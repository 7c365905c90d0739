#pragma once
// Heap allocation counters for benchmarks. bench/support/alloc_counter.cpp, compiled into every
// benchmark program, replaces the global operator new and delete (every form) and, beneath
// them, the C allocator (malloc, calloc, realloc, the aligned forms; glibc's own underneath), so
// that memory taken by C libraries (SDL, Mesa, Box2D's block allocators) is seen too. Read a
// count around the code under test:
//
//   const auto before = bench::mallocCount();
//   for (auto _ : state) runner.step(1.0f / 60);
//   state.counters["mallocs_per_frame"] = double(bench::mallocCount() - before) / state.iterations();
//
// Setting BONEYARD_BENCH_MALLOC_TRAP=1 and calling bench::trapMallocs(true) around the code
// under test raises SIGTRAP at each allocation, for a debugger to show where it comes from.
#include <cstdint>

namespace bench {

/// Number of operator-new allocations since the program started (all threads).
std::uint64_t allocCount();
/// Number of C allocations (malloc, calloc, realloc, aligned) since the program started, all
/// threads; operator new allocates through malloc, so this includes allocCount().
std::uint64_t mallocCount();
/// Allocations raise SIGTRAP while on, when BONEYARD_BENCH_MALLOC_TRAP is set (else no effect).
void trapMallocs(bool on);

}  // namespace bench
