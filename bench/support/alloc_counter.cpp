// Replacement of every form of the global operator new and delete, and of the C allocator,
// counting allocations. Linked straight into each benchmark program (not through a library), so
// the replacement is always the one in use: the program's malloc is the one every shared
// library calls too.
#include "support/alloc_counter.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <new>

// glibc's allocator under its own names.
extern "C" {
// The replacements below call these names because calling malloc from inside the replaced malloc
// would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
// Constant-initialized, so allocations made by static constructors before main are counted too.
// Relaxed order is enough, as no other data is published through these values.
std::atomic<std::uint64_t> g_allocations{0};
std::atomic<std::uint64_t> g_mallocs{0};
std::atomic<bool> g_trap{false};

// Runs at the head of each C allocation entry point, before the memory is taken, so a failed
// request counts as well. Nothing here may allocate, or it would re-enter malloc.
void counted() {
  g_mallocs.fetch_add(1, std::memory_order_relaxed);
  if (g_trap.load(std::memory_order_relaxed)) std::raise(SIGTRAP);
}

// Goes through the malloc defined below, so one operator new raises both counters by one. Returns
// null on failure; the caller decides whether that throws.
void* allocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which orThrow would take for exhausted memory, while operator new
  // must give a non-null pointer even for zero bytes.
  if (size == 0) size = 1;
  return std::malloc(size);
}

void* allocateAligned(std::size_t size, std::align_val_t align) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  if (size == 0) size = 1;
  // Rounds up: 10 bytes at alignment 16 give 25 / 16 * 16 = 16, and 17 bytes give 32.
  size = (size + a - 1) / a * a;  // aligned_alloc wants a multiple of the alignment
  return std::aligned_alloc(a, size);
}

void* orThrow(void* p) {
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

namespace bench {
std::uint64_t allocCount() { return g_allocations.load(std::memory_order_relaxed); }
std::uint64_t mallocCount() { return g_mallocs.load(std::memory_order_relaxed); }
void trapMallocs(bool on) {
  // The environment is read once, at the first call; changing the variable later has no effect.
  static const bool wanted = std::getenv("BONEYARD_BENCH_MALLOC_TRAP") != nullptr;
  g_trap.store(on && wanted, std::memory_order_relaxed);
}
}  // namespace bench

extern "C" {
void* malloc(std::size_t size) {
  counted();
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  counted();
  return __libc_calloc(n, size);
}
// Counts each call, whether the block moves or is resized in place.
void* realloc(void* p, std::size_t size) {
  counted();
  return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t align, std::size_t size) {
  counted();
  return __libc_memalign(align, size);
}
void* memalign(std::size_t align, std::size_t size) {
  counted();
  return __libc_memalign(align, size);
}
// Failure is told by the return value, and *out is then left as it was.
int posix_memalign(void** out, std::size_t align, std::size_t size) {
  counted();
  void* p = __libc_memalign(align, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}
// Frees are not counted, so the counters only rise and say nothing about live memory.
void free(void* p) { __libc_free(p); }
}

void* operator new(std::size_t size) { return orThrow(allocate(size)); }
void* operator new[](std::size_t size) { return orThrow(allocate(size)); }
// The nothrow forms skip orThrow: they hand null to the caller, and an exception leaving a
// noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return orThrow(allocateAligned(size, a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return allocateAligned(size, a);
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// free takes blocks from aligned_alloc as well as malloc, so the size and alignment passed to the
// forms below can be ignored.
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
