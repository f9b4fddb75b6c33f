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
void copyBlock(const u8* s, u8* d, size_t n) {
#if VP_LEVEL == 0
  mem::copyDesignB(s, d, n);
#elif VP_LEVEL == 1
  mem::copyDesignA(s, d, n);
#elif VP_LEVEL == 2
  if (n < mem::kLargeCopy) mem::copyAvx(s, d, n);
  else mem::copyString(s, d, n);
#else
  if (n < mem::kLargeCopy) mem::copyAvx(s, d, n);
  else mem::copyLargeAvx2(s, d, n);
#endif
}

void moveBlock(const u8* s, u8* d, size_t n) {
#if VP_LEVEL <= 1
  mem::moveSse(s, d, n);
#elif VP_LEVEL == 2
  if (n < mem::kLargeCopy || s < d) mem::moveSse(s, d, n);
  else mem::copyString(s, d, n);
#else
  mem::moveAvx2(s, d, n);
#endif
}

void zeroBlock(u8* d, size_t n) {
#if VP_LEVEL <= 1
  mem::zeroSse(d, n);
#else
  if (n <= 0x200000) mem::zeroAvx(d, n);
  else mem::zeroLarge(d, n);
#endif
}

void fillBlock(uint64_t bits, u8* d, size_t n) {
#if VP_LEVEL <= 2
  mem::fillF64FromValue(bits, d, n);
#else
  mem::fillF64Avx2(bits, d, n);
#endif
}

// Blocks at or above these sizes leave the inline fast path.
constexpr int64_t kSmallCopy = 16384;
constexpr int64_t kSmallZero = 32768;

[[gnu::noinline]] void copyChunked(const u8* s, u8* d, int64_t total) {
  forEachChunk(total, false,
               [&](int64_t at, int64_t bytes) { copyBlock(s + at, d + at, static_cast<size_t>(bytes)); });
}

[[gnu::noinline]] void zeroChunked(u8* d, int64_t total) {
  forEachChunk(total, false,
               [&](int64_t at, int64_t bytes) { zeroBlock(d + at, static_cast<size_t>(bytes)); });
}

inline VectorStatus copyChecked(const void* src, void* dst, int32_t n, int64_t elementSize) {
  if (src == nullptr || dst == nullptr) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  const auto* s = static_cast<const u8*>(src);
  auto* d = static_cast<u8*>(dst);
  const int64_t bytes = n * elementSize;
#if VP_LEVEL >= 2
  if (bytes < kSmallCopy) [[likely]] {
    mem::copyAvx(s, d, static_cast<size_t>(bytes));
    return status::kOk;
  }
#endif
  copyChunked(s, d, bytes);
  return status::kOk;
}

inline VectorStatus zeroChecked(void* dst, int32_t n, int64_t elementSize) {
  if (dst == nullptr) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  auto* d = static_cast<u8*>(dst);
  const int64_t bytes = n * elementSize;
#if VP_LEVEL >= 2
  if (bytes < kSmallZero) [[likely]] {
    mem::zeroAvx(d, static_cast<size_t>(bytes));
    return status::kOk;
  }
#endif
  zeroChunked(d, bytes);
  return status::kOk;
}

}  // namespace

VectorStatus vpCopyF32(const float* src, float* dst, int32_t n) { return copyChecked(src, dst, n, 4); }
VectorStatus vpCopyF64(const double* src, double* dst, int32_t n) { return copyChecked(src, dst, n, 8); }
VectorStatus vpCopyComplexF64(const void* src, void* dst, int32_t n) { return copyChecked(src, dst, n, 16); }
VectorStatus vpCopyBytes(const void* src, void* dst, int32_t n) { return copyChecked(src, dst, n, 1); }

VectorStatus vpMoveF64(const double* src, double* dst, int32_t n) {
  if (src == nullptr || dst == nullptr) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  const auto* s = reinterpret_cast<const u8*>(src);
  auto* d = reinterpret_cast<u8*>(dst);
  // Chunks keep the direction of the whole move: a chunk never overwrites
  // source bytes of a chunk still to come.
  const int64_t total = int64_t{n} * 8;
  if (total <= kMaxKernelBytes) [[likely]] {
    moveBlock(s, d, static_cast<size_t>(total));
    return status::kOk;
  }
  forEachChunk(total, s < d,
               [&](int64_t at, int64_t bytes) { moveBlock(s + at, d + at, static_cast<size_t>(bytes)); });
  return status::kOk;
}

VectorStatus vpFillF64(double* dst, int32_t n, double value) {
  if (dst == nullptr) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  uint64_t bits;
  __builtin_memcpy(&bits, &value, 8);
  auto* d = reinterpret_cast<u8*>(dst);
  const int64_t total = int64_t{n} * 8;
  if (total <= kMaxKernelBytes) [[likely]] {
    fillBlock(bits, d, static_cast<size_t>(n));
    return status::kOk;
  }
  forEachChunk(total, false, [&](int64_t at, int64_t bytes) {
    fillBlock(bits, d + at, static_cast<size_t>(bytes / 8));
  });
  return status::kOk;
}

VectorStatus vpZeroF32(float* dst, int32_t n) { return zeroChecked(dst, n, 4); }
VectorStatus vpZeroF64(double* dst, int32_t n) { return zeroChecked(dst, n, 8); }
VectorStatus vpZeroI32(int32_t* dst, int32_t n) { return zeroChecked(dst, n, 4); }
VectorStatus vpZeroComplexF64(void* dst, int32_t n) { return zeroChecked(dst, n, 16); }

#if VP_LEVEL >= 2
void* vpZeroBytesLarge(void* dst, int32_t bytes) {
  mem::zeroLarge(static_cast<u8*>(dst), static_cast<size_t>(bytes));
  return dst;
}
#endif

}  // namespace vp::VP_NS
