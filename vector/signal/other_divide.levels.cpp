// Division of float and complex vectors by vectors, the divisor vector
// first: dst[i] = b[i] / a[i].
//
// Floats and complex floats use the one-step reciprocal start (start_recip.h,
// recipLinear: their refinements were built for the estimates' 12 bits, which
// it gives with one to spare; level 1's floats share the constant division's
// block and its plain start, level 4's complex floats take the rounded start)
// refined by Newton steps wherever a block allows it; which elements share a
// block therefore decides last bits and the zero-divisor values. Level 0 has
// routines of its own for both (its own grouping, its own NaN pattern, exact
// division in partial blocks), and puts back the exception flags its exact
// paths raise. Complex doubles divide exactly, one division shared by two
// elements (four at level 0) when the product of their squared magnitudes is a
// normal finite double.
#include "vector/frame/start_recip.h"
#include "vector/signal/arith_blocks.h"
#include "vector/signal/lanes_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
namespace {

// Squared magnitude of the divisors and the two numerators, a register of
// lanes (four complex floats, or eight in the wide registers).
template <class V>
[[maybe_unused]] inline void termsOf(const float* a, const float* b, V& m, V& reNum, V& imNum) {
  constexpr int kStep = kFloatLanes<V>;
  V ar, ai, br, bi;
  splitParts(loadu<V>(a), loadu<V>(a + kStep), ar, ai);
  splitParts(loadu<V>(b), loadu<V>(b + kStep), br, bi);
  m = ar * ar + ai * ai;
  reNum = ar * br + bi * ai;
  imNum = ar * bi - ai * br;
}
template <class V>
[[maybe_unused]] inline void storeQuotients(float* d, V reNum, V imNum, V w) {
  V v0, v1;
  joinParts(reNum * w, imNum * w, v0, v1);
  storeu(d, v0);
  storeu(d + kFloatLanes<V>, v1);
}
struct ComplexTerms4 {
  __m128 m, reNum, imNum;
};
[[maybe_unused]] inline ComplexTerms4 terms4(const float* a, const float* b) {
  ComplexTerms4 t;
  termsOf(a, b, t.m, t.reNum, t.imNum);
  return t;
}
[[maybe_unused]] inline void storeQuotients4(float* d, const ComplexTerms4& t, __m128 w) {
  storeQuotients(d, t.reNum, t.imNum, w);
}

// A complex quotient the steps cannot give, from a divisor of finite parts
// whose squared magnitude lies outside the starts' common range (the same
// lanes at every level): subnormal (its start is infinite), above 2^126 (its
// reciprocal leaves the normal floats) or beyond the largest float, or with
// a quotient that came out infinite or NaN from finite operands. It is
// formed again in double precision, where neither the squares nor the
// numerators of floats can overflow or underflow: the true quotient, rounded
// to float, and the flag where that is not finite. A squared magnitude equal
// to zero (by the mode's comparison) keeps the zero-divisor rule; one in the
// common range keeps the formula's result everywhere, as the main loops give
// it (numerators that overflow there give what the formula gives).
[[maybe_unused]] inline void settleComplexOne(const float* a, const float* b, float* q, int& flag) {
  const float ar = a[0], ai = a[1], br = b[0], bi = b[1];
  auto finite = [](float v) { return (bitsOf(v) & 0x7F800000u) != 0x7F800000u; };
  if (!(finite(ar) && finite(ai) && finite(br) && finite(bi))) return;
  const float m = ar * ar + ai * ai;
  if (m == 0.0f) return;
  const uint32_t mm = bitsOf(m) & 0x7FFFFFFFu;
  if (mm >= start::kCommonLow && mm < start::kCommonHigh) return;
  if (mm >= 0x00800000u && mm <= 0x7E800000u && finite(q[0]) && finite(q[1])) return;
  // The numerators in two lanes with separate products and sums: written as
  // scalar code, GCC's vectorizer makes a fused multiply-add-subtract of them
  // at the levels that have one, and the levels would differ.
  const __m128d p = _mm_set1_pd(ar), r = _mm_set1_pd(ai), uv = _mm_set_pd(bi, br);
  const __m128d pTerms = _mm_mul_pd(p, uv);                          // (ar br, ar bi)
  const __m128d rTerms = _mm_mul_pd(r, _mm_shuffle_pd(uv, uv, 1));  // (ai bi, ai br)
  const __m128d sum = _mm_add_pd(pTerms, rTerms), difference = _mm_sub_pd(pTerms, rTerms);
  const __m128d md = _mm_add_pd(_mm_mul_pd(p, p), _mm_mul_pd(r, r));
  const __m128d quotient = _mm_div_pd(_mm_move_sd(difference, sum), md);
  q[0] = static_cast<float>(_mm_cvtsd_f64(quotient));
  q[1] = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(quotient, quotient)));
  if (!finite(q[0]) || !finite(q[1])) flag |= 1;
}
// (The flag is returned, so that the caller's stays in a register.)
[[gnu::noinline]] [[maybe_unused]] inline int settleComplex4(const float* a, const float* b, float* q) {
  int flag = 0;
  for (int k = 0; k < 4; ++k) settleComplexOne(a + 2 * k, b + 2 * k, q + 2 * k, flag);
  return flag;
}
// Four quotients from the weights w, settled where a squared magnitude or a
// result leaves the normal floats, and stored: the rare paths, which also
// hold every divisor whose squared magnitude is subnormal or infinite.
[[maybe_unused]] inline void storeSettled4(const float* a, const float* b, float* d, const ComplexTerms4& t,
                                           __m128 w, int& flag) {
  alignas(16) float q[8];
  storeQuotients(q, t.reNum, t.imNum, w);
  const __m128i magnitude = _mm_and_si128(_mm_castps_si128(t.m), _mm_set1_epi32(0x7FFFFFFF));
  const __m128i outside = _mm_or_si128(_mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x00800000)),
                                       _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x7E800000)));
  const __m128i exponent = _mm_set1_epi32(0x7F800000);
  auto special = [&](int k) {
    return _mm_cmpeq_epi32(_mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(q + k)), exponent),
                           exponent);
  };
  if (_mm_movemask_epi8(_mm_or_si128(outside, _mm_or_si128(special(0), special(4)))) != 0)
    flag |= settleComplex4(a, b, q);
  __builtin_memcpy(d, q, sizeof q);
}

// Runs block(a4, b4, d4) on `count` complex elements (1 to 4) copied into
// local blocks whose other elements hold `filler` in both vectors; only the
// count results are stored.
template <class Block>
inline void partialComplex4(const float* a, const float* b, float* d, int64_t count, float filler, Block block) {
  float a4[8], b4[8], d4[8];
  for (int k = 0; k < 8; ++k) a4[k] = b4[k] = filler;
  __builtin_memcpy(a4, a, static_cast<size_t>(count) * 8);
  __builtin_memcpy(b4, b, static_cast<size_t>(count) * 8);
  block(a4, b4, d4);
  __builtin_memcpy(d, d4, static_cast<size_t>(count) * 8);
}

// Saves the control register before the body and, after it, puts back the
// exception flags in `bits` that the body changed. The barriers keep the
// compiler from moving floating-point work across the save and the restore.
[[maybe_unused]] inline uint32_t saveCsr() {
  const uint32_t saved = _mm_getcsr();
  __asm__ volatile("" ::: "memory");
  return saved;
}
[[maybe_unused]] inline void restoreFlags(uint32_t saved, uint32_t bits) {
  __asm__ volatile("" ::: "memory");
  const uint32_t now = _mm_getcsr();
  if ((now ^ saved) & bits) _mm_setcsr((now & ~bits) | (saved & bits));
}

[[maybe_unused]] constexpr uint32_t kInvalidFlag = 1u, kDivideByZeroFlag = 4u;

// The NaN level 0 stores for a zero divisor: exponent all ones, quiet bit
// clear.
[[maybe_unused]] constexpr uint32_t kBaselineNaN = 0x7FBFFFFFu;

}  // namespace

// ---- floats ----

#if VP_LEVEL == 0

namespace {

// One lane: a zero divisor sets the flag and gives the pattern for a zero
// or NaN dividend, infinity with the dividend's sign otherwise; any other
// divisor (a NaN too) divides. A subnormal divisor sets the flag as well, so
// that the status does not depend on whether denormals count as zero, and so
// does a quotient of finite operands past the finite floats.
inline float divideLane(float x, float d, int& flag) {
  if (x == 0.0f) {
    flag = 1;
    if (d == 0.0f || d != d) return floatFrom(kBaselineNaN);
    return floatFrom((bitsOf(d) & 0x80000000u) | 0x7F800000u);
  }
  const float q = _mm_cvtss_f32(_mm_div_ss(_mm_set_ss(d), _mm_set_ss(x)));
  auto finite = [](float v) { return (bitsOf(v) & 0x7F800000u) != 0x7F800000u; };
  if ((bitsOf(x) & 0x7FFFFFFFu) < 0x00800000u || (finite(x) && finite(d) && !finite(q))) flag = 1;
  return q;
}

// Four lanes divided exactly: one packed division, or lane by lane when a
// divisor is zero or subnormal.
inline __m128 divExact4(__m128 x, __m128 d, int& flag) {
  if (tinyDivisors(x) == 0) return settleQuotients(x, d, _mm_div_ps(d, x), flag);
  float xs[4], ds[4], q[4];
  storeu(xs, x);
  storeu(ds, d);
  for (int l = 0; l < 4; ++l) q[l] = divideLane(xs[l], ds[l], flag);
  return loadu<__m128>(q);
}

// The reciprocal start refined to second order; lanes whose start is zero
// (infinite or huge divisors) use a zero divisor in the correction. Common:
// every divisor in the common range of the starts (start_edges.h), where no
// start is zero.
template <bool Common = false>
inline __m128 divEstimate4(__m128 x, __m128 d) {
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 r = Common ? start::recipLinearCommon(x) : start::recipLinear(x);
  const __m128 xr = Common ? x : _mm_and_ps(_mm_cmpneq_ps(r, zero), x);
  const __m128 e = _mm_sub_ps(_mm_mul_ps(xr, r), one);
  const __m128 r2 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(e, r), r), e), r);
  return _mm_mul_ps(r2, d);
}

// True when every divisor's magnitude lies above the smallest normal float
// (its bits read as an integer): infinities and NaN pass, zeros, subnormals
// and 2^-126 itself do not.
inline bool allAboveSmallestNormal(__m128 x) {
  const __m128i mag = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF));
  return _mm_movemask_epi8(_mm_cmpgt_epi32(mag, _mm_set1_epi32(0x00800000))) == 0xFFFF;
}

}  // namespace

int vpDivF32Kernel(const float* a, const float* b, float* dst, int32_t n32) {
  const uint32_t saved = saveCsr();
  const int64_t n = n32;
  int flag = 0;
  int64_t i = 0;
  for (; i < n && (addressOf(dst + i) & 12) != 0; ++i) put(dst, i, divideLane(at(a, i), at(b, i), flag));
  for (; n - i >= 16; i += 16) {
    __m128 x[4], d[4];
    for (int k = 0; k < 4; ++k) x[k] = _mm_loadu_ps(a + i + 4 * k), d[k] = _mm_loadu_ps(b + i + 4 * k);
    // Every divisor in the common range: no edge. (The dividends are not
    // looked at here, for the loop's speed: a quotient that overflows is the
    // IEEE infinity, without the warning the other paths give.)
    __m128i edges = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) edges = _mm_or_si128(edges, start::recipEdges(x[k]));
    if (start::anyLane(edges) == 0) [[likely]] {
      for (int k = 0; k < 4; ++k) _mm_storeu_ps(dst + i + 4 * k, divEstimate4<true>(x[k], d[k]));
      continue;
    }
    const bool fast = allAboveSmallestNormal(x[0]) && allAboveSmallestNormal(x[1]) &&
                      allAboveSmallestNormal(x[2]) && allAboveSmallestNormal(x[3]);
    for (int k = 0; k < 4; ++k)
      storeu(dst + i + 4 * k,
             fast ? settleQuotients(x[k], d[k], divEstimate4(x[k], d[k]), flag) : divExact4(x[k], d[k], flag));
  }
  for (; n - i >= 4; i += 4) storeu(dst + i, divExact4(loadu<__m128>(a + i), loadu<__m128>(b + i), flag));
  if (n - i >= 2) {
    float x[4] = {at(a, i), at(a, i + 1), at(a, i), at(a, i + 1)};
    float d[4] = {at(b, i), at(b, i + 1), at(b, i), at(b, i + 1)};
    float q[4];
    storeu(q, divExact4(loadu<__m128>(x), loadu<__m128>(d), flag));
    put(dst, i, q[0]);
    put(dst, i + 1, q[1]);
    i += 2;
  }
  if (i < n) put(dst, i, _mm_cvtss_f32(divExact4(_mm_set1_ps(at(a, i)), _mm_set1_ps(at(b, i)), flag)));
  restoreFlags(saved, kInvalidFlag | kDivideByZeroFlag);
  return flag;
}

#elif VP_LEVEL == 1

int vpDivF32Kernel(const float* a, const float* b, float* dst, int32_t n32) {
  const int64_t n = n32;
  int flag = 0;
  int64_t i = 0;
  // 1, 2 or 4 elements through the four-lane routine; the other lanes hold
  // 1.0 as divisor and dividend, which is never a zero divisor.
  auto part = [&](int64_t count) {
    float x[4] = {1.0f, 1.0f, 1.0f, 1.0f}, d[4] = {1.0f, 1.0f, 1.0f, 1.0f}, q[4];
    __builtin_memcpy(x, a + i, static_cast<size_t>(count) * 4);
    __builtin_memcpy(d, b + i, static_cast<size_t>(count) * 4);
    storeu(q, vpDivF32Block4(loadu<__m128>(x), loadu<__m128>(d), flag));
    __builtin_memcpy(dst + i, q, static_cast<size_t>(count) * 4);
    i += count;
  };
  if (((addressOf(a) | addressOf(b) | addressOf(dst)) & 3) != 0) {
    while (n - i >= 4) part(4);
  } else {
    if (addressOf(dst) & 4) {
      part(1);
      if (i == n) return flag;
    }
    if ((addressOf(dst + i) & 8) && n - i >= 2) {
      part(2);
      if (i == n) return flag;
    }
    if ((addressOf(dst + i) & 15) == 0) {
      for (; n - i >= 8; i += 8) {
        const __m128 x0 = _mm_loadu_ps(a + i), x1 = _mm_loadu_ps(a + i + 4);
        const __m128 d0 = _mm_loadu_ps(b + i), d1 = _mm_loadu_ps(b + i + 4);
        // Every divisor in the common range of the start: no zero, no edge.
        // (The dividends are not looked at here, for the loop's speed: a
        // quotient that overflows is the IEEE infinity, without the warning
        // the other paths give.)
        if (start::anyLane(_mm_or_si128(start::recipEdges(x0), start::recipEdges(x1))) == 0) [[likely]] {
          _mm_storeu_ps(dst + i, vpDivF32Block4<true>(x0, d0, flag));
          _mm_storeu_ps(dst + i + 4, vpDivF32Block4<true>(x1, d1, flag));
          continue;
        }
        // A zero or subnormal divisor anywhere in the eight sends all eight
        // lane by lane.
        const bool zeroSeen = (tinyDivisors(x0) | tinyDivisors(x1)) != 0;
        storeu(dst + i, zeroSeen ? vpDivF32Lanes4(x0, d0, flag) : vpDivF32Block4(x0, d0, flag));
        storeu(dst + i + 4, zeroSeen ? vpDivF32Lanes4(x1, d1, flag) : vpDivF32Block4(x1, d1, flag));
      }
      if (n - i >= 4) part(4);
    }
  }
  if (n - i >= 2) part(2);
  if (n - i >= 1) part(1);
  return flag;
}

#endif

// ---- complex floats ----

#if VP_LEVEL == 0

namespace {

// Exact reciprocal of the squared magnitude; a zero one ORs its lane into
// the flag and is divided as the signalling pattern, so its quotient is NaN.
inline __m128 exactWeights4(__m128 m, int& flag) {
  const __m128 z = _mm_cmpeq_ps(m, _mm_setzero_ps());
  flag |= _mm_movemask_ps(z);
  const __m128 nan = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kBaselineNaN)));
  return _mm_div_ps(_mm_set1_ps(1.0f), _mm_or_ps(_mm_and_ps(z, nan), _mm_andnot_ps(z, m)));
}

inline void divComplexExact4(const float* a, const float* b, float* d, int& flag) {
  const ComplexTerms4 t = terms4(a, b);
  storeSettled4(a, b, d, t, exactWeights4(t.m, flag), flag);
}

// One element: a zero or NaN squared magnitude stores the pattern in both
// parts and sets the flag.
inline void divComplexExactOne(const float* a, const float* b, float* d, int& flag) {
  const float ar = at(a, 0), ai = at(a, 1), br = at(b, 0), bi = at(b, 1);
  const float m = ar * ar + ai * ai;
  if (m == 0.0f || m != m) {
    flag |= 1;
    put(d, 0, floatFrom(kBaselineNaN));
    put(d, 1, floatFrom(kBaselineNaN));
    return;
  }
  const float w = 1.0f / m;
  float q[2] = {(ar * br + bi * ai) * w, (ar * bi - ai * br) * w};
  settleComplexOne(a, b, q, flag);
  put(d, 0, q[0]);
  put(d, 1, q[1]);
}

// True when no squared magnitude, read as a signed integer, lies below the
// smallest normal float's bits (no zero or subnormal; a NaN with its sign
// bit set counts as below).
inline bool allNormalOrAbove(__m128 m) {
  return _mm_movemask_ps(_mm_castsi128_ps(
             _mm_cmplt_epi32(_mm_castps_si128(m), _mm_set1_epi32(0x00800000)))) == 0;
}

}  // namespace

int vpDivComplexF32Kernel(const float* a, const float* b, float* dst, int32_t n32) {
  const uint32_t saved = saveCsr();
  const int64_t n = n32;
  int flag = 0;
  int64_t i = 0;
  if (addressOf(dst) & 8) divComplexExactOne(a, b, dst, flag), i = 1;
  // The last start of a whole turn, fixed, so that the turn's test is one
  // comparison.
  for (const int64_t lastTurn = n - 8; i <= lastTurn; i += 8) {
    const ComplexTerms4 t0 = terms4(a + 2 * i, b + 2 * i), t1 = terms4(a + 2 * i + 8, b + 2 * i + 8);
    __m128 w0, w1;
    // The weight from the reciprocal start r of m, refined to second order.
    auto weight = [](__m128 m, __m128 r) {
      const __m128 negR = _mm_xor_ps(r, _mm_set1_ps(-0.0f));
      return _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(m, r), _mm_set1_ps(2.0f)), negR);
    };
    // The same weight for m in the common range, the same bits with one
    // operation fewer (the loop is bound by its operation count): from twice
    // the start, r2 = 2 r, the step subtracts 4 instead of 2 and multiplies
    // by -r2 / 4 = -r / 2, made by one integer addition to the bits of r2
    // (positive and far above the subnormals there: lower the exponent by
    // two, set the sign). Every scaling is by a power of two on normal
    // values, so exact: each rounded value is the original one times a
    // power of two.
    auto weightCommon = [](__m128 m) {
      const __m128 r2 = start::recipLinearDoubledCommon(m);
      const __m128 negQuarter = _mm_castsi128_ps(_mm_add_epi32(_mm_castps_si128(r2), _mm_set1_epi32(0x7F000000)));
      return _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(m, r2), _mm_set1_ps(4.0f)), negQuarter);
    };
    // All eight magnitudes in the common range of the start (the usual
    // case): normal, so the refined start, and with no edge to test again.
    // A squared magnitude is never a negative number (a NaN may carry the
    // sign, and lies outside by its magnitude), so the magnitude's test
    // alone decides, one operation shorter than the signed one.
    // (The dividends are not looked at here, for the loop's speed: numerators
    // that overflow give what the formula gives, without the warning.)
    if (start::anyLane(_mm_or_si128(start::recipEdges(t0.m), start::recipEdges(t1.m))) == 0) [[likely]] {
      w0 = weightCommon(t0.m);
      w1 = weightCommon(t1.m);
      storeQuotients4(dst + 2 * i, t0, w0);
      storeQuotients4(dst + 2 * i + 8, t1, w1);
      continue;
    }
    if (allNormalOrAbove(t0.m) && allNormalOrAbove(t1.m)) {
      w0 = weight(t0.m, start::recipLinear(t0.m));
      w1 = weight(t1.m, start::recipLinear(t1.m));
    } else {
      w0 = exactWeights4(t0.m, flag);
      w1 = exactWeights4(t1.m, flag);
    }
    storeSettled4(a + 2 * i, b + 2 * i, dst + 2 * i, t0, w0, flag);
    storeSettled4(a + 2 * i + 8, b + 2 * i + 8, dst + 2 * i + 8, t1, w1, flag);
  }
  if (n - i >= 4) divComplexExact4(a + 2 * i, b + 2 * i, dst + 2 * i, flag), i += 4;
  if (n - i >= 2) {
    // The two elements twice over (lanes 0, 1, 0, 1).
    float a4[8], b4[8], d4[8];
    __builtin_memcpy(a4, a + 2 * i, 16);
    __builtin_memcpy(a4 + 4, a + 2 * i, 16);
    __builtin_memcpy(b4, b + 2 * i, 16);
    __builtin_memcpy(b4 + 4, b + 2 * i, 16);
    divComplexExact4(a4, b4, d4, flag);
    __builtin_memcpy(dst + 2 * i, d4, 16);
    i += 2;
  }
  if (i < n) divComplexExactOne(a + 2 * i, b + 2 * i, dst + 2 * i, flag);
  // Dividing a zero divisor's lanes by the signalling pattern raises the
  // invalid-operation flag: clear it again when it was clear at entry. Only
  // then: an invalid operation of the caller's own data (an infinite divisor
  // on the refined path) stays raised. Nothing else is touched.
  restoreFlags(saved, (flag != 0 && !(saved & kInvalidFlag)) ? kInvalidFlag : 0u);
  return flag;
}

#else

namespace {

// The weight 1 / m of magnitudes in the common range of the starts
// (start_edges.h) (no zero among them): no zero test and no edge test.
template <class V>
inline V commonWeight(V m) {
#if VP_LEVEL >= 4
  return start::recipRoundedCommon(m);
#else
  const V r = start::recipLinearCommon(m);
  return (fill<V>(2.0f) - m * r) * r;
#endif
}

// Reciprocal start of the squared magnitude with one Newton step; lanes
// whose magnitude is zero start from 2.0 instead and get a NaN weight.
inline void divComplexBlock4(const float* a, const float* b, float* d, int& flag) {
  const ComplexTerms4 t = terms4(a, b);
  const __m128 two = _mm_set1_ps(2.0f);
  if (start::outsideCommonRange(start::commonRangeOffset(t.m)) == 0) [[likely]] {
    storeQuotients4(d, t, commonWeight(t.m));
    return;
  }
  const __m128 z = _mm_cmpeq_ps(t.m, _mm_setzero_ps());
  const int zeros = _mm_movemask_ps(z);
  const __m128 m = zeros ? _mm_or_ps(_mm_and_ps(z, two), _mm_andnot_ps(z, t.m)) : t.m;
#if VP_LEVEL >= 4
  // The correctly rounded reciprocal, taken as it is (at level 3 no faster
  // than the plain start with its step).
  __m128 w = start::recipRounded(m);
#else
  const __m128 r = start::recipLinear(m);
  __m128 w = _mm_mul_ps(_mm_sub_ps(two, _mm_mul_ps(m, r)), r);
#endif
  if (zeros) {
    flag |= zeros;
    w = _mm_add_ps(w, _mm_and_ps(z, _mm_castsi128_ps(_mm_set1_epi32(0x7FC00000))));
  }
  storeSettled4(a, b, d, t, w, flag);
}

}  // namespace

int vpDivComplexF32Kernel(const float* a, const float* b, float* dst, int32_t n32) {
  const int64_t n = n32;
  int flag = 0;
  int64_t i = 0;
  auto block = [&](const float* x, const float* y, float* d) { divComplexBlock4(x, y, d, flag); };
  // Partial blocks are filled with 2 + 2i, never a zero divisor.
  if (addressOf(dst) & 8) partialComplex4(a, b, dst, 1, 2.0f, block), i = 1;
  // Sixteen elements at a time (two wide registers from level 2 on, four
  // narrow ones below) while all sixteen magnitudes lie in the common
  // range, else four blocks of four.
  constexpr int kWidth = kLanesF, kGroups = 16 / kWidth;
  for (; n - i >= 16; i += 16) {
    VecF m[kGroups], reNum[kGroups], imNum[kGroups], w[kGroups];
    decltype(wordsOf(VecF{})) edges{};
    for (int k = 0; k < kGroups; ++k) {
      termsOf(a + 2 * i + 2 * kWidth * k, b + 2 * i + 2 * kWidth * k, m[k], reNum[k], imNum[k]);
      edges |= start::commonRangeOffset(m[k]);
    }
    // (The dividends are not looked at on the common paths, for the loops'
    // speed: numerators that overflow give what the formula gives, without
    // the warning.)
    if (start::outsideCommonRange(edges) == 0) [[likely]] {
      for (int k = 0; k < kGroups; ++k) w[k] = commonWeight(m[k]);
      for (int k = 0; k < kGroups; ++k) storeQuotients(dst + 2 * i + 2 * kWidth * k, reNum[k], imNum[k], w[k]);
      continue;
    }
    for (int k = 0; k < 4; ++k) divComplexBlock4(a + 2 * i + 8 * k, b + 2 * i + 8 * k, dst + 2 * i + 8 * k, flag);
  }
  // Two blocks at a time, their chains of dependent steps side by side
  // while all eight magnitudes lie in the common range.
  for (; n - i >= 8; i += 8) {
    const ComplexTerms4 t0 = terms4(a + 2 * i, b + 2 * i), t1 = terms4(a + 2 * i + 8, b + 2 * i + 8);
    if (start::outsideCommonRange(start::commonRangeOffset(t0.m) | start::commonRangeOffset(t1.m)) == 0) [[likely]] {
      const __m128 w0 = commonWeight(t0.m), w1 = commonWeight(t1.m);
      storeQuotients4(dst + 2 * i, t0, w0);
      storeQuotients4(dst + 2 * i + 8, t1, w1);
      continue;
    }
    divComplexBlock4(a + 2 * i, b + 2 * i, dst + 2 * i, flag);
    divComplexBlock4(a + 2 * i + 8, b + 2 * i + 8, dst + 2 * i + 8, flag);
  }
  if (n - i >= 4) divComplexBlock4(a + 2 * i, b + 2 * i, dst + 2 * i, flag), i += 4;
  if (n - i >= 2) partialComplex4(a + 2 * i, b + 2 * i, dst + 2 * i, 2, 2.0f, block), i += 2;
  if (i < n) partialComplex4(a + 2 * i, b + 2 * i, dst + 2 * i, 1, 2.0f, block);
  leaveWide();
  return flag;
}

#endif

// ---- complex doubles ----

namespace {

// Quotient of one element from the reciprocal r of its squared magnitude.
[[maybe_unused]] inline void complexQuotient(const double* a, const double* b, double* d, double r) {
  const double p = at(a, 0), q = at(a, 1), u = at(b, 0), v = at(b, 1);
  put(d, 0, (p * u + q * v) * r);
  put(d, 1, (p * v - q * u) * r);
}

inline double squaredMagnitude(const double* a) { return at(a, 0) * at(a, 0) + at(a, 1) * at(a, 1); }

[[maybe_unused]] inline bool finiteD(double v) { return (bitsOf(v) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull; }

// A complex quotient the unscaled formula cannot give: a divisor of finite
// parts whose squared magnitude is subnormal (too coarse to divide by, and
// its reciprocal may overflow). It is formed again with divisor and dividend
// scaled by powers of two into the middle of the range, and the result
// scaled back once: the true quotient, with the flag where that is not
// finite. A squared magnitude equal to zero (by the mode's comparison) keeps
// the zero-divisor rule; a normal or infinite one keeps the formula's
// result, overflows of its products included.
int settleComplexScaled(const double* a, const double* b, double* q);
[[maybe_unused]] inline void settleComplexD(const double* a, const double* b, double* q, int& flag) {
  const double p = at(a, 0), r = at(a, 1), u = at(b, 0), v = at(b, 1);
  if (!(finiteD(p) && finiteD(r) && finiteD(u) && finiteD(v))) return;
  const double m = p * p + r * r;
  if (m == 0.0) return;
  if ((bitsOf(m) & 0x7FF0000000000000ull) != 0) return;
  flag |= settleComplexScaled(a, b, q);
}
// The scaled quotient (out of line: rare, and it calls out).
[[gnu::noinline]] int settleComplexScaled(const double* a, const double* b, double* q) {
  const double p = at(a, 0), r = at(a, 1), u = at(b, 0), v = at(b, 1);
  int ea = 0, eb = 0;
  __builtin_frexp(maxOf(absOf(p), absOf(r)), &ea);
  __builtin_frexp(maxOf(absOf(u), absOf(v)), &eb);
  const double ps = __builtin_ldexp(p, -ea), rs = __builtin_ldexp(r, -ea);
  const double us = __builtin_ldexp(u, -eb), vs = __builtin_ldexp(v, -eb);
  const double ms = ps * ps + rs * rs;
  q[0] = __builtin_ldexp((ps * us + rs * vs) / ms, eb - ea);
  q[1] = __builtin_ldexp((ps * vs - rs * us) / ms, eb - ea);
  return !finiteD(q[0]) || !finiteD(q[1]) ? 1 : 0;
}

// A product of two squared magnitudes that one division may serve: a normal
// finite double (also under denormals-are-zero, a subnormal fails).
inline bool shareable(double product) { return product >= 0x1p-1022 && product <= 0x1.fffffffffffffp+1023; }

// One element with a division of its own: a zero squared magnitude stores
// `nan` in both parts and sets the flag, a NaN one stores it without.
[[maybe_unused]] inline void divComplexOne(const double* a, const double* b, double* d, uint64_t nan, int& flag) {
  const double m = squaredMagnitude(a);
  if (m == 0.0 || m != m) {
    if (m == 0.0) flag |= 1;
    put(d, 0, doubleFrom(nan));
    put(d, 1, doubleFrom(nan));
    return;
  }
  double q[2];
  complexQuotient(a, b, q, 1.0 / m);
  settleComplexD(a, b, q, flag);
  put(d, 0, q[0]);
  put(d, 1, q[1]);
}

}  // namespace

#if VP_LEVEL == 0

// Blocks of four: two shared divisions when both products qualify, else
// every element of the block alone; the tail one by one.
int vpDivComplexF64Kernel(const double* a, const double* b, double* dst, int32_t n32) {
  constexpr uint64_t kNaN = 0xFFF8000000000000ull;
  const int64_t n = n32;
  int flag = 0;
  int64_t i = 0;
  for (; n - i >= 4; i += 4) {
    const double* x = a + 2 * i;
    const double m0 = squaredMagnitude(x), m1 = squaredMagnitude(x + 2);
    const double m2 = squaredMagnitude(x + 4), m3 = squaredMagnitude(x + 6);
    const double p01 = m0 * m1, p23 = m2 * m3;
    // A subnormal squared magnitude never shares: its own way settles it.
    if (shareable(p01) && shareable(p23) && minOf(minOf(m0, m1), minOf(m2, m3)) >= 0x1p-1022) {
      const double t01 = 1.0 / p01, t23 = 1.0 / p23;
      const double r[4] = {m1 * t01, m0 * t01, m3 * t23, m2 * t23};
      double q[8];
      for (int k = 0; k < 4; ++k) complexQuotient(x + 2 * k, b + 2 * (i + k), q + 2 * k, r[k]);
      for (int k = 0; k < 8; ++k) put(dst, 2 * i + k, q[k]);
    } else {
      for (int k = 0; k < 4; ++k) divComplexOne(x + 2 * k, b + 2 * (i + k), dst + 2 * (i + k), kNaN, flag);
    }
  }
  for (; i < n; ++i) divComplexOne(a + 2 * i, b + 2 * i, dst + 2 * i, kNaN, flag);
  return flag;
}

#else

namespace {

// An odd last element, divided alone with the pair path's two-lane
// operations (real-part terms in lane 0, imaginary-part terms in lane 1).
// Written as scalar code, GCC's vectorizer turns the numerators into a fused
// multiply-subtract-add even under -ffp-contract=off, at levels that have
// the instruction, and the last bit would then differ between levels.
inline void divComplexLast(const double* a, const double* b, double* d, uint64_t nan, int& flag) {
  const __m128d x = loadu<__m128d>(a), uv = loadu<__m128d>(b);
  const __m128d p = _mm_unpacklo_pd(x, x), q = _mm_unpackhi_pd(x, x);
  const __m128d m = _mm_add_pd(_mm_mul_pd(p, p), _mm_mul_pd(q, q));
  const double m0 = _mm_cvtsd_f64(m);
  if (m0 == 0.0 || m0 != m0) {
    if (m0 == 0.0) flag |= 1;
    storeu(d, _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(nan))));
    return;
  }
  const __m128d r = _mm_div_pd(_mm_set1_pd(1.0), m);
  const __m128d pTerms = _mm_mul_pd(p, uv);                          // (p u, p v)
  const __m128d qTerms = _mm_mul_pd(q, _mm_shuffle_pd(uv, uv, 1));  // (q v, q u)
  const __m128d sum = _mm_add_pd(pTerms, qTerms), difference = _mm_sub_pd(pTerms, qTerms);
  double out[2];
  storeu(out, _mm_mul_pd(_mm_move_sd(difference, sum), r));
  settleComplexD(a, b, out, flag);
  storeu(d, loadu<__m128d>(out));
}

}  // namespace

namespace {

constexpr uint64_t kPairNaN = 0x7FF8000000000000ull;

// A pair's operands: real parts p, u and imaginary parts q, v of dividend
// and divisor, elements side by side; m the squared magnitudes.
struct PairTerms {
  __m128d p, q, u, v, m;
};
inline PairTerms pairTerms(const double* a, const double* b) {
  const __m128d a0 = loadu<__m128d>(a), a1 = loadu<__m128d>(a + 2);
  const __m128d b0 = loadu<__m128d>(b), b1 = loadu<__m128d>(b + 2);
  PairTerms t;
  t.p = _mm_unpacklo_pd(a0, a1), t.q = _mm_unpackhi_pd(a0, a1);
  t.u = _mm_unpacklo_pd(b0, b1), t.v = _mm_unpackhi_pd(b0, b1);
  t.m = _mm_add_pd(_mm_mul_pd(t.p, t.p), _mm_mul_pd(t.q, t.q));
  return t;
}
// The quotients from the weights r, stored.
inline void storePair(const PairTerms& t, __m128d r, double* d) {
  const __m128d re = _mm_mul_pd(_mm_add_pd(_mm_mul_pd(t.p, t.u), _mm_mul_pd(t.q, t.v)), r);
  const __m128d im = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(t.p, t.v), _mm_mul_pd(t.q, t.u)), r);
  storeu(d, _mm_unpacklo_pd(re, im));
  storeu(d + 2, _mm_unpackhi_pd(re, im));
}

// A pair that does not share (a zero, subnormal, infinite or NaN squared
// magnitude, or a product out of range): both divided at once, a zero
// magnitude replaced by the NaN first, then settled, which changes only what
// it must. Every operand is read before d, which may be a or b, is written.
// Out of line, with the flag returned, so that the main loop keeps its
// registers.
[[gnu::noinline]] int divPairRare(const double* a, const double* b, double* d) {
  double in[8];
  __builtin_memcpy(in, a, 4 * sizeof(double));
  __builtin_memcpy(in + 4, b, 4 * sizeof(double));
  const PairTerms t = pairTerms(in, in + 4);
  const __m128d z = _mm_cmpeq_pd(t.m, _mm_setzero_pd());
  int flag = _mm_movemask_pd(z);
  const __m128d nan = _mm_castsi128_pd(_mm_set1_epi64x(static_cast<int64_t>(kPairNaN)));
  const __m128d r = _mm_div_pd(_mm_set1_pd(1.0), _mm_or_pd(_mm_and_pd(z, nan), _mm_andnot_pd(z, t.m)));
  double out[4];
  storePair(t, r, out);
  settleComplexD(in, in + 4, out, flag);
  settleComplexD(in + 2, in + 6, out + 2, flag);
  __builtin_memcpy(d, out, sizeof out);
  return flag;
}

}  // namespace

// Pairs: the two squared magnitudes side by side, one shared division when
// their product qualifies and neither is subnormal; otherwise the pair goes
// the rare way (divPairRare). The flag takes 1 for the first element of a
// pair and 2 for the second. An odd last element is divided alone.
int vpDivComplexF64Kernel(const double* a, const double* b, double* dst, int32_t n32) {
  const int64_t n = n32;
  int flag = 0;
  int64_t i = 0;
  // The main loop stops at a pair that cannot share, which goes the rare
  // way before the loop resumes (no call inside it, so that its constants
  // stay in registers).
  while (n - i >= 2) {
    for (; n - i >= 2; i += 2) {
      const PairTerms t = pairTerms(a + 2 * i, b + 2 * i);
      // The product of the two squared magnitudes in both lanes; it must be
      // a normal finite double, and neither magnitude subnormal (a subnormal
      // one never shares: its own way settles it). Both in one test: the
      // smaller of each magnitude and the product at least the smallest
      // normal, the product at most the largest double (a NaN fails either).
      // (A shared pair's quotients are not looked at, for the loop's speed:
      // numerators that overflow give what the formula gives, without the
      // flag.)
      const __m128d swapped = _mm_shuffle_pd(t.m, t.m, 1);
      const __m128d product = _mm_mul_pd(t.m, swapped);
      const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(_mm_min_pd(t.m, product), _mm_set1_pd(0x1p-1022)),
                                         _mm_cmple_pd(product, _mm_set1_pd(0x1.fffffffffffffp+1023)));
      if (_mm_movemask_pd(inRange) != 3) [[unlikely]]
        break;
      storePair(t, _mm_mul_pd(swapped, _mm_div_pd(_mm_set1_pd(1.0), product)), dst + 2 * i);
    }
    if (n - i < 2) break;
    flag |= divPairRare(a + 2 * i, b + 2 * i, dst + 2 * i);
    i += 2;
  }
  if (i < n) divComplexLast(a + 2 * i, b + 2 * i, dst + 2 * i, kPairNaN, flag);
  leaveWide();
  return flag;
}

#endif

}  // namespace vp::VP_NS
