// Memory functions of one processor level: argument checks, 64-bit byte
// counts and the choice of kernel.
#include "vector/frame/level.h"

#include "vector/frame/chunks.h"
#include "vector/frame/mem_avx.h"
#include "vector/frame/mem_sse.h"
#include "vector/frame/memory_levels.h"

namespace vp::VP_NS {
namespace {

using mem::u8;

// Byte copy of a block below 2^31 bytes; the ranges must not overlap.
[[gnu::always_inline]] inline void copyBlock(Trace trace, const u8* s, u8* d, size_t n) {
#if VP_LEVEL == 0
  mem::copyDesignB(trace, s, d, n);
#elif VP_LEVEL == 1
  mem::copyDesignA(trace, s, d, n);
#elif VP_LEVEL == 2
  if (n < mem::kLargeCopy) mem::copyAvx(trace, s, d, n);
  else mem::copyString(trace, s, d, n);
#else
  if (n < mem::kLargeCopy) mem::copyAvx(trace, s, d, n);
  else mem::copyLargeAvx2(trace, s, d, n);
#endif
}

[[gnu::always_inline]] inline void moveBlock(Trace trace, const u8* s, u8* d, size_t n) {
#if VP_LEVEL <= 1
  mem::moveSse(trace, s, d, n);
#elif VP_LEVEL == 2
  if (n < mem::kLargeCopy || s < d) mem::moveSse(trace, s, d, n);
  else mem::copyString(trace, s, d, n);
#else
  mem::moveAvx2(trace, s, d, n);
#endif
}

[[gnu::always_inline]] inline void zeroBlock(Trace trace, u8* d, size_t n) {
#if VP_LEVEL <= 1
  mem::zeroSse(trace, d, n);
#else
  if (n <= 0x200000) mem::zeroAvx(trace, d, n);
  else mem::zeroLarge(trace, d, n);
#endif
}

[[gnu::always_inline]] inline void fillBlock(Trace trace, uint64_t bits, u8* d, size_t n) {
#if VP_LEVEL <= 2
  mem::fillF64FromValue(trace, bits, d, n);
#else
  mem::fillF64Avx2(trace, bits, d, n);
#endif
}

// Fast paths: with no hook installed, blocks of up to these byte counts
// are done inline in the entry (no call, no frame). Each limit stays below
// the sizes at which the level's kernel asks for the cache size or hands
// the block to an out-of-line kernel.
#if VP_LEVEL == 0
constexpr int64_t kFastCopy = 131072;
#elif VP_LEVEL == 1
constexpr int64_t kFastCopy = 1048575;
#else
constexpr int64_t kFastCopy = 16383;
#endif
#if VP_LEVEL <= 1
constexpr int64_t kFastZero = 524288;
#else
constexpr int64_t kFastZero = 0x200000;
#endif
#if VP_LEVEL <= 2
constexpr int64_t kFastFill = 131072 * 8;
#else
constexpr int64_t kFastFill = 262144 * 8;
#endif
#if VP_LEVEL <= 1
constexpr int64_t kFastMove = kMaxKernelBytes;
#else
constexpr int64_t kFastMove = mem::kLargeCopy - 1;
#endif

// The whole of each function, for every count and with the hook: the count
// check, chunks of large blocks and the reports of the kernels.
[[gnu::noinline]] VectorStatus copyAny(Trace trace, const u8* s, u8* d, int32_t n, int64_t elementSize) {
  if (n < 1) return status::kSizeError;
  forEachChunk(n * elementSize, false, [&](int64_t at, int64_t bytes) {
    copyBlock(trace, s + at, d + at, static_cast<size_t>(bytes));
  });
  return status::kOk;
}

[[gnu::noinline]] VectorStatus moveAny(Trace trace, const u8* s, u8* d, int32_t n) {
  if (n < 1) return status::kSizeError;
  // Chunks keep the direction of the whole move: a chunk never overwrites
  // source bytes of a chunk still to come.
  forEachChunk(int64_t{n} * 8, s < d, [&](int64_t at, int64_t bytes) {
    moveBlock(trace, s + at, d + at, static_cast<size_t>(bytes));
  });
  return status::kOk;
}

[[gnu::noinline]] VectorStatus zeroAny(Trace trace, u8* d, int32_t n, int64_t elementSize) {
  if (n < 1) return status::kSizeError;
  forEachChunk(n * elementSize, false,
               [&](int64_t at, int64_t bytes) { zeroBlock(trace, d + at, static_cast<size_t>(bytes)); });
  return status::kOk;
}

[[gnu::noinline]] VectorStatus fillAny(Trace trace, uint64_t bits, u8* d, int32_t n) {
  if (n < 1) return status::kSizeError;
  forEachChunk(int64_t{n} * 8, false, [&](int64_t at, int64_t bytes) {
    fillBlock(trace, bits, d + at, static_cast<size_t>(bytes / 8));
  });
  return status::kOk;
}

// True for a count of 1 up to `limit` bytes of elements and no hook: one
// test covers the count check, the size limit and the hook.
[[gnu::always_inline]] inline bool fastCall(Trace trace, int32_t n, int64_t limit, int64_t elementSize) {
  return (static_cast<uint32_t>(n) - 1u < static_cast<uint64_t>(limit / elementSize)) &
         (trace.hook == nullptr);
}

[[gnu::always_inline]] inline VectorStatus copyChecked(const void* src, void* dst, int32_t n,
                                                       int64_t elementSize) {
  if (src == nullptr || dst == nullptr) return status::kNullPointer;
  const auto* s = static_cast<const u8*>(src);
  auto* d = static_cast<u8*>(dst);
  const Trace trace = currentTrace();
  if (fastCall(trace, n, kFastCopy, elementSize)) [[likely]] {
    copyBlock(Trace{}, s, d, static_cast<size_t>(n) * static_cast<size_t>(elementSize));
    return status::kOk;
  }
  return copyAny(trace, s, d, n, elementSize);
}

[[gnu::always_inline]] inline VectorStatus zeroChecked(void* dst, int32_t n, int64_t elementSize) {
  if (dst == nullptr) return status::kNullPointer;
  auto* d = static_cast<u8*>(dst);
  const Trace trace = currentTrace();
  if (fastCall(trace, n, kFastZero, elementSize)) [[likely]] {
    zeroBlock(Trace{}, d, static_cast<size_t>(n) * static_cast<size_t>(elementSize));
    return status::kOk;
  }
  return zeroAny(trace, d, n, elementSize);
}

}  // namespace

VectorStatus vpCopyF32(const float* src, float* dst, int32_t n) { return copyChecked(src, dst, n, 4); }
VectorStatus vpCopyF64(const double* src, double* dst, int32_t n) { return copyChecked(src, dst, n, 8); }
VectorStatus vpCopyComplexF64(const void* src, void* dst, int32_t n) { return copyChecked(src, dst, n, 16); }
VectorStatus vpCopyBytes(const void* src, void* dst, int32_t n) { return copyChecked(src, dst, n, 1); }

VectorStatus vpMoveF64(const double* src, double* dst, int32_t n) {
  if (src == nullptr || dst == nullptr) return status::kNullPointer;
  const auto* s = reinterpret_cast<const u8*>(src);
  auto* d = reinterpret_cast<u8*>(dst);
  const Trace trace = currentTrace();
  if (fastCall(trace, n, kFastMove, 8)) [[likely]] {
    moveBlock(Trace{}, s, d, static_cast<size_t>(n) * 8);
    return status::kOk;
  }
  return moveAny(trace, s, d, n);
}

VectorStatus vpFillF64(double* dst, int32_t n, double value) {
  if (dst == nullptr) return status::kNullPointer;
  uint64_t bits;
  __builtin_memcpy(&bits, &value, 8);
  auto* d = reinterpret_cast<u8*>(dst);
  const Trace trace = currentTrace();
  if (fastCall(trace, n, kFastFill, 8)) [[likely]] {
    fillBlock(Trace{}, bits, d, static_cast<size_t>(n));
    return status::kOk;
  }
  return fillAny(trace, bits, d, n);
}

VectorStatus vpZeroF32(float* dst, int32_t n) { return zeroChecked(dst, n, 4); }
VectorStatus vpZeroF64(double* dst, int32_t n) { return zeroChecked(dst, n, 8); }
VectorStatus vpZeroI32(int32_t* dst, int32_t n) { return zeroChecked(dst, n, 4); }
VectorStatus vpZeroComplexF64(void* dst, int32_t n) { return zeroChecked(dst, n, 16); }

#if VP_LEVEL >= 2
void* vpZeroBytesLarge(void* dst, int32_t bytes) {
  mem::zeroLarge(currentTrace(), static_cast<u8*>(dst), static_cast<size_t>(bytes));
  return dst;
}
#endif

}  // namespace vp::VP_NS
