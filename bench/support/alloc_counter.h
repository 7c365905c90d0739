#pragma once
// Heap allocation counter for benchmarks. bench/support/alloc_counter.cpp, compiled into every
// benchmark program, replaces the global operator new and delete (every form) with ones that
// count each allocation; read the count around the code under test:
//
//   const auto before = bench::allocCount();
//   for (auto _ : state) game.frame(1.0f / 60);
//   state.counters["allocs_per_frame"] = double(bench::allocCount() - before) / state.iterations();
//
// Only operator new is seen: memory that C libraries take with malloc (Box2D's block and stack
// allocators, SDL) is not counted.
#include <cstdint>

namespace bench {

/// Number of operator-new allocations since the program started (all threads).
std::uint64_t allocCount();

}  // namespace bench
