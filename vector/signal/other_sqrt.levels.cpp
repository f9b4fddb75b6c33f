// Principal square roots of complex floats and doubles. For z = a + ib with
// A = a/2 and B = b/2 (halving keeps the squares in range): S is the root of
// |A| + sqrt(A*A + B*B), V = |B| / S, and the root is S + i*V for a real part
// that counts as non-negative, V + i*S otherwise, the imaginary part taking
// the sign of b. Nothing cancels.
//
// Floats get both roots from the reciprocal-root start (start_recip_sqrt.h: the
// second-order one at levels 1-3, the rounded one at level 4) with one Newton
// step (levels 1-3) and V from the refined reciprocal, so an element's result
// does not depend on its neighbours. Doubles take exact roots and share
// divisions: elements k and k+2 of a group of four at levels 1-4, all four of a
// group at level 0 (whose tail is padded with {4, 3}), but only when the shared
// product and its reciprocal are finite and positive; otherwise, and in the
// tail of levels 1-4, every element divides on its own.
#include "vector/frame/start_recip_sqrt.h"
#include "vector/signal/lanes_simd.h"
#include "vector/signal/other_types.h"

namespace vp::VP_NS {
namespace {

// One division may serve a group when the product is positive and both it
// and its reciprocal are finite.
[[maybe_unused]] inline bool shareable(double product, double reciprocal) {
  constexpr double kMax = 0x1.fffffffffffffp+1023;
  return product > 0.0 && product <= kMax && reciprocal <= kMax;
}

// The root of a complex double whose halved squared magnitude A^2 + B^2 the
// formula cannot take: subnormal (or zero though the element is not: the
// squares underflowed) or infinite (they overflowed). The element is scaled
// by an even power of two into the middle of the range, the formula taken
// there, and the root scaled back by half that power. An element that is
// zero by the mode's comparison, or has a part that is not finite, keeps the
// formula's result.
[[gnu::noinline]] [[maybe_unused]] inline void settleRootD(const double* s, double* q) {
  const double x = s[0], y = s[1];
  auto finite = [](double v) { return (bitsOf(v) & 0x7FF0000000000000ull) != 0x7FF0000000000000ull; };
  if (!finite(x) || !finite(y) || (x == 0.0 && y == 0.0)) return;
  const double a0 = x * 0.5, b0 = y * 0.5, m = a0 * a0 + b0 * b0;
  if (m >= 0x1p-1022 && m <= 0x1.fffffffffffffp+1023) return;
  int e = 0;
  __builtin_frexp(maxOf(absOf(x), absOf(y)), &e);
  e &= ~1;
  const double a = __builtin_ldexp(x, -e) * 0.5, b = __builtin_ldexp(y, -e) * 0.5;
  const double t = sqrtOf(absOf(a) + sqrtOf(a * a + b * b));
  const double v = absOf(b) / t;
  const bool negativeA = a < 0.0;
  const double sign = b < 0.0 ? -1.0 : 1.0;
  q[0] = __builtin_ldexp(negativeA ? v : t, e / 2);
  q[1] = __builtin_ldexp(negativeA ? t : v, e / 2) * sign;
}

// Elements settled where they must be, from a copy of their inputs (out of
// line: rare).
[[gnu::noinline]] [[maybe_unused]] inline void settleRootsD(const double* in, double* d, int count) {
  for (int k = 0; k < count; ++k) settleRootD(in + 2 * k, d + 2 * k);
}

}  // namespace

#if VP_LEVEL >= 1

namespace {

// Groups of complex floats, one per register (real parts in re[k],
// imaginary in im[k]; four or, from level 2, eight lanes), N groups side by
// side: each group's chain of starts and steps is long and serial, and
// issuing the groups' steps together lets them overlap (every lane gets the
// same operations at either width, so its result does not depend on its
// neighbours). Lanes whose halved squared magnitude is zero start from 3.0
// instead and get a zero reciprocal, so they give (0, +-0).
//
// Returns true when some lane left the common range or had a zero halved
// squared magnitude: then the caller settles the results (settleRoots).
template <int N, class V>
inline bool rootGroups(V (&re)[N], V (&im)[N]) {
  const V half = fill<V>(0.5f), three = fill<V>(3.0f), zero = fill<V>(0.0f);
  V a[N], b[N], q[N], marked[N], t[N], inv[N];
  bool anyMarked = false;
  WordsFor<V> edges{};
  for (int k = 0; k < N; ++k) {
    a[k] = re[k] * half;
    b[k] = im[k] * half;
    q[k] = a[k] * a[k] + b[k] * b[k];
    marked[k] = equalF(q[k], zero);
    anyMarked |= signsOf(marked[k]) != 0;
  }
  if (anyMarked) {
    for (int k = 0; k < N; ++k) q[k] = selectF(marked[k], three, q[k]);
  }
  // One edge test serves both starts: with every q in the common range of
  // start_recip_sqrt.h (a zero q is 3.0 by now), A is finite and |A| <=
  // sqrt(q), so t lies between about sqrt(q) and 2 sqrt(q), in the range as
  // well.
  for (int k = 0; k < N; ++k) edges |= start::commonRangeOffset(q[k]);
  const bool common = start::outsideCommonRange(edges) == 0;
#if VP_LEVEL >= 4
  // Correctly rounded reciprocal roots, taken as they are.
  auto root = [common](V x) { return common ? start::recipSqrtRoundedCommon(x) : start::recipSqrtRounded(x); };
  V r[N];
  for (int k = 0; k < N; ++k) r[k] = root(q[k]);
  for (int k = 0; k < N; ++k) t[k] = magnitudeF(a[k]) + q[k] * r[k];
  for (int k = 0; k < N; ++k) inv[k] = root(t[k]);
#else
  // The second-order start: each Newton step below is built for the
  // estimates' 12 bits, which it gives with two to spare.
  V r[N], u[N];
  if (common) {
    start::recipSqrtQuadCommon(q, r);
  } else {
    for (int k = 0; k < N; ++k) r[k] = start::recipSqrtQuad(q[k]);
  }
  for (int k = 0; k < N; ++k) {
    const V qr = q[k] * r[k];
    const V m = (qr * half) * (three - r[k] * qr);
    t[k] = magnitudeF(a[k]) + m;
  }
  if (common) {
    start::recipSqrtQuadCommon(t, u);
  } else {
    for (int k = 0; k < N; ++k) u[k] = start::recipSqrtQuad(t[k]);
  }
  for (int k = 0; k < N; ++k) inv[k] = (u[k] * half) * (three - (t[k] * u[k]) * u[k]);
#endif
  for (int k = 0; k < N; ++k) {
    if (anyMarked) inv[k] = andNotF(marked[k], inv[k]);
    const V s = t[k] * inv[k], v = magnitudeF(b[k]) * inv[k];
    // Real part non-negative when 0 <= A (false for NaN); b negative unless
    // 0 <= B (so a NaN counts as negative).
    const V nonNegative = lessEqualF(zero, a[k]);
    const V notNegativeB = lessEqualF(zero, b[k]);
    const V sign = orF(fill<V>(1.0f), andNotF(notNegativeB, fill<V>(-0.0f)));
    re[k] = selectF(nonNegative, s, v);
    im[k] = selectF(nonNegative, v, s) * sign;
  }
  return anyMarked || !common;
}
inline bool rootGroup(__m128& re, __m128& im) {
  __m128 r[1] = {re}, i[1] = {im};
  const bool rare = rootGroups<1>(r, i);
  re = r[0], im = i[0];
  return rare;
}

// The root of an element whose halved squared magnitude the steps cannot
// take: subnormal, or zero though the element is not (an underflow: the
// steps would give zero), or beyond the largest float, or a root that came
// out infinite or NaN from finite parts. It is taken again in double
// precision, where the squares of floats neither overflow nor underflow, by
// the same formula, and rounded to float. An element that is zero by the
// mode's comparison keeps its root of zero.
inline void settleRootOne(const float* s, float* q) {
  const float x = s[0], y = s[1];
  auto finite = [](float v) { return (bitsOf(v) & 0x7F800000u) != 0x7F800000u; };
  if (!finite(x) || !finite(y) || (x == 0.0f && y == 0.0f)) return;
  const float a = x * 0.5f, b = y * 0.5f;
  const uint32_t m = bitsOf(a * a + b * b) & 0x7FFFFFFFu;
  if (m >= 0x00800000u && m < 0x7F800000u && finite(q[0]) && finite(q[1])) return;
  const double ad = 0.5 * x, bd = 0.5 * y;
  const double t = sqrtOf(absOf(ad) + sqrtOf(ad * ad + bd * bd));
  const double v = absOf(bd) / t;
  const bool nonNegative = 0.0 <= ad;
  const double sign = 0.0 <= bd ? 1.0 : -1.0;
  q[0] = static_cast<float>(nonNegative ? t : v);
  q[1] = static_cast<float>((nonNegative ? v : t) * sign);
}
[[gnu::noinline]] inline void settleRoots(const float* s, float* q, int64_t count) {
  for (int64_t k = 0; k < count; ++k) settleRootOne(s + 2 * k, q + 2 * k);
}
// Stores the joined roots of the elements at s, settled first where the
// group took the rare way (read before anything is stored, so in place too).
template <class V>
inline void storeRoots(const float* s, float* d, V v0, V v1, bool rare) {
  constexpr int kLanes = kFloatLanes<V>;
  if (!rare) [[likely]] {
    storeu(d, v0);
    storeu(d + kLanes, v1);
    return;
  }
  float q[2 * kLanes];
  storeu(q, v0);
  storeu(q + kLanes, v1);
  settleRoots(s, q, kLanes);
  __builtin_memcpy(d, q, sizeof q);
}

inline void rootFloats(const float* s, float* d, int64_t count) {
  float in[8] = {3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f}, out[8];
  __builtin_memcpy(in, s, static_cast<size_t>(count) * 8);
  __m128 re, im, v0, v1;
  split4(loadu<__m128>(in), loadu<__m128>(in + 4), re, im);
  const bool rare = rootGroup(re, im);
  join4(re, im, v0, v1);
  storeu(out, v0);
  storeu(out + 4, v1);
  if (rare) settleRoots(in, out, count);
  __builtin_memcpy(d, out, static_cast<size_t>(count) * 8);
}

}  // namespace

// A head element when dst lies 8 bytes past a 16-byte boundary, sixteen
// elements at a time, then two groups of four, a last group of four, a pair
// and a last element; partial groups are padded with 3.0.
void vpSqrtComplexF32Kernel(const float* src, float* dst, int32_t n32) {
  const int64_t n = n32;
  int64_t i = 0;
  if (addressOf(dst) & 8) rootFloats(src, dst, 1), i = 1;
  // Sixteen elements at a time in two groups of eight in the wide registers
  // from level 2 on, thirty-two in eight groups of four below: the groups'
  // long chains of dependent steps need that many side by side to overlap.
  constexpr int kWidth = kLanesF, kTurn = kWidth == 4 ? 32 : 16, kGroups = kTurn / kWidth;
  for (; n - i >= kTurn; i += kTurn) {
    VecF re[kGroups], im[kGroups];
    for (int k = 0; k < kGroups; ++k) {
      splitParts(loadu<VecF>(src + 2 * i + 2 * kWidth * k), loadu<VecF>(src + 2 * i + 2 * kWidth * k + kWidth), re[k], im[k]);
    }
    const bool rare = rootGroups(re, im);
    for (int k = 0; k < kGroups; ++k) {
      VecF v0, v1;
      joinParts(re[k], im[k], v0, v1);
      storeRoots(src + 2 * i + 2 * kWidth * k, dst + 2 * i + 2 * kWidth * k, v0, v1, rare);
    }
  }
  for (; n - i >= 8; i += 8) {
    __m128 re[2], im[2];
    for (int k = 0; k < 2; ++k) split4(_mm_loadu_ps(src + 2 * i + 8 * k), _mm_loadu_ps(src + 2 * i + 8 * k + 4), re[k], im[k]);
    const bool rare = rootGroups(re, im);
    for (int k = 0; k < 2; ++k) {
      __m128 v0, v1;
      join4(re[k], im[k], v0, v1);
      storeRoots(src + 2 * i + 8 * k, dst + 2 * i + 8 * k, v0, v1, rare);
    }
  }
  if (n - i >= 4) {
    __m128 re, im, v0, v1;
    split4(_mm_loadu_ps(src + 2 * i), _mm_loadu_ps(src + 2 * i + 4), re, im);
    const bool rare = rootGroup(re, im);
    join4(re, im, v0, v1);
    storeRoots(src + 2 * i, dst + 2 * i, v0, v1, rare);
    i += 4;
  }
  if (n - i >= 2) rootFloats(src + 2 * i, dst + 2 * i, 2), i += 2;
  if (i < n) rootFloats(src + 2 * i, dst + 2 * i, 1);
  leaveWide();
}

namespace {

// Exact roots of two complex doubles: S, the divisor d (1.0 where the
// radicand T is 0) and |B|.
struct RootPair {
  __m128d a, s, d, absB, b;
};
inline RootPair rootPair(__m128d re, __m128d im) {
  const __m128d half = _mm_set1_pd(0.5), magMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  RootPair r;
  r.a = _mm_mul_pd(re, half);
  r.b = _mm_mul_pd(im, half);
  const __m128d m = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(r.a, r.a), _mm_mul_pd(r.b, r.b)));
  const __m128d t = _mm_add_pd(_mm_and_pd(r.a, magMask), m);
  r.s = _mm_sqrt_pd(t);
  const __m128d zeroT = _mm_cmpeq_pd(t, _mm_setzero_pd());
  r.d = _mm_or_pd(_mm_and_pd(zeroT, _mm_set1_pd(1.0)), _mm_andnot_pd(zeroT, r.s));
  r.absB = _mm_and_pd(r.b, magMask);
  return r;
}

// Real part non-negative unless A < 0 (a NaN counts as non-negative); the
// sign -1 only where B < 0.
inline void placeRoots(const RootPair& r, __m128d inv, double* d) {
  const __m128d zero = _mm_setzero_pd();
  const __m128d v = _mm_mul_pd(r.absB, inv);
  const __m128d negativeA = _mm_cmplt_pd(r.a, zero);
  const __m128d sign = _mm_or_pd(_mm_set1_pd(1.0), _mm_and_pd(_mm_cmplt_pd(r.b, zero), _mm_set1_pd(-0.0)));
  const __m128d re = _mm_or_pd(_mm_andnot_pd(negativeA, r.s), _mm_and_pd(negativeA, v));
  const __m128d im = _mm_mul_pd(_mm_or_pd(_mm_andnot_pd(negativeA, v), _mm_and_pd(negativeA, r.s)), sign);
  storeu(d, _mm_unpacklo_pd(re, im));
  storeu(d + 2, _mm_unpackhi_pd(re, im));
}

inline RootPair loadPair(const double* s) {
  const __m128d v0 = loadu<__m128d>(s), v1 = loadu<__m128d>(s + 2);
  return rootPair(_mm_unpacklo_pd(v0, v1), _mm_unpackhi_pd(v0, v1));
}

// The inverses of two pairs' roots S (elements k and k+2 share a division
// when the product and its reciprocal are finite and positive).
inline void pairInverses(const RootPair& p, const RootPair& q, __m128d& invP, __m128d& invQ, __m128d& ok) {
  const __m128d one = _mm_set1_pd(1.0), kMax = _mm_set1_pd(0x1.fffffffffffffp+1023);
  const __m128d product = _mm_mul_pd(p.d, q.d);
  const __m128d shared = _mm_div_pd(one, product);
  ok = _mm_and_pd(_mm_and_pd(_mm_cmpgt_pd(product, _mm_setzero_pd()), _mm_cmple_pd(product, kMax)),
                  _mm_cmple_pd(shared, kMax));
  invP = _mm_mul_pd(q.d, shared), invQ = _mm_mul_pd(p.d, shared);
}

// Four elements that do not all share their divisions, or whose squares
// underflowed or overflowed somewhere: taken again from s, every element
// dividing on its own where its pair cannot share, then settled (settleRootD)
// from a copy of the inputs read before d, which may be s, is written. Out of
// line, so that the main loop keeps its registers.
[[gnu::noinline]] void rootsRare4(const double* s, double* d) {
  double in[8];
  __builtin_memcpy(in, s, sizeof in);
  const __m128d one = _mm_set1_pd(1.0);
  const RootPair p = loadPair(in), q = loadPair(in + 4);
  __m128d invP, invQ, ok;
  pairInverses(p, q, invP, invQ, ok);
  invP = _mm_or_pd(_mm_and_pd(ok, invP), _mm_andnot_pd(ok, _mm_div_pd(one, p.d)));
  invQ = _mm_or_pd(_mm_and_pd(ok, invQ), _mm_andnot_pd(ok, _mm_div_pd(one, q.d)));
  double out[8];
  placeRoots(p, invP, out);
  placeRoots(q, invQ, out + 4);
  settleRootsD(in, out, 4);
  __builtin_memcpy(d, out, sizeof out);
}

}  // namespace

void vpSqrtComplexF64Kernel(const double* src, double* dst, int32_t n32) {
  const int64_t n = n32;
  const __m128d one = _mm_set1_pd(1.0);
  int64_t i = 0;
  for (; n - i >= 4; i += 4) {
    // Elements 0 and 1 in the first pair, 2 and 3 in the second; element k
    // shares a division with element k + 2.
    const RootPair p = loadPair(src + 2 * i), q = loadPair(src + 2 * i + 4);
    // Squares that underflowed or overflowed (settleRootD) show in the
    // roots S: an element that is not zero whose A^2 + B^2 lies below the
    // normal range has |A|, |B| < 2^-511 and S < 2^-255 (S = 0 where the
    // halving itself underflowed; a zero element takes the look as well),
    // and one whose sum overflowed has S infinite. One test of the smaller
    // and the larger S of the four. (The minimum and maximum hand on their
    // second operand where either is a NaN: q's in the one, p's in the
    // other, so a NaN anywhere fails the test.) Roots in [2^-255, 2^255]
    // also make every shared product and its reciprocal finite and
    // positive, so this one test decides the main way; all else goes the
    // rare way.
    const __m128d lo = _mm_min_pd(p.s, q.s), hi = _mm_max_pd(q.s, p.s);
    const __m128d inRange = _mm_and_pd(_mm_cmpge_pd(lo, _mm_set1_pd(0x1p-255)), _mm_cmple_pd(hi, _mm_set1_pd(0x1p255)));
    if (_mm_movemask_pd(inRange) != 3) [[unlikely]] {
      rootsRare4(src + 2 * i, dst + 2 * i);
      continue;
    }
    const __m128d shared = _mm_div_pd(one, _mm_mul_pd(p.d, q.d));
    placeRoots(p, _mm_mul_pd(q.d, shared), dst + 2 * i);
    placeRoots(q, _mm_mul_pd(p.d, shared), dst + 2 * i + 4);
  }
  if (n - i >= 2) {
    const RootPair p = loadPair(src + 2 * i);
    double out[4];
    placeRoots(p, _mm_div_pd(one, p.d), out);
    for (int k = 0; k < 2; ++k) settleRootD(src + 2 * (i + k), out + 2 * k);
    __builtin_memcpy(dst + 2 * i, out, sizeof out);
    i += 2;
  }
  if (i < n) {
    double in[4] = {at(src, 2 * i), at(src, 2 * i + 1), 0.0, 0.0}, out[4];
    const RootPair p = loadPair(in);
    placeRoots(p, _mm_div_pd(one, p.d), out);
    settleRootD(in, out);
    put(dst, 2 * i, out[0]);
    put(dst, 2 * i + 1, out[1]);
  }
  leaveWide();
}

#else  // level 0

namespace {

constexpr uint64_t kSignBit = 0x8000000000000000ull;

// The scaled roots of a block whose squares underflowed or overflowed
// somewhere, the imaginary parts signed by b's sign bit as this level does
// (out of line: rare).
[[gnu::noinline]] inline void settleBlock0(const double (&a)[4], const double (&b)[4], double* d) {
  for (int k = 0; k < 4; ++k) {
    const double in[2] = {a[k], b[k]};
    double out[2] = {at(d, 2 * k), at(d, 2 * k + 1)};
    settleRootD(in, out);
    put(d, 2 * k, out[0]);
    put(d, 2 * k + 1, doubleFrom((bitsOf(out[1]) & ~kSignBit) | (bitsOf(b[k]) & kSignBit)));
  }
}

// Four complex doubles (a[k], b[k]); one division for all four when the
// product of their roots allows it. Every value is read before any result
// is stored.
inline void rootBlock(const double* s, double* d) {
  double a[4], b[4], bh[4], t[4], sum[4];
  for (int k = 0; k < 4; ++k) {
    a[k] = at(s, 2 * k);
    b[k] = at(s, 2 * k + 1);
    const double ah = a[k] * 0.5;
    bh[k] = b[k] * 0.5;
    sum[k] = ah * ah + bh[k] * bh[k];
    const double h = sqrtOf(sum[k]);
    t[k] = sqrtOf(h + absOf(ah));
  }
  // Sums below the normal range or infinite: the smallest and the largest
  // of the four, each folded in as the second operand so that a NaN sum
  // (from a NaN part, which needs no settling) never hides its neighbours.
  const double lo = minOf(sum[0], minOf(sum[1], minOf(sum[2], sum[3])));
  const double hi = maxOf(sum[0], maxOf(sum[1], maxOf(sum[2], sum[3])));
  const bool rare = !(lo >= 0x1p-1022 && hi <= 0x1.fffffffffffffp+1023);
  double u[4];
  const double t01 = t[0] * t[1], t23 = t[2] * t[3];
  const double p = t01 * t23, q = 1.0 / p;
  if (shareable(p, q)) {
    const double w01 = t01 * q, w23 = t23 * q;
    const double inv[4] = {t[1] * w23, w23 * t[0], t[3] * w01, w01 * t[2]};
    for (int k = 0; k < 4; ++k) u[k] = absOf(inv[k] * bh[k]);
  } else {
    for (int k = 0; k < 4; ++k) u[k] = absOf(t[k] == 0.0 || t[k] != t[k] ? t[k] : bh[k] / t[k]);
  }
  for (int k = 0; k < 4; ++k) {
    const uint64_t signB = bitsOf(b[k]) & kSignBit;
    const bool negativeA = (bitsOf(a[k]) & kSignBit) != 0;
    const double re = negativeA ? u[k] : t[k];
    const double im = negativeA ? t[k] : u[k];
    put(d, 2 * k, re);
    put(d, 2 * k + 1, doubleFrom((bitsOf(im) & ~kSignBit) | signB));
  }
  // Squares that underflowed or overflowed: the scaled roots, from the
  // inputs read above (d may be s).
  if (rare) [[unlikely]] settleBlock0(a, b, d);
}

}  // namespace

// Blocks of four; one to three last elements are computed in a block padded
// with {4, 3}, whose roots take part in the shared division.
void vpSqrtComplexF64Kernel(const double* src, double* dst, int32_t n32) {
  const int64_t n = n32;
  int64_t i = 0;
  for (; n - i >= 4; i += 4) rootBlock(src + 2 * i, dst + 2 * i);
  if (i < n) {
    double in[8] = {4.0, 3.0, 4.0, 3.0, 4.0, 3.0, 4.0, 3.0}, out[8];
    __builtin_memcpy(in, src + 2 * i, static_cast<size_t>(n - i) * 16);
    rootBlock(in, out);
    __builtin_memcpy(dst + 2 * i, out, static_cast<size_t>(n - i) * 16);
  }
}

#endif

}  // namespace vp::VP_NS
