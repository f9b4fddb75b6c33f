#include "vector/kit/kit.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <cstdlib>

#include "vector/frame/dispatch.h"

namespace vpkit {

bool levelSupported(int level) {
  __builtin_cpu_init();
  switch (level) {
    case 0: return true;
    case 1: return __builtin_cpu_supports("sse4.2");
    case 2: return __builtin_cpu_supports("avx");
    case 3: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case 4:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512cd");
    default: return false;
  }
}

ScopedLevel::ScopedLevel(int level) : previous_(vp::currentLevel()) {
  vp::gProcessorLevel.store(level, std::memory_order_relaxed);
}
ScopedLevel::~ScopedLevel() { vp::gProcessorLevel.store(previous_, std::memory_order_relaxed); }

namespace {
constexpr unsigned char kCanary = 0xA5;
constexpr size_t kCanaryBytes = 64;
}  // namespace

GuardedBytes::GuardedBytes(size_t bytes, size_t byteOffset) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Room for the canaries, the 64-byte-aligned start plus offset, the data,
  // then one inaccessible page.
  const size_t front = kCanaryBytes + 64 + (byteOffset % 64);
  const size_t body = (front + bytes + page - 1) / page * page;
  mapSize_ = body + page;
  void* m = mmap(nullptr, mapSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) std::abort();
  map_ = static_cast<unsigned char*>(m);
  mprotect(map_ + body, page, PROT_NONE);
  // The data ends at the guard page; the offset is kept modulo 64 by moving
  // the end back to the right alignment when needed.
  unsigned char* end = map_ + body;
  unsigned char* start = end - bytes;
  const size_t misalign = (reinterpret_cast<uintptr_t>(start) - (byteOffset % 64)) % 64;
  if (misalign != 0) start -= misalign;  // data no longer touches the guard in this case
  data_ = start;
  canary_ = map_;
  canarySize_ = static_cast<size_t>(data_ - map_);
  std::memset(canary_, kCanary, canarySize_);
  // Bytes between the data's end and the guard page (when misaligned) are
  // canaries too.
  std::memset(data_ + bytes, kCanary, static_cast<size_t>(end - (data_ + bytes)));
  tailBytes_ = static_cast<size_t>(end - (data_ + bytes));
  dataBytes_ = bytes;
  std::memset(data_, 0, bytes);
}

GuardedBytes::~GuardedBytes() { munmap(map_, mapSize_); }

bool GuardedBytes::canariesIntact() const {
  for (size_t i = 0; i < canarySize_; ++i)
    if (canary_[i] != kCanary) return false;
  for (size_t i = 0; i < tailBytes_; ++i)
    if (data_[dataBytes_ + i] != kCanary) return false;
  return true;
}

uint32_t readMxcsr() { return _mm_getcsr(); }
void writeMxcsr(uint32_t value) { _mm_setcsr(value); }

}  // namespace vpkit
