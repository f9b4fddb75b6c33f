#pragma once
// The reciprocal-square-root starts of the family (start_estimate.h lists
// its files). Float starts, each answering for every lane by the edge table
// (start_edges.h; a negative lane's root by its own column), with its
// common-range steps for a register whose lanes all lie in the common range
// and are positive:
//   - the plain start (every level): no estimate instruction, the same bits
//     at every level (recipSqrt);
//   - the second-order start (every level, the same bits at each): one tuned
//     step instead of the plain start's two Newton steps, for a kernel whose
//     own refinement needs no more than the estimates' bits (recipSqrtQuad);
//   - the rounded start (levels 3-4): the correctly rounded value, refined
//     from the processor's estimate (recipSqrtRounded);
//   - the estimate itself (levels 0-3, positive normal lanes only), for the
//     integer roots, whose integers are proven independent of its last bits
//     (recipSqrtEstimate).
// Double starts, each for the range it states:
//   - settledRecipSqrt (below level 4): 1/sqrt(m) on a grid;
//   - recipSqrtOnGrid (level 4): 1/sqrt(x) on a grid of 13 bits.
//
// The plain start is built from IEEE arithmetic alone: an integer
// subtraction on the bit pattern (a piecewise-linear guess within 3.5 % of
// 1/sqrt(x)) and two Newton steps of separate single-precision multiplies
// and subtractions. No fused operation is used, so levels with and without
// FMA agree. Relative error at most 4.8e-6, better than the estimates'
// 1.5 * 2^-12, which the kernels' own single refinement was built for.
//
// Included only by level sources (the code differs per instruction set).
#include <immintrin.h>

#include <cstdint>

#include "vector/frame/float_lanes.h"
#include "vector/frame/level.h"
#include "vector/frame/start_edges.h"
#include "vector/frame/start_estimate.h"

namespace vp::VP_NS::start {

// ---- Float starts -----------------------------------------------------------

inline constexpr uint32_t kRecipSqrtGuess = 0x5F375A86u;

// The common-range steps, one lane and registers of any width (the same
// operations in the same order, so the same bits).
inline float recipSqrtLane(float x) {
  const float h = x * 0.5f, c = 1.5f;
  float y = laneFrom(kRecipSqrtGuess - (bitsOfLane(x) >> 1));
  y = y * (c - h * (y * y));
  return y * (c - h * (y * y));
}
// Several registers at once, step by step: each register's chain is long
// and serial, and issuing the registers' steps side by side lets them
// overlap (the same operations per register, so the same bits).
template <int N, class V>
inline void recipSqrtCommon(const V (&x)[N], V (&y)[N]) {
  const V c = fill<V>(1.5f);
  V h[N];
  for (int k = 0; k < N; ++k) {
    h[k] = x[k] * fill<V>(0.5f);
    y[k] = floatsOf(fillWords<V>(kRecipSqrtGuess) - (wordsOf(x[k]) >> 1));
  }
  for (int step = 0; step < 2; ++step) {
    for (int k = 0; k < N; ++k) y[k] = y[k] * (c - h[k] * (y[k] * y[k]));
  }
}
template <class V>
inline V recipSqrtCommon(V x) {
  V in[1] = {x}, y[1];
  recipSqrtCommon<1>(in, y);
  return y[0];
}

inline float recipSqrtAnyLane(float x) { return recipSqrtEdgeLane<recipSqrtLane>(x); }
// A register of any values: the common-range steps, or lane by lane when a
// lane lies outside the common range or is negative.
template <class V>
inline V recipSqrt(V x) {
  return commonOrByLane<true, recipSqrtAnyLane>(x, [](V v) { return recipSqrtCommon(v); });
}

// The second-order start, cheaper, for a kernel whose own refinement is one
// Newton step built for the estimates' 12 bits (the plain start's two steps
// give 17.7 bits, more than such a step needs): the integer guess with
// another constant, then one second-order step y0 (r (r + c1) + c0), r =
// x y0^2, whose coefficients are the minimax ones for the range r takes
// with this constant (the r^2 coefficient fixed at one saves a multiply).
// Relative error at most 4.0e-5 (2^-14.6) over the common range, checked
// for every significand of two binades (the guess and the steps scale
// exactly by powers of four there). Two integer operations and six float
// ones where the plain start takes two and nine. No fused operation, so it
// is the same at every level.
inline constexpr uint32_t kRecipSqrtQuadGuess = 0x5F100000u;
inline constexpr float kRecipSqrtQuadC0 = 0x1.243c46p+1f, kRecipSqrtQuadC1 = -0x1.20881ep+1f;
template <int N, class V>
inline void recipSqrtQuadCommon(const V (&x)[N], V (&y)[N]) {
  V y0[N], r[N];
  for (int k = 0; k < N; ++k) {
    y0[k] = floatsOf(fillWords<V>(kRecipSqrtQuadGuess) - (wordsOf(x[k]) >> 1));
    r[k] = (x[k] * y0[k]) * y0[k];
  }
  for (int k = 0; k < N; ++k)
    y[k] = y0[k] * ((r[k] + fill<V>(kRecipSqrtQuadC1)) * r[k] + fill<V>(kRecipSqrtQuadC0));
}
inline float recipSqrtQuadLane(float x) {
  const float y0 = laneFrom(kRecipSqrtQuadGuess - (bitsOfLane(x) >> 1));
  const float r = (x * y0) * y0;
  return y0 * ((r + kRecipSqrtQuadC1) * r + kRecipSqrtQuadC0);
}
template <class V>
inline V recipSqrtQuadCommon(V x) {
  V in[1] = {x}, y[1];
  recipSqrtQuadCommon<1>(in, y);
  return y[0];
}
inline float recipSqrtQuadAnyLane(float x) { return recipSqrtEdgeLane<recipSqrtQuadLane>(x); }
template <class V>
inline V recipSqrtQuad(V x) {
  return commonOrByLane<true, recipSqrtQuadAnyLane>(x, [](V v) { return recipSqrtQuadCommon(v); });
}

// The estimate itself, for x a positive normal float: its last bits follow
// the processor that gave it, so only a kernel whose results are proven the
// same for every estimate within the bound (1.5 * 2^-12) takes it, the
// integer roots, which correct the root they build from it by an exact
// integer test.
inline __m128 recipSqrtEstimate(__m128 x) { return estimate::recipSqrt(x); }

#if VP_LEVEL >= 3
// Levels with fused multiply-add: the correctly rounded reciprocal square
// root, refined from the processor's own estimate until the result no
// longer depends on which estimate the processor gave, as the rounded
// reciprocal is (start_recip.h). The steps run in double precision (four
// lanes in one wide register): two from 14 bits, three from 12, leave an
// error near 2^-52, and the one rounding to float then gives the correctly
// rounded value, since no float reciprocal root lies that close to a
// halfway point. From any estimate of 1/sqrt(x) within the level's bound,
// x in the common range.
inline constexpr int kRecipSqrtNewtonSteps = VP_LEVEL >= 4 ? 2 : 3;

inline __m128 recipSqrtRoundedFrom(__m128 x, __m128 y) {
  const __m256d h = _mm256_mul_pd(_mm256_cvtps_pd(x), _mm256_set1_pd(0.5)), half = _mm256_set1_pd(0.5);
  __m256d yd = _mm256_cvtps_pd(y);
  for (int step = 0; step < kRecipSqrtNewtonSteps; ++step) {
    yd = _mm256_fmadd_pd(yd, _mm256_fnmadd_pd(h, _mm256_mul_pd(yd, yd), half), yd);
  }
  return _mm256_cvtpd_ps(yd);
}
// Eight lanes: the same double steps, in one register at level 4.
inline __m256 recipSqrtRoundedFrom(__m256 x, __m256 y) {
#if VP_LEVEL >= 4
  const __m512d h = _mm512_mul_pd(_mm512_cvtps_pd(x), _mm512_set1_pd(0.5)), half = _mm512_set1_pd(0.5);
  __m512d yd = _mm512_cvtps_pd(y);
  for (int step = 0; step < kRecipSqrtNewtonSteps; ++step) {
    yd = _mm512_fmadd_pd(yd, _mm512_fnmadd_pd(h, _mm512_mul_pd(yd, yd), half), yd);
  }
  return _mm512_cvtpd_ps(yd);
#else
  const __m128 lo = recipSqrtRoundedFrom(_mm256_castps256_ps128(x), _mm256_castps256_ps128(y));
  const __m128 hi = recipSqrtRoundedFrom(_mm256_extractf128_ps(x, 1), _mm256_extractf128_ps(y, 1));
  return _mm256_set_m128(hi, lo);
#endif
}
template <class V>
inline V recipSqrtRoundedCommon(V x) {
  return recipSqrtRoundedFrom(x, estimate::finestRecipSqrt(x));
}
inline float recipSqrtRoundedLane(float x) { return _mm_cvtss_f32(recipSqrtRoundedCommon(_mm_set1_ps(x))); }
inline float recipSqrtRoundedAnyLane(float x) { return recipSqrtEdgeLane<recipSqrtRoundedLane>(x); }
template <class V>
inline V recipSqrtRounded(V x) {
  return commonOrByLane<true, recipSqrtRoundedAnyLane>(x, [](V v) { return recipSqrtRoundedCommon(v); });
}
#endif

// ---- Double starts ----------------------------------------------------------

// settledRecipSqrt: 1/sqrt(m) to the nearest point of a grid, m a float's
// value and halfM = m/2 (which the callers build as cheaply as m). Unfused,
// m lies in [1, 4) and the grid is that of 2^-13 (twelve fraction bits in
// [1/2, 1)); fused, m lies in [1/2, 2) and the grid has twenty fraction
// bits in each binade (2^-21 below 1, 2^-20 above), so that the two
// parities of an exponent take m with no integer add. The Newton step
// r0 (3/2 - (m/2) r0^2) is off by at most (3/8) d^2 r0 < 3.4 * 2^-24 r0 with
// |d| <= 3.1 * 2^-12 (r0^2 is exact; the other roundings add a few 2^-53),
// under half of either step. Unfused, the midpoint c has 14 significant
// bits, so c^2 (28) and c^2 m (52) are exact; fused, c has 22, c^2 (44) is
// exact and the one rounding of c^2 m - 1 keeps its sign, so the finer grid
// costs nothing and spares the kernels' refinement most of its terms.
// 1/sqrt(m) is never a midpoint (m would be a power of two over an odd
// square above one).
template <bool Fused = false, class D>
inline D settledRecipSqrt(D m, D halfM, D r0) {
  using M = decltype(m < m);
  if constexpr (Fused) {
#if VP_LEVEL >= 3
    const D r1 = r0 * fusedMulAddDoubles(-halfM, r0 * r0, D{} + 1.5);
    return nearestByCarry<20>(r1, [m](D c) { return fusedMulAddDoubles(c * c, m, D{} - 1.0); });
#endif
  }
  constexpr double kStep = 0x1p-13;
  const D r1 = r0 * (1.5 - halfM * (r0 * r0));
  const D f = truncateTo(r1, 0xFFFFFF0000000000u);
  const D c = f + kStep / 2;
  const M beyond = (c * c) * m < 1.0;
  return f + __builtin_bit_cast(D, beyond & __builtin_bit_cast(M, D{} + kStep));
}

#if VP_LEVEL >= 4
// 1/sqrt(x) rounded to 13 significant bits (the nearest multiple of
// 2^(E - 12) for 2^E <= 1/sqrt(x) < 2^(E + 1)), whatever estimate of
// 1/sqrt(x) within 2^-14 `est` gives, for every positive normal x: the
// start of the level-4 root kernels, which send subnormal arguments to
// their scalar routine. The same construction as recipOnGridWith<12>: the
// estimate is within half a step (2^(E - 13)) of 1/sqrt(x), so the nearest
// grid point is one of the two beside mid, the estimate cut down onto the
// grid with the next bit set, and the exact sign of x mid^2 - 1 says which.
//
// Why the sign is exact: mid has 14 significant bits, so mid^2 has 28 and
// is exact, also where it is subnormal (x near 2^1024: its lowest bit is
// 2^-1050 or above); for normal x it lies below 2^1023, and the one fused
// operation x mid^2 - 1 rounds the exact value once, which keeps its sign.
// It is never zero, as 1/sqrt(x) is never a midpoint: mid = q 2^j with q
// odd and above one (it has the grid's bits and the next one set), and
// x = 2^(-2j) / q^2 would be no double.
//
// The grid follows the binade of 1/sqrt(x), not of x, so odd and even
// exponents of x need nothing of their own. At a binade's end (1/sqrt(x)
// within 2^-14 of a power of two, x near a power of four) the estimate may
// fall in the neighbouring binade; then mid is that binade's outermost
// midpoint and the test sends the result towards the power of two: the half
// step goes on as an integer add to mid's bit pattern, which carries into
// the exponent from below and lands on the power from above, the nearest
// grid point either way. Zero, subnormal, negative, infinite and NaN
// arguments give a value nobody may use (for a subnormal x, mid^2 may
// overflow). No flag is raised. As with the reciprocal, every step after
// the estimate is a bit operation but the square and the exact test, and
// there is no lane mask.
// Inlined: a call would keep its caller's 512-bit values in memory.
template <class Estimate>
[[gnu::always_inline]] inline __m512d recipSqrtOnGridWith(__m512d x, Estimate est) {
  constexpr int kQuiet = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  constexpr uint64_t kHalf = uint64_t{1} << 39;  // 12 fraction bits on the grid
  const __m512i keep = _mm512_set1_epi64(static_cast<int64_t>(~((kHalf << 1) - 1)));
  const __m512i half = _mm512_set1_epi64(static_cast<int64_t>(kHalf));
  const __m512i mid = _mm512_ternarylogic_epi64(_mm512_castpd_si512(est(x)), keep, half, 0xEA);
  const __m512d mm = _mm512_castsi512_pd(mid);
  const __m512d s = _mm512_fmadd_round_pd(x, _mm512_mul_round_pd(mm, mm, kQuiet), _mm512_set1_pd(-1.0), kQuiet);
  const __m512i below = _mm512_srai_epi64(_mm512_castpd_si512(s), 63);
  return _mm512_castsi512_pd(_mm512_add_epi64(mid, _mm512_ternarylogic_epi64(below, keep, half, 0xAE)));
}
[[gnu::always_inline]] inline __m512d recipSqrtOnGrid(__m512d x) {
  return recipSqrtOnGridWith(x, [](__m512d v) { return estimate::finestRecipSqrt(v); });
}
#endif

}  // namespace vp::VP_NS::start
