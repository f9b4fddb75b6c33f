#pragma once
// Helpers of the sine/cosine and hyperbolic kernels on top of the per-level
// vector layer: fused steps usable in code that
// every level compiles (only levels 3 and 4 execute them), sign and parity
// bits, and table reads per lane.
#include <bit>

#include "vector/math/vm_kernel_frame.h"

namespace vp::VP_NS::vm {

inline constexpr uint64_t kSignBit = 0x8000000000000000ull;
inline constexpr uint64_t kAbsBits = 0x7FFFFFFFFFFFFFFFull;

// a*b + c with one rounding. Only the fused levels reach it at run time;
// the others compile it lane by lane.
inline VD vfma(VD a, VD b, VD c) {
  if constexpr (kFused) {
    return fma(a, b, c);
  } else {
    VD r;
    for (int i = 0; i < W; ++i) r[i] = __builtin_fma(a[i], b[i], c[i]);
    return r;
  }
}
inline double sfma(double a, double b, double c) { return __builtin_fma(a, b, c); }

inline VD vabs(VD v) { return fromBits(bits(v) & kAbsBits); }
inline VU signOf(VD v) { return bits(v) & kSignBit; }
inline VD xorBits(VD v, VU m) { return fromBits(bits(v) ^ m); }
// The lowest significand bit of t moved to the sign position.
inline VU parityToSign(VD t) { return bits(t) << 63; }

inline bool anyLane(VI m) { return laneMask(m) != 0; }

// base[idx[i]] per lane: a gather where the level has one. At level 4 the
// masked form with every lane set and a zero source: the unmasked intrinsic
// starts from an undefined register, which GCC reports as uninitialised
// where it is inlined.
inline VD gatherD(const double* base, VU idx) {
#if VP_LEVEL == 4
  return asV(_mm512_mask_i64gather_pd(_mm512_setzero_pd(), 0xFF, __builtin_bit_cast(__m512i, idx), base, 8));
#elif VP_LEVEL == 3
  return asV(_mm256_i64gather_pd(base, __builtin_bit_cast(__m256i, idx), 8));
#else
  // Every lane is written below; the empty start only tells the compiler so
  // (GCC at -O1 cannot see that a lane loop covers the whole vector).
  VD v = {};
  for (int i = 0; i < W; ++i) v[i] = base[idx[i]];
  return v;
#endif
}
inline VU gatherU(const uint64_t* base, VU idx) {
#if VP_LEVEL == 4
  return __builtin_bit_cast(
      VU, _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), 0xFF, __builtin_bit_cast(__m512i, idx), base, 8));
#elif VP_LEVEL == 3
  return __builtin_bit_cast(
      VU, _mm256_i64gather_epi64(reinterpret_cast<const long long*>(base),
                                 __builtin_bit_cast(__m256i, idx), 8));
#else
  VU v = {};  // as in gatherD
  for (int i = 0; i < W; ++i) v[i] = base[idx[i]];
  return v;
#endif
}

// Entry idx & 15 of a 16-entry table: at level 4 one two-register permute
// of the table held in registers.
inline VD lookup16(const double* table, VU idx) {
#if VP_LEVEL == 4
  __m512d lo = _mm512_loadu_pd(table), hi = _mm512_loadu_pd(table + 8);
  return asV(_mm512_permutex2var_pd(lo, __builtin_bit_cast(__m512i, idx), hi));
#else
  return gatherD(table, idx & 15u);
#endif
}

}  // namespace vp::VP_NS::vm
