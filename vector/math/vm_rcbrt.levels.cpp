// x^(-1/3) with the sign of x. Below Avx512: (2^r c_j)^(-1/3) from a table
// over 32 mantissa intervals and a polynomial in the distance t from the
// midpoint. At Avx512: get-exponent and get-mantissa, a reduction by the
// reciprocal estimate on sixteenths and a polynomial. Zeros, infinities
// and NaN (and below Avx512 subnormals) go to the scalar routine, which
// reports zeros (18).
#include "vector/math/vm_kernels.h"
#include "vector/math/vm_root_common.h"
#include "vector/math/vm_root_pow_tables.h"

namespace vp::VP_NS {
// Computes the reciprocal cube root of each array element by splitting the exponent into a
// multiple of three and a remainder. The multiple becomes an exact power of two, while the
// remainder and mantissa select table values that a short polynomial corrects. Each exported
// kernel hands runUnary a vector body and the scalar routine; the body marks the lanes it cannot
// serve, and those belong to the routine. Accuracy modes differ in polynomial length and in how
// much of the table tails they use.
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;
using namespace vp::tables;

// ((1 + t)^(-1/3) - 1)/t, c1..c8.
[[maybe_unused]] constexpr double kC[9] = {0,
                                           dbl(0xBFD5555555555555),
                                           dbl(0x3FCC71C71C71C71C),
                                           dbl(0xBFC61F9ADD3C0CA3),
                                           dbl(0x3FC26FABB85D0196),
                                           dbl(0xBFBFF4C33F90EF5F),
                                           dbl(0x3FBC67C9DD3D11BB),
                                           dbl(0xBFB9B33CA7A65562),
                                           dbl(0x3FB791D4F50A7B47)};
// (1 - e)^(-1/3) of the routine: p1 in two words, p2..p8.
constexpr double kP1Head = dbl(0x3FD5556000000000), kP1Tail = dbl(0xBEC555555556EEB1);
// Slots 0 and 1 are placeholders so that the index equals the power; the linear coefficient is the
// head and tail pair above.
constexpr double kP[9] = {0,
                          0,
                          dbl(0x3FCC71C71C71C7C6),
                          dbl(0x3FC61F9ADD3D926E),
                          dbl(0x3FC26FABB82A92C1),
                          dbl(0x3FBFF4C2CAD96DC0),
                          dbl(0x3FBC67D1021ABD48),
                          dbl(0x3FB9B8DCFA1CBB4B),
                          dbl(0x3FB76E1B29541C7A)};

// With eps = 1 - T^3 M, M^(-1/3) is T (1 - eps)^(-1/3). For x = 8: e = 3, q = 1, rho = 0, M = 1,
// and the scale 2^-1 gives 0.5.
template <bool Fused>
int32_t rcbrtSpecial(const double* px, double* out) {
  const double x = *px;
  const uint64_t xb = asBits(x);
  if ((xb >> 52 & 0x7FF) == 0x7FF) {
    *out = (xb & kFracMask) ? x / x : 0.0 / x;
    return 0;
  }
  double a = __builtin_fabs(x);
  int kappa = 0;
  // The factor 2^90 makes a subnormal normal, and its cube root 2^30 is restored through kappa. A
  // zero stays zero and is caught next.
  if ((xb >> 52 & 0x7FF) == 0) {
    a = a * 0x1p90;
    kappa = 30;
  }
  if (a == 0.0) {
    *out = 1.0 / x;
    return status::kSingularity;
  }
  const uint64_t ab = asBits(a);
  const int e = static_cast<int>(ab >> 52) - 1023;
  int q = e / 3, rho = e - 3 * q;
  // Division truncates toward zero, so a negative remainder is moved to 0..2: e = -4 gives q = -1,
  // rho = -1, then q = -2, rho = 2.
  if (rho < 0) {
    rho += 3;
    q -= 1;
  }
  const double m = dbl((ab & kFracMask) | 0x3FF0000000000000u);
  double M = m;
  for (int i = 0; i < rho; ++i) M = M + M;
  // The constant is 2^47 + 1, where doubles are 1/32 apart, so the low bits hold 32(m - 1)
  // rounded: m = 1.5 gives 16. Near m = 2, j is 32 and the index runs on to the first entry of the
  // next rho, or to entry 96 when rho is 2.
  const int j = static_cast<int>(asBits(m + 140737488355329.0) & 63);
  const double T = kRecipCbrtSeedTable[32 * rho + j];
  double g = M * 0x1p37;
  // Mh keeps about the top 16 bits of M and Ml the rest, so that the residual can be formed in two
  // parts, E1 and L1.
  const double Mh = g - (g - M);
  const double Ml = M - Mh;
  const double T3 = T * (T * T);
  const double E1 = Fused ? __builtin_fma(-T3, Mh, 1.0) : 1.0 - T3 * Mh;
  const double L1 = Ml * T3;
  const double eps = E1 - L1;
  double Q = kP[8];
  for (int c = 7; c >= 2; --c) Q = mulAddS<Fused>(Q, eps, kP[c]);
  g = E1 * 0x1p37;
  const double E1h = g - (g - E1);
  const double E1l = E1 - E1h;
  const double Z = (T * E1h) * kP1Head;
  const double S = T + Z;
  // Recovers what rounding lost in T + Z; this relies on Z being smaller than T.
  const double err = (T - S) + Z;
  double y;
  if constexpr (Fused) {
    double X = __builtin_fma(eps, kP1Tail, (Q * eps) * eps);
    X = __builtin_fma(-L1, kP1Head, X);
    X = __builtin_fma(E1l, kP1Head, X);
    y = S + __builtin_fma(X, T, err);
  } else {
    const double X = kP1Head * (E1l - L1) + (kP1Tail * eps + (Q * eps) * eps);
    y = S + (err + T * X);
  }
  // The exponent field stays within 682..1381, so the scale is a normal number even for the
  // smallest subnormal.
  const uint64_t scale = static_cast<uint64_t>(1023 + kappa - q) << 52 | (xb & 0x8000000000000000u);
  *out = y * dbl(scale);
  return 0;
}

// Fused steps are used at level 3 only; level 4 also takes the unfused form here.
int32_t rcbrtRoutine(const double* x, double* r) { return rcbrtSpecial<kLevel == 3>(x, r); }

#if VP_LEVEL <= 3
template <Mode M>
VM_BODY VD rcbrtTable(VD x, VI& special) {
  const ThirdsTable r = thirdsTable(x, special);
  // The biased exponent is 3q + r and 1023 = 3 * 341, so the result's field is 1023 + 341 - q =
  // 0x554 - q. For x = 8, q = 342 gives 1022, which is 2^-1. The subtraction never borrows from
  // the sign bit, since q is at most 682.
  VD scale = fromBits(((((r.hx >> 20) & 0x800u) | 0x554u) - r.q) << 52);
  VD head, tail = VD{};
  // Marked lanes load too; their k still lies in 0..95.
  for (int i = 0; i < W; ++i) {
    head[i] = kRecipCbrtRootPairTable[r.k[i]][0];
    if constexpr (M == Mode::High) tail[i] = kRecipCbrtRootPairTable[r.k[i]][1];
  }
  constexpr int kDegree = M == Mode::Fast ? 4 : (M == Mode::Medium ? 7 : 8);
  VD p = horner<kDegree, 1>(kC, r.t);
  return thirdsFinish<M>(head * scale, tail, scale, r.t, p);
}
#endif

#if VP_LEVEL == 4
constexpr int kNoExc = _MM_FROUND_NO_EXC;
template <Mode M>
VM_BODY VD rcbrtAvx512(VD x, VI& special) {
  __m512d xv = asM(x);
  VD ex = asV(_mm512_getexp_pd(xv));
  VD m = asV(_mm512_getmant_pd(xv, _MM_MANT_NORM_1_2, _MM_MANT_SIGN_src));
  // rr: 1/c to the nearest sixteenth, c the midpoint of m's 128th (the
  // cube root's reduction, start::recipOfCut); |u| < 0.0591.
  VD rr = asV(start::recipOfCut<7, 4>(asM(m)));
  // Exact: m rr is a multiple of 2^-56 and u is below 2^-4 in size, so the difference fits a
  // double.
  VD u = fma(m, rr, splat(-1.0));
  VD v = ex + splat(6755399441055744.0);
  // The constant just above 1/3, times 1.5 * 2^52, puts the sum 0.25 below -ex/3, so rounding up
  // yields -floor(ex/3): ex = 5 gives -1.917, then -1.
  VD qn = asV(_mm512_roundscale_pd(
      asM(fma(v, splat(dbl(0xBFD5555555555556)),
              splat(2251799813685248.0))),
      _MM_FROUND_TO_POS_INF | kNoExc));
  // Leaves the remainder 0..2 in v's low bits. An infinite ex, from a zero or an infinity, meets
  // its opposite in 3 qn and becomes NaN, so the test for special lanes must follow this step.
  v = fma(splat(3.0), qn, v);
  special = (VI)(v != v);  // zeros, infinities, NaN
  __m512i rem = _mm512_and_si512(_mm512_castpd_si512(asM(v)), _mm512_set1_epi64(7));
  // Takes the lowest exponent bit and top three fraction bits of rr, which is 16 rr - 8: rr = 0.75
  // gives 4.
  __m512i k =
      _mm512_and_si512(_mm512_srli_epi64(_mm512_castpd_si512(asM(rr)), 49), _mm512_set1_epi64(15));
  VD R = pick16(kRecipCbrtEstimateRootHi, k);
  VD w = pick8(kRecipThirdPowersOfTwoHi, rem);
  VD y;
  if constexpr (M == Mode::Fast) {
    VD p = fma(fma(fmaS(dbl(0xBFC011D13CBC14C3), u, dbl(0x3FC2850E4D89FDF4)), u,
                   splat(dbl(0xBFC61F8E7DB62D5E))),
               u * u, fmaS(dbl(0x3FCC71BF14DA34A3), u, dbl(0xBFD55555562C7918)));
    y = asV(_mm512_scalef_pd(asM(R), asM(qn))) * fma(w * u, p, w);
  } else {
    static constexpr uint64_t b[11] = {0,
                                       0xBFD5555555555563,
                                       0x3FCC71C71C71C762,
                                       0xBFC61F9ADD39F21E,
                                       0x3FC26FABB859141C,
                                       0xBFBFF4C356F55A30,
                                       0x3FBC67CA1F92050A,
                                       0xBFB9B3079EB28FF6,
                                       0x3FB78EB9CF4988CD,
                                       0xBFB6053C464E0B59,
                                       0x3FB492CBDC40DCD9};
    VD p = pairPoly10(b + 1, u, u * u);
    VD wl = pick8(kRecipThirdPowersOfTwoLo, rem);
    if constexpr (M == Mode::Medium) {
      y = asV(_mm512_scalef_pd(asM(R), asM(qn))) * (w + fma(w * u, p, wl));
    } else {
      VD Rt = pick16(kRecipCbrtEstimateRootLo, k);
      VD th = w * R;
      // Gathers the rounding error of w R and both cross products with the tails; wl Rt is left
      // out as negligible.
      VD tl = fma(wl, R, fma(w, Rt, fma(w, R, -th)));
      y = asV(_mm512_scalef_pd(asM(th + fma(u * th, p, tl)), asM(qn)));
    }
  }
  // y is built from magnitudes alone, so x's sign is put back here.
  return fromBits(bits(y) | (bits(x) & 0x8000000000000000u));
}
#endif

}  // namespace

int32_t vmRecipCbrtSpecialCase(const double* x, double* r) { return rcbrtRoutine(x, r); }

VectorStatus vmRecipCbrtHighKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, rcbrtAvx512<Mode::High>, rcbrtRoutine);
#else
  return runUnary<4>(src, dst, n, rcbrtTable<Mode::High>, rcbrtRoutine);
#endif
}

VectorStatus vmRecipCbrtMediumKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, rcbrtAvx512<Mode::Medium>, rcbrtRoutine);
#else
  return runUnary<4>(src, dst, n, rcbrtTable<Mode::Medium>, rcbrtRoutine);
#endif
}

VectorStatus vmRecipCbrtFastKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, rcbrtAvx512<Mode::Fast>, rcbrtRoutine);
#else
  return runUnary<4>(src, dst, n, rcbrtTable<Mode::Fast>, rcbrtRoutine);
#endif
}

}  // namespace vp::VP_NS
