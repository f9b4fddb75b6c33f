// TEMPORARY: minimal level choice so the families can build and run before
// the full processor detection lands. Replaced by the frame's own detection.
#include "vector/frame/dispatch.h"

namespace vp {
std::atomic<int32_t> gProcessorLevel{-1};

static int32_t chooseLevel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512cd"))
    return 4;
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return 3;
  if (__builtin_cpu_supports("avx")) return 2;
  if (__builtin_cpu_supports("sse4.2")) return 1;
  return 0;
}

int32_t initFromEntry() noexcept {
  int32_t level = chooseLevel();
  gProcessorLevel.store(level, std::memory_order_relaxed);
  return level;
}
}  // namespace vp
