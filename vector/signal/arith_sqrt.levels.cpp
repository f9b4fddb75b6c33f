// In-place square root of doubles: one routine at every level.
//
// Groups of four ordinary positive values take a division-free path: the
// exponent is split off, the reciprocal square root of the remaining factor
// starts in single precision (starts.h) and is refined by three Newton
// steps, and the halved exponent is added back as an integer (at levels 3-4
// in one wide register per group). Groups holding a zero, subnormal,
// negative, infinite or NaN value, a head element before the 16-byte
// boundary and the last one to three elements take the exact root.
#include "vector/signal/starts.h"
#include "vector/signal/arith_simd.h"
#include "vector/signal/arith_levels.h"

namespace vp::VP_NS {
namespace {

inline double exactRoot(double x, int& flag) {
  if (x < 0.0) flag = 1;  // ordered: -0.0 and NaN do not count
  return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x)));
}

// The reciprocal root of f (in [0.5, 2], inside the start's common range, so
// with no edge test) with one Newton step in single precision.
inline __m128 floatStep(__m128 f) {
  const __m128 y0 = start::recipSqrtCommon(f);
  __m128 t = _mm_mul_ps(y0, y0);
  t = _mm_mul_ps(t, f);
  t = _mm_sub_ps(t, _mm_set1_ps(3.0f));
  return _mm_mul_ps(t, _mm_mul_ps(y0, _mm_set1_ps(-0.5f)));
}

#if VP_LEVEL >= 3
// The same operations on the four lanes of one wide register (the same
// bits): the comparisons keep their ordered and unordered senses.
inline void rootGroup(const double* s, double* d, int& flag) {
  const __m256d x = _mm256_loadu_pd(s);
  const __m256d tiny = _mm256_castsi256_pd(_mm256_set1_epi64x(0x0010000000000000ll));
  const __m256d inf = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FF0000000000000ll));
  const __m256d ok = _mm256_and_pd(_mm256_cmp_pd(x, tiny, _CMP_GT_OS), _mm256_cmp_pd(x, inf, _CMP_NEQ_UQ));
  if (_mm256_movemask_pd(ok) != 15) {
    if (_mm256_movemask_pd(_mm256_cmp_pd(x, _mm256_setzero_pd(), _CMP_LT_OS))) flag = 1;
    _mm256_storeu_pd(d, _mm256_sqrt_pd(x));
    return;
  }
  // m in [0.5, 2) with x = m * 4^k, as below.
  const __m256i bits = _mm256_castpd_si256(x);
  const __m256d m = _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi64x(0x001FFFFFFFFFFFFFll)),
                                                        _mm256_set1_epi64x(0x3FE0000000000000ll)));
  const __m256i e =
      _mm256_slli_epi64(_mm256_sub_epi64(_mm256_srli_epi64(bits, 32), _mm256_srli_epi64(_mm256_castpd_si256(m), 32)), 31);
  // f lies in [0.5, 2], inside the start's common range: no edge test.
  const __m256d y = _mm256_cvtps_pd(floatStep(_mm256_cvtpd_ps(m)));
  const __m256d three = _mm256_set1_pd(3.0), mhalf = _mm256_set1_pd(-0.5);
  __m256d u = _mm256_mul_pd(_mm256_mul_pd(y, y), m);
  const __m256d y2 = _mm256_mul_pd(_mm256_sub_pd(u, three), _mm256_mul_pd(y, mhalf));
  const __m256d sq = _mm256_mul_pd(m, y2);
  u = _mm256_sub_pd(_mm256_mul_pd(y2, sq), three);
  const __m256d r = _mm256_mul_pd(u, _mm256_mul_pd(sq, mhalf));
  _mm256_storeu_pd(d, _mm256_castsi256_pd(_mm256_add_epi64(_mm256_castpd_si256(r), e)));
}
#else
inline void rootGroup(const double* s, double* d, int& flag) {
  const __m128d x01 = loadu<__m128d>(s), x23 = loadu<__m128d>(s + 2);
  const __m128d tiny = _mm_castsi128_pd(_mm_set1_epi64x(0x0010000000000000ll));
  const __m128d inf = _mm_castsi128_pd(_mm_set1_epi64x(0x7FF0000000000000ll));
  const __m128d ok01 = _mm_and_pd(_mm_cmpgt_pd(x01, tiny), _mm_cmpneq_pd(x01, inf));
  const __m128d ok23 = _mm_and_pd(_mm_cmpgt_pd(x23, tiny), _mm_cmpneq_pd(x23, inf));
  if (_mm_movemask_pd(_mm_and_pd(ok01, ok23)) != 3) {
    const __m128d zero = _mm_setzero_pd();
    if (_mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(x01, zero), _mm_cmplt_pd(x23, zero)))) flag = 1;
    storeu(d, _mm_sqrt_pd(x01));
    storeu(d + 2, _mm_sqrt_pd(x23));
    return;
  }
  const __m128i mantissa = _mm_set1_epi64x(0x001FFFFFFFFFFFFFll);
  const __m128i half = _mm_set1_epi64x(0x3FE0000000000000ll);
  // m in [0.5, 2) with x = m * 4^k; the exponent shift k * 2^20 is added to
  // the high word at the end. (hi(x) - hi(m)) is even, so shifting it left by
  // 31 places half of it in the high word.
  auto split = [&](__m128d x, __m128d& m, __m128i& shift) {
    const __m128i bits = _mm_castpd_si128(x);
    m = _mm_castsi128_pd(_mm_or_si128(_mm_and_si128(bits, mantissa), half));
    const __m128i diff = _mm_sub_epi64(_mm_srli_epi64(bits, 32), _mm_srli_epi64(_mm_castpd_si128(m), 32));
    shift = _mm_slli_epi64(diff, 31);
  };
  __m128d m01, m23;
  __m128i e01, e23;
  split(x01, m01, e01);
  split(x23, m23, e23);

  const __m128 y1 = floatStep(_mm_movelh_ps(_mm_cvtpd_ps(m01), _mm_cvtpd_ps(m23)));

  auto refine = [&](__m128d y, __m128d m, __m128i e) {
    const __m128d three = _mm_set1_pd(3.0), mhalf = _mm_set1_pd(-0.5);
    __m128d u = _mm_mul_pd(_mm_mul_pd(y, y), m);
    const __m128d y2 = _mm_mul_pd(_mm_sub_pd(u, three), _mm_mul_pd(y, mhalf));
    const __m128d sq = _mm_mul_pd(m, y2);
    u = _mm_sub_pd(_mm_mul_pd(y2, sq), three);
    const __m128d r = _mm_mul_pd(u, _mm_mul_pd(sq, mhalf));
    return _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(r), e));
  };
  storeu(d, refine(_mm_cvtps_pd(y1), m01, e01));
  storeu(d + 2, refine(_mm_cvtps_pd(_mm_movehl_ps(y1, y1)), m23, e23));
}

#endif

int sqrtKernel(const double* s, double* d, int64_t n) {
  const uint32_t saved = _mm_getcsr();
  __asm__ volatile("" ::: "memory");
  int flag = 0;
  int64_t i = 0;
  if (reinterpret_cast<uintptr_t>(d) & 8) {
    put(d, 0, exactRoot(at(s, 0), flag));
    i = 1;
  }
  for (; i + 4 <= n; i += 4) rootGroup(s + i, d + i, flag);
  if (n - i >= 2) {
    put(d, i, exactRoot(at(s, i), flag));
    put(d, i + 1, exactRoot(at(s, i + 1), flag));
    i += 2;
  }
  if (i < n) put(d, i, exactRoot(at(s, i), flag));
  // Put back the invalid-operation flag the negative elements and NaN
  // comparisons raised; every other bit stays as the caller has it.
  __asm__ volatile("" ::: "memory");
  const uint32_t now = _mm_getcsr();
  if ((now & 1u) != (saved & 1u)) _mm_setcsr((now & ~1u) | (saved & 1u));
  leaveWide();
  return flag;
}

}  // namespace

VectorStatus SqrtInPlaceF64(double* x, int32_t n) {
  if (!x) return status::kNullPointer;
  if (n < 1) return status::kSizeError;
  return sqrtKernel(x, x, n) ? signal::kSqrtNegativeWarning : status::kOk;
}

}  // namespace vp::VP_NS
