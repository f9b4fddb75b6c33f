#pragma once
// Counts the heap allocations (and frees) a thread makes while it watches,
// those the dynamic loader makes for it included (the thread-local block of
// a module loaded at run time), which a replaced operator new never sees.
// Include it in one file of a program: it replaces malloc, calloc, realloc
// and free, or under AddressSanitizer installs the allocator's hooks
// instead. Under
// ThreadSanitizer, whose runtime owns the allocator, nothing is counted
// (kAllocationsCounted is false).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
constexpr bool kAllocationsCounted = false;
#else
constexpr bool kAllocationsCounted = true;
#endif

namespace allocationcount {
inline thread_local bool tWatching = false;
inline std::atomic<int64_t> gWatched{0};
inline std::atomic<int64_t> gWatchedFrees{0};
// Run at each allocation this thread makes, counted or not (a test stops a
// thread there); it must not allocate.
inline thread_local void (*tAtAllocation)() = nullptr;
inline void Note() {
  if (tWatching) gWatched.fetch_add(1, std::memory_order_relaxed);
  if (tAtAllocation) tAtAllocation();
}
inline void NoteFree(const volatile void* block) {
  if (block && tWatching) gWatchedFrees.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace allocationcount

// The allocations this thread makes while `fn` runs.
template <class F>
int64_t AllocationsDuring(F&& fn) {
  const int64_t before = allocationcount::gWatched.load();
  allocationcount::tWatching = true;
  fn();
  allocationcount::tWatching = false;
  return allocationcount::gWatched.load() - before;
}

// The blocks this thread frees while `fn` runs.
template <class F>
int64_t FreesDuring(F&& fn) {
  const int64_t before = allocationcount::gWatchedFrees.load();
  allocationcount::tWatching = true;
  fn();
  allocationcount::tWatching = false;
  return allocationcount::gWatchedFrees.load() - before;
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
namespace allocationcount {
inline const int kHooks = __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { Note(); },
                                                                     [](const volatile void* block) { NoteFree(block); });
}  // namespace allocationcount
#elif !defined(__SANITIZE_THREAD__)
// The C library's own entry points: the replacements count and go on to
// them, so every block still comes from, and goes back to, one allocator.
extern "C" {
void* __libc_malloc(size_t bytes);
void* __libc_calloc(size_t count, size_t bytes);
void* __libc_realloc(void* block, size_t bytes);
void __libc_free(void* block);
void* malloc(size_t bytes) noexcept {
  allocationcount::Note();
  return __libc_malloc(bytes);
}
void* calloc(size_t count, size_t bytes) noexcept {
  allocationcount::Note();
  return __libc_calloc(count, bytes);
}
void* realloc(void* block, size_t bytes) noexcept {
  allocationcount::Note();
  return __libc_realloc(block, bytes);
}
void free(void* block) noexcept {
  allocationcount::NoteFree(block);
  __libc_free(block);
}
}
#endif
