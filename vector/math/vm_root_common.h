#pragma once
// Helpers shared by the root, cube-root, power-3/2 and power kernels of one
// processor level: the reciprocal-square-root seed and residual polynomials,
// the cube-root family's reductions and the Avx512 helpers. Included only by
// *.levels.cpp.
#include "vector/frame/start_recip.h"
#include "vector/frame/start_recip_sqrt.h"
#include "vector/math/vm_kernel_frame.h"
#include "vector/math/vm_root_pow_tables.h"

namespace vp::VP_NS::vm {

typedef uint32_t VU32 __attribute__((vector_size(W * 4)));

inline constexpr uint64_t kFracMask = 0x000FFFFFFFFFFFFFu;
inline constexpr uint64_t kSplit27 = 0xFFFFFFFFF8000000u;  // keeps 26 significant bits

#if VP_LEVEL <= 3
// Corrections of a reciprocal-square-root start y by the residual
// e = 1 - x y^2: ((1 - e)^(-1/2) - 1)/e and (1 - e)^(-1/2) (= 1 + e/2 +
// 3/8 e^2 + 5/16 e^3 + ...), each as short as the start allows. y is
// 1/sqrt(m) on the seed's grid (relative error at most 2^-13 unfused, 2^-21
// fused) times a power of two, and x is m 2^(2k) (1 + d), 0 <= d < 2^-23, so
// |e| < 1.01 * 2^-12 unfused and |e| < 1.13 * 2^-20 < 2^-19.8 fused. Unfused,
// minimax fits of degree 3 and 2 serve. Fused, 1/2 + 3/8 e leaves 5/16 e^3 <
// 2^-61 and 1 + e/2 leaves 3/8 e^2 < 2^-41: below every bound the root
// kernels keep, so no further term is taken.
inline VD residualPoly(VD e) {
  if constexpr (kFused) return fma(splat(0.375), e, splat(0.5));
  constexpr double c0 = dbl(0x3FDFFFFFFFFFFE71), c1 = dbl(0x3FD80000000000F6),
                   c2 = dbl(0x3FD40000B13001D9), c3 = dbl(0x3FD1800032338CBB);
  return ((splat(c3) * e + splat(c2)) * e + splat(c1)) * e + splat(c0);
}
inline VD residualPolyShort(VD e) {
  if constexpr (kFused) return fma(splat(0.5), e, splat(1.0));
  constexpr double f0 = dbl(0x3FEFFFFFFFFFFF4F), f1 = dbl(0x3FE000004379ADB7),
                   f2 = dbl(0x3FD80000C4CD9197);
  return (splat(f2) * e + splat(f1)) * e + splat(f0);
}

// ~1/sqrt(x) from x reduced to a float m, whose reciprocal square root is
// settled from the single-precision estimate onto the grid of
// start::settledRecipSqrt (the same on every processor), and an exact power
// of two s: x = m / s^2.
inline VD rootSeed(VD x) {
  VU X = bits(x);
#if VP_LEVEL == 3
  // m = 1.f (odd biased exponent) or 1.f/2 (even), f the top 23 fraction
  // bits of x: the exponent's last bit kept under the field of 1/2, so that
  // two bit operations build it. s then halves the exponent with its last
  // bit cleared, which needs no shift of a parity bit out of the way.
  const VU kept = X & 0x001FFFFFE0000000u;
  const VD md = fromBits(kept | 0x3FE0000000000000u);
  const VD half = 0.5 * md;
  const VD s = fromBits((0xBFC0000000000000u - (X & 0x7FE0000000000000u)) >> 1);
#else
  // m = 1.f (odd biased exponent) or 2 * 1.f (even), f the top 23 fraction
  // bits of x, built as a double (single precision holds it exactly).
  // s's exponent field is floor((0xBFE - E)/2) for x's field E; the shift
  // leaves the parity of 0xBFE - E in s's top fraction bit, which the last
  // mask clears (at Avx the integer steps run in halves, and this form has
  // the fewest).
  const VD s = fromBits(((0xBFE0000000000000u - (X & 0x7FF0000000000000u)) >> 1) & 0x7FF0000000000000u);
#if VP_LEVEL == 2
  // Avx has no 256-bit integer add: the same m as twice 1.f 2^-1 (odd) or
  // 1.f (even), whose exponent field 0x3FE or 0x3FF takes the exponent's
  // last bit flipped, by bit operations and an add on doubles.
  const VD half = fromBits(((X ^ 0x0010000000000000u) & 0x001FFFFFE0000000u) | 0x3FE0000000000000u);
  const VD md = half + half;
#else
  const VU p = ~X & 0x0010000000000000u;  // even biased exponent
  const VD md = fromBits((X & 0x000FFFFFE0000000u) | (0x3FF0000000000000u + p));
  const VD half = 0.5 * md;
#endif
#endif
  VD r = start::settledRecipSqrt<kFused>(md, half,
                                        floatEstimate(md, [](auto v) { return start::estimate::recipSqrt(v); }));
  return r * s;
}

// Cube-root family below Avx512: x = 2^(3q + r) m with m in the 32nd j of
// [1, 2) around its midpoint c_j; k = 32 r + j indexes the root tables,
// t = (m - c_j)/c_j. Marks zeros, subnormals, infinities and NaN.
struct ThirdsTable {
  VU hx, q, k;
  VD t;
};
inline ThirdsTable thirdsTable(VD x, VI& special) {
  const VU X = bits(x);
  ThirdsTable s;
  s.hx = X >> 32;
  special = magnitudeWordOutside<0x00100000u, 0x7FEFFFFFu>(x);
  VU j = (s.hx & 0x000F8000u) >> 15;
  VU e = X >> 52 & 0x7FF;
  s.q = (e * 0x1556u) >> 14;
  s.k = 32 * (e - 3 * s.q) + j;
  VD negM = fromBits((X & kFracMask) | 0xBFF0000000000000u);
  VD negC = fromBits((X & 0x000FC00000000000u) | 0xBFF0400000000000u);
  VD n;
  for (int i = 0; i < W; ++i) n[i] = tables::kPowThreeHalvesNegRecipTable[j[i]];
  s.t = n * (negM - negC);
  return s;
}

// c[Top] t^(Top - Bottom) + ... + c[Bottom] by Horner's rule.
template <int Top, int Bottom>
inline VD horner(const double* c, VD t) {
  VD p = splat(c[Top]);
  for (int i = Top - 1; i >= Bottom; --i) {
    if constexpr (kFused) p = fma(p, t, splat(c[i]));
    else p = splat(c[i]) + t * p;
  }
  return p;
}

// s (1 + t p), plus the scaled table tail in High mode.
template <Mode M, bool FuseTail = kFused>
inline VD thirdsFinish(VD s, VD tail, VD scale, VD t, VD p) {
  if constexpr (M == Mode::High) {
    if constexpr (FuseTail) return s + fma(tail, scale, p * (t * s));
    return s + (tail * scale + p * (t * s));
  }
  if constexpr (kFused) return fma(p, t * s, s);
  return s + p * (t * s);
}
#endif

#if VP_LEVEL == 4
// Cube-root family at Avx512: x = +-m 2^e, m in [1, 2); rr = 1/c rounded to
// the nearest sixteenth, c the midpoint of m's 128th (start::recipOfCut; index
// k), t = m rr - 1 (|t| < 0.0591); q = floor(P e / 3) and i = P e - 3q.
template <int P>
struct ThirdsSplit {
  VD m, t, rr, q;
  __m512i k, i;
};
template <int P>
inline ThirdsSplit<P> thirdsSplit(VD x) {
  ThirdsSplit<P> c;
  __m512d xv = asM(x);
  c.m = asV(_mm512_getmant_pd(xv, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src));
  VD e = asV(_mm512_getexp_pd(xv));
  c.rr = asV(start::recipOfCut<7, 4>(asM(c.m)));
  c.t = fma(c.rr, c.m, splat(-1.0));
  VD big = (P == 2 ? e + e : e) + splat(6755399441055744.0);
  VD third = splat(dbl(0x3FD5555555555556));
  c.q = asV(_mm512_roundscale_pd(asM(fma(third, big, splat(-2251799813685248.0))),
                                 _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
  VD rem = fma(splat(-3.0), c.q, big);
  c.i = _mm512_and_si512(_mm512_castpd_si512(asM(rem)), _mm512_set1_epi64(7));
  c.k = _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(asM(c.rr)), 49),
                         _mm512_set1_epi64(15));
  return c;
}

// c[0] + c[1] t + ... + c[9] t^9 in pairs; t2 = t t. T is double or the
// coefficients' bit patterns.
template <class T>
inline VD pairPoly10(const T* c, VD t, VD t2) {
  auto C = [c](int i) { return __builtin_bit_cast(double, c[i]); };
  VD p = fmaS(C(9), t, C(8));
  for (int i = 7; i >= 1; i -= 2) p = fma(p, t2, fmaS(C(i), t, C(i - 1)));
  return p;
}

inline constexpr int kRnSae = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
// Quiet forms: round to nearest, no exception flag raised.
inline VD fmaQ(VD a, VD b, VD c) {
  return asV(_mm512_fmadd_round_pd(asM(a), asM(b), asM(c), kRnSae));
}
inline VD mulQ(VD a, VD b) { return asV(_mm512_mul_round_pd(asM(a), asM(b), kRnSae)); }
inline VD addQ(VD a, VD b) { return asV(_mm512_add_round_pd(asM(a), asM(b), kRnSae)); }
// The root kernels' start: 1/sqrt(x) to 13 significant bits, settled from
// the 14-bit estimate (the same on every processor; x normal), within 2^-13
// of the true value, so that e = 1 - x f^2 is at most 2^-12 (a little more) in size.
VM_BODY VD rsqrtSeed(VD x) { return asV(start::recipSqrtOnGrid(asM(x))); }
// Every step of the root kernels is rounded to nearest without raising a
// flag (the quiet forms above), as the estimate raises none.
// ((1 - e)^(-1/2) - 1)/e to Terms terms: 1/2 + 3/8 e + 5/16 e^2 + 35/128 e^3.
// With |e| near 2^-12 the terms left out weigh about 2^-37.7 relative after
// two terms and 2^-62 after four.
template <int Terms>
inline VD rootSeries(VD e) {
  static_assert(Terms == 2 || Terms == 4);
  if constexpr (Terms == 2) return fmaQ(splat(0.375), e, splat(0.5));
  return fmaQ(fmaQ(fmaQ(splat(0.2734375), e, splat(0.3125)), e, splat(0.375)), e, splat(0.5));
}
// e = 1 - x f^2 with f = rsqrtSeed(x) and g = x f rounded: in High mode
// exactly (to one rounding of e itself), q then holding g's rounding error
// x f - g; otherwise as 1 - g f, which is 1 - x f^2 (1 + eta) for g's own
// relative rounding eta, and q is zero.
template <bool Exact>
struct RootResidual {
  VD f, g, e, q;
};
template <bool Exact>
VM_BODY RootResidual<Exact> rootResidual(VD x) {
  RootResidual<Exact> r;
  r.f = rsqrtSeed(x);
  r.g = mulQ(x, r.f);
  const VD u = fmaQ(-r.g, r.f, splat(1.0));
  if constexpr (Exact) {
    r.q = fmaQ(x, r.f, -r.g);
    r.e = fmaQ(-r.f, r.q, u);
  } else {
    r.e = u;
  }
  return r;
}
// Lanes of the class-test categories in Cls, as a lane mask: the frame
// merges a block's masks in the mask registers (a lane vector would take a
// conversion and a merge per vector).
template <int Cls>
inline __mmask8 classOf(VD x) {
  return _mm512_fpclass_pd_mask(asM(x), Cls);
}
// Every class but the positive normal numbers (NaN, zeros, infinities,
// subnormals, negative values): the root kernels' scalar lanes. The settled
// start needs a normal argument, and a NaN costs its lane nothing but the
// scalar routine's x + x, where a select on the vector path cost every
// lane two operations.
inline constexpr int kNotPositiveNormal = 0xFF;
#endif

}  // namespace vp::VP_NS::vm
