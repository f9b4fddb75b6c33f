// Scalar square roots, and two kernels linked beside them at one level each: a
// single-precision vector square root from the second-order reciprocal-root
// start of start_recip_sqrt.h (recipSqrtQuadCommon, within 2^-14.6) and one
// Newton step, exact roots in the groups of sixteen that hold a lane outside
// the start's common range (level 1); and the square of complex doubles (level
// 0).
#include <immintrin.h>

#include "vector/frame/start_recip_sqrt.h"
#include "vector/frame/level.h"
#include "vector/signal/scalar_bits.h"
#include "vector/signal/scalar_math.h"

namespace vp::VP_NS {

double vpScalarSqrt(double x) {
  const uint64_t b = sbits::of(x);
  if (b <= 0x7ff0000000000000ull) return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
  if (b == 0x8000000000000000ull) return x;
  if ((b & 0x7fffffffffffffffull) > 0x7ff0000000000000ull) return x + x;
  return sbits::opaque(0.0) * sbits::opaque(__builtin_inf());
}

float vpScalarSqrtF32(float x) {
  const uint32_t b = sbits::ofF(x);
  if (b <= 0x7f800000u) return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(x)));
  if (b == 0x80000000u) return x;
  if ((b & 0x7fffffffu) > 0x7f800000u) return x + x;
  return sbits::opaqueF(0.0f) * sbits::opaqueF(__builtin_inff());
}

#if VP_LEVEL == 1
namespace {

inline uint32_t readCsr() {
  uint32_t v;
  asm volatile("stmxcsr %0" : "=m"(v) : : "memory");
  return v;
}
inline void writeCsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v) : "memory"); }

// Correctly rounded root of one element (the default NaN below zero); true
// when it was below zero.
inline bool exactOne(const float* src, float* dst, int64_t i) {
  const float v = src[i];
  dst[i] = _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
  return v < 0.0f;
}

}  // namespace

int32_t vpSqrtF32Kernel(const float* src, float* dst, int32_t n) {
  constexpr uint32_t kMasks = 0x1F80, kFlags = 0x3F;
  const uint32_t saved = readCsr();
  if ((saved & kMasks) != kMasks) writeCsr((saved | kMasks) & ~(kFlags & ~0x20u));
  bool negative = false;
  const int64_t count = n;
  int64_t i = 0;
  while (i < count && (reinterpret_cast<uintptr_t>(dst + i) & 12) != 0) negative |= exactOne(src, dst, i++);
  const __m128 three = _mm_set1_ps(3.0f);
  // p (-0.5) for a positive normal p whose exponent field is at least 2, as
  // every p here is (about the root of a common-range x): exact, so one
  // integer addition on the pattern gives the product's bits (the exponent
  // one lower, the sign set) and leaves the multipliers to the steps.
  const Words4 minusHalfOfPattern = fillWords<__m128>(0x7F800000u);
  // R registers (4R elements) from i: the reciprocal-root start with one
  // Newton step, the registers step by step so that their serial chains
  // overlap. The caller has seen every lane in the common range of the start,
  // where every step stays finite. The start is the second-order one: the
  // step is built for the estimates' 12 bits, and the plain start's second
  // Newton step would buy bits it cannot use.
  auto common = [&]<int R>(int64_t at0, const __m128 (&x)[R]) {
    __m128 e[R], p[R];
    start::recipSqrtQuadCommon(x, e);
    for (int v = 0; v < R; ++v) p[v] = _mm_mul_ps(x[v], e[v]);
    for (int v = 0; v < R; ++v) {
      const __m128 ph = floatsOf(wordsOf(p[v]) + minusHalfOfPattern);
      _mm_storeu_ps(dst + at0 + 4 * v, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(e[v], p[v]), three), ph));
    }
  };
  // Groups of sixteen: a group with a lane outside the common range of the
  // start (zeros, negatives, infinities and NaNs among them) is taken
  // exactly. A turn of two groups takes one range test when both qualify,
  // and then four registers at a time through the steps (eight in flight
  // spill, with sixteen registers, and ran no faster).
  auto edgesOf = [&](const __m128* x, int regs = 4) {
    Words4 offsets = start::commonRangeOffset(x[0]);
    for (int v = 1; v < regs; ++v) offsets |= start::commonRangeOffset(x[v]);
    return start::outsideCommonRange(offsets);
  };
  auto group = [&](int64_t at0, const __m128 (&x)[4]) {
    if (edgesOf(x) != 0) [[unlikely]] {
      for (int64_t k = at0; k < at0 + 16; ++k) negative |= exactOne(src, dst, k);
      return;
    }
    common.template operator()<4>(at0, x);
  };
  for (; i + 32 <= count; i += 32) {
    _mm_prefetch(reinterpret_cast<const char*>(src + i) + 128, _MM_HINT_T0);
    __m128 x[8];
    for (int v = 0; v < 8; ++v) x[v] = _mm_loadu_ps(src + i + 4 * v);
    if (edgesOf(x, 8) == 0) [[likely]] {
      common.template operator()<4>(i, {x[0], x[1], x[2], x[3]});
      common.template operator()<4>(i + 16, {x[4], x[5], x[6], x[7]});
      continue;
    }
    group(i, {x[0], x[1], x[2], x[3]});
    group(i + 16, {x[4], x[5], x[6], x[7]});
  }
  if (i + 16 <= count) {
    group(i, {_mm_loadu_ps(src + i), _mm_loadu_ps(src + i + 4), _mm_loadu_ps(src + i + 8), _mm_loadu_ps(src + i + 12)});
    i += 16;
  }
  for (; i < count; ++i) negative |= exactOne(src, dst, i);
  const uint32_t now = readCsr();
  if ((now ^ saved) & ~0x20u) writeCsr((saved & ~0x3Au) | (now & 0x3Au));
  return negative ? 1 : 0;
}
#endif

#if VP_LEVEL == 0
void vpSquareComplexF64Kernel(const double* src, double* dst, int32_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const double re = src[2 * i], im = src[2 * i + 1];
    dst[2 * i] = (re - im) * (re + im);
    dst[2 * i + 1] = re * im + re * im;
  }
}
#endif

}  // namespace vp::VP_NS
