// Absolute values of floats and of 16- and 32-bit integers, carried by the
// SSE levels beside the double kernel. One SSE2 body serves both levels, so
// they agree bit for bit; every element's result is independent of where it
// falls in the loop.
#include "vector/signal/arith_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
#if VP_LEVEL <= 1
namespace {

// Elements one by one until dst reaches a 16-byte boundary (a dst that is
// not a multiple of the element size never does, and runs unaligned), four
// registers per turn, then the rest by halving; the last partial register
// goes through a local copy so nothing outside [0, n) is touched.
template <class T, class Op>
inline void absLoop(const T* src, T* dst, int64_t n, Op op) {
  constexpr int64_t L = 16 / sizeof(T);
  constexpr uintptr_t headBits = 15u & ~static_cast<uintptr_t>(sizeof(T) - 1);
  int64_t i = 0;
  auto part = [&](int64_t count) {
    T buf[L] = {};
    __builtin_memcpy(buf, src + i, static_cast<size_t>(count) * sizeof(T));
    storeu(buf, op(loadu<__m128i>(buf)));
    __builtin_memcpy(dst + i, buf, static_cast<size_t>(count) * sizeof(T));
    i += count;
  };
  while (i < n && (reinterpret_cast<uintptr_t>(dst + i) & headBits) != 0) part(1);
  for (; n - i >= 4 * L; i += 4 * L) {
    const __m128i x0 = loadu<__m128i>(src + i), x1 = loadu<__m128i>(src + i + L);
    const __m128i x2 = loadu<__m128i>(src + i + 2 * L), x3 = loadu<__m128i>(src + i + 3 * L);
    storeu(dst + i, op(x0));
    storeu(dst + i + L, op(x1));
    storeu(dst + i + 2 * L, op(x2));
    storeu(dst + i + 3 * L, op(x3));
  }
  for (int64_t step = 2 * L; step >= 1; step /= 2) {
    if (n - i < step) continue;
    if (step >= L) {
      for (int64_t k = 0; k < step; k += L) storeu(dst + i + k, op(loadu<__m128i>(src + i + k)));
      i += step;
    } else {
      part(step);
    }
  }
}

}  // namespace

void vpAbsF32Kernel(const float* src, float* dst, int32_t n) {
  const __m128i mask = _mm_set1_epi32(0x7FFFFFFF);
  absLoop(src, dst, n, [&](__m128i x) { return _mm_and_si128(x, mask); });
}

// The larger of the element and -32767, then its magnitude: -32768 gives
// 32767 and nothing can overflow.
void vpAbsI16Kernel(const int16_t* src, int16_t* dst, int32_t n) {
  const __m128i floor = _mm_set1_epi16(-32767);
  absLoop(src, dst, n, [&](__m128i x) {
    x = _mm_max_epi16(x, floor);
    const __m128i sign = _mm_srai_epi16(x, 15);
    return _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
  });
}

// The magnitude leaves INT32_MIN unchanged; complementing every lane that
// is still negative turns it into INT32_MAX.
void vpAbsI32Kernel(const int32_t* src, int32_t* dst, int32_t n) {
  absLoop(src, dst, n, [](__m128i x) {
    const __m128i sign = _mm_srai_epi32(x, 31);
    const __m128i a = _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
    return _mm_xor_si128(a, _mm_srai_epi32(a, 31));
  });
}

#endif
}  // namespace vp::VP_NS
