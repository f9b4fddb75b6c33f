// Exponential. x = (k/N) ln 2 + r: 2^((k mod N)/N) from a table, e^r from a
// short polynomial, 2^floor(k/N) added to the exponent field (or applied by
// the scale instruction at Avx512). Arguments whose result would leave the
// normal range go to the scalar routine, which reports overflow (12) and
// underflow (17).
#include "vector/math/vm_explog_tables.h"
#include "vector/math/vm_kernel_frame.h"
#include "vector/math/vm_kernels.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;
using namespace vp::tables;

// Adding this to v with |v| below 2^51 rounds v to an integer held in the sum's low bits in two's
// complement; the factor 1.5 keeps the sum's exponent the same for negative v.
constexpr double kShifter = dbl(0x4338000000000000);  // 1.5 * 2^52
constexpr double kInvStep64 = dbl(0x40571547652B82FE);
// The high part ends in 17 zero bits, so its product with kd is exact for |k| up to 2^17, beyond
// the roughly 68800 that x near -745 needs; the low part restores the rest.
constexpr double kStep64Hi = dbl(0x3F862E42FEFA0000);
constexpr double kStep64Lo = dbl(0x3D1CF79ABC9E3B3A);
// Routine polynomial, index = power of r in h (h = c2 + c3 r + ...).
constexpr double kS[7] = {0, 0, 0.5, dbl(0x3FC55555555548F8), dbl(0x3FA5555555558FCC),
                          dbl(0x3F8111123AAF20D3), dbl(0x3F56C16A1C2A3FFD)};
constexpr double kOverflowLimit = dbl(0x40862E42FEFA39EF);
constexpr double kZeroLimit = dbl(0xC0874910D52D3051);
constexpr double kSubnormalLimit = dbl(0xC086232BDD7ABCD2);
// High mode, e^r - 1 ~ r + r^2 (e2 + e3 r + e4 r^2 + e5 r^3).
constexpr double kE2 = dbl(0x3FDFFFFFFFFFDB3B), kE3 = dbl(0x3FC555555555653E),
                 kE4 = dbl(0x3FA555573F218B93), kE5 = dbl(0x3F8111112D9F549B);
// Medium mode, N = 1024.
constexpr double kInvStep1024 = dbl(0x40971547652B82FE);
constexpr double kStep1024Hi = dbl(0x3F462E42FEC00000);
constexpr double kStep1024Lo = dbl(0x3D5D1CF79ABC9E3B);
constexpr double kM2 = dbl(0x3FE0000001EBFBE0), kM3 = dbl(0x3FC5555555555556);
// Fast mode, N = 128.
constexpr double kInvStep128 = 184.6649652337873;
constexpr double kStep128 = dbl(0x3F762E42FEFA39EF);
constexpr double kF2 = dbl(0x3FDFFFFC2808F7E8);

inline double pow2(int64_t e) { return dbl(static_cast<uint64_t>(e + 1023) << 52); }

// Scalar exponential of one element, any argument.
int32_t expSpecial(const double* px, double* out) {
  double x = *px;
  uint64_t b = asBits(x);
  uint64_t e = b >> 52 & 0x7FF;
  // Minus infinity gives 0, while x * x keeps plus infinity and NaN. None of them is reported.
  if (e == 0x7FF) {
    *out = b == 0xFFF0000000000000u ? 0.0 : x * x;
    return 0;
  }
  if (e <= 970) {
    *out = 1.0 + x;
    return 0;
  }
  if (x > kOverflowLimit) {
    *out = __builtin_inf();
    return 12;
  }
  if (x < kZeroLimit) {
    *out = 0.0;
    return 17;
  }
  double t = x * kInvStep64 + kShifter;
  int32_t k = static_cast<int32_t>(static_cast<uint32_t>(asBits(t)));
  // The mask gives j in 0..63 and the arithmetic shift rounds m down, so k = 64 m + j holds for
  // negative k as well: -1 gives j = 63, m = -1.
  int32_t j = k & 63;
  int64_t m = k >> 6;
  double kd = t - kShifter;
  double r = (x - kd * kStep64Hi) - kd * kStep64Lo;
  double h = kS[6];
  for (int i = 5; i >= 2; --i) h = mulAddS<kLevel == 3>(h, r, kS[i]);
  double q = (h * r) * r + r;
  double hi = kExpSpecialCaseTable[j][0], lo = kExpSpecialCaseTable[j][1];
  double s = (q + lo) * hi;
  if (x >= kSubnormalLimit) {
    // Just under the overflow limit k rounds up to 65536, so m is 1024, a power pow2 cannot hold;
    // multiplying by 2^1023 and then by 2 reaches it without overflowing on the way.
    double y = s + hi;
    *out = m + 1023 <= 2046 ? y * pow2(m) : (y * 0x1p1023) * 2.0;
    return 0;
  }
  // Works 2^60 too high so that the values stay normal until the last step: m can be as low as
  // -1075, and pow2(-1015) is still a normal number.
  double sc = pow2(m + 60);
  double a = sc * hi;
  double bb = s * sc;
  double y = bb + a;
  if (m + 60 + 1023 <= 50) {
    *out = y * 0x1p-60;
  } else {
    // Splits y so that the final scaling rounds once: the multiply by 1.5 * 2^32, add and subtract
    // leave about 21 leading bits in hh, exact even as a subnormal, while l collects the rest plus
    // the rounding error of bb + a.
    double l = (a - y) + bb;
    double w = y * 6442450944.0;
    double hh = (y + w) - w;
    l = l + (y - hh);
    *out = hh * 0x1p-60 + l * 0x1p-60;
  }
  return 17;
}

// |x| >= 708.39599609375, infinities and NaN.
[[maybe_unused]] inline VI shifterSpecial(VD x) {
  // The bound sits just inside 708.3964, where negative arguments turn subnormal, so unmarked
  // lanes have normal results. It is symmetric: 709 is marked too, and the scalar routine returns
  // its finite value with status 0.
  return magnitudeWordOutside<0, 0x4086232Au>(x);
}

// Levels 0 to 3: the shifter puts k in the low bits of t.
template <Mode M>
VM_BODY VD expShifter(VD x, VI& special) {
  special = shifterSpecial(x);
  constexpr int kBits = M == Mode::Fast ? 7 : (M == Mode::High ? 6 : 10);
  constexpr double inv = M == Mode::Fast ? kInvStep128 : (M == Mode::High ? kInvStep64 : kInvStep1024);
  constexpr double c1 = M == Mode::Fast ? kStep128 : (M == Mode::High ? kStep64Hi : kStep1024Hi);
  constexpr double c2 = M == Mode::High ? kStep64Lo : kStep1024Lo;
  const VD shifter = splat(kShifter), one = splat(1.0);
  VD t;
  if constexpr (kFused) t = fma(x, splat(inv), shifter);
  else t = x * splat(inv) + shifter;
  VD kd = t - shifter;
  VD r;
  if constexpr (kFused) {
    r = fma(-kd, splat(c1), x);
    if constexpr (M != Mode::Fast) r = fma(-kd, splat(c2), r);
  } else {
    r = x - kd * splat(c1);
    if constexpr (M != Mode::Fast) r = r - kd * splat(c2);
  }
  VU tb = bits(t);
  // Masking keeps j inside the table even for lanes marked special, whose t may be anything, NaN
  // included.
  VU j = tb & ((1u << kBits) - 1);
  VD y;
  if constexpr (M == Mode::High) {
    VD th, tl;
    for (int i = 0; i < W; ++i) {
      th[i] = kExpHighTable[j[i]][0];
      tl[i] = kExpHighTable[j[i]][1];
    }
    if constexpr (kFused) {
      VD p = fma(splat(kE5), r, splat(kE4));
      p = fma(p, r, splat(kE3));
      p = fma(p, r, splat(kE2));
      VD q = fma(p, r * r, r);
      y = th + fma(q, th, tl);
    } else {
      VD h = ((splat(kE5) * r + splat(kE4)) * r + splat(kE3)) * r + splat(kE2);
      VD q = r + (r * r) * h;
      y = th + (tl + q * th);
    }
  } else {
    const double* tab = M == Mode::Fast ? kExpFastTable : kExpMediumTable;
    VD tj;
    for (int i = 0; i < W; ++i) tj[i] = tab[j[i]];
    VD p;
    if constexpr (M == Mode::Fast) {
      if constexpr (kFused) p = fma(fma(splat(kF2), r, one), r, one);
      else p = r * (r * splat(kF2) + one) + one;
    } else {
      if constexpr (kFused) p = fma(fma(fma(splat(kM3), r, splat(kM2)), r, one), r, one);
      else p = r * (r * (r * splat(kM3) + splat(kM2)) + one) + one;
    }
    y = tj * p;
  }
  // With N = 64, what remains above j is 64 m; the shift moves m to the exponent field and pushes
  // the shifter's own bits out. For k = -1, j is 63 and y near 1.98, and adding -1 to the exponent
  // halves it.
  VU scale = (tb & ~uint64_t{(1u << kBits) - 1}) << (52 - kBits);
  return fromBits(bits(y) + scale);
}

#if VP_LEVEL == 4
constexpr int kRnSae = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
constexpr int kRzSae = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
constexpr double kInvLn2 = dbl(0x3FF71547652B82FE);
// Equals 1.5 * 2^48 + 1023. At this size the last bit is worth 1/16, so the low four bits of t
// count sixteenths.
constexpr double kBiasShifter = dbl(0x42F8000000003FF0);
constexpr double kLn2 = dbl(0x3FE62E42FEFA39EF);
constexpr double kLn2Tail = dbl(0x3C7ABC9E3B39803F);
constexpr double kLimit16 = dbl(0x40861DA04CBAFE44);

// Avx512: x/ln2 rounded down to a multiple of 1/16 by one fused operation
// rounded toward zero; the 16-entry table is picked by permutes.
template <Mode M>
VM_BODY VD exp16(VD x, VI& special) {
  __m512d xv = asM(x);
  // The ordered compare leaves NaN unmarked; such a lane stays in the vector path, and kd carries
  // the NaN into the closing scale instruction, which returns it.
  __mmask8 big = _mm512_cmp_pd_mask(_mm512_abs_pd(xv), _mm512_set1_pd(kLimit16), _CMP_GE_OQ);
  special = (VI)_mm512_movm_epi64(big);
  __m512d bs = _mm512_set1_pd(kBiasShifter);
  // t is positive, so rounding toward zero rounds down for negative x as well. x = 1 gives 1.4427,
  // cut to kd = 23/16, r about 0.0036, table index 7 and exponent 1: 2 * 2^(7/16) * e^0.0036 =
  // 2.718.
  __m512d t = _mm512_fmadd_round_pd(xv, _mm512_set1_pd(kInvLn2), bs, kRzSae);
  __m512d kd = _mm512_sub_pd(t, bs);
  __m512d nkd = _mm512_sub_pd(_mm512_setzero_pd(), kd);
  __m512d r = _mm512_fmadd_round_pd(nkd, _mm512_set1_pd(kLn2), xv, kRnSae);
  if constexpr (M != Mode::Fast)
    r = _mm512_fmadd_round_pd(nkd, _mm512_set1_pd(kLn2Tail), r, kRnSae);
  // Clears the top exponent bit, which is already clear for |r| below 2; this alters only lanes
  // far outside the range and NaN, and keeps the polynomial finite there.
  r = _mm512_castsi512_pd(
      _mm512_and_si512(_mm512_castpd_si512(r), _mm512_set1_epi64(0xBFFFFFFFFFFFFFFF)));
  __m512i idx = _mm512_castpd_si512(t);
  __m512d th = _mm512_permutex2var_pd(_mm512_load_pd(kExp16Table), idx,
                                      _mm512_load_pd(kExp16Table + 8));
  VD rv = asV(r), T = asV(th), y;
  if constexpr (M == Mode::Fast) {
    const VD c1 = splat(dbl(0x3FF00000E7D3CBBC));
    const VD c2 = splat(dbl(0x3FDFFE5F0397C7E4));
    const VD c3 = splat(dbl(0x3FC5CD1E0ADD2631));
    VD a = T * rv;
    VD p = fma(fma(c3, rv, c2), rv, c1);
    y = fma(p, a, T);
  } else if constexpr (M == Mode::High) {
    __m512d tl = _mm512_permutex2var_pd(_mm512_load_pd(kExp16Low), idx,
                                        _mm512_load_pd(kExp16Low + 8));
    VD r2 = asV(_mm512_mul_round_pd(r, r, kRnSae));
    auto c = [](double v) { return splat(v); };
    VD p = fma(fma(fma(c(0.0014193283516881214), rv, c(0.008331512908898442)), r2,
                   fma(c(0.0416667205488057), rv, c(0.1666666658485894))),
               r2, fma(c(0.5000000000059126), rv, c(0.999999999999984)));
    y = fma(rv, p, asV(tl));
    y = fma(y, T, T);
  } else {
    auto c = [](uint64_t b) { return splat(dbl(b)); };
    VD r2 = rv * rv, r3 = r2 * rv;
    VD q = fma(fma(fma(c(0x3F572EB5EF0D213D), rv, c(0x3F81106603D97C00)), r2,
                   fma(c(0x3FA555564BB4F5F0), rv, c(0x3FC5555554B508A2))),
               r3, fma(c(0x3FE0000000002622), r2, rv));
    y = fma(q, T, T);
  }
  __m512d fl = _mm512_roundscale_pd(kd, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
  return asV(_mm512_scalef_pd(asM(y), fl));
}
#endif

}  // namespace

int32_t vmExpSpecialCase(const double* x, double* r) { return expSpecial(x, r); }

VectorStatus vmExpHighKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, exp16<Mode::High>, expSpecial);
#else
  return runUnary<4>(src, dst, n, expShifter<Mode::High>, expSpecial);
#endif
}

VectorStatus vmExpMediumKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, exp16<Mode::Medium>, expSpecial);
#else
  return runUnary<4>(src, dst, n, expShifter<Mode::Medium>, expSpecial);
#endif
}

// Special lanes go to the same expSpecial as in the other modes, so statuses 12 and 17 follow the
// same limits in each mode.
VectorStatus vmExpFastKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, exp16<Mode::Fast>, expSpecial);
#else
  return runUnary<4>(src, dst, n, expShifter<Mode::Fast>, expSpecial);
#endif
}

}  // namespace vp::VP_NS
