// Double-precision per-sample steps for float, 16- and 32-bit integer and
// complex samples, levels 0 and 1 only. The real members are the level's F64
// step recurrences (iir_steps.h) with a conversion on each side; the complex
// members run the same transposed form with complex products.
#include "vector/frame/level.h"

#if VP_LEVEL <= 1

#include <emmintrin.h>

#include <cstring>

#include "vector/signal/iir_other_types.h"
#include "vector/signal/iir_pair_ops.h"
#include "vector/signal/iir_steps.h"

namespace vp::VP_NS {
namespace {

using namespace pairops;

// ---- conversions ------------------------------------------------------------

// Scaled integer output: y * 2^-s, clamped to [lo, hi] (NaN gives hi), then
// rounded by the thread's rounding mode.
template <class I, int64_t kLo, int64_t kHi>
struct IntOut {
  static __m128d lo() { return splat(static_cast<double>(kLo)); }
  static __m128d hi() { return splat(static_cast<double>(kHi)); }
  static void real(I* dst, double y, int32_t s) {
    const __m128d v = clamp(_mm_mul_sd(_mm_set_sd(y), _mm_set_sd(scaleFactor(s))), lo(), hi());
    const I r = static_cast<I>(_mm_cvtsd_si32(v));  // fits after the clamp
    std::memcpy(dst, &r, sizeof(I));
  }
  static void complex(I* dst, __m128d y, int32_t s) {
    const __m128i r = _mm_cvtpd_epi32(clamp(_mm_mul_pd(y, splat(scaleFactor(s))), lo(), hi()));
    if constexpr (sizeof(I) == 4) store8(dst, r);
    else store4(dst, _mm_packs_epi32(r, r));
  }
};
using I32Out = IntOut<int32_t, INT32_MIN, INT32_MAX>;
using I16Out = IntOut<int16_t, INT16_MIN, INT16_MAX>;

// Float output: rounded by the thread's rounding mode; beyond the float
// range an infinity.
struct F32Out {
  static void real(float* dst, double y, int32_t) {
    _mm_store_ss(dst, _mm_cvtsd_ss(_mm_setzero_ps(), _mm_set_sd(y)));
  }
  static void complex(float* dst, __m128d y, int32_t) {
    store8(dst, _mm_castps_si128(_mm_cvtpd_ps(y)));
  }
};

struct F64Out {
  static void complex(double* dst, __m128d y, int32_t) { store(dst, y); }
};

// ---- real members -------------------------------------------------------------

template <class Out, class S>
inline void realDirect(const S* src, S* dst, double* copy, IirState* st, int32_t scale) {
  const double y = iirk::directStep<iirk::Traits>(widenOne(src), st);
  if (copy) *copy = y;
  Out::real(dst, y, scale);
}

// The sections run until the delay position reaches the end of the delay
// line; the first one always runs.
template <class Out, class S>
inline void realCascade(const S* src, S* dst, IirState* st, int32_t scale) {
  double x = widenOne(src);
  double* d = st->delayLine;
  const double* end = st->delayLine + st->delayLength;
  int32_t k = 0;
  do {
    x = iirk::cascadeSection<iirk::Traits>(x, st, k, d);
    ++k;
    d += 2;
  } while (d < end);
  Out::real(dst, x, scale);
}

// ---- complex members ----------------------------------------------------------

// Direct: y = d[0] + b0 x; d[k] = d[k+1] + (b_(k+1) x + A_(k+1) y), with
// A = -a as stored and the zero guard d[N] read by the last update.
inline __m128d complexDirect(__m128d x, IirState* st) {
  const int32_t N = st->delayLength;
  const double* h = st->stepTaps;
  double* d = st->delayLine;
  if (N == 0) return cmul(x, h);
  const __m128d y = _mm_add_pd(loadAligned(d), cmul(x, h));
  for (int32_t k = 0; k < N; ++k) {
    const double* bk = h + 4 + 8 * k;
    const __m128d sum = _mm_add_pd(cmul(x, bk), cmul(y, bk + 4));
    _mm_store_pd(d + 2 * k, _mm_add_pd(loadAligned(d + 2 * k + 2), sum));
  }
  return y;
}

// Cascade, per section with b0 b1 b2 A1 A2 and delay values d0, d1:
//   re y = (re b0 re x + re d0) - im b0 im x; im y = (im b0 re x + im d0) + re b0 im x
//   d0 = A1 y + (d1 + b1 x); d1 = A2 y + b2 x
// Exactly sectionCount sections run, at least one.
inline __m128d complexCascade(__m128d x, IirState* st) {
  const double* t = st->stepTaps;
  double* d = st->delayLine;
  int32_t k = 0;
  do {
    const __m128d d0 = loadAligned(d), d1 = loadAligned(d + 2);
    const __m128d re = _mm_add_pd(_mm_mul_pd(lowLane(x), loadAligned(t)), d0);
    const __m128d y = subAdd(re, _mm_mul_pd(highLane(x), loadAligned(t + 2)));
    _mm_store_pd(d, _mm_add_pd(cmul(y, t + 12), _mm_add_pd(d1, cmul(x, t + 4))));
    _mm_store_pd(d + 2, _mm_add_pd(cmul(y, t + 16), cmul(x, t + 8)));
    x = y;
    t += 20;
    d += 4;
  } while (++k < st->sectionCount);
  return x;
}

template <class Out, class C, class E, bool kCascade>
inline void complexStep(const C* src, C* dst, ComplexF64* copy, IirState* st, int32_t scale) {
  const __m128d x = widenTwo(src);
  const __m128d y = kCascade ? complexCascade(x, st) : complexDirect(x, st);
  if (copy) store(copy, y);
  Out::complex(reinterpret_cast<E*>(dst), y, scale);
}

}  // namespace

// ---- members --------------------------------------------------------------------

void vpIirCascadeStepI16Scaled(const int16_t* src, int16_t* dst, IirState* state, int32_t scale) {
  realCascade<I16Out>(src, dst, state, scale);
}
void vpIirCascadeStepI32Scaled(const int32_t* src, int32_t* dst, IirState* state, int32_t scale) {
  realCascade<I32Out>(src, dst, state, scale);
}
void vpIirCascadeStepF32(const float* src, float* dst, IirState* state) {
  realCascade<F32Out>(src, dst, state, 0);
}
void vpIirDirectStepI32Scaled(const int32_t* src, int32_t* dst, IirState* state, int32_t scale) {
  realDirect<I32Out>(src, dst, nullptr, state, scale);
}
void vpIirDirectStepI32ScaledWithF64(const int32_t* src, int32_t* dst, double* dstF64,
                                     IirState* state, int32_t scale) {
  realDirect<I32Out>(src, dst, dstF64, state, scale);
}
void vpIirDirectStepI16Scaled(const int16_t* src, int16_t* dst, IirState* state, int32_t scale) {
  realDirect<I16Out>(src, dst, nullptr, state, scale);
}
void vpIirDirectStepI16ScaledWithF64(const int16_t* src, int16_t* dst, double* dstF64,
                                     IirState* state, int32_t scale) {
  realDirect<I16Out>(src, dst, dstF64, state, scale);
}
void vpIirDirectStepF32(const float* src, float* dst, IirState* state) {
  realDirect<F32Out>(src, dst, nullptr, state, 0);
}
void vpIirDirectStepF32WithF64(const float* src, float* dst, double* dstF64, IirState* state) {
  realDirect<F32Out>(src, dst, dstF64, state, 0);
}

void vpIirDirectStepComplexF64(const ComplexF64* src, ComplexF64* dst, IirState* state) {
  complexStep<F64Out, ComplexF64, double, false>(src, dst, nullptr, state, 0);
}
void vpIirCascadeStepComplexF64(const ComplexF64* src, ComplexF64* dst, IirState* state) {
  complexStep<F64Out, ComplexF64, double, true>(src, dst, nullptr, state, 0);
}
void vpIirDirectStepComplexI32Scaled(const ComplexI32* src, ComplexI32* dst, IirState* state,
                                     int32_t scale) {
  complexStep<I32Out, ComplexI32, int32_t, false>(src, dst, nullptr, state, scale);
}
void vpIirDirectStepComplexI32ScaledWithF64(const ComplexI32* src, ComplexI32* dst,
                                            ComplexF64* dstF64, IirState* state, int32_t scale) {
  complexStep<I32Out, ComplexI32, int32_t, false>(src, dst, dstF64, state, scale);
}
void vpIirCascadeStepComplexI32Scaled(const ComplexI32* src, ComplexI32* dst, IirState* state,
                                      int32_t scale) {
  complexStep<I32Out, ComplexI32, int32_t, true>(src, dst, nullptr, state, scale);
}
void vpIirDirectStepComplexI16Scaled(const ComplexI16* src, ComplexI16* dst, IirState* state,
                                     int32_t scale) {
  complexStep<I16Out, ComplexI16, int16_t, false>(src, dst, nullptr, state, scale);
}
void vpIirDirectStepComplexI16ScaledWithF64(const ComplexI16* src, ComplexI16* dst,
                                            ComplexF64* dstF64, IirState* state, int32_t scale) {
  complexStep<I16Out, ComplexI16, int16_t, false>(src, dst, dstF64, state, scale);
}
void vpIirCascadeStepComplexI16Scaled(const ComplexI16* src, ComplexI16* dst, IirState* state,
                                      int32_t scale) {
  complexStep<I16Out, ComplexI16, int16_t, true>(src, dst, nullptr, state, scale);
}
void vpIirDirectStepComplexF32(const ComplexF32* src, ComplexF32* dst, IirState* state) {
  complexStep<F32Out, ComplexF32, float, false>(src, dst, nullptr, state, 0);
}
void vpIirDirectStepComplexF32WithF64(const ComplexF32* src, ComplexF32* dst,
                                      ComplexF64* dstF64, IirState* state) {
  complexStep<F32Out, ComplexF32, float, false>(src, dst, dstF64, state, 0);
}
void vpIirCascadeStepComplexF32(const ComplexF32* src, ComplexF32* dst, IirState* state) {
  complexStep<F32Out, ComplexF32, float, true>(src, dst, nullptr, state, 0);
}

}  // namespace vp::VP_NS

#endif  // VP_LEVEL <= 1
