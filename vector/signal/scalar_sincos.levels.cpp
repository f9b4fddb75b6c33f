// Table kernels of the scalar sine and cosine. The plain kernels reduce by
// multiples of pi/32 and add Taylor terms with separate roundings; the
// fused kernels (levels 3 and 4) reduce by multiples of pi/64 with FMA.
// Both carry the table value and the reduced argument in two parts.
#include "vector/frame/level.h"
#include "vector/signal/scalar_bits.h"
#include "vector/signal/scalar_math.h"
#include "vector/signal/scalar_tables.h"

namespace vp::VP_NS {
namespace {

using sbits::make;

constexpr double kThirtyTwoOverPi = make(0x40245f306dc9c883);
// pi/32 in three parts. The first two have 31 and 32 significant bits, and |k| stays below 2^20
// for |x| < 90112, so their products with k are exact and the reduction loses nothing there.
constexpr double kPiOver32Hi = make(0x3fb921fb54400000);
constexpr double kPiOver32Mid = make(0x3d90b4611a600000);
constexpr double kPiOver32Lo = make(0x3b63198a2e037073);
// Taylor coefficients: sine lane (1/3!, 1/5!, ...), cosine lane (1/2!, ...).
constexpr double kA1s = make(0xbfc5555555555555), kA1c = make(0xbfe0000000000000);
constexpr double kA2s = make(0x3f81111111111111), kA2c = make(0x3fa5555555555555);
constexpr double kA3s = make(0xbf2a01a01a01a01a), kA3c = make(0xbf56c16c16c16c17);
constexpr double kA4s = make(0x3ec71de3a556c734), kA4c = make(0x3efa01a01a01a01a);

// k of the pi/32 reduction: nearest with ties to even, except level 0,
// which truncates t + 0.5*sign(x) (ties away from zero).
inline double roundK(double t, double x) {
  if constexpr (kLevel == 0) {
    // At a tie such as t = 2.5 this picks 3 where rint picks 2 under the default rounding. Both
    // leave |r| at half a step, so either row serves.
    const double h = __builtin_signbit(x) ? -0.5 : 0.5;
    return static_cast<double>(static_cast<int32_t>(t + h));
  } else {
    return __builtin_rint(t);
  }
}

// sin(x + s*pi/32): s = 0 gives the sine, s = 16 the cosine.
inline double plainKernel(double x, int32_t s) {
  const uint32_t h = sbits::high16(x);
  if (h < 0x3030 || h > 0x40f5) {
    if (s != 0) return 1.0 - __builtin_fabs(x);
    // Computed for its floating-point flags alone; the result is x itself. A zero x is exact and
    // skips it.
    if (h < 0x3030 && sbits::expField(x) != 0) sbits::keep((x * 0x1p55 - x) * 0x1p-55);
    return x;
  }
  const double t = x * kThirtyTwoOverPi;
  const double kf = roundK(t, x);
  const int32_t k = static_cast<int32_t>(kf);
  // The 64 rows span one full turn, and the mask also wraps negative k: -1 becomes row 63. For x =
  // 1, t is about 10.19, so k = 10 and r is about 0.01825; sine takes row 10 and cosine row 26.
  const double* row = vp::scalar::kSinCos[(k + s) & 63];
  const double cosRest = row[0], sinHi = row[1], sinLo = row[2], cosHead = row[3];
  const double r1 = x - kf * kPiOver32Hi;
  const double q = kf * kPiOver32Mid;
  const double r = r1 - q;
  const double delta = (r1 - r) - q;
  // delta is the rounding error of r, so the true reduced argument is r - m. corr below applies m
  // to first order, through the negated derivative sinHi*r - cosA.
  const double m = kf * kPiOver32Lo - delta;
  const double z = r * r;
  const double z2 = z * z;
  const double ps = (kA2s * z + kA1s) + ((kA4s * r1) * r + kA3s) * z2;
  const double pc = (kA2c * z + kA1c) + ((kA4c * r1) * r + kA3c) * z2;
  const double cosA = cosRest + cosHead;
  const double u = cosHead * r;
  const double s1 = sinHi + u;
  const double v = cosRest * r;
  const double hi = v + s1;
  // es and eh recover what the two additions behind hi rounded off; lo gathers them with the small
  // terms.
  const double es = (sinHi - s1) + u;
  const double eh = (s1 - hi) + v;
  const double corr = m * (sinHi * r - cosA) + sinLo;
  double lo = corr + es;
  lo = lo + eh;
  lo = lo + ((cosA * r) * z) * ps;
  lo = lo + (sinHi * z) * pc;
  return hi + lo;
}

}  // namespace

double vpScalarSinKernel(double x) { return plainKernel(x, 0); }
double vpScalarCosKernel(double x) { return plainKernel(x, 16); }

#if VP_LEVEL >= 3
namespace {

constexpr double kInvPi = make(0x3fd45f306dc9c883);
// x/pi is rounded to a multiple of 1/64, so kq = k/64 and kq*pi is k*pi/64, while the low word of
// the shifted sum holds k.
constexpr double kShifter = make(0x42d8000000000000);  // 1.5*2^46, unit 1/64
constexpr double kPiHi = make(0x400921fb54442d18);
constexpr double kPiMid = make(0x3ca1a62633000000);
constexpr double kPiLo = make(0x3aa45c06e0e68948);
constexpr double kS3 = make(0xbfc5555555555550);
constexpr double kS5 = make(0x3f8111111106125e);
constexpr double kS7 = make(0xbf2a018395291dbb);
constexpr double kC2 = make(0xbfdfffffffffffe8);
constexpr double kC4 = make(0x3fa55555553c9847);
constexpr double kC6 = make(0xbf56c14c01518711);
constexpr double kTinyScale = make(0x3bf0000000000000);

inline double fma(double a, double b, double c) { return __builtin_fma(a, b, c); }

struct FmaReduced {
  double r, rLo, z, ps, pc;
  const double* row;
};

// x - k*pi/64 as r + rLo, the polynomial values and table row j = k mod 128.
inline FmaReduced fmaReduce(double x) {
  const double t = fma(x, kInvPi, kShifter);
  const double kq = t - kShifter;
  const int32_t k = static_cast<int32_t>(static_cast<uint32_t>(sbits::of(t)));
  const double r1 = fma(-kq, kPiHi, x);
  const double a = kq * kPiMid;
  const double b = kq * kPiLo;
  const double r2 = r1 - a;
  const double r = r2 - b;
  // Adds up the rounding errors of the two subtractions, so r + rLo stands for the reduced
  // argument more closely than r alone.
  const double rLo = ((r1 - r2) - a) + ((r2 - r) - b);
  const double z = r * r;
  const double ps = fma(fma(z, kS7, kS5), z, kS3);
  const double pc = fma(fma(z, kC6, kC4), z, kC2);
  return {r, rLo, z, ps, pc, vp::scalar::kSinCosFma[k & 127]};
}

}  // namespace

double vpScalarSinFmaKernel(double x) {
  const uint32_t h = sbits::high16(x);
  if (h < 0x3df0) {
    // Below 2^-32 the cubic term cannot reach the last bit, so x is just nudged toward zero. The
    // sign is put back because for x = -0 the fused sum gives +0.
    const double v = fma(-x, kTinyScale, x);
    return sbits::make(sbits::of(v) | (sbits::of(x) & 0x8000000000000000ull));
  }
  if (h >= 0x4130) return vpScalarSinKernel(x);
  const FmaReduced d = fmaReduce(x);
  const double cosB = d.row[0], sinB = d.row[1], sinBLo = d.row[2], cosBLo = d.row[3];
  const double r = d.r;
  const double hh = fma(cosB, r, sinB);
  const double w = fma(-sinB, r, cosB);
  const double e = fma(cosB, r, sinB - hh);
  // w approximates the cosine of the full angle, the slope by which rLo changes the sine.
  double lo = fma(w, d.rLo, sinBLo);
  lo = fma(r, cosBLo, lo);
  lo = lo + e;
  const double g = fma(sinB, d.pc, (r * cosB) * d.ps);
  lo = fma(d.z, g, lo);
  return lo + hh;
}

double vpScalarCosFmaKernel(double x) {
  const uint32_t h = sbits::high16(x);
  // x*x is below 2^-64, so this gives 1 under round-to-nearest.
  if (h < 0x3df0) return fma(-x, x, 1.0);
  if (h >= 0x4130) return vpScalarCosKernel(x);
  const FmaReduced d = fmaReduce(x);
  const double cosB = d.row[0], sinB = d.row[1], sinBLo = d.row[2], cosBLo = d.row[3];
  const double r = d.r;
  const double hh = fma(-sinB, r, cosB);
  const double q = fma(cosB, r, sinB);
  // e is the rounding error of hh with its sign reversed, hence the subtraction from lo where the
  // sine kernel adds.
  const double e = fma(sinB, r, hh - cosB);
  double lo = fma(-q, d.rLo, cosBLo);
  lo = fma(-r, sinBLo, lo);
  lo = lo - e;
  const double g = fma(r * sinB, d.ps, -(cosB * d.pc));
  lo = fma(-d.z, g, lo);
  return lo + hh;
}
#endif

}  // namespace vp::VP_NS
