// Absolute values of floats and of 16- and 32-bit integers, carried by the
// SSE levels beside the double kernel. One SSE2 body serves both levels, so
// they agree bit for bit; every element's result is independent of where it
// falls in the loop, so the shared register pass (mapTo) carries them.
#include "vector/signal/lanes_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
#if VP_LEVEL <= 1

void vpAbsF32Kernel(const float* src, float* dst, int32_t n) {
  const __m128i mask = _mm_set1_epi32(0x7FFFFFFF);
  mapTo(src, dst, n, [&](__m128i x) { return _mm_and_si128(x, mask); });
}

// The larger of the element and -32767, then its magnitude: -32768 gives
// 32767 and nothing can overflow.
void vpAbsI16Kernel(const int16_t* src, int16_t* dst, int32_t n) {
  const __m128i floor = _mm_set1_epi16(-32767);
  mapTo(src, dst, n, [&](__m128i x) {
    x = _mm_max_epi16(x, floor);
    const __m128i sign = _mm_srai_epi16(x, 15);
    return _mm_sub_epi16(_mm_xor_si128(x, sign), sign);
  });
}

// The magnitude leaves INT32_MIN unchanged; complementing every lane that
// is still negative turns it into INT32_MAX.
void vpAbsI32Kernel(const int32_t* src, int32_t* dst, int32_t n) {
  mapTo(src, dst, n, [](__m128i x) {
    const __m128i sign = _mm_srai_epi32(x, 31);
    const __m128i a = _mm_sub_epi32(_mm_xor_si128(x, sign), sign);
    return _mm_xor_si128(a, _mm_srai_epi32(a, 31));
  });
}

#endif
}  // namespace vp::VP_NS
