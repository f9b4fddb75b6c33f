#pragma once
// How many pages of a block are resident, as mincore tells: for tests of
// memory that is to stay untouched, or be made resident, off the audio
// thread.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

inline int64_t PageBytes() { return int64_t(sysconf(_SC_PAGESIZE)); }

// The pages [p, p + bytes) lies in.
inline int64_t PagesOf(const void* p, int64_t bytes) {
  const uintptr_t page = uintptr_t(PageBytes());
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + uintptr_t(bytes) + page - 1) & ~(page - 1);
  return int64_t((to - from) / page);
}

// The resident ones among them (-1 when mincore refuses).
inline int64_t ResidentPages(const void* p, int64_t bytes) {
  const uintptr_t page = uintptr_t(PageBytes());
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
  std::vector<unsigned char> v(size_t(PagesOf(p, bytes)));
  if (mincore(reinterpret_cast<void*>(from), v.size() * page, v.data()) != 0) return -1;
  int64_t n = 0;
  for (unsigned char c : v) n += c & 1;
  return n;
}
