// Scalar square roots, and two kernels linked beside them at one level
// each: a single-precision vector square root from the reciprocal-root
// start of starts.h and one Newton step, exact roots in the groups of sixteen
// that hold a lane outside the start's common range
// (level 1); and the square of complex doubles (level 0).
#include <immintrin.h>

#include "vector/signal/starts.h"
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
  const __m128 three = _mm_set1_ps(3.0f), minusHalf = _mm_set1_ps(-0.5f);
  for (; i + 16 <= count; i += 16) {
    _mm_prefetch(reinterpret_cast<const char*>(src + i) + 96, _MM_HINT_T0);
    __m128 x[4];
    __m128i edges = _mm_setzero_si128();
    for (int v = 0; v < 4; ++v) {
      x[v] = _mm_loadu_ps(src + i + 4 * v);
      edges = _mm_or_si128(edges, start::recipSqrtEdges(x[v]));
    }
    // A group with a lane outside the common range of the start (zeros,
    // negatives, infinities and NaNs among them) is taken exactly; in the
    // range every step below stays finite.
    if (start::anyLane(edges) != 0) [[unlikely]] {
      for (int64_t k = i; k < i + 16; ++k) negative |= exactOne(src, dst, k);
      continue;
    }
    // The four registers step by step, so that their serial chains overlap.
    __m128 e[4], p[4];
    start::recipSqrtCommon(x, e);
    for (int v = 0; v < 4; ++v) p[v] = _mm_mul_ps(x[v], e[v]);
    for (int v = 0; v < 4; ++v) {
      _mm_storeu_ps(dst + i + 4 * v, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(e[v], p[v]), three), _mm_mul_ps(p[v], minusHalf)));
    }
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
