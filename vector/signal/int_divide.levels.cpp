// Scaled integer divisions: 32-, 16- and 8-bit, complex 16-bit, by vectors
// and by constants. Each kernel is one body for every level that has it; the
// only level with code of its own is the level-0 32-bit division, which
// scales the divisor instead of the dividend and gives the same results.
//
// Everything stays within 128-bit SSE2 operations so that level 0 can run
// the same body; the float paths refine the reciprocal start of start_recip.h.
#include <cstring>

#include "vector/frame/start_recip.h"
#include "vector/signal/arith_simd.h"
#include "vector/signal/lanes_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
namespace {

// 2^e built in the exponent field, exact while e is a normal exponent.
inline double pow2d(int64_t e) { return doubleFrom(static_cast<uint64_t>(1023 + e) << 52); }
inline float pow2f(int64_t e) { return floatFrom(static_cast<uint32_t>(127 + e) << 23); }
// x * 2^e by adding e to the exponent field of a nonzero normal x.
inline double scaleExponent(double x, int64_t e) { return doubleFrom(bitsOf(x) + (static_cast<uint64_t>(e) << 52)); }

// Conversions in the calling thread's rounding mode; out of range or NaN
// gives 0x80000000, as the instructions do.
inline int32_t roundToI32(double q) { return _mm_cvtsd_si32(_mm_set_sd(q)); }
inline int32_t roundToI32(float q) { return _mm_cvtss_si32(_mm_set_ss(q)); }

inline int16_t saturate16(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v); }
inline uint8_t saturateU8(int32_t v) {
  const int32_t w = saturate16(v);
  return static_cast<uint8_t>(w > 255 ? 255 : w < 0 ? 0 : w);
}
inline double clampToI16(double q) { return maxOf(minOf(q, 32767.0), -32768.0); }
inline __m128d clampToI16(__m128d q) { return _mm_max_pd(_mm_min_pd(q, _mm_set1_pd(32767.0)), _mm_set1_pd(-32768.0)); }

// The largest value of the dividend's sign, 0 for a zero dividend.
template <class T>
inline T zeroDivisorResult(int64_t y, T hi, T lo) {
  return y > 0 ? hi : y < 0 ? lo : T(0);
}

// Four 32-bit lanes from the two-lane conversions of two double pairs.
inline __m128i joinPairs(__m128d lo, __m128d hi) { return _mm_unpacklo_epi64(_mm_cvtpd_epi32(lo), _mm_cvtpd_epi32(hi)); }

// ---------------------------------------------------------------------------
// 32-bit integers.

#if VP_LEVEL == 0

// The divisor carries the scale: x * 2^s, so the quotient is y / (x * 2^s).
// s = 0 needs no clamp except for the divisor -1; s > 0 keeps every
// quotient within 2^30; s < 0 clamps to both bounds.
inline int32_t divI32One(int32_t x, int32_t y, int32_t s, int32_t& flag) {
  if (x == 0) {
    flag = 1;
    return zeroDivisorResult<int32_t>(y, INT32_MAX, INT32_MIN);
  }
  if (s == 0) {
    if (x == -1) return y == INT32_MIN ? INT32_MAX : -y;
    return roundToI32(static_cast<double>(y) / static_cast<double>(x));
  }
  double q = static_cast<double>(y) / scaleExponent(static_cast<double>(x), s);
  if (s < 0) q = maxOf(minOf(q, 2147483647.0), -2147483648.0);
  return roundToI32(q);
}

}  // namespace

int32_t vpDivI32ScaledKernel(const int32_t* a, const int32_t* b, int32_t* dst, int32_t count, int32_t s) {
  const int64_t n = count;
  int32_t flag = 0;
  int64_t i = 0;
  if (addressOf(dst) & 4) {
    put(dst, 0, divI32One(at(a, 0), at(b, 0), s, flag));
    i = 1;
  }
  const __m128d hi = _mm_set1_pd(2147483647.0), lo = _mm_set1_pd(-2147483648.0);
  const __m128i scale = _mm_set1_epi64x(static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(s)) << 52));
  for (; i + 8 <= n; i += 8) {
    const __m128i x0 = loadu<__m128i>(a + i), x1 = loadu<__m128i>(a + i + 4);
    const __m128i zero = _mm_or_si128(_mm_cmpeq_epi32(x0, _mm_setzero_si128()), _mm_cmpeq_epi32(x1, _mm_setzero_si128()));
    if (_mm_movemask_epi8(zero)) {
      // A block with a zero divisor is redone element by element.
      for (int64_t k = i; k < i + 8; ++k) put(dst, k, divI32One(at(a, k), at(b, k), s, flag));
      continue;
    }
    const __m128i y0 = loadu<__m128i>(b + i), y1 = loadu<__m128i>(b + i + 4);
    const __m128i xs[2] = {x0, x1}, ys[2] = {y0, y1};
    __m128d q[4];
    for (int h = 0; h < 2; ++h) {
      for (int p = 0; p < 2; ++p) {
        const __m128i xv = p ? _mm_srli_si128(xs[h], 8) : xs[h], yv = p ? _mm_srli_si128(ys[h], 8) : ys[h];
        __m128d x = _mm_cvtepi32_pd(xv);
        if (s != 0) x = _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(x), scale));
        q[2 * h + p] = _mm_div_pd(_mm_cvtepi32_pd(yv), x);
      }
    }
    if (s < 0) {
      for (__m128d& v : q) v = _mm_max_pd(_mm_min_pd(v, hi), lo);
    } else if (s == 0) {
      const __m128i minus1 = _mm_set1_epi32(-1);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi32(x0, minus1), _mm_cmpeq_epi32(x1, minus1))))
        for (__m128d& v : q) v = _mm_min_pd(v, hi);
    }
    storeu(dst + i, joinPairs(q[0], q[1]));
    storeu(dst + i + 4, joinPairs(q[2], q[3]));
  }
  for (; i < n; ++i) put(dst, i, divI32One(at(a, i), at(b, i), s, flag));
  return flag;
}

namespace {

#else

// The dividend carries the scale: (y * 2^-s) / x, always clamped.
inline int32_t divI32One(int32_t x, int32_t y, double f, int32_t& flag) {
  if (x == 0) {
    flag = 1;
    return zeroDivisorResult<int32_t>(y, INT32_MAX, INT32_MIN);
  }
  const double q = (static_cast<double>(y) * f) / static_cast<double>(x);
  return roundToI32(maxOf(minOf(q, 2147483647.0), -2147483648.0));
}

}  // namespace

int32_t vpDivI32ScaledKernel(const int32_t* a, const int32_t* b, int32_t* dst, int32_t count, int32_t s) {
  const int64_t n = count;
  const double f = pow2d(-static_cast<int64_t>(s));
  const __m128d vf = _mm_set1_pd(f), hi = _mm_set1_pd(2147483647.0), lo = _mm_set1_pd(-2147483648.0);
  int32_t flag = 0;
  int64_t i = 0;
  if (addressOf(dst) & 4) {
    put(dst, 0, divI32One(at(a, 0), at(b, 0), f, flag));
    i = 1;
  }
  for (; i + 2 <= n; i += 2) {
    const int32_t x0 = at(a, i), x1 = at(a, i + 1);
    if (x0 == 0 || x1 == 0) {
      const int32_t r0 = divI32One(x0, at(b, i), f, flag), r1 = divI32One(x1, at(b, i + 1), f, flag);
      put(dst, i, r0);
      put(dst, i + 1, r1);
      continue;
    }
    const __m128d x = _mm_cvtepi32_pd(loadPart(a + i, 2));
    const __m128d y = _mm_mul_pd(_mm_cvtepi32_pd(loadPart(b + i, 2)), vf);
    const __m128d q = _mm_max_pd(_mm_min_pd(_mm_div_pd(y, x), hi), lo);
    storePart(dst + i, _mm_cvtpd_epi32(q), 2);
  }
  if (i < n) put(dst, i, divI32One(at(a, i), at(b, i), f, flag));
  return flag;
}

namespace {

#endif

// ---------------------------------------------------------------------------
// 16-bit integers by 16-bit integers.

// Float path (s >= -5). Both operands carry the factor 65536 (the value in
// the upper half of a 32-bit lane), which cancels in the quotient. A zero
// divisor becomes 2^-s, so that its quotient scales back to y * 65536 and
// saturates by the dividend's sign. The quotient comes from the near
// reciprocal of start_recip.h; adding (-s) * 2^23 to its bit pattern scales it
// by 2^-s, and the start's lift and cut then take exact quotients and
// halves onto themselves. Its integers do not depend on the processor's
// estimate (checked over every divisor, dividend, scale and estimate within
// the bound) except below level 3 at s <= -3, where quotients up to 2^20
// lie as close as 2^-21 of their size to a half: there the settled plain
// start, refined once, gives the quotient, lifted by one unit and cut to a
// multiple of four.
struct I16FloatPath {
  __m128 two = _mm_set1_ps(2.0f);
  __m128 zeroDivisor;
  bool nearStart;
  __m128i offset;
  __m128i lowBits;
  bool skipZeroQuotients;  // for s <= 0 a lifted zero still converts to 0
  // The divisors are 1 to 32768 in magnitude, in the common range of the
  // starts, and so is 2^-s for s <= 64: no lane needs the edge rules then.
  bool zeroDivisorCommon;
  explicit I16FloatPath(int32_t s)
      : zeroDivisor(_mm_set1_ps(pow2f(-static_cast<int64_t>(s)))),
        nearStart(VP_LEVEL >= 3 || s > -3),
        offset(_mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(-s) << 23) + (nearStart ? start::kNearLift : 1)))),
        lowBits(_mm_set1_epi32(nearStart ? -(1 << start::kNearCut) : -4)),
        skipZeroQuotients(s > 0),
        zeroDivisorCommon(s <= 64) {}

  // Near and SkipZero are nearStart and skipZeroQuotients, fixed for the
  // call: as template arguments they leave no test inside the loop.
  template <bool Common, bool Near, bool SkipZero>
  __m128 quotient(__m128 d, __m128 w) const {
    __m128 r;
    if (Common && (VP_LEVEL >= 3 || Near)) {
      r = start::recipNear(d);
    } else if (Common && VP_LEVEL <= 2) {
      const __m128 r0 = start::recipCommon(d);
      r = _mm_mul_ps(r0, _mm_sub_ps(two, _mm_mul_ps(d, r0)));
    } else {
#if VP_LEVEL >= 3
      // Correctly rounded: no step.
      r = start::recipRounded(d);
#else
      const __m128 r0 = start::recip(d);
      r = _mm_mul_ps(r0, _mm_sub_ps(two, _mm_mul_ps(d, r0)));
#endif
    }
    const __m128 q = _mm_mul_ps(w, r);
    __m128i bits = _mm_add_epi32(_mm_castps_si128(q), offset);
    if (SkipZero)
      bits = selectSi(_mm_castps_si128(_mm_cmpeq_ps(q, _mm_setzero_ps())), _mm_castps_si128(q), bits);
    return _mm_castsi128_ps(_mm_and_si128(bits, lowBits));
  }

  // Eight lanes; the bits of zero divisors are ORed into the flag.
  template <bool Near, bool SkipZero>
  __m128i eight(__m128i a, __m128i b, int32_t& flag) const {
    const __m128i z = _mm_setzero_si128();
    __m128 dlo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(z, a)), dhi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(z, a));
    const __m128 wlo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(z, b)), whi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(z, b));
    const __m128i zeros = _mm_cmpeq_epi16(a, z);
    if (const int bits = _mm_movemask_epi8(zeros)) [[unlikely]] {
      flag |= bits;
      dlo = selectPs(_mm_castsi128_ps(_mm_unpacklo_epi16(zeros, zeros)), zeroDivisor, dlo);
      dhi = selectPs(_mm_castsi128_ps(_mm_unpackhi_epi16(zeros, zeros)), zeroDivisor, dhi);
      if (!zeroDivisorCommon) {
        const __m128i lo = _mm_cvtps_epi32(quotient<false, Near, SkipZero>(dlo, wlo));
        const __m128i hi = _mm_cvtps_epi32(quotient<false, Near, SkipZero>(dhi, whi));
        return _mm_packs_epi32(lo, hi);
      }
    }
    const __m128i lo = _mm_cvtps_epi32(quotient<true, Near, SkipZero>(dlo, wlo));
    const __m128i hi = _mm_cvtps_epi32(quotient<true, Near, SkipZero>(dhi, whi));
    return _mm_packs_epi32(lo, hi);
  }
};

// Spare lanes of a partial vector hold copies of loaded elements, so they
// raise no zero-divisor bit of their own.
constexpr uint8_t kSpareLanes[9][8] = {{},
                                       {0, 0, 0, 0, 0, 0, 0, 0},
                                       {0, 1, 0, 1, 0, 1, 0, 1},
                                       {0, 1, 2, 1, 0, 1, 0, 1},
                                       {0, 1, 2, 3, 0, 1, 2, 3},
                                       {0, 1, 2, 3, 4, 1, 2, 3},
                                       {0, 1, 2, 3, 4, 5, 4, 5},
                                       {0, 1, 2, 3, 4, 5, 6, 5},
                                       {0, 1, 2, 3, 4, 5, 6, 7}};

inline __m128i loadFilled(const int16_t* p, int64_t k) {
  int16_t loaded[8], lanes[8];
  std::memcpy(loaded, p, static_cast<size_t>(k) * 2);
  for (int j = 0; j < 8; ++j) lanes[j] = loaded[kSpareLanes[k][j]];
  return loadu<__m128i>(lanes);
}

template <bool Near, bool SkipZero>
int32_t divI16FloatTurns(const I16FloatPath& path, const int16_t* a, const int16_t* b, int16_t* dst, int64_t n) {
  int32_t flag = 0;
  auto partial = [&](int64_t k) {
    storePart(dst, path.eight<Near, SkipZero>(loadFilled(a, k), loadFilled(b, k), flag), k);
    a += k, b += k, dst += k, n -= k;
  };
  if (const uintptr_t m = addressOf(dst) & 14) {
    const int64_t p = 8 - static_cast<int64_t>(m / 2);
    partial(p < n ? p : n);
    if (n == 0) return flag;
  }
  if (n > 16) {
    for (; n >= 16; a += 16, b += 16, dst += 16, n -= 16) {
      const __m128i r0 = path.eight<Near, SkipZero>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), flag);
      const __m128i r1 = path.eight<Near, SkipZero>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + 8)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 8)), flag);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), r0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), r1);
    }
  }
  if (n >= 8) partial(8);
  if (n > 0) partial(n);
  return flag;
}

int32_t divI16FloatPath(const int16_t* a, const int16_t* b, int16_t* dst, int64_t n, int32_t s) {
  const I16FloatPath path(s);
  if (path.nearStart)
    return path.skipZeroQuotients ? divI16FloatTurns<true, true>(path, a, b, dst, n)
                                  : divI16FloatTurns<true, false>(path, a, b, dst, n);
  return path.skipZeroQuotients ? divI16FloatTurns<false, true>(path, a, b, dst, n)
                                : divI16FloatTurns<false, false>(path, a, b, dst, n);
}

// Double path (s <= -6): the divisor scaled by 2^s in its exponent, one
// true division. One by one the quotient is always clamped; eight at a time
// only when one of them is too large for the 32-bit conversion, the 16-bit
// pack saturating the others.
inline int16_t divI16DoubleOne(int16_t x, int16_t y, int32_t s, int32_t& flag) {
  if (x == 0) {
    flag = 1;
    return zeroDivisorResult<int16_t>(y, 32767, -32768);
  }
  const double q = static_cast<double>(y) / scaleExponent(static_cast<double>(x), s);
  return static_cast<int16_t>(roundToI32(clampToI16(q)));
}

int32_t divI16DoublePath(const int16_t* a, const int16_t* b, int16_t* dst, int64_t n, int32_t s) {
  int32_t flag = 0;
  int64_t i = 0;
  for (; i < n && (addressOf(dst + i) & 14); ++i) put(dst, i, divI16DoubleOne(at(a, i), at(b, i), s, flag));
  const __m128i scale = _mm_set1_epi64x(static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(s)) << 52));
  const __m128d one = _mm_set1_pd(1.0), limit = _mm_set1_pd(2147482624.0);
  const __m128i z = _mm_setzero_si128();
  for (; i + 8 <= n; i += 8) {
    const __m128i av = loadu<__m128i>(a + i), bv = loadu<__m128i>(b + i);
    const __m128i aw[2] = {_mm_unpacklo_epi16(z, av), _mm_unpackhi_epi16(z, av)};
    const __m128i bw[2] = {_mm_unpacklo_epi16(z, bv), _mm_unpackhi_epi16(z, bv)};
    const bool zeros = _mm_movemask_epi8(_mm_cmpeq_epi16(av, z)) != 0;
    if (zeros) flag |= _mm_movemask_epi8(_mm_cmpeq_epi16(av, z));
    __m128d q[4];
    __m128d large = _mm_setzero_pd();
    for (int k = 0; k < 4; ++k) {
      const __m128i ak = (k & 1) ? _mm_srli_si128(aw[k / 2], 8) : aw[k / 2];
      const __m128i bk = (k & 1) ? _mm_srli_si128(bw[k / 2], 8) : bw[k / 2];
      __m128d d = _mm_cvtepi32_pd(ak);
      if (zeros) d = _mm_or_pd(_mm_andnot_pd(_mm_cmpeq_pd(d, _mm_setzero_pd()), d),
                              _mm_and_pd(_mm_cmpeq_pd(d, _mm_setzero_pd()), one));
      d = _mm_castsi128_pd(_mm_add_epi64(_mm_castpd_si128(d), scale));
      q[k] = _mm_div_pd(_mm_cvtepi32_pd(bk), d);
      large = _mm_or_pd(large, _mm_cmpge_pd(absOf(q[k]), limit));
    }
    if (_mm_movemask_pd(large))
      for (__m128d& v : q) v = clampToI16(v);
    storeu(dst + i, _mm_packs_epi32(joinPairs(q[0], q[1]), joinPairs(q[2], q[3])));
  }
  for (; i < n; ++i) put(dst, i, divI16DoubleOne(at(a, i), at(b, i), s, flag));
  return flag;
}

// ---------------------------------------------------------------------------
// Complex 16-bit integers.

// One sample: divisor (a, b), dividend (u, v). The norm N, the numerators
// P = u a + v b and Q = v a - u b are exact integers (N and P reach 2^31 only
// for parts of -32768, read as +2^31); G = 2^-s / N is the one division.
// Every part is clamped before its conversion: beyond the 16-bit range it
// saturates by its sign whatever s is, +2^31 included.
inline void divComplexI16One(const int16_t* d, const int16_t* x, int16_t* out, double f, int32_t& flag) {
  const int64_t a = at(d, 0), b = at(d, 1), u = at(x, 0), v = at(x, 1);
  int16_t r[2] = {0, 0};
  if (a == 0 && b == 0) {
    flag = 1;
  } else {
    const double g = f / static_cast<double>(a * a + b * b);
    r[0] = static_cast<int16_t>(roundToI32(clampToI16(static_cast<double>(u * a + v * b) * g)));
    r[1] = static_cast<int16_t>(roundToI32(clampToI16(static_cast<double>(v * a - u * b) * g)));
  }
  std::memcpy(out, r, 4);
}

// Four samples with 16-bit multiply-adds. Zero divisors become (1, -1) over
// a zero dividend, giving (0, 0). The short form (Q from the dividend's
// swapped parts against the conjugate) holds unless a norm wrapped or a
// divisor's imaginary part is -32768; then Q is formed from two separate
// products and wrapped norms and real numerators are read as +2^31.
inline __m128i divComplexI16Four(__m128i d, __m128i x, __m128d f, int32_t& flag) {
  const __m128i z = _mm_setzero_si128();
  const __m128i zeros = _mm_cmpeq_epi32(d, z);
  if (_mm_movemask_epi8(zeros)) {
    flag = 1;
    d = _mm_or_si128(d, _mm_and_si128(zeros, _mm_set1_epi32(0xFFFF0001)));
    x = _mm_subs_epu16(x, zeros);
  }
  const __m128i norm = _mm_madd_epi16(d, d);
  const __m128i real = _mm_madd_epi16(x, d);
  const __m128i wrapped = _mm_cmpeq_epi32(norm, _mm_set1_epi32(INT32_MIN));
  const bool careful = _mm_movemask_epi8(wrapped) != 0;
  __m128i imag;
  if (careful || _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srai_epi32(d, 16), _mm_set1_epi32(-32768)))) {
    imag = _mm_sub_epi32(_mm_madd_epi16(_mm_slli_epi32(d, 16), x), _mm_madd_epi16(_mm_slli_epi32(x, 16), d));
  } else {
    const __m128i conj = _mm_mullo_epi16(d, _mm_set1_epi32(0xFFFF0001));
    const __m128i swapped = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xB1), 0xB1);
    imag = _mm_madd_epi16(swapped, conj);
  }
  __m128d n01 = _mm_cvtepi32_pd(norm), n23 = _mm_cvtepi32_pd(_mm_srli_si128(norm, 8));
  __m128d p01 = _mm_cvtepi32_pd(real), p23 = _mm_cvtepi32_pd(_mm_srli_si128(real, 8));
  if (careful) {
    n01 = absOf(n01), n23 = absOf(n23);
    const __m128d wrap = _mm_set1_pd(-2147483648.0), sign = _mm_set1_pd(-0.0);
    p01 = _mm_xor_pd(p01, _mm_and_pd(_mm_cmpeq_pd(p01, wrap), sign));
    p23 = _mm_xor_pd(p23, _mm_and_pd(_mm_cmpeq_pd(p23, wrap), sign));
  }
  const __m128d q01 = _mm_cvtepi32_pd(imag), q23 = _mm_cvtepi32_pd(_mm_srli_si128(imag, 8));
  const __m128d g01 = _mm_div_pd(f, n01), g23 = _mm_div_pd(f, n23);
  const __m128i re01 = _mm_cvtpd_epi32(clampToI16(_mm_mul_pd(p01, g01)));
  const __m128i im01 = _mm_cvtpd_epi32(clampToI16(_mm_mul_pd(q01, g01)));
  const __m128i re23 = _mm_cvtpd_epi32(clampToI16(_mm_mul_pd(p23, g23)));
  const __m128i im23 = _mm_cvtpd_epi32(clampToI16(_mm_mul_pd(q23, g23)));
  return _mm_packs_epi32(_mm_unpacklo_epi32(re01, im01), _mm_unpacklo_epi32(re23, im23));
}

}  // namespace

int32_t vpDivI16ScaledKernel(const int16_t* a, const int16_t* b, int16_t* dst, int32_t n, int32_t s) {
  return s > -6 ? divI16FloatPath(a, b, dst, n, s) : divI16DoublePath(a, b, dst, n, s);
}

int32_t vpDivComplexI16ScaledKernel(const int16_t* divisor, const int16_t* dividend, int16_t* dst, int32_t count,
                                    int32_t s) {
  const double f = pow2d(-static_cast<int64_t>(s));
  int64_t n = count;
  int32_t flag = 0;
  while (addressOf(dst) & 12) {
    divComplexI16One(divisor, dividend, dst, f, flag);
    divisor += 2, dividend += 2, dst += 2;
    if (--n == 0) return flag;
  }
  const __m128d vf = _mm_set1_pd(f);
  for (; n >= 4; n -= 4, divisor += 8, dividend += 8, dst += 8)
    storeu(dst, divComplexI16Four(loadu<__m128i>(divisor), loadu<__m128i>(dividend), vf, flag));
  for (; n > 0; --n, divisor += 2, dividend += 2, dst += 2) divComplexI16One(divisor, dividend, dst, f, flag);
  return flag;
}

// Everything that depends on k is settled once: the real part is the
// multiply-add of the dividend with row1 times fre, the imaginary part with
// row2 times fim. Rows and factors are chosen so that no 16-bit negation
// and no 32-bit sum leaves its range; the results equal those of the vector
// form with every divisor k.
void vpDivConstComplexI16ScaledKernel(const int16_t* src, uint32_t k, int16_t* dst, int32_t count, int32_t s) {
  const double f = pow2d(-static_cast<int64_t>(s));
  const int16_t p = static_cast<int16_t>(k & 0xFFFF), q = static_cast<int16_t>(k >> 16);
  int16_t row1[2], row2[2];
  double fre, fim;
  if (k == 0x80008000u) {
    // Norm 2^31: divide by the equal value -32768 (1 + i) instead.
    row1[0] = 1, row1[1] = 1, row2[0] = -1, row2[1] = 1;
    fre = fim = f / -65536.0;
  } else {
    const double g = f / static_cast<double>(static_cast<int32_t>(p) * p + static_cast<int32_t>(q) * q);
    row1[0] = p, row1[1] = q, fre = g;
    if (q == -32768) {
      row2[0] = q, row2[1] = static_cast<int16_t>(-p), fim = -g;
    } else {
      row2[0] = static_cast<int16_t>(-q), row2[1] = p, fim = g;
    }
  }
  const int16_t rowLanes[8] = {row1[0], row1[1], row2[0], row2[1], row1[0], row1[1], row2[0], row2[1]};
  const __m128i rows = loadu<__m128i>(rowLanes);
  const __m128d factors = _mm_set_pd(fim, fre);
  // Two samples: each sample's word twice against (row1, row2).
  auto two = [&](__m128i x) {
    const __m128i pq = _mm_madd_epi16(_mm_unpacklo_epi32(x, x), rows);
    const __m128d v0 = clampToI16(_mm_mul_pd(_mm_cvtepi32_pd(pq), factors));
    const __m128d v1 = clampToI16(_mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(pq, 8)), factors));
    return joinPairs(v0, v1);
  };
  int64_t n = count;
  while (addressOf(dst) & 12) {
    storePart(dst, _mm_packs_epi32(two(loadPart(src, 2)), _mm_setzero_si128()), 2);
    src += 2, dst += 2;
    if (--n == 0) return;
  }
  for (; n >= 4; n -= 4, src += 8, dst += 8) {
    const __m128i x = loadu<__m128i>(src);
    storeu(dst, _mm_packs_epi32(two(x), two(_mm_srli_si128(x, 8))));
  }
  if (n > 0) storePart(dst, _mm_packs_epi32(two(loadPart(src, 2 * n)), two(_mm_srli_si128(loadPart(src, 2 * n), 8))), 2 * n);
}

// ---------------------------------------------------------------------------
// 16-bit integers by one constant.

namespace {

// Eight lanes: x * f in float, clamped into the 32-bit range when the factor
// can push a product out of it, converted, packed with saturation.
struct I16ByConstant {
  __m128 f, hi = _mm_set1_ps(2147483520.0f), lo = _mm_set1_ps(-2147483648.0f);
  bool clamp;
  __m128i eight(__m128i x) const {
    const __m128i sign = _mm_cmpgt_epi16(_mm_setzero_si128(), x);
    __m128 y0 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(x, sign)), f);
    __m128 y1 = _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(x, sign)), f);
    if (clamp) {
      y0 = _mm_max_ps(_mm_min_ps(y0, hi), lo);
      y1 = _mm_max_ps(_mm_min_ps(y1, hi), lo);
    }
    return _mm_packs_epi32(_mm_cvtps_epi32(y0), _mm_cvtps_epi32(y1));
  }
};

}  // namespace

void vpDivConstI16ScaledKernel(const int16_t* src, int32_t c, int16_t* dst, int32_t count, int32_t s) {
  const int16_t divisor = static_cast<int16_t>(c);
  int64_t n = count;
  if (divisor == 0) {
    // As a zero divisor of the vector forms: saturation by sign, 0 for 0.
    for (int64_t i = 0; i < n; ++i) put(dst, i, zeroDivisorResult<int16_t>(at(src, i), 32767, -32768));
    return;
  }
  I16ByConstant op;
  const float f = pow2f(-static_cast<int64_t>(s)) / static_cast<float>(divisor);
  op.f = _mm_set1_ps(f);
  // Clamping unless every product of a 16-bit value stays below 2^31 in
  // magnitude; the test is on |32768 f|, so f = -65536 clamps too and
  // -32768 * -65536 gives 32767. An unordered comparison clamps.
  const float probe = 32768.0f * f;
  op.clamp = !(floatFrom(bitsOf(probe) & 0x7FFFFFFFu) <= 2147483520.0f);
  for (; n > 0 && (addressOf(dst) & 14); --n, ++src, ++dst) storePart(dst, op.eight(loadPart(src, 1)), 1);
  for (; n >= 8; n -= 8, src += 8, dst += 8) storeu(dst, op.eight(loadu<__m128i>(src)));
  if (n > 0) storePart(dst, op.eight(loadPart(src, n)), n);
}

// ---------------------------------------------------------------------------
// Unsigned 8-bit integers.

namespace {

// s >= 0 shifts the divisor left by s, s < 0 the dividend by -s, in 32-bit
// lanes; a shift of 32 or more leaves 0, as the vector shifts do.
inline uint32_t shiftLeft32(uint32_t v, int64_t by) { return by >= 32 ? 0u : v << by; }

inline uint8_t divU8One(uint8_t d, uint8_t x, int32_t s, int32_t& flag) {
  if (d == 0) {
    flag = 1;
    return x > 0 ? 255 : 0;
  }
  if (s >= 0) {
    const float q = static_cast<float>(x) / static_cast<float>(static_cast<int32_t>(shiftLeft32(d, s)));
    return static_cast<uint8_t>(roundToI32(q));
  }
  const float q = static_cast<float>(static_cast<int32_t>(shiftLeft32(x, -static_cast<int64_t>(s)))) / static_cast<float>(d);
  return saturateU8(roundToI32(q));
}

// x / d from the settled reciprocal start r of d, for the lanes outside the
// start's common range. Levels 0-2: the plain start is within 2^-17 of 1/d,
// so one correction q = q0 + e q0 with e = 1 - d r and q0 = x r leaves an
// error near 2^-34. Levels 3-4: the correctly rounded reciprocal and one
// correction of the quotient by its exact residual x - d q0 give the
// correctly rounded x / d.
inline __m128 refinedQuotient(__m128 x, __m128 d) {
#if VP_LEVEL >= 3
  const __m128 r = start::recipRounded(d), q0 = _mm_mul_ps(x, r);
  return _mm_fmadd_ps(_mm_fnmadd_ps(d, q0, x), r, q0);
#else
  const __m128 r = start::recip(d);
  const __m128 e = _mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(d, r));
  const __m128 q0 = _mm_mul_ps(x, r);
  return _mm_add_ps(q0, _mm_mul_ps(e, q0));
#endif
}

// x / d, d in the start's common range, for a conversion to an integer: x
// times the near reciprocal of d, lifted and cut as start_recip.h describes, so
// that exact quotients and halves come out exact. The integers do not
// depend on the processor's estimate: checked over every divisor and
// dividend the unsigned kernels meet and every estimate within the bound
// (their quotients below the saturation lie at least 2^-17 of their size
// from a half, or on it).
inline __m128 settledQuotient(__m128 x, __m128 d) {
  const __m128i q = _mm_castps_si128(_mm_mul_ps(x, start::recipNear(d)));
  const __m128i lift = _mm_set1_epi32(static_cast<int32_t>(start::kNearLift));
  return _mm_castsi128_ps(_mm_and_si128(_mm_add_epi32(q, lift), _mm_set1_epi32(-(1 << start::kNearCut))));
}

}  // namespace

int32_t vpDivU8ScaledKernel(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst, int32_t count, int32_t s) {
  const int64_t n = count;
  int32_t flag = 0;
  int64_t i = 0;
  for (; i < n && (addressOf(dst + i) & 7); ++i) dst[i] = divU8One(divisor[i], dividend[i], s, flag);
  const __m128i z = _mm_setzero_si128();
  const __m128i divisorShift = _mm_cvtsi32_si128(s >= 0 ? s : 0);
  const __m128i dividendShift = _mm_cvtsi32_si128(s < 0 ? -s : 0);
  // A zero divisor becomes R with x / R = x * 2^15 after the dividend's
  // shift: 255 for x > 0, 0 for x = 0.
  const __m128 replacement = _mm_set1_ps(s >= 0 ? pow2f(-15) : floatFrom(static_cast<uint32_t>(112 - s) << 23));
  // Every divisor in the common range of the starts (start_edges.h): shifted by
  // at most 7 the bytes stay nonzero within 16 bits, and the replacement 2^(-15
  // - s) is below 2^64 for s > -79.
  const bool common = s <= 7 && s > -79;
  for (; i + 8 <= n; i += 8) {
    __m128i d16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(divisor + i)), z);
    const __m128i zeros = _mm_cmpeq_epi16(d16, z);
    d16 = _mm_sll_epi16(d16, divisorShift);
    __m128 dlo = _mm_cvtepi32_ps(_mm_unpacklo_epi16(d16, z)), dhi = _mm_cvtepi32_ps(_mm_unpackhi_epi16(d16, z));
    if (_mm_movemask_epi8(zeros)) {
      flag = 1;
      dlo = _mm_add_ps(dlo, _mm_and_ps(_mm_castsi128_ps(_mm_unpacklo_epi16(zeros, zeros)), replacement));
      dhi = _mm_add_ps(dhi, _mm_and_ps(_mm_castsi128_ps(_mm_unpackhi_epi16(zeros, zeros)), replacement));
    }
    const __m128i x16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(dividend + i)), z);
    const __m128 xlo = _mm_cvtepi32_ps(_mm_sll_epi32(_mm_unpacklo_epi16(x16, z), dividendShift));
    const __m128 xhi = _mm_cvtepi32_ps(_mm_sll_epi32(_mm_unpackhi_epi16(x16, z), dividendShift));
    const __m128i q16 =
        common ? _mm_packs_epi32(_mm_cvtps_epi32(settledQuotient(xlo, dlo)),
                                 _mm_cvtps_epi32(settledQuotient(xhi, dhi)))
               : _mm_packs_epi32(_mm_cvtps_epi32(refinedQuotient(xlo, dlo)),
                                 _mm_cvtps_epi32(refinedQuotient(xhi, dhi)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(q16, q16));
  }
  for (; i < n; ++i) dst[i] = divU8One(divisor[i], dividend[i], s, flag);
  return flag;
}

#if VP_LEVEL <= 2
// x * (2^-s / c) in float, 16 bytes per turn. The bytes are widened by
// unpacking (plain SSE2 at every level).
void vpDivConstU8ScaledKernel(const uint8_t* src, int32_t c, uint8_t* dst, int32_t count, int32_t s) {
  const uint8_t divisor = static_cast<uint8_t>(c);
  int64_t n = count;
  if (divisor == 0) {
    for (int64_t i = 0; i < n; ++i) dst[i] = src[i] > 0 ? 255 : 0;
    return;
  }
  const __m128 f = _mm_set1_ps(pow2f(-static_cast<int64_t>(s)) / static_cast<float>(divisor));
  const __m128i z = _mm_setzero_si128();
  auto sixteen = [&](__m128i x) {
    const __m128i lo = _mm_unpacklo_epi8(x, z), hi = _mm_unpackhi_epi8(x, z);
    auto four = [&](__m128i w) { return _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(w), f)); };
    const __m128i a = _mm_packs_epi32(four(_mm_unpacklo_epi16(lo, z)), four(_mm_unpackhi_epi16(lo, z)));
    const __m128i b = _mm_packs_epi32(four(_mm_unpacklo_epi16(hi, z)), four(_mm_unpackhi_epi16(hi, z)));
    return _mm_packus_epi16(a, b);
  };
  for (; n > 0 && (addressOf(dst) & 15); --n, ++src, ++dst) storePart(dst, sixteen(loadPart(src, 1)), 1);
  for (; n >= 16; n -= 16, src += 16, dst += 16) storeu(dst, sixteen(loadu<__m128i>(src)));
  if (n > 0) storePart(dst, sixteen(loadPart(src, n)), n);
}
#endif

// ---------------------------------------------------------------------------
// Unsigned 16-bit constant over a vector.

// Single elements by true division; blocks of eight by the settled
// quotient. The block packs with a bias of 32768 so that quotients up to
// 65535 survive the signed pack (65535 / 2 gives 32768 in a block as
// well); for c >= 32768 a divisor 1 gives c itself.
int32_t vpConstDivU16Kernel(const uint16_t* src, int32_t c, uint16_t* dst, int32_t count) {
  const uint16_t k = static_cast<uint16_t>(c);
  const float kf = static_cast<float>(k);
  const int64_t n = count;
  int32_t flag = 0;
  auto one = [&](int64_t i) {
    const uint16_t x = at(src, i);
    if (x == 0) {
      flag = 1;
      put<uint16_t>(dst, i, 65535);
    } else {
      put(dst, i, static_cast<uint16_t>(roundToI32(kf / static_cast<float>(x))));
    }
  };
  int64_t i = 0;
  for (; i < n && (addressOf(dst + i) & 14); ++i) one(i);
  const __m128i z = _mm_setzero_si128(), bias = _mm_set1_epi32(32768), flip = _mm_set1_epi16(-32768);
  const __m128i kLanes = _mm_set1_epi16(static_cast<int16_t>(k)), ones = _mm_set1_epi16(1);
  const __m128 kv = _mm_set1_ps(kf);
  for (; i + 8 <= n; i += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i zeros = _mm_cmpeq_epi16(x, z);
    const __m128i d = _mm_sub_epi16(x, zeros);
    // The divisors are 1 to 65535: in the common range of the starts
    // (start_edges.h).
    const __m128i q0 = _mm_cvtps_epi32(settledQuotient(kv, _mm_cvtepi32_ps(_mm_unpacklo_epi16(d, z))));
    const __m128i q1 = _mm_cvtps_epi32(settledQuotient(kv, _mm_cvtepi32_ps(_mm_unpackhi_epi16(d, z))));
    __m128i q = _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(q0, bias), _mm_sub_epi32(q1, bias)), flip);
    if (k >= 32768) q = selectSi(_mm_cmpeq_epi16(x, ones), kLanes, q);
    flag |= _mm_movemask_epi8(zeros);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(q, zeros));
  }
  for (; i < n; ++i) one(i);
  return flag;
}

// ---------------------------------------------------------------------------
// 32-bit dividends over 16-bit divisors.

namespace {

// s > 0: every scaled quotient is within 2^30 and the 16-bit pack saturates;
// s <= 0: clamped to the 16-bit range before the conversion.
inline int16_t divI32ByI16One(int16_t d, int32_t m, double f, bool clamp, int32_t& flag) {
  if (d == 0) {
    flag = 1;
    return zeroDivisorResult<int16_t>(m, 32767, -32768);
  }
  double q = (static_cast<double>(m) / static_cast<double>(d)) * f;
  if (clamp) q = clampToI16(q);
  return saturate16(roundToI32(q));
}

}  // namespace

// Groups of four share one division: w = 2^-s / (d0 d2, d1 d3), and each
// lane's factor is w times its partner two lanes away.
int32_t vpDivI32ByI16ScaledKernel(const int16_t* divisor, const int32_t* dividend, int16_t* dst, int32_t count,
                                  int32_t s) {
  const int64_t n = count;
  const double f = pow2d(-static_cast<int64_t>(s));
  const bool clamp = s <= 0;
  int32_t flag = 0;
  int64_t i = 0;
  for (; i < n && (addressOf(dst + i) & 6); ++i) put(dst, i, divI32ByI16One(at(divisor, i), at(dividend, i), f, clamp, flag));
  const __m128d vf = _mm_set1_pd(f);
  for (; i + 4 <= n; i += 4) {
    const __m128i d = loadPart(divisor + i, 4);
    const __m128i zeros = _mm_cmpeq_epi16(d, _mm_setzero_si128());
    const __m128i d32 = _mm_srai_epi32(_mm_unpacklo_epi16(_mm_sub_epi16(d, zeros), _mm_sub_epi16(d, zeros)), 16);
    const __m128d d01 = _mm_cvtepi32_pd(d32), d23 = _mm_cvtepi32_pd(_mm_srli_si128(d32, 8));
    const __m128d w = _mm_div_pd(vf, _mm_mul_pd(d01, d23));
    const __m128i m = loadu<__m128i>(dividend + i);
    __m128d q[2] = {_mm_mul_pd(_mm_cvtepi32_pd(m), _mm_mul_pd(d23, w)),
                    _mm_mul_pd(_mm_cvtepi32_pd(_mm_srli_si128(m, 8)), _mm_mul_pd(d01, w))};
    if (clamp) q[0] = clampToI16(q[0]), q[1] = clampToI16(q[1]);
    if (_mm_movemask_epi8(zeros) & 0xFF) {
      flag = 1;
      double lanes[4];
      std::memcpy(lanes, q, sizeof lanes);
      for (int k = 0; k < 4; ++k) {
        const int32_t mk = at(dividend, i + k);
        if (at(divisor, i + k) == 0 && mk != 0) lanes[k] = mk > 0 ? 32767.0 : -32768.0;
      }
      std::memcpy(q, lanes, sizeof lanes);
    }
    const __m128i r = joinPairs(q[0], q[1]);
    storePart(dst + i, _mm_packs_epi32(r, r), 4);
  }
  for (; i < n; ++i) put(dst, i, divI32ByI16One(at(divisor, i), at(dividend, i), f, clamp, flag));
  return flag;
}

}  // namespace vp::VP_NS
