// Single-precision per-sample IIR steps over an IirStateF32, real and
// complex, levels 0 and 1 only. Every product and sum is one float
// operation, in the order written beside it.
#include "vector/frame/level.h"

#if VP_LEVEL <= 1

#include <emmintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "vector/signal/iir_other_types.h"

namespace vp::VP_NS {
namespace {

// ---- conversions ------------------------------------------------------------

inline float toFloat(int16_t v) { return _mm_cvtss_f32(_mm_cvtsi32_ss(_mm_setzero_ps(), v)); }

// 2^-s on the bit pattern of 1.0f (wrapping outside -127..126).
inline float scaleFactorF32(int32_t s) {
  // Subtracting s from the exponent field halves the value s times: s = 1 gives 0x3F000000, which
  // is 0.5, and s = -1 gives 0x40000000, which is 2. The unsigned cast keeps the wrap defined for
  // negative s. Just past the range, s = 127 yields 0 and s = -128 yields infinity.
  return std::bit_cast<float>(uint32_t{0x3F800000} - (static_cast<uint32_t>(s) << 23));
}

// Rounded to a 64-bit integer, then clamped: NaN and v >= 2^63 come out of
// the conversion as INT64_MIN and so give -32768.
inline int16_t convert64(float v) {
  // Rounding follows the current SSE mode, by default nearest with ties to even, so 2.5 becomes 2.
  // An input of 3e9 still fits in 64 bits and clamps to 32767.
  const int64_t i = _mm_cvtss_si64(_mm_set_ss(v));
  return static_cast<int16_t>(i < -32768 ? -32768 : i > 32767 ? 32767 : i);
}

// Rounded to a 32-bit integer (NaN and |v| >= 2^31 give INT32_MIN), then
// saturated to 16 bits.
inline int16_t convert32(float v) {
  // Here 3e9 overflows and ends as -32768 where convert64 gives 32767, so exchanging the two
  // converters changes results.
  const __m128i i = _mm_cvtsi32_si128(_mm_cvtss_si32(_mm_set_ss(v)));
  return static_cast<int16_t>(_mm_cvtsi128_si32(_mm_packs_epi32(i, i)));
}

// ---- real steps ---------------------------------------------------------------

// y = (b0 x) + d0; d_k = ((b_(k+1) x) - (a_(k+1) y)) + d_(k+1), four
// elements per operation, then a pair and a single one.
inline float realDirect(float x, IirStateF32* st) {
  const int32_t N = st->delayLength;
  const float* b = st->taps;
  // The feedback taps follow b_N directly: for N = 2 the array is b0 b1 b2 a1 a2, and a[1] is
  // taps[3]. a[0] is really b_N, so indices into a start at 1.
  const float* a = st->taps + N;  // a[k] = a_k
  float* d = st->delayLine;
  if (N == 0) return x * b[0];
  const float y = b[0] * x + d[0];
  const __m128 X = _mm_set1_ps(x), Y = _mm_set1_ps(y);
  auto update = [&](__m128 bk, __m128 ak, __m128 dk) {
    return _mm_add_ps(_mm_sub_ps(_mm_mul_ps(bk, X), _mm_mul_ps(ak, Y)), dk);
  };
  int32_t k = 0;
  // Going upward lets the update run in place: old d[k+1..k+4] is loaded before d[k..k+3] is
  // stored. The last element reads d[N], which no step writes, so the delay line needs N + 1
  // floats with a zero at the end. N = 7 splits into 0..3, then 4..5, then 6.
  for (; k + 4 <= N; k += 4)
    _mm_storeu_ps(d + k, update(_mm_loadu_ps(b + k + 1), _mm_loadu_ps(a + k + 1),
                                _mm_loadu_ps(d + k + 1)));
  if (k + 2 <= N) {
    // Loading eight bytes keeps the reads inside the arrays when two elements are left.
    auto pair = [](const float* p) { return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); };
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + k),
                     _mm_castps_si128(update(pair(b + k + 1), pair(a + k + 1), pair(d + k + 1))));
    k += 2;
  }
  if (k < N) d[k] = (b[k + 1] * x - a[k + 1] * y) + d[k + 1];
  return y;
}

// Per section t: y = (t0 x) + d0; d0 = ((t1 x) + d1) + (t4 y); d1 = (t2 x) + (t5 y).
inline float realCascade(float x, IirStateF32* st) {
  const auto* sec = reinterpret_cast<const IirStepSectionF32*>(st->expandedTaps);
  float* d = st->delayLine;
  for (int32_t s = 0; s < st->sectionCount; ++s, d += 2) {
    // t[4] and t[5] hold the feedback taps already negated, hence sums throughout. Each section
    // owns two delay floats and passes its output on as the next input; with no sections x comes
    // back unchanged.
    const float* t = sec[s].t;
    const float y = t[0] * x + d[0];
    const float d1 = d[1];
    d[0] = (t[1] * x + d1) + t[4] * y;
    d[1] = t[2] * x + t[5] * y;
    x = y;
  }
  return x;
}

// ---- complex steps --------------------------------------------------------------

struct CF { float r, i; };

inline CF loadComplex(const ComplexF32* p) { return {p->re, p->im}; }
inline CF loadComplex(const ComplexI16* p) { return {toFloat(p->re), toFloat(p->im)}; }

// Direct, returns y and tells whether the four-lane path ran.
inline CF complexDirect(CF x, IirStateF32* st, bool& wide) {
  const int32_t N = st->delayLength;
  const float* t = st->taps;  // b0.r b0.i b1.r b1.i ... then a1 ... aN
  float* d = st->delayLine;
  // With the imaginary part negated, the real part b.r x.r - b.i x.i becomes a plain sum of two
  // products.
  const float nx = 0.0f - x.i;
  // Set before the first return, because the 16-bit outputs choose their conversion by this flag.
  wide = N >= 4;
  if (N == 0) return {t[0] * x.r + nx * t[1], t[0] * x.i + t[1] * x.r};
  if (N <= 3) {
    const CF y{(t[0] * x.r + t[1] * nx) + d[0], (t[0] * x.i + t[1] * x.r) + d[1]};
    const float ny = 0.0f - y.i;
    for (int32_t k = 0; k < N; ++k) {
      const float* p = t + 2 * (k + 1);
      const float* q = t + 2 * (N + k + 1);
      // The old element k + 1 shifts down into k. At k = N - 1 this reads element N, the guard
      // that is not written here.
      const float nr = d[2 * k + 2], ni = d[2 * k + 3];
      d[2 * k] = ((p[0] * x.r + p[1] * nx) - (q[0] * y.r + q[1] * ny)) + nr;
      d[2 * k + 1] = ((p[0] * x.i + p[1] * x.r) - (q[0] * y.i + q[1] * y.r)) + ni;
    }
    return y;
  }
  // This table has the signs folded in, starting with b0.r, b0.r, -b0.i, b0.i, so the wide path
  // needs sums alone. It must be 16-byte aligned for the loads in terms.
  const float* h = st->expandedTaps;
  const CF y{(d[0] + h[0] * x.r) + h[2] * x.i, (d[1] + h[1] * x.i) + h[3] * x.r};
  const __m128 X = _mm_setr_ps(x.r, x.i, x.r, x.i), Xs = _mm_setr_ps(x.i, x.r, x.i, x.r);
  const __m128 YR = _mm_set1_ps(y.r), YI = _mm_set1_ps(y.i);
  auto terms = [&](const float* blk) {
    const __m128 xs = _mm_add_ps(_mm_mul_ps(_mm_load_ps(blk), X), _mm_mul_ps(_mm_load_ps(blk + 4), Xs));
    const __m128 ys = _mm_add_ps(_mm_mul_ps(_mm_load_ps(blk + 8), YR), _mm_mul_ps(_mm_load_ps(blk + 12), YI));
    return _mm_add_ps(xs, ys);
  };
  int32_t k = 0;
  // Each 16-float block serves two delay elements. An even k keeps the store on a 16-byte boundary
  // if d starts on one, while the load begins one complex value later and so must be unaligned.
  for (; k + 2 <= N; k += 2) {
    const float* blk = h + 4 + 8 * k;
    _mm_store_ps(d + 2 * k, _mm_add_ps(terms(blk), _mm_loadu_ps(d + 2 * k + 2)));
  }
  // For N = 5 this is k = 4. The full block is still loaded, so the table must be padded to 16
  // floats there, though the upper two lanes are dropped.
  if (k < N)  // odd order: element N-1 alone, no guard term
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 2 * k), _mm_castps_si128(terms(h + 4 + 8 * k)));
  return y;
}

inline CF complexCascade(CF x, IirStateF32* st, bool& wide) {
  float* d = st->delayLine;
  wide = st->sectionCount >= 5;
  // Both paths compute the same filter but read different tap arrays and add in different orders,
  // so the last bits may differ.
  if (wide) {
    const float* e = st->expandedTaps;
    for (int32_t s = 0; s < st->sectionCount; ++s, e += 20, d += 4) {
      const CF y{(e[0] * x.r + e[2] * x.i) + d[0], (e[1] * x.r + e[3] * x.i) + d[1]};
      // One register holds d0 and d1 together: moving d1 down and zeros in lets a single sum
      // produce new d0 = d1 + terms and new d1 = terms.
      const __m128 d1 = _mm_movehl_ps(_mm_setzero_ps(), _mm_load_ps(d));  // d1.r d1.i 0 0
      const __m128 xs = _mm_add_ps(_mm_mul_ps(_mm_load_ps(e + 4), _mm_set1_ps(x.r)),
                                   _mm_mul_ps(_mm_load_ps(e + 8), _mm_set1_ps(x.i)));
      const __m128 ys = _mm_add_ps(_mm_mul_ps(_mm_load_ps(e + 12), _mm_set1_ps(y.r)),
                                   _mm_mul_ps(_mm_load_ps(e + 16), _mm_set1_ps(y.i)));
      _mm_store_ps(d, _mm_add_ps(_mm_add_ps(d1, xs), ys));
      x = y;
    }
    return x;
  }
  // Sections while the next one's delay values start inside delayLength
  // complex values; the first one always runs.
  const float* t = st->taps;
  // The count comes from delayLength here, not sectionCount, so the two must agree: delayLength 4
  // puts end 8 floats on, and two sections of 4 floats run.
  const float* end = st->delayLine + 2 * static_cast<int64_t>(st->delayLength);
  do {
    const float nx = 0.0f - x.i;
    // Ten floats per section, with a1 and a2 in their plain sign, which is why their products are
    // subtracted below.
    const float *b0 = t, *b1 = t + 2, *b2 = t + 4, *a1 = t + 6, *a2 = t + 8;
    const CF y{(b0[0] * x.r + d[0]) + b0[1] * nx, (b0[0] * x.i + d[1]) + b0[1] * x.r};
    const float d1r = d[2], d1i = d[3];
    d[0] = ((b1[0] * x.r + d1r) + b1[1] * nx) - (a1[0] * y.r - a1[1] * y.i);
    d[1] = ((b1[0] * x.i + d1i) + b1[1] * x.r) - (a1[1] * y.r + a1[0] * y.i);
    d[2] = (b2[0] * x.r + b2[1] * nx) - (a2[0] * y.r - a2[1] * y.i);
    d[3] = (b2[0] * x.i + b2[1] * x.r) - (a2[1] * y.r + a2[0] * y.i);
    x = y;
    t += 10;
    d += 4;
  } while (d < end);
  return x;
}

// ---- outputs ----------------------------------------------------------------------

inline void putComplex(ComplexF32* dst, CF y) {
  dst->re = y.r;
  dst->im = y.i;
}
inline void putComplex(ComplexI16* dst, CF y, int32_t s, bool wide) {
  const float f = scaleFactorF32(s);
  const float vr = y.r * f, vi = y.i * f;
  // Past 2^31 the outcome depends on the path: a scaled 3e9 gives -32768 from the wide one and
  // 32767 from the other.
  const ComplexI16 r = wide ? ComplexI16{convert32(vr), convert32(vi)}
                            : ComplexI16{convert64(vr), convert64(vi)};
  *dst = r;
}

}  // namespace

void vpIirDirectStepF32Kernel(const float* src, float* dst, IirStateF32* state) {
  *dst = realDirect(*src, state);
}
void vpIirCascadeStepF32Kernel(const float* src, float* dst, IirStateF32* state) {
  *dst = realCascade(*src, state);
}
// The scale touches the output alone; the delay line keeps unscaled floats. With scale 3, y = 1000
// is stored as 125.
void vpIirCascadeStepI16ScaledKernel(const int16_t* src, int16_t* dst, IirStateF32* state,
                                     int32_t scale) {
  *dst = convert32(realCascade(toFloat(*src), state) * scaleFactorF32(scale));
}
// Unlike the real cascade, this converts through 64 bits.
void vpIirDirectStepI16ScaledKernel(const int16_t* src, int16_t* dst, IirStateF32* state,
                                    int32_t scale) {
  *dst = convert64(realDirect(toFloat(*src), state) * scaleFactorF32(scale));
}
void vpIirDirectStepI16ScaledDualOutKernel(const int16_t* src, int16_t* dst, float* dstFloat,
                                           IirStateF32* state, int32_t scale) {
  // The float output receives y before scaling.
  const float y = realDirect(toFloat(*src), state);
  *dstFloat = y;
  *dst = convert64(y * scaleFactorF32(scale));
}

void vpIirDirectStepComplexF32Kernel(const ComplexF32* src, ComplexF32* dst,
                                     IirStateF32* state) {
  // Required by the call but ignored, since float output needs no conversion.
  bool wide;
  putComplex(dst, complexDirect(loadComplex(src), state, wide));
}
void vpIirCascadeStepComplexF32Kernel(const ComplexF32* src, ComplexF32* dst,
                                      IirStateF32* state) {
  bool wide;
  putComplex(dst, complexCascade(loadComplex(src), state, wide));
}
void vpIirDirectStepComplexI16ScaledKernel(const ComplexI16* src, ComplexI16* dst,
                                           IirStateF32* state, int32_t scale) {
  bool wide;
  const CF y = complexDirect(loadComplex(src), state, wide);
  putComplex(dst, y, scale, wide);
}
void vpIirDirectStepComplexI16ScaledDualOutKernel(const ComplexI16* src, ComplexI16* dst,
                                                  ComplexF32* dstFloat, IirStateF32* state,
                                                  int32_t scale) {
  bool wide;
  const CF y = complexDirect(loadComplex(src), state, wide);
  // Unscaled, as in the real dual-output step.
  putComplex(dstFloat, y);
  putComplex(dst, y, scale, wide);
}
void vpIirCascadeStepComplexI16ScaledKernel(const ComplexI16* src, ComplexI16* dst,
                                            IirStateF32* state, int32_t scale) {
  // Becomes true from five sections on, against order four in the direct form.
  bool wide;
  const CF y = complexCascade(loadComplex(src), state, wide);
  putComplex(dst, y, scale, wide);
}

}  // namespace vp::VP_NS

#endif  // VP_LEVEL <= 1
