#pragma once
// Starting values of the reciprocal and reciprocal-square-root kernels that
// are the same on every x86-64 processor. The processor's own estimates
// (rcpps, rsqrtps, their wider forms and the 14-bit double forms) are each
// maker's own approximations, so a kernel refined from them has last bits
// that depend on who made the processor, and so does every rendering that
// uses it. The kernels take the estimate all the same (it is cheap and
// needs no division) and settle it onto a grid before anything depends on
// it: cut down onto a grid whose half step exceeds the estimate's error,
// it leaves two neighbouring grid points, and the exact sign of
// m * midpoint - 1 (or m * midpoint^2 - 1) picks the nearer, so the result
// is the nearest grid point to 1/m (or 1/sqrt(m)) whatever the estimate's
// last bits were. Below level 4 the single-precision estimate first takes
// one Newton step in double precision, so that the grid can be finer than
// the estimate itself; at level 4 the 14-bit double estimates are settled
// as they are (recipOnGrid, recipSqrtOnGrid below), or refined until the
// estimate no longer shows (recipNearest), and no start takes a division
// or a hardware root.
//
// Edges: each start below answers only for the range it states; a kernel
// takes from it only the lanes in that range (arguments reduced into it, or
// tested for it) and sends every other lane (zeros, subnormals, infinities,
// NaN, what lies outside) down its own special-lane path. The float starts
// of the signal kernels (vector/signal/starts.h) answer for every lane
// instead, by one table of edge rules.
//
// Included only by level sources (the code differs per instruction set).
#include <immintrin.h>

#include <cstdint>

#include "vector/frame/level.h"

namespace vp::VP_NS::seed {

// The processor's own single-precision estimates (relative error at most
// 1.5 * 2^-12): only for callers that make their result independent of them.
namespace estimate {
inline __m128 recip(__m128 x) { return _mm_rcp_ps(x); }
inline __m128 recipSqrt(__m128 x) { return _mm_rsqrt_ps(x); }
#if VP_LEVEL >= 3
inline __m256 recip(__m256 x) { return _mm256_rcp_ps(x); }
inline __m256 recipSqrt(__m256 x) { return _mm256_rsqrt_ps(x); }
#endif
// The finest four-lane estimates the level has: the 14-bit ones (relative
// error below 2^-14) at level 4, the ones above elsewhere.
inline __m128 finestRecip(__m128 x) {
#if VP_LEVEL >= 4
  return _mm_rcp14_ps(x);
#else
  return recip(x);
#endif
}
inline __m128 finestRecipSqrt(__m128 x) {
#if VP_LEVEL >= 4
  return _mm_rsqrt14_ps(x);
#else
  return recipSqrt(x);
#endif
}
}  // namespace estimate

// Starts of the double kernels' reciprocal and reciprocal-square-root
// refinements below level 4, settled from the processor's single-precision
// estimate r0 (any value within 1.5 * 2^-12 of the true one, handed in as
// doubles) so that they are functions of m alone. One Newton step in double
// precision brings r0 within 3.4 * 2^-24 of the true value, less than half a
// step of the grid below; cutting it down onto the grid leaves
// the nearest grid point one of two neighbours, and the exact sign of
// m c - 1 (or m c^2 - 1) at their midpoint c picks it. D is a vector of
// doubles (GCC vector extension); all arithmetic is plain IEEE double
// rounded to nearest, so the result is the same on every processor.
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
// a b + c rounded once, on four doubles (the fused forms below).
template <class D>
inline D fusedMulAdd(D a, D b, D c) {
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
    return nearestByCarry<20>(fusedMulAdd(r0, 1.0 - m * r0, r0),
                              [m](D c) { return fusedMulAdd(c, m, D{} - 1.0); });
#endif
  }
  const D r1 = r0 + r0 * (1.0 - m * r0);
  const D f = truncateTo(r1, 0xFFFFFFFF00000000u);
  const M beyond = (f + kStep / 2) * m < 1.0;
  return f + __builtin_bit_cast(D, beyond & __builtin_bit_cast(M, D{} + kStep));
}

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
    const D r1 = r0 * fusedMulAdd(-halfM, r0 * r0, D{} + 1.5);
    return nearestByCarry<20>(r1, [m](D c) { return fusedMulAdd(c * c, m, D{} - 1.0); });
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
  return recipOnGridWith<FractionBits>(x, [](__m512d v) { return _mm512_rcp14_pd(v); });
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
  return recipNearestWith(x, [](__m512d v) { return _mm512_rcp14_pd(v); });
}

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
  return recipSqrtOnGridWith(x, [](__m512d v) { return _mm512_rsqrt14_pd(v); });
}
#endif

}  // namespace vp::VP_NS::seed
