// Scalar power x^y = 2^(y*log2 x). The plain kernel takes log2 from a
// 513-row table indexed by a rounded single-precision reciprocal, forms the
// product with y from split parts and scales 2^(j/256) on the exponent
// fields; its medium-range and near-one paths cover large products, bases
// close to one and subnormal results. The fused kernel (levels 3 and 4)
// computes the ordinary cases with FMA and hands the rest to the plain one.
#include "vector/frame/level.h"
#include "vector/signal/scalar_bits.h"
#include "vector/signal/scalar_math.h"
#include "vector/signal/scalar_tables.h"

#if VP_LEVEL >= 3
#include <immintrin.h>
#endif

namespace vp::VP_NS {
namespace {

using sbits::expField;
using sbits::keepFraction;
using sbits::make;
using sbits::of;
using vp::scalar::kPowExp;
using vp::scalar::kPowLog;

constexpr uint64_t kSign = 0x8000000000000000ull;
// R is close to kA/m, so u = m*R - kA is small and log2 m is a table value plus log2(1 + u/kA).
// With 185/128 the slope 1/(kA*ln 2) is about 0.99819, so u can be added whole and kC1, about
// -0.00181, supplies the rest.
constexpr double kA = make(0x3ff7200000000000);  // 185/128, scale of the reciprocal
constexpr double kC1 = make(0xbf5dabe1161bb241);
constexpr double kC2 = make(0xbfd619b6b3841d2a);
constexpr double kC3 = make(0x3fc4635e486ececc);
constexpr double kC4 = make(0xbfb528db9f95985a);
constexpr double kC5 = make(0x3fa76c9bac8349bb);
constexpr double kC6 = make(0xbf9b0301ee241472);
constexpr double kC7 = make(0x3f9004f2518775e3);
constexpr double kC8 = make(0xbf8365786dc96112);
constexpr double kC3n = make(0x3fc4635e486ececb);
constexpr double kC1hi = make(0xbf5dabe100000000);
constexpr double kC1lo = make(0xbdd61bb2412055cc);
constexpr double kC2hi = make(0xbfd61a0000000000);
constexpr double kC2lo = make(0x3ef2531ef8b5787d);
constexpr double kD1 = make(0x3fe62e42fefa39ef);
constexpr double kD2 = make(0x3fcebfbdff82c58f);
constexpr double kD3 = make(0x3fac6b08d704a0c0);
constexpr double kD4 = make(0x3f83b2ab6fba4e77);
constexpr double kD5 = make(0x3f55d87fe78a6731);
// Adding this rounds a value to a multiple of 1/256 and leaves that multiple as a two's complement
// integer in the low word: 3.3 gives 845, which splitN turns into row 77 and power 3.
constexpr double kRoundShift = 0x1.8p44;  // unit in the last place 1/256
constexpr double kIntShift = 0x1.8p52;

// sigma*v: the sign flipped for sigma = -1 (a negative low part of an
// exponential row becomes positive).
inline double withSign(double v, bool negative) { return negative ? make(of(v) ^ kSign) : v; }
// 2^k * v by adding k to the exponent field (v and the result normal).
inline double scaleExp(double v, int32_t k) {
  return make(of(v) + (static_cast<uint64_t>(static_cast<int64_t>(k)) << 52));
}
inline double powerOfTwo(int32_t k) { return make(static_cast<uint64_t>(1023 + k) << 52); }

enum class YClass { NotInteger, Even, Odd };

// y finite and non-zero, or infinite (even).
YClass classify(double y) {
  const uint32_t E = expField(y);
  const uint64_t b = of(y);
  if (E >= 1076) return YClass::Even;
  if (E == 1075) return (b & 1) ? YClass::Odd : YClass::Even;
  if (E == 1074) {
    if (b & 1) return YClass::NotInteger;
    return (b & 2) ? YClass::Odd : YClass::Even;
  }
  if (E >= 1023) {
    // |y| is below 2^51 here, so the sum has no room for a fraction and the low bit of s1 is the
    // parity of the rounded y. For y = 2.5 the rest d is 0.5; y = 3 leaves d = 0 and an odd s1.
    const double s1 = kIntShift + y;
    const double d = y + (kIntShift - s1);
    if (d != 0.0) return YClass::NotInteger;
    return (of(s1) & 1) ? YClass::Odd : YClass::Even;
  }
  return YClass::NotInteger;
}

// sigma*inf with overflow and inexact raised.
inline double overflowed(bool negative) {
  return sbits::opaque(withSign(0x1p1023, negative)) * sbits::opaque(0x1p1023);
}
// sigma*0 with underflow and inexact raised.
inline double underflowed(bool negative) {
  const double t = sbits::opaque(0x1.8p-1022);
  return withSign(t * t, negative);
}

// Special-value table: x NaN, infinite or zero, or y infinite.
double special(double x, double y) {
  const double ax = __builtin_fabs(x);
  // The order matters: y = 0 gives 1 even for a NaN base, and x = 1 gives 1 even for a NaN
  // exponent, so these tests precede the NaN tests they override.
  if (y == 0.0) return 1.0;
  if (x != x) return x + x;
  if (x == 1.0) return 1.0;
  if (y != y) return y + y;
  if (__builtin_isinf(y) && !__builtin_isinf(x) && x != 0.0) {
    if (ax == 1.0) return 1.0;
    if ((ax > 1.0) == (y > 0.0)) return __builtin_inf();
    return 0.0;
  }
  if (__builtin_isinf(x)) {
    const bool odd = !__builtin_isinf(y) && classify(y) == YClass::Odd;
    if (x > 0.0) return y > 0.0 ? __builtin_inf() : 0.0;
    if (odd) return y > 0.0 ? -__builtin_inf() : -0.0;
    return y > 0.0 ? __builtin_inf() : 0.0;
  }
  // x = +0 or -0.
  const bool odd = !__builtin_isinf(y) && classify(y) == YClass::Odd;
  // An odd y keeps the sign of the zero: (-0)^3 is -0, while (-0)^-3 divides by it and gives -inf.
  if (odd) return y > 0.0 ? x : 1.0 / sbits::opaque(x);
  return y > 0.0 ? 0.0 : 1.0 / sbits::opaque(0.0);
}

// Overflow and underflow rule, for a positive or sign-classified base.
double overflowRule(double x, double y, bool negative) {
  // vpScalarPowKernel passes positive normal bases to mainPath without looking at y, so infinite
  // and NaN exponents reach this point and are settled first.
  if (__builtin_isinf(y) || y != y) {
    if (x == 1.0) return 1.0;
    if (y != y) return (y + y) + (y + y);
    if ((y > 0.0) == (x > 1.0)) return __builtin_inf();
    return 0.0;
  }
  const bool big = expField(x) >= 1023;
  if ((y > 0.0 && big) || (y < 0.0 && !big)) return overflowed(negative);
  return underflowed(negative);
}

// exp2 of the reduced r around row j, scaled by S_hi/S_lo: the correction
// and the sum (step shared by the main and the extended paths).
struct ExpParts {
  double shi, corr;
};
// Returns shi apart from the correction shi*(2^r - 1) + slo, so that the caller does the last
// rounding itself, in one addition or after a second scaling.
inline ExpParts expCorrection(double r, double shi, double slo) {
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double hi5 = (kD4 + kD5 * r) * r4;
  const double hi3 = (kD2 + kD3 * r) * r2;
  const double l1 = (kD1 * r) * shi + slo;
  return {shi, (hi5 * shi + l1) + hi3 * shi};
}

// The result of a two-step scaling, with a subnormal first result rounded
// once more carefully.
double finishScaled(double shi, double corr, double s2) {
  const double res = (corr + shi) * s2;
  if (expField(res) != 0) return res;
  const int32_t p = static_cast<int32_t>(expField(shi) + expField(s2)) - 1023;
  // A subnormal product of the rounded sum would be rounded twice. p is the exponent field the
  // product would have, and the subnormal grid leaves it 51 + p fraction bits. shh keeps no more
  // than that, so shh*s2 is exact and only the small lo*s2 is rounded to the grid. p = -40 gives
  // sh = 9 and 11 bits.
  const int32_t sh = -31 - p;
  if (sh > 20) return res;
  const double shh = keepFraction(shi, sh >= 1 ? 20 - sh : 20);
  const double lo = (shi - shh) + corr;
  return shh * s2 + lo * s2;
}

// Splits N (an integer of 1/256 steps) into row, halved scales and runs the
// two-step exponential.
inline void splitN(int32_t N, int32_t* j, int32_t* k1, int32_t* k2) {
  *j = N & 255;
  // N - j is a multiple of 256, so the division is exact for negative N too: N = -3 gives j = 253,
  // k = -1. k may exceed the normal exponent range, so it is halved: -1101 becomes -551 and -550.
  const int32_t k = (N - *j) / 256;
  *k1 = k >> 1;
  *k2 = k - *k1;
}

inline int32_t lowWord(double v) { return static_cast<int32_t>(static_cast<uint32_t>(of(v))); }

// mainPath comes here for 8 <= s < 16, where a larger y*log2 x magnifies errors of the logarithm.
// H + P is regrouped into ghi, short enough for yhi*ghi to be exact, and glo, which collects what
// was cut off.
double mediumRange(double x, double y, double H, double P, bool negative) {
  const double G = H + P;
  const double ghi = keepFraction(G, 25);
  const double glo = (P + (H - G)) + (G - ghi);
  const double yhi = keepFraction(y, 25);
  const double ylo = y - yhi;
  const double zhi = yhi * ghi;
  const double nd = kRoundShift + zhi;
  const double q = nd - kRoundShift;
  const double r = (y * glo + ylo * ghi) + (zhi - q);
  // The bound keeps k1 and k2 within normal exponents. Between 1024 and 1152 the overflow arises
  // in the final multiplication by 2^k2.
  if (__builtin_fabs(q) >= 1152.0) return overflowRule(x, y, negative);
  int32_t j, k1, k2;
  splitN(lowWord(nd), &j, &k1, &k2);
  const double shi = withSign(scaleExp(kPowExp[j][0], k1), negative);
  const double slo = withSign(scaleExp(kPowExp[j][1], k1), negative);
  const ExpParts e = expCorrection(r, shi, slo);
  return finishScaled(e.shi, e.corr, powerOfTwo(k2));
}

// Serves bases in [0.96875, 1.0625) with |y| >= 2^12. There log2 x is close to zero while y
// magnifies its error, so the running sum S1 to S5 has its rounding errors recovered and gathered
// in x6, which joins the low-order terms.
double nearOne(double x, double y, int32_t e, double R, int32_t i, double mhi, double mlo,
               bool negative) {
  const double t = mhi * R - kA;
  const double v = mlo * R;
  const double u = v + t;
  const double E0 = e + kPowLog[i][0];
  const double logLo = kPowLog[i][1];
  const double c2t = kC2hi * t;
  const double c2tt = c2t * t;
  const double c1t = kC1hi * t;
  const double c2v = kC2hi * v;
  const double c1v = kC1hi * v;
  const double tpc = t + c1t;
  const double tu = t + u;
  const double S1 = E0 + tpc;
  // With u = t + v, u*u equals t*t + v*(t + u). The t*t part enters the running sum as c2tt; this
  // is the remainder.
  double x6 = c2v * tu;
  const double err0 = (E0 - S1) + tpc;
  const double S2 = S1 + c2tt;
  const double err1 = c2tt + (S1 - S2);
  const double S3 = S2 + v;
  x6 = x6 + (err1 + err0);
  const double err2 = (S2 - S3) + v;
  const double S4 = S3 + c1v;
  x6 = x6 + err2;
  const double err3 = (S3 - S4) + c1v;
  const double S5 = S4 + logLo;
  const double err4 = (S4 - S5) + logLo;
  x6 = (x6 + err3) + err4;

  const double u2 = u * u;
  const double u3 = u * u2;
  const double u4 = u2 * u2;
  const double q7 = ((kC7 + kC8 * u) * u3) * u4;
  const double q5 = ((kC5 + kC6 * u) * u) * u4;
  const double q3 = (kC3n + kC4 * u) * u3;
  const double q1 = (kC1lo + kC2lo * u) * u;
  const double Aa = (q3 + x6) + q7;
  const double Bb = q1 + q5;
  const double ghi = keepFraction(S5, 25);
  if (__builtin_isinf(y) || y != y) return overflowRule(x, y, negative);
  const int32_t ey = static_cast<int32_t>(expField(y)) - 1023;
  // Exponents adding up to 13 or more mean |y*log2 x| >= 2^13, far out of range, and the sign of
  // the product picks overflow or underflow. Smaller sums keep the product below 2^14, so the
  // integer in nd fits its low word.
  if (ey + (static_cast<int32_t>(expField(S5)) - 1023) >= 13) {
    const bool same = ((of(y) ^ of(ghi)) & kSign) == 0;
    return same ? overflowed(negative) : underflowed(negative);
  }
  const double P = Aa + Bb;
  const double yhi = keepFraction(y, 20);
  const double ylo = y - yhi;
  const double glo = (S5 - ghi) + P;
  const double zhi = yhi * ghi;
  const double z2 = ylo * ghi;
  const double z3 = y * glo;
  const double nd = kRoundShift + zhi;
  const double q = nd - kRoundShift;
  const double r = (zhi - q) + (z2 + z3);
  if (__builtin_fabs(q) >= 1152.0) return overflowRule(x, y, negative);
  int32_t j, k1, k2;
  splitN(lowWord(nd), &j, &k1, &k2);
  const double shi = scaleExp(kPowExp[j][0], k1);
  const double slo = scaleExp(kPowExp[j][1], k1);
  const ExpParts ep = expCorrection(r, shi, slo);
  // The row was left positive, so the sign enters through 2^k2, which finishScaled multiplies into
  // both parts.
  return finishScaled(ep.shi, ep.corr, withSign(powerOfTwo(k2), negative));
}

// Main path for a finite non-zero base X = |x| with result sign sigma.
double mainPath(double x, double y, bool negative) {
  const double X = __builtin_fabs(x);
  // A1: exponent and significand (subnormals scaled by 2^128 first).
  int32_t e;
  double m;
  if (expField(X) != 0) {
    e = static_cast<int32_t>(expField(X)) - 1023;
    m = make((of(X) & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  } else {
    // The scaling is exact and makes even the smallest subnormal normal: 2^-1074 becomes 2^-946,
    // and e comes out as -946 - 128 = -1074.
    const double Xn = X * 0x1p128;
    e = static_cast<int32_t>(expField(Xn)) - 1023 - 128;
    m = make((of(Xn) & 0x000fffffffffffffull) | 0x3ff0000000000000ull);
  }
  const uint32_t ae = static_cast<uint32_t>(e < 0 ? -e : e);
  // b is floor(log2(|e| + 1)), so for finite y |y*log2 X| is below 2^(s+2), and s can choose the
  // path from exponents alone. For y = 0 the field makes s far below -56 and the result is 1.
  const int32_t b = 31 - __builtin_clz(ae + 1);
  const int32_t ey = static_cast<int32_t>(expField(y)) - 1023;
  const int32_t s = ey + b;
  const uint32_t h16 = static_cast<uint32_t>(of(X) >> 48);
  // These bases need their own test ahead of those on s: 1.0001^65536 has s = 16, which would
  // count as overflow, yet its value is about 700.
  const bool near = h16 == 0x3fef || h16 == 0x3ff0;

  // A2: reciprocal of the significand, rounded to 9 fraction bits.
  const float f = sbits::makeF(0x3f800000u | static_cast<uint32_t>((of(m) >> 29) & 0x7fffff));
  const float g = 1.0f / f;
  const float hs = g * static_cast<float>(kA);
  // Keeps 9 fraction bits below 2 and 1. With so few bits in R the product mhi*R is exact, and so
  // is t.
  const float Rf = sbits::makeF((sbits::ofF(hs) + 0x2000u) & ~0x3fffu);
  const double R = Rf;
  // R runs from 740/1024 for m just under 2 up to 740/512 for m = 1. Its step doubles at 1 and the
  // offsets make the rows continue there: 1023/1024 gives row 283, 1 gives 284, and 740/512 gives
  // the last row, 512.
  const int32_t i = R < 1.0 ? static_cast<int32_t>(1024.0 * R) - 740
                            : static_cast<int32_t>(512.0 * R) - 228;

  // A3: high part of m with 20 - b fraction bits.
  double mr = m;
  // Rounds to nearest before the cut, so for e = 0 |mlo| is at most 2^-21 and may be negative. A
  // carry out of the fraction moves into the exponent field, giving m = 2 correctly.
  if (near) mr = make((of(m) + 0x80000000ull) & ~0xffffffffull);
  const double mhi = keepFraction(mr, 20 - b);
  const double mlo = m - mhi;

  // A4.
  if (near && expField(y) >= 1035) return nearOne(X, y, e, R, i, mhi, mlo, negative);

  // A5-A7: log2 X ~ H + P.
  const double t = mhi * R - kA;
  const double v = mlo * R;
  const double u = v + t;
  const double H = (t + kPowLog[i][0]) + e;
  const double lsum = v + kPowLog[i][1];
  const double u2 = u * u;
  const double u3 = u * u2;
  const double u4 = u2 * u2;
  const double p7 = (kC7 + kC8 * u) * u3;
  const double p5 = (kC5 + kC6 * u) * u;
  const double p3 = (kC3 + kC4 * u) * u3;
  const double p1 = (kC1 + kC2 * u) * u;
  const double a7 = u4 * p7;
  const double a5 = u4 * p5;
  const double Aa = a7 + (p3 + lsum);
  const double Bb = a5 + p1;
  const double P = Bb + Aa;

  // A8.
  if (s <= -56) return 1.0;
  // Here |y*log2 X| is under 2^-30, so the square term of the exponential lies below the last bit
  // of 1 and the linear term with ln 2 is enough.
  if (s <= -32) {
    const double sigma = negative ? -1.0 : 1.0;
    const double d1 = negative ? -kD1 : kD1;
    return sigma + ((H * y + y * P) * d1);
  }
  // Non-integer powers near one have left through nearOne, so |log2 X| is at least about 0.045 and
  // a finite y gives a product of about 1500 or more: out of range either way.
  if (s >= 16) return overflowRule(X, y, negative);
  if (s >= 8) return mediumRange(X, y, H, P, negative);

  // A9: y*log2 X ~ N/256 + r.
  const double yhi = keepFraction(y, 17);
  const double ylo = y - yhi;
  const double zhi = yhi * H;
  const double zlo = ylo * H;
  const double nd = kRoundShift + zhi;
  const double q = nd - kRoundShift;
  const double w = (zhi - q) + zlo;
  const double r = y * P + w;

  // A10.
  const int32_t N = lowWord(nd);
  const int32_t j = N & 255;
  const int32_t k = (N - j) / 256;
  // s is at most 7, so |y*log2 X| stays below 512 and one addition to the exponent field keeps the
  // scaled row normal, with no need to halve k.
  const double shi = withSign(scaleExp(kPowExp[j][0], k), negative);
  const double slo = withSign(scaleExp(kPowExp[j][1], k), negative);
  const ExpParts ep = expCorrection(r, shi, slo);
  return ep.corr + ep.shi;
}

}  // namespace

double vpScalarPowKernel(double x, double y) {
  const uint32_t hi16 = static_cast<uint32_t>(of(x) >> 48);
  if (hi16 >= 0x0010 && hi16 < 0x7ff0) return mainPath(x, y, false);
  if (expField(x) == 2047) return special(x, y);
  if (!(of(x) & kSign)) {
    if (y == 1.0) return x * y;
    if (x == 0.0) return special(x, y);
    return mainPath(x, y, false);
  }
  if (x == 0.0) return special(x, y);
  // Zero, NaN and infinite y must be dealt with before classify is used, since it would call zero
  // a non-integer and NaN even.
  if (y == 0.0) return 1.0;
  if (y != y) return y + y;
  if (__builtin_isinf(y)) return special(x, y);
  const YClass c = classify(y);
  if (c == YClass::NotInteger) return sbits::opaque(0.0) * sbits::opaque(__builtin_inf());
  if (expField(x) == 0 && y == 1.0) return x * y;
  // (-8)^3 runs as 8^3 with the sign set, (-8)^2 as 8^2 without it.
  return mainPath(x, y, c == YClass::Odd);
}

#if VP_LEVEL >= 3
namespace {

using vp::scalar::kPowFmaExp;
using vp::scalar::kPowFmaLog;

constexpr double kF_C1hi = make(0x3FF71547652B82FE);
constexpr double kF_C1lo = make(0x3C7777D1083F2B10);
constexpr double kF_C9 = make(0x3FC48569EBC938EC);
constexpr double kF_C5 = make(0x3FD2776C50EF9E4A);
constexpr double kF_C7 = make(0x3FCA617627A8EB10);
constexpr double kF_C3 = make(0x3FDEC709DC3A03FD);
constexpr double kF_C8 = make(0xBFC715ED9B489989);
constexpr double kF_C4 = make(0xBFD71547652B8413);
constexpr double kF_C6 = make(0xBFCEC709DA475E58);
constexpr double kF_C2 = make(0xBFE71547652B82FE);
constexpr double kF_C2lo = make(0xBC674E42F9C11C7E);
// The added 1023 makes the low word of a sum (k + 1023)*128 + j, so the exponent field of 2^k is
// ready for use.
constexpr double kF_S = make(0x42C800000001FF80);  // 1.5*2^45 + 1023, unit 1/128
constexpr double kF_E5 = make(0x3F55D880677C3B3D);
constexpr double kF_E3 = make(0x3FAC6B08D7049E60);
constexpr double kF_E4 = make(0x3F83B2ABE8DDB6BA);
constexpr double kF_E2 = make(0x3FCEBFBDFF82C2B8);
constexpr double kF_E1 = make(0x3FE62E42FEFA39EF);

inline double fma(double a, double b, double c) { return __builtin_fma(a, b, c); }

[[maybe_unused]] inline void loadMxcsr(uint32_t v) { asm volatile("ldmxcsr %0" : : "m"(v) : "memory"); }
inline uint32_t storeMxcsr() {
  uint32_t v;
  asm volatile("stmxcsr %0" : "=m"(v) : : "memory");
  return v;
}

}  // namespace

double vpScalarPowFmaKernel(double x, double y) {
  const uint64_t bx = of(x);
  const uint32_t h = static_cast<uint32_t>(bx >> 32);
  const uint32_t l = static_cast<uint32_t>(bx);
  const bool small = h >= 0x3FE80000u && h < 0x3FF80800u;
  if (!small && !(h >= 0x00100000u && h < 0x7FF00000u)) return vpScalarPowKernel(x, y);
  // Subtracts 0x3FEFF000, so m = x/2^k lies in about [0.998, 1.996) and bases just under 1 get k =
  // 0 instead of a -1 that would cancel against the table. x = 8 gives k = 3, row 0 and m = 1.
  const int32_t D = static_cast<int32_t>(h + 0xC0101000u);
  const int32_t k = D >> 20;
  const int32_t i = (D >> 13) & 127;
  const uint32_t mh = h - (static_cast<uint32_t>(D) & 0xFFF00000u);
  const double m = make((static_cast<uint64_t>(mh) << 32) | l);
  const double R = kPowFmaLog[i][0];
  const double r = fma(m, R, -1.0);
  const double K = k + kPowFmaLog[i][1];
  const double logLo = kPowFmaLog[i][2];
  const double r2 = r * r;
  const double r4 = r2 * r2;
  const double W = fma(r2, fma(r, kF_C9, kF_C8), fma(r, kF_C7, kF_C6));
  double hi, lo;
  if (!small) {
    hi = fma(r, kF_C1hi, K);
    const double err = fma(r, kF_C1hi, K - hi);
    const double a = fma(r, kF_C1lo, logLo);
    const double V = fma(fma(r, kF_C5, kF_C4), r2, fma(r, kF_C3, kF_C2));
    const double P = fma(r4, W, V);
    lo = fma(P, r2, a + err);
  } else {
    // The logarithm may be near zero here, so the square term goes into hi as well. er is the
    // rounding error of r2, and V starts from kF_C2lo because kF_C2*r2 is already counted.
    const double h1 = fma(r, kF_C1hi, K);
    const double err1 = fma(r, kF_C1hi, K - h1);
    hi = fma(r2, kF_C2, h1);
    const double err2 = fma(r2, kF_C2, h1 - hi);
    const double er = fma(r, r, -r2);
    const double g = (fma(er, kF_C2, err1) + err2) + logLo;
    const double V = fma(fma(r, kF_C5, kF_C4), r2, fma(r, kF_C3, kF_C2lo));
    const double P = fma(r4, W, V);
    lo = fma(r, fma(r, P, kF_C1lo), g);
  }

  // Product and reduction under round-to-nearest, flush-to-zero and all
  // exceptions masked; the caller's register, flags included, afterwards.
  // The empty operands keep the arithmetic between the two loads.
  const uint32_t saved = storeMxcsr();
  const uint32_t forced = (saved & 0x3F) | 0x9F80;
  double yy = y;
  asm volatile("ldmxcsr %3" : "+x"(yy), "+x"(hi), "+x"(lo) : "m"(forced) : "memory");
  const double p = yy * hi;
  double t = fma(lo, yy, p);
  const double e1 = fma(yy, hi, -p);
  // t + tl carries y*(hi + lo) beyond double precision: e1 is the rounding error of the product,
  // d2 that of adding lo*y.
  const double d2 = fma(lo, yy, p - t);
  double tl = e1 + d2;
  double u = t + kF_S;
  const double nf = u - kF_S;
  double rr = t - nf;
  asm volatile("ldmxcsr %4" : "+x"(tl), "+x"(rr), "+x"(t), "+x"(u) : "m"(saved) : "memory");
  const uint32_t w = static_cast<uint32_t>(of(u));
  const uint32_t e = static_cast<uint32_t>(of(t) >> 48) & 0x7FFF;
  const double s = tl + rr;

  // One unsigned comparison tests both ends, as a small e wraps to a huge number; |t| in [2^-56,
  // 992) passes. Below that 1 + t is enough, t = 0 included; larger, infinite and NaN products go
  // to the plain kernel.
  if (e - 0x3C70u >= 0x41Fu) {
    if (e < 0x3C70u) return 1.0 + t;
    return vpScalarPowKernel(x, y);
  }
  const uint32_t j = w & 127;
  // The shift by 45 moves bit 7 of w to bit 52, which puts k + 1023 in the exponent field above
  // the table's fraction.
  const double scale =
      make((static_cast<uint64_t>(w & 0xFFFFFF80u) << 45) | kPowFmaExp[j].fraction);
  const double s2 = s * s;
  const double Q = fma(s2, fma(s, kF_E5, kF_E4), fma(s, kF_E3, kF_E2));
  const double q = fma(s2, Q, fma(s, kF_E1, kPowFmaExp[j].rel));
  return fma(q, scale, scale);
}
#endif

}  // namespace vp::VP_NS
