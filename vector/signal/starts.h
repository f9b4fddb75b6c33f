#pragma once
// Starting values of the float reciprocal and reciprocal-square-root
// refinements in the signal kernels, the same bits on every x86-64 processor
// of a level, with no division or square-root instruction. Three kinds:
//   - the plain start (every level): no estimate instruction, the same bits
//     at every level; described first;
//   - the rounded start (levels 3-4, with fused multiply-add): the correctly
//     rounded value, refined from the processor's estimate (the end of the
//     file). A kernel takes it where that is faster than the plain start and
//     its own refinement;
//   - the one-step starts (recipLinear for the reciprocal, recipSqrtQuad
//     for the root; every level, the same bits at each): one tuned step
//     instead of the plain start's two Newton steps, for a kernel whose own
//     refinement needs no more than the estimates' bits.
//
// The processor's estimates differ between makers in their last bits, and a
// kernel refined from them inherits the difference; a correctly rounded seed
// costs a division (and a root) per register. The plain start is built from
// IEEE arithmetic alone: an integer subtraction on the bit pattern (a
// piecewise-linear guess within 5.1 % of 1/x and 3.5 % of 1/sqrt(x)) and two
// Newton steps of separate single-precision multiplies and subtractions. No
// fused operation is used, so levels with and without FMA agree. Relative
// error at most 6.7e-6 (reciprocal) and 4.8e-6 (root), better than the
// estimates' 1.5 * 2^-12, which the kernels' own single refinement was built
// for.
//
// Those steps stay clear of subnormals (so the results do not depend on the
// flush-to-zero and denormals-are-zero modes) for magnitudes in
// [2^-64, 2^64), the common range; a register holding any other lane takes
// every lane one at a time, with the edges the kernels' special cases were
// built on: one table for every start of this file (kEdgeRules below). (The
// double starts of the math kernels, vector/frame/seeds.h, answer only in
// their stated ranges; those kernels send the other lanes to their own
// special-lane paths.)
//
// Included only by level sources (the code differs per instruction set).
#include <immintrin.h>

#include <cstdint>

#include "vector/frame/level.h"
#include "vector/frame/seeds.h"
#include "vector/signal/float_lanes.h"

namespace vp::VP_NS::start {

inline constexpr uint32_t kRecipGuess = 0x7EF311C3u;
inline constexpr uint32_t kRecipSqrtGuess = 0x5F375A86u;
// Bit patterns of 2^-64 and 2^64: the common range is [kCommonLow, kCommonHigh).
inline constexpr uint32_t kCommonLow = 0x1F800000u, kCommonHigh = 0x5F800000u;
static_assert(kCommonHigh - kCommonLow == 0x40000000u);

// The edge tests give a lane's verdict in its sign bit (the other bits are
// not a mask: anyLane reads only the signs), in two or three integer
// operations, since the kernels test every register.
//
// The lanes whose reciprocal is not a common-range one: the magnitude a in
// [kCommonLow, kCommonHigh) makes 2a - 2 kCommonLow, taken as unsigned,
// below 2^31 (the range spans 2^30), so the sign of 2v - 2 kCommonLow is set
// exactly outside it (the shift drops v's own sign).
template <class V>
inline WordsFor<V> recipEdgesOf(V x) {
  return (wordsOf(x) << 1) - fillWords<V>(2 * kCommonLow);
}
// The lanes whose reciprocal root is not a common-range one: the same
// magnitudes, and every negative lane besides.
template <class V>
inline WordsFor<V> recipSqrtEdgesOf(V x) {
  return recipEdgesOf(x) | wordsOf(x);
}
inline __m128i recipEdges(__m128 x) { return (__m128i)recipEdgesOf(x); }
inline __m128i recipSqrtEdges(__m128 x) { return (__m128i)recipSqrtEdgesOf(x); }
inline int anyLane(__m128i signs) { return _mm_movemask_ps(_mm_castsi128_ps(signs)); }
template <class W>
inline int anyLane(W signs) {
  return signsOf(floatsOf(signs));
}

inline uint32_t bitsOfLane(float x) {
  uint32_t u;
  __builtin_memcpy(&u, &x, sizeof u);
  return u;
}
inline float laneFrom(uint32_t u) {
  float x;
  __builtin_memcpy(&x, &u, sizeof x);
  return x;
}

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

// A cheaper reciprocal-root start for a kernel whose own refinement is one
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
// A cheaper reciprocal start of the same kind, for a kernel whose own
// refinement was built for the estimates' 12 bits: the integer guess y0 with
// another constant, then one first-order step y0 (c - 2 x y0) whose constant
// and guess are the minimax pair for that form (the factor two is an exact
// addition, x + x, where a tuned step would spend a multiply). Relative
// error at most 1.35e-4 (2^-12.86) over the common range, checked for every
// significand of a binade (the guess and the step scale exactly by powers of
// two there, and a negative x gives the negated value). One integer
// operation and four float ones (two multiplies) where the plain start
// takes one and six (four).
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
// The common-range test in one integer operation, for a kernel that tests
// many registers: the magnitude's offset from the bottom of the range, in
// which bit 30 or 31 is set exactly for a lane outside the range or
// negative (below the range the subtraction wraps to bit 31; at or above
// the top, NaNs included, it reaches bit 30; a negative lane's pattern
// starts at 2^31, which stays at or above 2^30 after the subtraction).
// Several registers' offsets may be joined by a bitwise or;
// outsideCommonRange then gives the verdict.
template <class V>
inline WordsFor<V> commonRangeOffset(V x) {
  return wordsOf(x) - fillWords<V>(kCommonLow);
}
template <class W>
inline int outsideCommonRange(W offsets) {
  return anyLane(offsets | (offsets << 1));
}

// The edge rules of every start in this file: what a lane gives, by the
// magnitude's bit pattern (rows in ascending order, each up to and including
// `last`), for the reciprocal, the root of a positive lane and the root of a
// negative one. Every start takes the same rules; only its common-range
// steps differ.
enum class Edge : uint8_t {
  kCommon,      // the start's own steps
  kScaled,      // scaled into the common range by 2^64 (below it) or 2^-64
                // (above), the steps, and scaled back: the reciprocal by the
                // same factor, the root by its square root; a reciprocal below
                // the smallest normal float is then a zero of its sign
  kInfinity,    // an infinity of the lane's sign
  kZero,        // a zero of the lane's sign
  kDefaultNaN,  // the default NaN 0xFFC00000
  kQuiet,       // the NaN itself, made quiet
};
struct EdgeRule {
  uint32_t last;
  Edge recip, root, negativeRoot;
};
inline constexpr EdgeRule kEdgeRules[] = {
    {0x007FFFFFu, Edge::kInfinity, Edge::kInfinity, Edge::kInfinity},    // zeros and subnormals
    {kCommonLow - 1, Edge::kScaled, Edge::kScaled, Edge::kDefaultNaN},   // normal, below 2^-64
    {kCommonHigh - 1, Edge::kCommon, Edge::kCommon, Edge::kDefaultNaN},  // the common range
    {0x7E800000u, Edge::kScaled, Edge::kScaled, Edge::kDefaultNaN},      // 2^64 up to 2^126
    {0x7F7FFFFFu, Edge::kZero, Edge::kScaled, Edge::kDefaultNaN},        // above 2^126
    {0x7F800000u, Edge::kZero, Edge::kZero, Edge::kDefaultNaN},          // infinity
    {0x7FFFFFFFu, Edge::kQuiet, Edge::kQuiet, Edge::kQuiet},             // NaN
};
// The search below stops at the last row for every magnitude.
static_assert(kEdgeRules[sizeof kEdgeRules / sizeof kEdgeRules[0] - 1].last == 0x7FFFFFFFu);

// One lane of any value by the table, the common range through Common.
template <bool Root, float (*Common)(float)>
inline float edgeLane(float x) {
  const uint32_t b = bitsOfLane(x), a = b & 0x7FFFFFFFu, sign = b & 0x80000000u;
  const EdgeRule* row = kEdgeRules;
  while (a > row->last) ++row;
  switch (Root ? (sign != 0 ? row->negativeRoot : row->root) : row->recip) {
    case Edge::kCommon:
      return Common(x);
    case Edge::kScaled: {
      const bool small = a < kCommonLow;
      const float scale = small ? 0x1p64f : 0x1p-64f;
      if constexpr (Root) {
        return Common(x * scale) * (small ? 0x1p32f : 0x1p-32f);
      } else {
        const float r = Common(x * scale) * scale;
        return (bitsOfLane(r) & 0x7FFFFFFFu) < 0x00800000u ? laneFrom(sign) : r;
      }
    }
    case Edge::kInfinity:
      return laneFrom(sign | 0x7F800000u);
    case Edge::kZero:
      return laneFrom(sign);
    case Edge::kDefaultNaN:
      return laneFrom(0xFFC00000u);
    case Edge::kQuiet:
      break;
  }
  return laneFrom(b | 0x00400000u);
}
template <float (*Common)(float)>
inline float recipEdgeLane(float x) {
  return edgeLane<false, Common>(x);
}
template <float (*Common)(float)>
inline float recipSqrtEdgeLane(float x) {
  return edgeLane<true, Common>(x);
}
inline float recipAnyLane(float x) { return recipEdgeLane<recipLane>(x); }
inline float recipSqrtAnyLane(float x) { return recipSqrtEdgeLane<recipSqrtLane>(x); }
inline float recipSqrtQuadAnyLane(float x) { return recipSqrtEdgeLane<recipSqrtQuadLane>(x); }
inline float recipLinearAnyLane(float x) { return recipEdgeLane<recipLinearLane>(x); }

template <float (*Lane)(float), class V>
[[gnu::noinline]] inline V lanewise(V x) {
  float v[kFloatLanes<V>];
  __builtin_memcpy(v, &x, sizeof v);
  for (float& l : v) l = Lane(l);
  __builtin_memcpy(&x, v, sizeof v);
  return x;
}

// A register of any values: the common-range steps, or lane by lane when a
// lane lies outside the common range.
template <class V>
inline V recip(V x) {
  if (anyLane(recipEdgesOf(x)) == 0) [[likely]]
    return recipCommon(x);
  return lanewise<recipAnyLane>(x);
}
template <class V>
inline V recipSqrt(V x) {
  if (anyLane(recipSqrtEdgesOf(x)) == 0) [[likely]]
    return recipSqrtCommon(x);
  return lanewise<recipSqrtAnyLane>(x);
}
template <class V>
inline V recipLinear(V x) {
  if (anyLane(recipEdgesOf(x)) == 0) [[likely]]
    return recipLinearCommon(x);
  return lanewise<recipLinearAnyLane>(x);
}
template <class V>
inline V recipSqrtQuad(V x) {
  if (anyLane(recipSqrtEdgesOf(x)) == 0) [[likely]]
    return recipSqrtQuadCommon(x);
  return lanewise<recipSqrtQuadAnyLane>(x);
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
inline __m128 recipNear(__m128 x) { return recipNearFrom(x, seed::estimate::finestRecip(x)); }
inline constexpr uint32_t kNearLift = VP_LEVEL >= 3 ? 1 : 5;
inline constexpr int kNearCut = VP_LEVEL >= 3 ? 2 : 3;

#if VP_LEVEL >= 3
// Levels with fused multiply-add: the correctly rounded reciprocal and
// reciprocal square root, refined from the processor's own estimate until
// the result no longer depends on which estimate the processor gave. So the
// bits are the same on every processor of the level, and a kernel that
// starts here has nothing left to refine in the start itself. The edges are
// the table above; lanes scaled into the common range come back exactly,
// since the results there are correctly rounded.
//
// Reciprocal: one Newton step r + r e, e = 1 - x r, from the 14-bit
// estimates of level 4 (a third-order step r + r (e + e^2) from the 12-bit
// ones of level 3) leaves r within about an ulp of 1/x; a rounding step fma(r, 1 - x r, r), with
// the residual exact, then rounds (1/x)(1 - e^2) for |e| <= 2^-23. That is
// the correctly rounded 1/x unless 1/x lies within 2^-46 above a halfway
// point, which among floats happens only for an all-ones significand:
// 1/(2 - 2^-23) = (1 + 2^-24 + 2^-48) / 2, whose rounding step may land on
// the halfway point and round to even (from r below 1/x; from r above, it
// rounds up). Either way the result is the power of two or the float above
// it, and the correctly rounded reciprocal is the latter: the lowest
// significand bit set on the pattern.
//
// Root: the steps run in double precision (four lanes in one wide register):
// two from 14 bits, three from 12, leave an error near 2^-52, and the one
// rounding to float then gives the correctly rounded value, since no float
// reciprocal root lies that close to a halfway point.
inline constexpr int kRecipSqrtNewtonSteps = VP_LEVEL >= 4 ? 2 : 3;

// The finest estimates of the level at either width.
inline __m128 finestRecipOf(__m128 x) { return seed::estimate::finestRecip(x); }
inline __m128 finestRecipSqrtOf(__m128 x) { return seed::estimate::finestRecipSqrt(x); }
#if VP_LEVEL >= 4
inline __m256 finestRecipOf(__m256 x) { return _mm256_rcp14_ps(x); }
inline __m256 finestRecipSqrtOf(__m256 x) { return _mm256_rsqrt14_ps(x); }
#else
inline __m256 finestRecipOf(__m256 x) { return _mm256_rcp_ps(x); }
inline __m256 finestRecipSqrtOf(__m256 x) { return _mm256_rsqrt_ps(x); }
#endif

// From any estimate of 1/x (of 1/sqrt(x)) within the level's bound, x in
// the common range. Short: x has at most 23 significant bits (every integer
// below 2^23, for one), so its significand is never all ones and the last
// correction has nothing to do.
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
template <bool Short = false, class V>
inline V recipRoundedCommon(V x) {
  return recipRoundedFrom<Short>(x, finestRecipOf(x));
}
template <class V>
inline V recipSqrtRoundedCommon(V x) {
  return recipSqrtRoundedFrom(x, finestRecipSqrtOf(x));
}
inline float recipRoundedLane(float x) { return _mm_cvtss_f32(recipRoundedCommon<>(_mm_set1_ps(x))); }
inline float recipSqrtRoundedLane(float x) { return _mm_cvtss_f32(recipSqrtRoundedCommon(_mm_set1_ps(x))); }
inline float recipRoundedAnyLane(float x) { return recipEdgeLane<recipRoundedLane>(x); }
inline float recipSqrtRoundedAnyLane(float x) { return recipSqrtEdgeLane<recipSqrtRoundedLane>(x); }

template <class V>
inline V recipRounded(V x) {
  if (anyLane(recipEdgesOf(x)) == 0) [[likely]]
    return recipRoundedCommon<>(x);
  return lanewise<recipRoundedAnyLane>(x);
}
template <class V>
inline V recipSqrtRounded(V x) {
  if (anyLane(recipSqrtEdgesOf(x)) == 0) [[likely]]
    return recipSqrtRoundedCommon(x);
  return lanewise<recipSqrtRoundedAnyLane>(x);
}
#endif

}  // namespace vp::VP_NS::start
