// Making pages resident ahead of the thread that will write them.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "vector/frame/internal.h"
#include "vector/frame/vp.h"

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// The whole pages that hold [block, block + bytes).
struct PageRange {
  char* start;
  size_t length;
};

PageRange pagesOf(void* block, int64_t bytes) {
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + uintptr_t(bytes) + page - 1) & ~(page - 1);
  return {reinterpret_cast<char*>(from), size_t(to - from)};
}

// A read of one byte of every page of the block, from this thread (the
// block's first byte, then each later page's first). On some virtual
// machines the first access from user space to a page costs a trap to the
// hypervisor even once the kernel has made the page resident; a read pays
// it here, not at the writer's first write, and changes nothing. (Left out
// under ThreadSanitizer, which would take a read beside a writer's
// unsynchronised write for a race.)
void touchPages(const char* block, int64_t bytes) {
#if !defined(__SANITIZE_THREAD__)
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const char* end = block + bytes;
  for (const char* p = block; p < end;
       p = reinterpret_cast<const char*>((reinterpret_cast<uintptr_t>(p) & ~(page - 1)) + page))
    (void)__atomic_load_n(p, __ATOMIC_RELAXED);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace

namespace vp {

bool makeResidentByLocking(void* block, int64_t bytes) {
  if (block == nullptr || bytes <= 0) return false;
  // Locking a private writable page faults it in as a write would, without
  // a write (so a thread writing the page meanwhile loses nothing), and
  // unlocking leaves it resident. In pieces, to stay within the lock limit.
  const PageRange r = pagesOf(block, bytes);
  constexpr size_t kPiece = size_t(1) << 20;
  for (size_t at = 0; at < r.length; at += kPiece) {
    const size_t n = std::min(kPiece, r.length - at);
    if (mlock(r.start + at, n) != 0) return false;
    munlock(r.start + at, n);
  }
  touchPages(static_cast<const char*>(block), bytes);
  return true;
}

}  // namespace vp

bool vpMakeResident(void* block, int64_t bytes) {
  if (block == nullptr || bytes <= 0) return false;
  const PageRange r = pagesOf(block, bytes);
  if (madvise(r.start, r.length, MADV_POPULATE_WRITE) == 0) {
    touchPages(static_cast<const char*>(block), bytes);
    return true;
  }
  // A kernel without the request (before 5.14) refuses it as unknown.
  if (errno != EINVAL) return false;
  return vp::makeResidentByLocking(block, bytes);
}
