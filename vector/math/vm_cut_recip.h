#pragma once
// Coarse reciprocals for the level-4 table reductions (logarithm, cube root,
// reciprocal cube root): a multiple of 2^-GridBits near 1/m that is the same
// on every processor, in three instructions. m is cut to its top CutBits fraction bits
// with the next bit set (c, the midpoint of m's interval), the processor's
// 14-bit estimate of 1/c is taken and rounded onto the grid. For the pairs
// (CutBits, GridBits) used here, no 1/c of the 2^CutBits midpoints lies
// within 2^-14 (relative) of a midpoint of the grid, so every estimate within
// the bound rounds to the same grid point: the nearest one to 1/c. Cutting m
// first costs a little accuracy against the nearest grid point to 1/m (|r m
// - 1| grows by at most 2^-(CutBits + 1)), which the reductions' polynomials
// absorb; settling an estimate of 1/m itself onto the grid takes an exact
// test and twice the instructions.
//
// Included only by level sources (the code differs per instruction set).
#include <immintrin.h>

#include <cstdint>

#include "vector/frame/level.h"

namespace vp::VP_NS::vm {

#if VP_LEVEL >= 4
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
  return recipOfCutWith<CutBits, GridBits>(m, [](__m512d v) { return _mm512_rcp14_pd(v); });
}
#endif

}  // namespace vp::VP_NS::vm
