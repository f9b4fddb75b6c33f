#pragma once
// The starts of the vector kernels' reciprocal and reciprocal-square-root
// refinements are one family, one file per kind:
//   start_estimate.h   the processor's own estimates, and how an estimate is
//                      settled onto a grid (this file);
//   start_edges.h      the one table of edge rules, and the lane tests;
//   start_recip.h      the reciprocal starts;
//   start_recip_sqrt.h the reciprocal-square-root starts.
// Every kernel names the start it takes from them. Each start's result is
// the same on every x86-64 processor of a level: the processor's estimates
// (rcpps, rsqrtps, their wider forms and the 14-bit ones) are each maker's
// own approximations, so a start either does without them (an integer guess
// on the bits and IEEE steps), refines or settles them until their last bits
// no longer show, or hands them to a kernel that proves its integers
// independent of them.
//
// A start answers for its lanes in one of two ways (start_edges.h): the
// float starts answer for every lane by the edge table; the double starts
// answer for the range they state, into which their kernels reduce the
// arguments, the kernels sending every other lane down their own
// special-lane path.
//
// Included only by level sources (the code differs per instruction set).
#include <immintrin.h>

#include <cstdint>

#include "vector/frame/level.h"

namespace vp::VP_NS::start {

// The processor's own estimates (relative error at most 1.5 * 2^-12; the
// 14-bit ones below 2^-14): only for callers that make their result
// independent of them.
namespace estimate {
inline __m128 recip(__m128 x) { return _mm_rcp_ps(x); }
inline __m128 recipSqrt(__m128 x) { return _mm_rsqrt_ps(x); }
#if VP_LEVEL >= 3
inline __m256 recip(__m256 x) { return _mm256_rcp_ps(x); }
inline __m256 recipSqrt(__m256 x) { return _mm256_rsqrt_ps(x); }
#endif
// The finest estimates the level has: the 14-bit ones (relative error below
// 2^-14) at level 4, where there are double ones too; the ones above
// elsewhere.
#if VP_LEVEL >= 4
inline __m128 finestRecip(__m128 x) { return _mm_rcp14_ps(x); }
inline __m128 finestRecipSqrt(__m128 x) { return _mm_rsqrt14_ps(x); }
inline __m256 finestRecip(__m256 x) { return _mm256_rcp14_ps(x); }
inline __m256 finestRecipSqrt(__m256 x) { return _mm256_rsqrt14_ps(x); }
inline __m512d finestRecip(__m512d x) { return _mm512_rcp14_pd(x); }
inline __m512d finestRecipSqrt(__m512d x) { return _mm512_rsqrt14_pd(x); }
#else
inline __m128 finestRecip(__m128 x) { return recip(x); }
inline __m128 finestRecipSqrt(__m128 x) { return recipSqrt(x); }
#if VP_LEVEL >= 3
inline __m256 finestRecip(__m256 x) { return recip(x); }
inline __m256 finestRecipSqrt(__m256 x) { return recipSqrt(x); }
#endif
#endif
}  // namespace estimate

// Settling onto a grid. An estimate cut down onto a grid whose half step
// exceeds its error leaves two neighbouring grid points, and the exact sign
// of m * midpoint - 1 (or m * midpoint^2 - 1) picks the nearer, so the
// result is the nearest grid point to 1/m (or 1/sqrt(m)) whatever the
// estimate's last bits were.
//
// The double starts below level 4 (settledRecip, settledRecipSqrt) settle
// the processor's single-precision estimate r0 (any value within
// 1.5 * 2^-12 of the true one, handed in as doubles) so that they are
// functions of m alone. One Newton step in double precision brings r0
// within 3.4 * 2^-24 of the true value, less than half a step of the grid;
// cutting it down onto the grid leaves the nearest grid point one of two
// neighbours, and the exact sign of m c - 1 (or m c^2 - 1) at their
// midpoint c picks it. D is a vector of doubles (GCC vector extension);
// all arithmetic is plain IEEE double rounded to nearest, so the result is
// the same on every processor. At level 4 the 14-bit double estimates are
// settled as they are (recipOnGrid, recipSqrtOnGrid), or refined until the
// estimate no longer shows (recipNearest), and no start takes a division
// or a hardware root.
//
// r (within the grid's half step of a value in (1/2, 1]) raised to 1/2 if
// below it, then cut down to the bits `keep` leaves: in [1/2, 1) the grid
// point at or below it, and 1 where it is above 1 (then so close to 1 that
// 1 is the nearest grid point, which the test below keeps).
template <class D>
inline D truncateTo(D r, uint64_t keep) {
  using M = decltype(r < r);
  // One max instruction (the generic select compiles to a compare and a
  // blend); a NaN r comes out as itself either way.
  D lifted;
  if constexpr (sizeof(D) == 16) {
    lifted = __builtin_bit_cast(D, _mm_max_pd(_mm_set1_pd(0.5), __builtin_bit_cast(__m128d, r)));
  } else {
    static_assert(sizeof(D) == 32);
#if VP_LEVEL >= 2
    lifted = __builtin_bit_cast(D, _mm256_max_pd(_mm256_set1_pd(0.5), __builtin_bit_cast(__m256d, r)));
#endif
  }
  return __builtin_bit_cast(D, __builtin_bit_cast(M, lifted) & static_cast<int64_t>(keep));
}

#if VP_LEVEL >= 3
// a b + c rounded once, on four doubles (the fused settled starts).
template <class D>
inline D fusedMulAddDoubles(D a, D b, D c) {
  static_assert(sizeof(D) == 32);
  return __builtin_bit_cast(D, _mm256_fmadd_pd(__builtin_bit_cast(__m256d, a), __builtin_bit_cast(__m256d, b),
                                               __builtin_bit_cast(__m256d, c)));
}
#endif

#if VP_LEVEL >= 3
// The point of the grid with FractionBits fraction bits in each binade
// nearest to a value v, from r within half a step of v (in v's binade):
// r cut down onto the grid with the next bit set is a midpoint mid, and
// `excess` (mid's exact distance from v by its sign: negative where mid
// is below v) says which neighbour of mid is nearest. The half step goes
// on as an integer add to mid's bit pattern, so that it carries into the
// exponent at the top of a binade and lands on v's end of the binade where
// r fell just outside it: one blend and one add, and no clamp of r into
// v's binade.
template <int FractionBits, class D, class Excess>
inline D nearestByCarry(D r, Excess excess) {
  static_assert(sizeof(D) == 32);
  using M = decltype(r < r);
  constexpr int64_t kHalf = int64_t{1} << (51 - FractionBits);
  const D mid = __builtin_bit_cast(D, (__builtin_bit_cast(M, r) & ~(2 * kHalf - 1)) | kHalf);
  const __m256d step = _mm256_blendv_pd(_mm256_set1_pd(__builtin_bit_cast(double, -kHalf)),
                                        _mm256_set1_pd(__builtin_bit_cast(double, kHalf)),
                                        __builtin_bit_cast(__m256d, excess(mid)));
  return __builtin_bit_cast(D, __builtin_bit_cast(M, mid) + __builtin_bit_cast(M, step));
}
#endif

}  // namespace vp::VP_NS::start
