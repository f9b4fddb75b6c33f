#pragma once
// Pieces shared by the root, power-3/2 and power kernels of one processor
// level: bit access to scalars, the reciprocal-square-root seed of the
// levels below Avx512 and the Avx512 helpers. Included only by *.levels.cpp.
#include "vector/math/vm_kernel_frame.h"

namespace vp::VP_NS::vm {

typedef uint32_t VU32 __attribute__((vector_size(W * 4)));

inline double asDouble(uint64_t b) { return __builtin_bit_cast(double, b); }
inline uint64_t asBits(double d) { return __builtin_bit_cast(uint64_t, d); }

inline constexpr uint64_t kFracMask = 0x000FFFFFFFFFFFFFu;
inline constexpr uint64_t kDefaultNaNBits = 0xFFF8000000000000u;
inline constexpr uint64_t kSplit27 = 0xFFFFFFFFF8000000u;  // keeps 26 significant bits

// a*b + c: one rounding where Fused, two otherwise.
template <bool Fused>
inline double mulAddS(double a, double b, double c) {
  if constexpr (Fused) return __builtin_fma(a, b, c);
  else return a * b + c;
}

// Upper 32 bits of each lane, as the signed number they spell, in a
// 64-bit lane.
inline VI highWord(VD x) { return (VI)(bits(x) >> 32) << 32 >> 32; }

// Lanes whose unsigned upper word lies outside [lo, hi].
inline VI highWordOutside(VD x, uint32_t lo, uint32_t hi) {
  VU h = bits(x) >> 32;
  return (VI)(((h - lo) & 0xFFFFFFFFu) > (hi - lo));
}

#if VP_LEVEL <= 3
// ~1/sqrt(x) from the single-precision estimate of x reduced to [1, 4) and
// an exact power of two; at most 24 significant bits.
inline VD rootSeed(VD x) {
  VU X = bits(x);
  VU e = X & 0x7FF0000000000000u;
  VU p = ~X & 0x0010000000000000u;  // even biased exponent
  VU mb = ((X & 0x001FFFFFFFFFFFFFu) | (0x07F0000000000000u + p)) >> 29;
  VF m = (VF)__builtin_convertvector(mb, VU32);
  VD r = __builtin_convertvector(rsqrtEstimateF(m), VD);
  VD s = fromBits((p + 0xBFD0000000000000u - e) >> 1);
  return r * s;
}
#endif

#if VP_LEVEL == 4
inline constexpr int kRnSae = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
// Quiet forms: round to nearest, no exception flag raised.
inline VD fmaQ(VD a, VD b, VD c) {
  return asV(_mm512_fmadd_round_pd(asM(a), asM(b), asM(c), kRnSae));
}
inline VD mulQ(VD a, VD b) { return asV(_mm512_mul_round_pd(asM(a), asM(b), kRnSae)); }
inline VD rsqrt14(VD x) { return asV(_mm512_rsqrt14_pd(asM(x))); }
// Lanes of the class-test categories in Cls.
template <int Cls>
inline VI classOf(VD x) {
  return (VI)_mm512_movm_epi64(_mm512_fpclass_pd_mask(asM(x), Cls));
}
// +0, -0, +infinity, -infinity and negative finite values.
inline constexpr int kZeroInfNegative = 0x5E;
#endif

}  // namespace vp::VP_NS::vm
