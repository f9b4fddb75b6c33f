#pragma once
// The edges of the start family (start_estimate.h lists its files): the one
// table of edge rules, and the tests that find the lanes it must answer.
//
// The float starts compute in single precision, and their steps stay clear
// of subnormals (so the results do not depend on the flush-to-zero and
// denormals-are-zero modes) for magnitudes in [2^-64, 2^64), the common
// range. A register holding any other lane takes every lane one at a time,
// by the table below, with the edges the signal kernels' special cases were
// built on; a kernel that has tested its registers itself may take a
// start's common-range steps alone.
//
// The double starts of the math kernels (settledRecip, recipOnGrid,
// recipNearest, recipOfCut, settledRecipSqrt, recipSqrtOnGrid) answer only
// for the range each states: their kernels reduce the arguments into it, or
// test the lanes for it and send the others (zeros, subnormals, infinities,
// NaN, what lies outside) to their own rare-case routine, which reports them
// as those kernels must. Those lanes' start values are computed and not
// used.
//
// Included only by level sources (the code differs per instruction set).
#include <immintrin.h>

#include <cstdint>

#include "vector/frame/float_lanes.h"
#include "vector/frame/level.h"

namespace vp::VP_NS::start {

// Bit patterns of 2^-64 and 2^64: the common range is [kCommonLow,
// kCommonHigh).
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

// The edge rules of the family: what a lane gives, by the magnitude's bit
// pattern (rows in ascending order, each up to and including `last`), for
// the reciprocal, the root of a positive lane and the root of a negative
// one. Every float start takes the same rules; only its common-range steps
// differ.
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

// Lane by lane through Lane (a register with a lane outside the common
// range: rare, and kept out of line).
template <float (*Lane)(float), class V>
[[gnu::noinline]] inline V lanewise(V x) {
  float v[kFloatLanes<V>];
  __builtin_memcpy(v, &x, sizeof v);
  for (float& l : v) l = Lane(l);
  __builtin_memcpy(&x, v, sizeof v);
  return x;
}


// A register of any values through a start: its common-range steps
// (`common`) where every lane lies in the common range (and, for a root, is
// positive), else every lane by the edge table through AnyLane.
template <bool Root, float (*AnyLane)(float), class V, class Common>
inline V commonOrByLane(V x, Common common) {
  WordsFor<V> edges;
  if constexpr (Root)
    edges = recipSqrtEdgesOf(x);
  else
    edges = recipEdgesOf(x);
  if (anyLane(edges) == 0) [[likely]]
    return common(x);
  return lanewise<AnyLane>(x);
}

}  // namespace vp::VP_NS::start
