// Real cube root. Below Avx512: the mantissa's distance t from the midpoint
// c_j of one of 32 intervals, cbrt(2^r c_j) from a table and a Taylor
// polynomial of (1 + t)^(1/3) whose degree sets the mode; zeros,
// subnormals, infinities and NaN go to a double-double scalar routine. At
// Avx512: get-exponent and get-mantissa, a reduction by the reciprocal
// estimate rounded to sixteenths and a minimax polynomial, with no special
// lanes at all. Nothing is ever reported.
#include "vector/math/vm_kernels.h"
#include "vector/math/vm_root_common.h"
#include "vector/math/vm_root_pow_tables.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;
using namespace vp::tables;

// Taylor coefficients of (1 + t)^(1/3), c1..c8.
[[maybe_unused]] constexpr double kC[9] = {0,
                                           dbl(0x3FD5555555555555),
                                           dbl(0xBFBC71C71C71C71C),
                                           dbl(0x3FAF9ADD3C0CA458),
                                           dbl(0xBFA511E8D2B3183B),
                                           dbl(0x3F9EE7113506AC12),
                                           dbl(0xBF98090D6221A247),
                                           dbl(0x3F93750AD588F115),
                                           dbl(0xBF9036DE5C9CC8E7)};
// (1 - e)^(-2/3) series of the routine, d1..d12, and the tail of d1.
constexpr double kD[13] = {0,
                           dbl(0x3FE5555555555555),
                           dbl(0x3FE1C71C71C71C72),
                           dbl(0x3FDF9ADD3C0CA458),
                           dbl(0x3FDCF8A021B64151),
                           dbl(0x3FDB0A2F0E65D690),
                           dbl(0x3FD9899E3843BC6C),
                           dbl(0x3FD8524D8AEB2D5A),
                           dbl(0x3FD74EDFA52160CC),
                           dbl(0x3FD671E0D7E740C4),
                           dbl(0x3FD5B259593D6946),
                           dbl(0x3FD50A0910B7ABE7),
                           dbl(0x3FD4746C5E79AE3D)};
constexpr double kD1Tail = dbl(0x3C85555555555555);

// With factor 2^p + 1 this keeps the upper 53 - p bits of v, and v minus the result is exact.
// 134217729 (p = 27) leaves 26 bits, 8796093022209 (p = 43) leaves 10. Reassociating the
// expression would collapse it to v and lose the split.
inline double veltkamp(double v, double factor) {
  double s = v * factor;
  return s - (s - v);
}

// Cube root of one element in head-and-tail arithmetic; fused at Avx2.
template <bool Fused>
int32_t cbrtSpecial(const double* px, double* out) {
  const double x = *px;
  const uint64_t xb = asBits(x);
  // Infinities and NaN: x + x keeps the sign of an infinity and passes a NaN on as a quiet one.
  if ((xb >> 52 & 0x7FF) == 0x7FF) {
    *out = x + x;
    return 0;
  }
  if (x == 0.0) {
    *out = x * 1.0;
    return 0;
  }
  const double f = (xb >> 63) ? -1.0 : 1.0;
  double a = __builtin_fabs(x);
  int corr = 0;
  // A subnormal has no implicit leading bit, so it is first scaled by 2^300. The cube root of that
  // factor is 2^100, which `corr` takes back out of P.
  if ((xb >> 52 & 0x7FF) == 0) {
    a = a * 0x1p300;
    corr = 100;
  }
  const uint64_t ab = asBits(a);
  const int e = static_cast<int>(ab >> 52);
  // Splits a into m * 2^s * 2^(e-s-1023). Both e - s and 1023 are multiples of 3, so the division
  // for P is exact. For x = 10, e = 1026, s = 0, P = 2 and m = 1.25.
  const int s = e % 3;
  const double P = dbl(static_cast<uint64_t>((e - s - 1023) / 3 - corr + 1023) << 52);
  const double m = dbl((ab & kFracMask) | 0x3FF0000000000000u);
  const double hi = veltkamp(m, 8796093022209.0);
  const double lo = m - hi;
  // T approximates m^(-1/3), chosen by the top five fraction bits. With e = 1 - m T^3 the root of
  // m is m T^2 (1 - e)^(-2/3). B and rlo are the head and tail of m T^2, and Dh and Et those of e.
  const double T = kCbrtSeedTable[ab >> 47 & 31];
  const double T2 = T * T;
  const double B = hi * T2;
  const double e1 = Fused ? __builtin_fma(-T, B, 1.0) : 1.0 - T * B;
  const double rlo = lo * T2;
  const double Dh = veltkamp(e1, 134217729.0);
  const double Dl = e1 - Dh;
  const double Et = Fused ? __builtin_fma(-T, rlo, Dl) : Dl - T * rlo;
  const double E = Dh + Et;
  double F = kD[12];
  // Sums d2 to d12 by Horner; d1 is kept out because its addition is the one that needs its
  // rounding error recovered.
  for (int k = 11; k >= 2; --k) F = mulAddS<Fused>(F, E, kD[k]);
  F = F * E;
  const double G = kD[1] + F;
  const double Lq = kD[1] - G;
  // The bracket is the rounding error of d1 + F, to which the part of d1 beyond its double is
  // added.
  const double glo = ((Lq + F) + (kD[1] - (G + Lq))) + kD1Tail;
  const double Gh = veltkamp(G, 134217729.0);
  const double GL = (G - Gh) + glo;
  // Two 26-bit heads, so this product is exact. Ih and Hs together then hold e times the series,
  // which is (1 - e)^(-2/3) - 1.
  const double Pr = Dh * Gh;
  const double Ih = veltkamp(Pr, 134217729.0);
  double Hs, X;
  if constexpr (Fused) {
    Hs = __builtin_fma(Dh, GL, __builtin_fma(Gh, Et, Et * GL)) + (Pr - Ih);
  } else {
    Hs = ((Gh * Et + Et * GL) + Dh * GL) + (Pr - Ih);
  }
  const double J = Ih * B + B;
  const double K = veltkamp(J, 134217729.0);
  const double jlo = (Ih * B + (B - J)) + (B - (J + (B - J)));
  double I;
  if constexpr (Fused) {
    X = __builtin_fma(Hs, B, __builtin_fma(Ih, rlo, rlo * Hs));
    I = (X + (jlo + (J - K))) + rlo;
  } else {
    X = Hs * B + (Hs * rlo + Ih * rlo);
    I = jlo + (((J - K) + X) + rlo);
  }
  // Head and tail of the cube root of 2^s, the factor left over from the exponent split. The small
  // products are summed first and K * W is added last. P is a power of two and the root of any
  // finite nonzero double is a normal number, so the final scaling is exact.
  const double W = kCbrtRemainderPairTable[s][0], V = kCbrtRemainderPairTable[s][1];
  double y;
  if constexpr (Fused) y = K * W + __builtin_fma(I, W, __builtin_fma(K, V, I * V));
  else y = K * W + ((V * I + V * K) + I * W);
  *out = f * (y * P);
  return 0;
}

// The test is for equality, so level 4 gets the unfused form along with the levels below 3.
int32_t cbrtRoutine(const double* x, double* r) { return cbrtSpecial<kLevel == 3>(x, r); }

#if VP_LEVEL <= 3
template <Mode M>
VM_BODY VD cbrtTable(VD x, VI& special) {
  // Lanes this marks in `special` still run through the rest of the body; their results are left
  // to cbrtRoutine.
  const ThirdsTable r = thirdsTable(x, special);
  // Builds plus or minus 2^(q - 341) directly in the upper word: 0x2AA is 682, so q = 341 gives
  // exponent field 1023 and a scale of 1. Bit 31 of hx supplies the sign.
  VD scale = fromBits(((r.hx & 0x80000000u) | ((0x2AAu + r.q) << 20)) << 32);
  VD head, tail = VD{};
  // The tail column is read just for High; the other modes pass zeros on.
  for (int i = 0; i < W; ++i) {
    head[i] = kCbrtRootPairTable[r.k[i]][0];
    if constexpr (M == Mode::High) tail[i] = kCbrtRootPairTable[r.k[i]][1];
  }
  constexpr int kDegree = M == Mode::Fast ? 3 : (M == Mode::Medium ? 7 : 8);
  VD p = horner<kDegree, 1>(kC, r.t);
  // High adds the tail unfused at every level.
  return thirdsFinish<M, false>(head * scale, tail, scale, r.t, p);
}
#endif

#if VP_LEVEL == 4
// ORs the sign in, so y must arrive with its sign bit clear.
inline VD withSignOf(VD y, VD x) { return fromBits(bits(y) | (bits(x) & 0x8000000000000000u)); }

VM_BODY VD cbrt16High(VD x, VI& special) {
  // No lane is marked at this level, so zeros, infinities and NaN must come out right from the
  // vector steps themselves.
  special = VI{};
  const ThirdsSplit<1> c = thirdsSplit<1>(x);
  VD r = c.t;
  VD e1 = pick8(kThirdPowersOfTwoHi, c.i), e2 = pick8(kThirdPowersOfTwoLo, c.i);
  VD r1 = pick16(kCbrtEstimateRootHi, c.k), r2 = pick16(kCbrtEstimateRootLo, c.k);
  // Head and tail of the product of the two table roots. The innermost fma recovers the exact
  // rounding error of e1 * r1; e2 * r2 is dropped as below the tail's precision.
  VD fh = e1 * r1;
  VD fl = fma(e2, r1, fma(e1, r2, fma(e1, r1, -fh)));
  static constexpr double a[10] = {
      0.3333333333333334,    -0.11111111111111162,  0.06172839506120587,  -0.041152263373174666,
      0.030178327221837806,  -0.02347203297228489,  0.019000732549266777, -0.015833742709636108,
      0.013599669412148277,  -0.011806930731698976};
  VD p = pairPoly10(a, r, r * r);
  // fh is added last, so that the final sum's rounding is nearly the whole error. The scaling by
  // 2^q and the sign follow.
  VD y = fma(r * fh, p, fl) + fh;
  return withSignOf(asV(_mm512_scalef_pd(asM(y), asM(c.q))), x);
}

template <Mode M>
VM_BODY VD cbrt16(VD x, VI& special) {
  special = VI{};
  const ThirdsSplit<1> c = thirdsSplit<1>(x);
  VD t = c.t, t2 = t * t;
  // The power of two goes into the table root at once, leaving a single multiplication by scaleR
  // at the end.
  VD scaleR = asV(_mm512_scalef_pd(asM(pick16(kCbrtEstimateRootHi, c.k)), asM(c.q)));
  VD w = pick8(kThirdPowersOfTwoHi, c.i);
  VD y;
  if constexpr (M == Mode::Fast) {
    // The cubic is evaluated in two halves joined by t2, which shortens the dependency chain
    // compared with Horner.
    VD p = fma(fmaS(dbl(0xBFA5270E22838B58), t,
                    dbl(0x3FAFAE4431211E62)),
               t2,
               fmaS(dbl(0xBFBC71C22FD7918A), t,
                    dbl(0x3FD55554B9AD3FAD)));
    y = scaleR * fma(w * t, p, w);
  } else {
    static constexpr uint64_t b[11] = {0,
                                       0x3FD5555555555557,
                                       0xBFBC71C71C71C741,
                                       0x3FAF9ADD3C0B7E31,
                                       0xBFA511E8D2B0363E,
                                       0x3F9EE71141DCF569,
                                       0xBF98090D77F2468E,
                                       0x3F9374ED9398B914,
                                       0xBF9036B87C71D55F,
                                       0x3F8BDA24BAE48875,
                                       0xBF882E3B6ADECA62};
    // b + 1 skips the filler element, so the first coefficient passed is the one near 1/3.
    VD p = pairPoly10(b + 1, t, t2);
    VD wl = pick8(kThirdPowersOfTwoLo, c.i);
    // Adding wl, the tail of the power of two, before w keeps the rounding error of the table head
    // out of the result; Fast leaves it in.
    y = scaleR * (w + fma(w * t, p, wl));
  }
  return withSignOf(y, x);
}
#endif

}  // namespace

int32_t vmCbrtSpecialCase(const double* x, double* r) { return cbrtRoutine(x, r); }

VectorStatus vmCbrtHighKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  // High has a body of its own at level 4 because it also carries the tail of the table root,
  // which cbrt16 does not read.
  return runUnary<4>(src, dst, n, cbrt16High, cbrtRoutine);
#else
  return runUnary<4>(src, dst, n, cbrtTable<Mode::High>, cbrtRoutine);
#endif
}

VectorStatus vmCbrtMediumKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, cbrt16<Mode::Medium>, cbrtRoutine);
#else
  return runUnary<4>(src, dst, n, cbrtTable<Mode::Medium>, cbrtRoutine);
#endif
}

VectorStatus vmCbrtFastKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, cbrt16<Mode::Fast>, cbrtRoutine);
#else
  return runUnary<4>(src, dst, n, cbrtTable<Mode::Fast>, cbrtRoutine);
#endif
}

}  // namespace vp::VP_NS
