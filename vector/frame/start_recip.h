#pragma once
// The reciprocal starts of the family (start_estimate.h lists its files).
// Float starts, each answering for every lane by the edge table
// (start_edges.h), with its common-range steps for a register whose lanes
// all lie in the common range:
//   - the plain start (every level): no estimate instruction, the same bits
//     at every level (recip);
//   - the one-step start (every level, the same bits at each): one tuned
//     step instead of the plain start's two Newton steps, for a kernel whose
//     own refinement needs no more than the estimates' bits (recipLinear);
//   - the rounded start (levels 3-4, with fused multiply-add): the correctly
//     rounded value, refined from the processor's estimate (recipRounded);
//   - the near start (every level, common range only): the estimate refined
//     to a few units of the last place, for integer quotients only
//     (recipNear).
// Double starts, each for the range it states:
//   - settledRecip (below level 4): 1/m on a grid of 2^-21;
//   - recipOnGrid, recipNearest, recipOfCut (level 4): 1/x on a grid, 1/x
//     to the nearest double, and the coarse reciprocals of the table
//     reductions.
//
// The plain start is built from IEEE arithmetic alone: an integer
// subtraction on the bit pattern (a piecewise-linear guess within 5.1 % of
// 1/x) and two Newton steps of separate single-precision multiplies and
// subtractions. No fused operation is used, so levels with and without FMA
// agree. Relative error at most 6.7e-6, better than the estimates'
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

inline constexpr uint32_t kRecipGuess = 0x7EF311C3u;

// The common-range steps, one lane and a register of any width (the same
// operations in the same order, so the same bits).
inline float recipLane(float x) {
  const float two = 2.0f;
  float r = laneFrom(kRecipGuess - bitsOfLane(x));
  r = r * (two - x * r);
  return r * (two - x * r);
}
template <class V>
inline V recipCommon(V x) {
  const V two = fill<V>(2.0f);
  V r = floatsOf(fillWords<V>(kRecipGuess) - wordsOf(x));
  r = r * (two - x * r);
  return r * (two - x * r);
}
inline float recipAnyLane(float x) { return recipEdgeLane<recipLane>(x); }
// A register of any values: the common-range steps, or lane by lane when a
// lane lies outside the common range.
template <class V>
inline V recip(V x) {
  return commonOrByLane<false, recipAnyLane>(x, [](V v) { return recipCommon(v); });
}

// The one-step start, for a kernel whose own refinement was built for the
// estimates' 12 bits: the integer guess y0 with another constant, then one
// first-order step y0 (c - 2 x y0) whose constant and guess are the minimax
// pair for that form (the factor two is an exact addition, x + x, where a
// tuned step would spend a multiply). Relative error at most 1.35e-4
// (2^-12.86) over the common range, checked for every significand of a
// binade (the guess and the step scale exactly by powers of two there, and
// a negative x gives the negated value). One integer operation and four
// float ones (two multiplies) where the plain start takes one and six
// (four).
inline constexpr uint32_t kRecipLinearGuess = 0x7EB21000u;
inline constexpr float kRecipLinearC = 0x1.6a1022p+1f;
template <class V>
inline V recipLinearCommon(V x) {
  const V y0 = floatsOf(fillWords<V>(kRecipLinearGuess) - wordsOf(x));
  return y0 * (fill<V>(kRecipLinearC) - (x + x) * y0);
}
inline float recipLinearLane(float x) {
  const float y0 = laneFrom(kRecipLinearGuess - bitsOfLane(x));
  return y0 * (kRecipLinearC - (x + x) * y0);
}
inline float recipLinearAnyLane(float x) { return recipEdgeLane<recipLinearLane>(x); }
template <class V>
inline V recipLinear(V x) {
  return commonOrByLane<false, recipLinearAnyLane>(x, [](V v) { return recipLinearCommon(v); });
}
// Twice the one-step start, for m in the common range: the guess taken at
// twice its value (its constant one exponent step higher) makes the step's
// x + x unnecessary, and every scaling is by a power of two on normal
// values, so exact: 2 recipLinearCommon(m), bit for bit, in one operation
// fewer, for a kernel that folds the factor two into its own step.
inline __m128 recipLinearDoubledCommon(__m128 m) {
  const __m128i bits = _mm_castps_si128(m);
  const __m128 y2 =
      _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(static_cast<int>(kRecipLinearGuess + 0x00800000u)), bits));
  return _mm_mul_ps(y2, _mm_sub_ps(_mm_set1_ps(kRecipLinearC), _mm_mul_ps(m, y2)));
}

// The near reciprocal (every level, x in the common range): the processor's
// estimate refined to a few units of the last place of 1/x. Levels 0-2: one
// Newton step of separate multiplies from the 12-bit estimate (the same
// operations at each of them), within about 2^-21 and mostly below 1/x;
// level 3: one third-order fused step from it, level 4: one fused Newton
// step from the 14-bit estimate, both within about an ulp. Its last bits may
// follow the estimate the processor gave, so a kernel takes it only for
// integer quotients: a product q = x r whose bit pattern is lifted by
// kNearLift units and cut to a multiple of 2^kNearCut units lands on that
// multiple from kNearLift units below to 2^kNearCut - kNearLift - 1 above,
// which takes exact quotients and halves onto themselves and leaves every
// other quotient on its side of the nearest half, as long as it lies far
// enough from it. How far is each kernel's to check, over every operand
// and every estimate within the bound: then its integers do not depend on
// the processor, and it saves the steps that settle the start.
inline __m128 recipNearFrom(__m128 x, __m128 r) {
#if VP_LEVEL >= 3
  const __m128 e = _mm_fnmadd_ps(x, r, _mm_set1_ps(1.0f));
#if VP_LEVEL >= 4
  return _mm_fmadd_ps(r, e, r);
#else
  return _mm_fmadd_ps(r, _mm_fmadd_ps(e, e, e), r);
#endif
#else
  return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(x, r)));
#endif
}
inline __m128 recipNear(__m128 x) { return recipNearFrom(x, estimate::finestRecip(x)); }
inline constexpr uint32_t kNearLift = VP_LEVEL >= 3 ? 1 : 5;
inline constexpr int kNearCut = VP_LEVEL >= 3 ? 2 : 3;

#if VP_LEVEL >= 3
// Levels with fused multiply-add: the correctly rounded reciprocal (its root
// is in start_recip_sqrt.h), refined from the processor's own estimate until
// the result no longer depends on which estimate the processor gave. So the
// bits are the same on every processor of the level, and a kernel that
// starts here has nothing left to refine in the start itself. The edges are
// the table of start_edges.h; lanes scaled into the common range come back
// exactly, since the results there are correctly rounded.
//
// One Newton step r + r e, e = 1 - x r, from the 14-bit estimates of level 4 (a
// third-order step r + r (e + e^2) from the 12-bit ones of level 3) leaves r
// within about an ulp of 1/x; a rounding step fma(r, 1 - x r, r), with the
// residual exact, then rounds (1/x)(1 - e^2) for |e| <= 2^-23. That is the
// correctly rounded 1/x unless 1/x lies within 2^-46 above a halfway point,
// which among floats happens only for an all-ones significand: 1/(2 - 2^-23) =
// (1 + 2^-24 + 2^-48) / 2, whose rounding step may land on the halfway point
// and round to even (from r below 1/x; from r above, it rounds up). Either way
// the result is the power of two or the float above it, and the correctly
// rounded reciprocal is the latter: the lowest significand bit set on the
// pattern.
//
// From any estimate of 1/x within the level's bound, x in the common range.
// Short: x has at most 23 significant bits (every integer below 2^23, for
// one), so its significand is never all ones and the last correction has
// nothing to do.
template <bool Short = false, class V>
inline V recipRoundedFrom(V x, V r) {
  const V one = fill<V>(1.0f);
  const V e = fusedNegMulAdd(x, r, one);
#if VP_LEVEL >= 4
  r = fusedMulAdd(r, e, r);
#else
  r = fusedMulAdd(r, fusedMulAdd(e, e, e), r);
#endif
  r = fusedMulAdd(r, fusedNegMulAdd(x, r, one), r);
  if constexpr (Short) return r;
  const WordsFor<V> significand = fillWords<V>(0x007FFFFFu);
  const WordsFor<V> allOnes = (WordsFor<V>)((wordsOf(x) & significand) == significand);
  return floatsOf(wordsOf(r) | (allOnes >> 31));
}
template <bool Short = false, class V>
inline V recipRoundedCommon(V x) {
  return recipRoundedFrom<Short>(x, estimate::finestRecip(x));
}
inline float recipRoundedLane(float x) { return _mm_cvtss_f32(recipRoundedCommon<>(_mm_set1_ps(x))); }
inline float recipRoundedAnyLane(float x) { return recipEdgeLane<recipRoundedLane>(x); }
template <class V>
inline V recipRounded(V x) {
  return commonOrByLane<false, recipRoundedAnyLane>(x, [](V v) { return recipRoundedCommon<>(v); });
}
#endif

// ---- Double starts ----------------------------------------------------------

// settledRecip: m a float's value in [1, 2); 1/m to the nearest multiple of
// 2^-21, that is 20 fraction bits in [1/2, 1). The products m r0 (24 + 24
// bits) and m c (24 + 23 bits) are exact, so is 1 - m r0 (Sterbenz), and
// 1/m is never a midpoint (m would be 2^22 over an odd number above one).
// Fused (four doubles, levels with fused multiply-add) rounds the Newton
// step once instead of twice: a value no farther from 1/m, so the same grid
// point, in two operations fewer.
template <bool Fused = false, class D>
inline D settledRecip(D m, D r0) {
  using M = decltype(m < m);
  constexpr double kStep = 0x1p-21;
  if constexpr (Fused) {
#if VP_LEVEL >= 3
    // c m - 1 is exact, c m being so.
    return nearestByCarry<20>(fusedMulAddDoubles(r0, 1.0 - m * r0, r0),
                              [m](D c) { return fusedMulAddDoubles(c, m, D{} - 1.0); });
#endif
  }
  const D r1 = r0 + r0 * (1.0 - m * r0);
  const D f = truncateTo(r1, 0xFFFFFFFF00000000u);
  const M beyond = (f + kStep / 2) * m < 1.0;
  return f + __builtin_bit_cast(D, beyond & __builtin_bit_cast(M, D{} + kStep));
}

#if VP_LEVEL >= 4
// 1/x rounded to FractionBits + 1 significant bits (the nearest double
// whose fraction is zero below its top FractionBits bits; subnormal
// reciprocals on the grid of 2^(-1022 - FractionBits)), whatever estimate
// of 1/x within 2^-14 `est` gives, for every x whose estimate is finite and
// nonzero. The estimate is within half a step of 1/x (FractionBits at most
// 12), so the nearest grid point is one of the two beside mid, the estimate
// cut down onto the grid with the next bit set; the exact sign of x mid - 1
// (one fused operation; x and mid have the same sign) says which: mid plus
// half a step where |x mid| < 1, else mid minus half a step. 1/x is never a
// midpoint (mid has FractionBits + 2 significant bits and is no power of
// two). The half step goes on as an integer add to mid's bit pattern, which
// carries into the exponent at the top of a binade, and lands on 1/x's end
// of the binade where the estimate fell just outside it (x within 2^-14 of
// a power of two). A zero or infinite estimate comes out as itself and a NaN
// as a NaN; a reciprocal just below 2^1024 may come out as an infinity. No
// flag is raised. The estimate comes from `est`, so that the tests can hand
// in any estimate within the bound.
//
// Every step after the estimate is a bit operation but the one exact test:
// the kernels that call it are bound by how many vector operations a lane
// takes, and on the processors we measured a compare into a mask register
// and its use cost about three times the latency of this whole path.
template <int FractionBits, class Estimate>
inline __m512d recipOnGridWith(__m512d x, Estimate est) {
  static_assert(FractionBits >= 0 && FractionBits <= 12);
  constexpr int kQuiet = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  constexpr uint64_t kHalf = uint64_t{1} << (51 - FractionBits);
  // Sign, exponent and the grid's fraction bits; as a signed integer, also
  // -kHalf with kHalf's bit cleared.
  const __m512i keep = _mm512_set1_epi64(static_cast<int64_t>(~((kHalf << 1) - 1)));
  const __m512i half = _mm512_set1_epi64(static_cast<int64_t>(kHalf));
  // (estimate AND keep) OR half: the midpoint.
  const __m512i mid = _mm512_ternarylogic_epi64(_mm512_castpd_si512(est(x)), keep, half, 0xEA);
  const __m512d s = _mm512_fmadd_round_pd(x, _mm512_castsi512_pd(mid), _mm512_set1_pd(-1.0), kQuiet);
  // Half a step up where s < 0, else down (-half is keep OR half).
  const __m512i below = _mm512_srai_epi64(_mm512_castpd_si512(s), 63);
  return _mm512_castsi512_pd(_mm512_add_epi64(mid, _mm512_ternarylogic_epi64(below, keep, half, 0xAE)));
}
template <int FractionBits>
inline __m512d recipOnGrid(__m512d x) {
  return recipOnGridWith<FractionBits>(x, [](__m512d v) { return estimate::finestRecip(v); });
}

// 1/x to the nearest double, whatever estimate of 1/x within 2^-14 `est`
// gives, for every x whose reciprocal is a normal double, but for the
// significands of all ones; where 1/x is subnormal the result is within
// one unit, and the same for every estimate. Three fused Newton steps
// y' = y + y (1 - x y):
//  - the first two take the estimate to within 2^-55.8 of 1/x (2^-28 after
//    one, and the second squares that); the second is rounded toward zero;
//  - the third's residual 1 - x y is exact where y is one of the two
//    doubles beside 1/x (it has at most 53 significant bits), so its sum
//    y (2 - x y), rounded once, is 1/x (1 - d^2) with d = 1 - x y: below
//    1/x by far less than
//    1/x's distance from any midpoint between doubles, unless y is the
//    double below a midpoint that 1/x lies just above. With y the nearest
//    double or its neighbour towards zero that happens only for
//    significands of all ones (x = (2 - 2^-52) 2^k, 1/x within 2^-107 of a
//    midpoint, where the sum lands on the midpoint and ties to the even,
//    lower double: half a unit and a little off).
// Where the estimate decides: the second step's sum is within 2^-55.8 of
// 1/x, so rounding it toward zero gives the same double for every estimate
// unless 1/x lies that close to a double F, and then F or the double below
// F; from either the third step gives F (from below, its error d^2 is about
// 2^-104 relative, nowhere near a midpoint). Near a midpoint the second
// step always gives the double below it, which is why it rounds toward zero
// rather than to nearest: from the other neighbour of an all-ones
// significand the third step would go up. Subnormal reciprocals have the
// same start and step, with a grid too coarse for the exactness above, so
// there they are only within a unit; and the same for every estimate.
// An estimate that is a zero, an infinity or a NaN (x a zero, an infinity,
// a NaN, a subnormal whose reciprocal overflows, and 1/x within 2^-14 of
// 2^1024) makes the first step a NaN, and a first step that overflows (1/x
// within 2^-28 of 2^1024) is an infinity; from either the result is a NaN,
// and from a finite first step it is finite or, where 1/x rounds to an
// infinity, that infinity. So one class test finds every lane that needs
// the division, on the result or, earlier, on the second step, which
// `secondStep` receives when given: a NaN there exactly for those lanes (an
// infinite first step y1 makes it y1 - y1, and a finite one keeps it
// finite, rounded toward zero), so the kernels test it off the end of the
// chain of dependent steps. The first two steps raise no flag; the last
// runs in the caller's mode.
template <class Estimate>
[[gnu::always_inline]] inline __m512d recipNearestWith(__m512d x, Estimate est, __m512d* secondStep = nullptr) {
  constexpr int kQuiet = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  constexpr int kTowardZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
  const __m512d one = _mm512_set1_pd(1.0);
  const __m512d y0 = est(x);
  const __m512d y1 = _mm512_fmadd_round_pd(y0, _mm512_fnmadd_round_pd(x, y0, one, kQuiet), y0, kQuiet);
  const __m512d y2 = _mm512_fmadd_round_pd(y1, _mm512_fnmadd_round_pd(x, y1, one, kQuiet), y1, kTowardZero);
  if (secondStep != nullptr) *secondStep = y2;
  return _mm512_fmadd_pd(y2, _mm512_fnmadd_round_pd(x, y2, one, kQuiet), y2);
}
[[gnu::always_inline]] inline __m512d recipNearest(__m512d x) {
  return recipNearestWith(x, [](__m512d v) { return estimate::finestRecip(v); });
}


// The coarse reciprocals of the level-4 table reductions (logarithm, cube root,
// reciprocal cube root): a multiple of 2^-GridBits near 1/m that is the same on
// every processor, in three instructions. m is cut to its top CutBits fraction
// bits with the next bit set (c, the midpoint of m's interval), the processor's
// 14-bit estimate of 1/c is taken and rounded onto the grid. For the pairs
// (CutBits, GridBits) used here, no 1/c of the 2^CutBits midpoints lies within
// 2^-14 (relative) of a midpoint of the grid, so every estimate within the
// bound rounds to the same grid point: the nearest one to 1/c. Cutting m first
// costs a little accuracy against the nearest grid point to 1/m (|r m
// - 1| grows by at most 2^-(CutBits + 1)), which the reductions' polynomials
// absorb; settling an estimate of 1/m itself onto the grid takes an exact
// test and twice the instructions.
// m: significands with |m| in [1, 2) (sign kept; ±1 for zeros and
// infinities, NaN for NaN, which stays a NaN). The estimate comes from `est`
// so that the tests can hand in any estimate within the bound.
template <int CutBits, int GridBits, class Estimate>
inline __m512d recipOfCutWith(__m512d m, Estimate est) {
  static_assert(CutBits >= 1 && CutBits <= 12 && GridBits >= 1 && GridBits <= 15);
  constexpr uint64_t kHalf = uint64_t{1} << (51 - CutBits);
  const __m512i keep = _mm512_set1_epi64(static_cast<int64_t>(~((kHalf << 1) - 1)));
  const __m512i half = _mm512_set1_epi64(static_cast<int64_t>(kHalf));
  // (m AND keep) OR half.
  const __m512d c = _mm512_castsi512_pd(_mm512_ternarylogic_epi64(_mm512_castpd_si512(m), keep, half, 0xEA));
  return _mm512_roundscale_pd(est(c), (GridBits << 4) | _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
template <int CutBits, int GridBits>
inline __m512d recipOfCut(__m512d m) {
  return recipOfCutWith<CutBits, GridBits>(m, [](__m512d v) { return estimate::finestRecip(v); });
}
#endif

}  // namespace vp::VP_NS::start
