#pragma once
// Starting values of the float reciprocal and reciprocal-square-root
// refinements in the signal kernels: the same bits on every x86-64 processor
// and at every level, with no division, square root or estimate instruction.
//
// The processor's estimates differ between makers in their last bits, and a
// kernel refined from them inherits the difference; a correctly rounded seed
// costs a division (and a root) per register. These starts are built from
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
// built on:
//   reciprocal: a zero or subnormal gives an infinity of its sign; a
//     magnitude above 2^126, or a result below the smallest normal float,
//     gives a zero of its sign; NaN stays NaN (made quiet); other lanes are
//     scaled by 2^64 or 2^-64 into the common range and back, exactly.
//   root: a zero or subnormal gives an infinity of its sign, +infinity gives
//     +0, any other negative the default NaN 0xFFC00000, NaN stays NaN (made
//     quiet); other lanes are scaled by 2^64 or 2^-64 and the result by 2^-32
//     or 2^32.
//
// Included only by level sources (the code differs per instruction set).
#include <immintrin.h>

#include <cstdint>

#include "vector/frame/level.h"

namespace vp::VP_NS::start {

inline constexpr uint32_t kRecipGuess = 0x7EF311C3u;
inline constexpr uint32_t kRecipSqrtGuess = 0x5F375A86u;
// Bit patterns of 2^-64 and 2^64: the common range is [kCommonLow, kCommonHigh).
inline constexpr uint32_t kCommonLow = 0x1F800000u, kCommonHigh = 0x5F800000u;
static_assert(kCommonHigh - kCommonLow == 0x40000000u);

// Lanes whose pattern v is outside [kCommonLow, kCommonHigh), all ones:
// (v - low) taken as unsigned is below 2^30 exactly in the range; adding 2^31
// turns that into one signed comparison.
inline __m128i outsideCommon(__m128i v) {
  const __m128i t = _mm_add_epi32(v, _mm_set1_epi32(static_cast<int32_t>(0x80000000u - kCommonLow)));
  return _mm_cmpgt_epi32(t, _mm_set1_epi32(static_cast<int32_t>(0xBFFFFFFFu)));
}
// The lanes whose reciprocal is not a common-range one (magnitude tested).
inline __m128i recipEdges(__m128 x) {
  return outsideCommon(_mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF)));
}
inline int anyLane(__m128i mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)); }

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

// The common-range steps, one lane and four lanes (the same operations in
// the same order, so the same bits).
inline float recipLane(float x) {
  const float two = 2.0f;
  float r = laneFrom(kRecipGuess - bitsOfLane(x));
  r = r * (two - x * r);
  return r * (two - x * r);
}
inline __m128 recipCommon(__m128 x) {
  const __m128 two = _mm_set1_ps(2.0f);
  __m128 r = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(static_cast<int32_t>(kRecipGuess)), _mm_castps_si128(x)));
  r = _mm_mul_ps(r, _mm_sub_ps(two, _mm_mul_ps(x, r)));
  return _mm_mul_ps(r, _mm_sub_ps(two, _mm_mul_ps(x, r)));
}
inline float recipSqrtLane(float x) {
  const float h = x * 0.5f, c = 1.5f;
  float y = laneFrom(kRecipSqrtGuess - (bitsOfLane(x) >> 1));
  y = y * (c - h * (y * y));
  return y * (c - h * (y * y));
}
inline __m128 recipSqrtCommon(__m128 x) {
  const __m128 h = _mm_mul_ps(x, _mm_set1_ps(0.5f)), c = _mm_set1_ps(1.5f);
  __m128 y = _mm_castsi128_ps(_mm_sub_epi32(_mm_set1_epi32(static_cast<int32_t>(kRecipSqrtGuess)),
                                            _mm_srli_epi32(_mm_castps_si128(x), 1)));
  y = _mm_mul_ps(y, _mm_sub_ps(c, _mm_mul_ps(h, _mm_mul_ps(y, y))));
  return _mm_mul_ps(y, _mm_sub_ps(c, _mm_mul_ps(h, _mm_mul_ps(y, y))));
}

// One lane of any value (see the top of the file).
inline float recipAnyLane(float x) {
  const uint32_t b = bitsOfLane(x), a = b & 0x7FFFFFFFu, sign = b & 0x80000000u;
  if (a > 0x7F800000u) return laneFrom(b | 0x00400000u);
  if (a < 0x00800000u) return laneFrom(sign | 0x7F800000u);
  if (a > 0x7E800000u) return laneFrom(sign);
  if (a >= kCommonLow && a < kCommonHigh) return recipLane(x);
  const float scale = a < kCommonLow ? 0x1p64f : 0x1p-64f;
  const float r = recipLane(x * scale) * scale;
  return (bitsOfLane(r) & 0x7FFFFFFFu) < 0x00800000u ? laneFrom(sign) : r;
}
inline float recipSqrtAnyLane(float x) {
  const uint32_t b = bitsOfLane(x), a = b & 0x7FFFFFFFu;
  if (a > 0x7F800000u) return laneFrom(b | 0x00400000u);
  if (a < 0x00800000u) return laneFrom((b & 0x80000000u) | 0x7F800000u);
  if (b != a) return laneFrom(0xFFC00000u);
  if (a == 0x7F800000u) return 0.0f;
  if (a >= kCommonLow && a < kCommonHigh) return recipSqrtLane(x);
  const bool small = a < kCommonLow;
  return recipSqrtLane(x * (small ? 0x1p64f : 0x1p-64f)) * (small ? 0x1p32f : 0x1p-32f);
}

template <float (*Lane)(float)>
[[gnu::noinline]] inline __m128 lanewise(__m128 x) {
  float v[4];
  _mm_storeu_ps(v, x);
  for (float& l : v) l = Lane(l);
  return _mm_loadu_ps(v);
}

inline __m128 recip(__m128 x) {
  if (anyLane(recipEdges(x)) == 0) [[likely]]
    return recipCommon(x);
  return lanewise<recipAnyLane>(x);
}
inline __m128 recipSqrt(__m128 x) {
  if (anyLane(outsideCommon(_mm_castps_si128(x))) == 0) [[likely]]
    return recipSqrtCommon(x);
  return lanewise<recipSqrtAnyLane>(x);
}

}  // namespace vp::VP_NS::start
