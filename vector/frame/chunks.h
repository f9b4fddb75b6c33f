#pragma once
// Byte counts of the memory functions are formed in 64 bits; the kernels
// take blocks below 2^31 bytes, so larger blocks go through in chunks.
#include <cstdint>

namespace vp {

inline constexpr int64_t kMaxKernelBytes = 0x7fffffff;
inline constexpr int64_t kChunkBytes = 0x7fffffe0;  // a multiple of 32: alignment carries over

// Calls f(offset, bytes) for consecutive chunks covering `total` bytes:
// full chunks while more than kMaxKernelBytes remain, then the rest. With
// `fromEnd` the same chunks come last to first.
template <class F>
void forEachChunk(int64_t total, bool fromEnd, F&& f) {
  const int64_t full = total > kMaxKernelBytes ? (total - kMaxKernelBytes + kChunkBytes - 1) / kChunkBytes : 0;
  const int64_t restOffset = full * kChunkBytes;
  if (!fromEnd) {
    for (int64_t i = 0; i < full; ++i) f(i * kChunkBytes, kChunkBytes);
    f(restOffset, total - restOffset);
  } else {
    f(restOffset, total - restOffset);
    for (int64_t i = full; i-- > 0;) f(i * kChunkBytes, kChunkBytes);
  }
}

}  // namespace vp
