// Making pages resident ahead of the thread that will write them.
#include <sys/mman.h>
#include <sys/resource.h>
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

uintptr_t pageBytes() { return uintptr_t(sysconf(_SC_PAGESIZE)); }

// The whole pages that hold [block, block + bytes).
struct PageRange {
  char* start;
  size_t length;
};

PageRange pagesOf(void* block, int64_t bytes) {
  const uintptr_t page = pageBytes();
  const uintptr_t from = reinterpret_cast<uintptr_t>(block) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + uintptr_t(bytes) + page - 1) & ~(page - 1);
  return {reinterpret_cast<char*>(from), size_t(to - from)};
}

// The block's first byte, then each later page's first: the one byte of each
// page the block may touch (a small block shares its pages with others).
template <class Touch>
void eachPage(char* block, int64_t bytes, Touch touch) {
  const uintptr_t page = pageBytes();
  char* end = block + bytes;
  for (char* p = block; p < end; p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) & ~(page - 1)) + page))
    touch(p);
}

// A read of one byte of every page of the block, from this thread. On some
// virtual machines the first access from user space to a page costs a trap
// to the hypervisor even once the kernel has made the page resident; a read
// pays it here, not at the writer's first write, and changes nothing. (Left
// out under ThreadSanitizer, which would take a read beside a writer's
// unsynchronised write for a race.)
void touchPages(char* block, int64_t bytes) {
#if !defined(__SANITIZE_THREAD__)
  eachPage(block, bytes, [](char* p) { (void)__atomic_load_n(p, __ATOMIC_RELAXED); });
#else
  (void)block;
  (void)bytes;
#endif
}

// The lock pieces: the lock limit counts every page the process holds
// locked, so a piece takes at most half of it (and 1 MiB where the limit is
// large); one page at least, which a process without a limit to lock within
// is refused.
size_t lockPiece() {
  const size_t page = pageBytes();
  size_t piece = size_t(1) << 20;
  rlimit limit{};
  if (getrlimit(RLIMIT_MEMLOCK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    piece = std::min<size_t>(piece, size_t(limit.rlim_cur / 2) / page * page);
  return std::max(piece, page);
}

}  // namespace

namespace vp {

bool makeResidentByLocking(void* block, int64_t bytes) {
  if (block == nullptr || bytes <= 0) return false;
  // Locking a private writable page faults it in as a write would, without
  // a write (so a thread writing the page meanwhile loses nothing), and
  // unlocking leaves it resident. In pieces, to stay within the lock limit.
  const PageRange r = pagesOf(block, bytes);
  const size_t piece = lockPiece();
  for (size_t at = 0; at < r.length; at += piece) {
    const size_t n = std::min(piece, r.length - at);
    if (mlock(r.start + at, n) != 0) return false;
    munlock(r.start + at, n);
  }
  touchPages(static_cast<char*>(block), bytes);
  return true;
}

bool makeResidentByWriting(void* block, int64_t bytes) {
  if (block == nullptr || bytes <= 0) return false;
  // One locked read-modify-write per page that leaves its byte as it was:
  // the system makes the page resident and writable as for any write, and
  // a thread writing the same byte meanwhile keeps what it wrote, as the
  // processor does the two one after the other. Written out, because a
  // compiler may turn an atomic "or 0" into a plain load, which would only
  // map the shared zero page.
  eachPage(static_cast<char*>(block), bytes, [](char* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("lock orb $0, %0" : "+m"(*p) : : "memory");
#else
    unsigned char seen = __atomic_load_n(reinterpret_cast<unsigned char*>(p), __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(reinterpret_cast<unsigned char*>(p), &seen, seen, false, __ATOMIC_RELAXED,
                                        __ATOMIC_RELAXED)) {
    }
#endif
  });
  return true;
}

}  // namespace vp

bool vpMakeResident(void* block, int64_t bytes) {
  if (block == nullptr || bytes <= 0) return false;
  const PageRange r = pagesOf(block, bytes);
  if (madvise(r.start, r.length, MADV_POPULATE_WRITE) == 0) {
    touchPages(static_cast<char*>(block), bytes);
    return true;
  }
  // A kernel without the request (before 5.14) refuses it as unknown, a
  // sandbox's system-call filter as not permitted or not there; the other
  // errors mean a write would fail as well (no memory, a page that cannot
  // be had), which the writer is then left to meet.
  if (errno != EINVAL && errno != EPERM && errno != ENOSYS) return false;
  // Locking needs no write but is often limited to a few pages (a user
  // without the right to lock beyond the limit): then writes that change
  // nothing.
  return vp::makeResidentByLocking(block, bytes) || vp::makeResidentByWriting(block, bytes);
}
