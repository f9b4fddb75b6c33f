#pragma once
// Starting values of the reciprocal and reciprocal-square-root kernels that
// are the same on every x86-64 processor. The processor's own estimates
// (rcpps, rsqrtps, their wider forms and the 14-bit double forms) are each
// maker's own approximations, so a kernel refined from them has last bits
// that depend on who made the processor, and so does every rendering that
// uses it. These seeds are the correctly rounded quotient or root instead:
// at least as accurate as any estimate, so the kernels' own refinement keeps
// (or betters) its accuracy, and a function of the input alone.
//
// The single-precision seeds keep the estimates' architectural behaviour at
// the edges, which the kernels' special cases were built on: a subnormal
// input counts as a zero of its sign (giving an infinity), and a reciprocal
// below the smallest normal float is a zero of its sign. Zeros, infinities,
// negatives (for the root) and NaN give what the estimates give. The double
// seeds follow the 14-bit estimates, which treat subnormals as numbers.
//
// Kernels that only need the reciprocal rounded onto a coarse grid (a table
// index and its exact residual) take the processor's estimate instead and
// settle the one grid point the estimate leaves open by an exact sign test
// (nearestRecip below): the estimate picks two neighbouring candidates, the
// sign of m * midpoint - 1 picks between them, so the result is the nearest
// grid point to 1/m whatever the estimate's last bits were.
//
// Included only by level sources (the code differs per instruction set).
#include <immintrin.h>

#include <cstdint>

#include "vector/frame/level.h"

namespace vp::VP_NS::seed {

// Subnormal lanes of x replaced by zeros of their sign. The test is on the
// bits, so that it raises no flag (a comparison of floats would raise the
// denormal flag, which the estimates never do).
inline __m128 flushSubnormal(__m128 x) {
  const __m128i magnitude = _mm_and_si128(_mm_castps_si128(x), _mm_set1_epi32(0x7FFFFFFF));
  const __m128i tiny = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x00800000));
  return _mm_castsi128_ps(_mm_andnot_si128(_mm_and_si128(tiny, magnitude), _mm_castps_si128(x)));
}
inline __m128 recip(__m128 x) { return flushSubnormal(_mm_div_ps(_mm_set1_ps(1.0f), flushSubnormal(x))); }
// 1/sqrt(x) is never below the smallest normal float: no flush on the way out.
inline __m128 recipSqrt(__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(flushSubnormal(x))); }

#if VP_LEVEL >= 3
inline __m256 flushSubnormal(__m256 x) {
  const __m256i magnitude = _mm256_and_si256(_mm256_castps_si256(x), _mm256_set1_epi32(0x7FFFFFFF));
  const __m256i tiny = _mm256_cmpgt_epi32(_mm256_set1_epi32(0x00800000), magnitude);
  return _mm256_castsi256_ps(_mm256_andnot_si256(_mm256_and_si256(tiny, magnitude), _mm256_castps_si256(x)));
}
inline __m256 recip(__m256 x) {
  return flushSubnormal(_mm256_div_ps(_mm256_set1_ps(1.0f), flushSubnormal(x)));
}
inline __m256 recipSqrt(__m256 x) {
  return _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(flushSubnormal(x)));
}
#endif

// The processor's own single-precision estimates (relative error at most
// 1.5 * 2^-12): only for callers that make their result independent of them.
namespace estimate {
inline __m128 recip(__m128 x) { return _mm_rcp_ps(x); }
inline __m128 recipSqrt(__m128 x) { return _mm_rsqrt_ps(x); }
#if VP_LEVEL >= 3
inline __m256 recip(__m256 x) { return _mm256_rcp_ps(x); }
inline __m256 recipSqrt(__m256 x) { return _mm256_rsqrt_ps(x); }
#endif
}  // namespace estimate

#if VP_LEVEL >= 4
// 1/m rounded to the nearest multiple of 2^-Bits, for m of either sign whose
// reciprocal is at most 2^(13 - Bits) in magnitude: the 14-bit estimate is
// then off by less than half a step, so 1/m lies within half a step of
// mid = f + step/2, f the estimate rounded down, and the exact sign of
// m mid - 1 (one fused operation, rounded once) says on which side of mid
// it lies. 1/m is never exactly on a midpoint (m would be 2^(Bits+1) over an
// odd number above one). The estimate comes from `est`, so that the tests
// can hand in any estimate within the bound. No flag is raised.
//
// The side is applied as mid - copysign(step/2, s) with bit operations, not
// by a compare and a masked add: on the processors we measured, a compare
// into a mask register and its use cost about three times the latency of
// the whole bit-operation path, and this sits on every lane's critical path.
template <int Bits, class Estimate>
inline __m512d nearestRecipWith(__m512d m, Estimate est) {
  static_assert(Bits >= 0 && Bits <= 12);
  constexpr int kQuiet = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  constexpr double kStep = 1.0 / static_cast<double>(1 << Bits);
  const __m512i sign = _mm512_set1_epi64(INT64_MIN);
  const __m512d halfStep = _mm512_set1_pd(kStep / 2);
  const __m512d f = _mm512_roundscale_pd(est(m), (Bits << 4) | _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  const __m512d mid = _mm512_add_pd(f, halfStep);
  const __m512d s = _mm512_fmadd_round_pd(mid, m, _mm512_set1_pd(-1.0), kQuiet);
  // 1/m is above mid when s < 0 for m > 0 and when s > 0 for m < 0, that is
  // when s with the sign of m taken out (s ^ (m & sign)) is negative; then
  // the correction -copysign(step/2, that) is +step/2.
  const __m512i side = _mm512_ternarylogic_epi64(_mm512_castpd_si512(s), _mm512_castpd_si512(m), sign, 0x78);
  const __m512i half = _mm512_ternarylogic_epi64(side, _mm512_castpd_si512(halfStep), sign, 0xE4);
  return _mm512_sub_pd(mid, _mm512_castsi512_pd(half));
}
template <int Bits>
inline __m512d nearestRecip(__m512d m) {
  return nearestRecipWith<Bits>(m, [](__m512d v) { return _mm512_rcp14_pd(v); });
}

// The same nearest reciprocal in fewer operations, for m in one binade:
// |m| in [2^-Top, 2^(1-Top)), so 1/|m| is in (2^(Top-1), 2^Top]. The kernels
// that call it are bound by how many vector operations a lane takes, so the
// rounding and the choice are bit operations around the one exact test:
// - mid: the estimate's fraction cut below the grid of 1/m's binade and the
//   next bit set (one bit operation), an odd multiple of step/2 within one
//   step of 1/m. The nearest grid point is mid + step/2 when |mid m| < 1,
//   else mid - step/2, the same for either sign of m.
// - That is the bit pattern of mid plus or minus the set bit (H), as integer
//   addition, which also covers an estimate that fell just outside 1/m's
//   binade (m within 2^-14 of a binade end): there the same bit stands for
//   step or step/4, and the sum still lands on 1/m's end of the binade, and
//   a carry out of the fraction moves the exponent as it should.
// The estimate must be within half a step of 1/m: Bits + Top at most 12.
template <int Bits, int Top, class Estimate>
inline __m512d nearestRecipInBinadeWith(__m512d m, Estimate est) {
  static_assert(Bits + Top >= 1 && Bits + Top <= 12);
  constexpr int kQuiet = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  constexpr int kGridBits = Bits + Top - 1;  // fraction bits of the grid in 1/m's binade
  constexpr uint64_t kHalf = uint64_t{1} << (51 - kGridBits);
  constexpr uint8_t kAndOr = 0xEA;   // (a & b) | c
  constexpr uint8_t kSelect = 0xCA;  // a ? b : c, bit by bit
  const __m512i grid = _mm512_set1_epi64(static_cast<int64_t>(~((kHalf << 1) - 1)));
  const __m512i e = _mm512_castpd_si512(est(m));
  const __m512i mid = _mm512_ternarylogic_epi64(e, grid, _mm512_set1_epi64(static_cast<int64_t>(kHalf)), kAndOr);
  const __m512d s = _mm512_fmadd_round_pd(_mm512_castsi512_pd(mid), m, _mm512_set1_pd(-1.0), kQuiet);
  const __m512i below = _mm512_srai_epi64(_mm512_castpd_si512(s), 63);  // all ones where |mid m| < 1
  const __m512i delta = _mm512_ternarylogic_epi64(below, _mm512_set1_epi64(static_cast<int64_t>(kHalf)),
                                                  _mm512_set1_epi64(-static_cast<int64_t>(kHalf)), kSelect);
  return _mm512_castsi512_pd(_mm512_add_epi64(mid, delta));
}
template <int Bits, int Top>
inline __m512d nearestRecipInBinade(__m512d m) {
  return nearestRecipInBinadeWith<Bits, Top>(m, [](__m512d v) { return _mm512_rcp14_pd(v); });
}

// Rounded to nearest with no flag raised, as the 14-bit estimates raise none.
inline __m512d recip(__m512d x) {
  return _mm512_div_round_pd(_mm512_set1_pd(1.0), x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
inline __m512d recipSqrt(__m512d x) {
  constexpr int kQuiet = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
  return _mm512_div_round_pd(_mm512_set1_pd(1.0), _mm512_sqrt_round_pd(x, kQuiet), kQuiet);
}
#endif

}  // namespace vp::VP_NS::seed
