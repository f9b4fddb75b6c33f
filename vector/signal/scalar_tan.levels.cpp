// Table kernels of the scalar tangent. The plain kernel reduces by pi/32
// for a degree-15 polynomial per row and, in the rows around the pole at
// pi/2, separately by pi/2 for the reciprocal of the distance to the pole,
// which the row's polynomial includes and the kernel takes off again. The
// fused kernel (levels 3 and 4) reduces |x| by pi/128 and evaluates tan y
// as y*F(r) or, near a pole, G(r)/z.
#include "vector/frame/level.h"
#include "vector/signal/scalar_bits.h"
#include "vector/signal/scalar_math.h"
#include "vector/signal/scalar_tables.h"

namespace vp::VP_NS {
namespace {

using sbits::make;

constexpr double kTwoOverPi = make(0x3fe45f306dc9c883);
constexpr double kThirtyTwoOverPi = make(0x40245f306dc9c883);
constexpr double kPiA1 = make(0x3fb921fb54444000);
constexpr double kPiA2 = make(0xbd32e7b967674000);
constexpr double kPiA3 = make(0x3aa8a2e03707344a);
constexpr double kPiA23 = make(0x3d32e7b9676733af);
constexpr double kPiB1 = make(0x3fb921fb54440000);
constexpr double kPiB2 = make(0x3d468c234c4c0000);
constexpr double kPiB3 = make(0x3ae98a2e03707345);
constexpr uint64_t kMask34 = 0xfffffffffffc0000ull;
constexpr double kTwo55 = 0x1p55;
constexpr double kTwoM55 = 0x1p-55;

inline double andBits(double a, uint64_t m) { return make(sbits::of(a) & m); }

}  // namespace

double vpScalarTanKernel(double x) {
  const uint32_t hx = sbits::high16(x);
  if (hx < 0x3820 || hx > 0x40c8) {
    if (sbits::expField(x) == 0) sbits::keep(x * kTwoM55);
    return (x + x * kTwo55) * kTwoM55;
  }
  const double half = __builtin_signbit(x) ? -0.5 : 0.5;
  const int32_t k = static_cast<int32_t>(x * kTwoOverPi + half);
  const int32_t mm = static_cast<int32_t>(x * kThirtyTwoOverPi + half);
  const double na = static_cast<double>(16 * k);
  const double nb = static_cast<double>(mm);
  const double* w = vp::scalar::kTan[mm & 31];

  // Lane A: x - k*pi/2 as vh + vl, vh short enough for an exact product.
  const double pA1 = na * kPiA1, pA2 = na * kPiA2, pA3 = na * kPiA3;
  const double rA1 = x - pA1;
  const double rA2 = rA1 - pA2;
  const double eA = (rA1 - rA2) - pA2;
  const double u = na * kPiA23 + rA1;
  const double vh = andBits(u, kMask34);
  const double vl = (eA - pA3) + (rA2 - vh);
  const double inv = 1.0 / vh;

  // Lane B: x - m*pi/32 as r + rl.
  const double pB1 = nb * kPiB1, pB2 = nb * kPiB2, pB3 = nb * kPiB3;
  const double rB1 = x - pB1;
  const double r = rB1 - pB2;
  const double rl = ((rB1 - r) - pB2) - pB3;

  const double z2 = r * r, z4 = z2 * z2, z5 = r * z4, z8 = z4 * z4;
  const double ql = ((w[2] * r + w[0]) + ((w[6] * r + w[4]) * z2)) + w[8] * z4;
  const double tl = (((w[12] * r + w[10]) + w[14] * z2) * z5);
  const double sl = ql + tl;
  const double qh = ((w[3] * r + w[1]) + ((w[7] * r + w[5]) * z2)) + w[9] * z4;
  const double th = (((w[13] * r + w[11]) + w[15] * z2) * z5);
  const double sh = qh + th;
  double p = z8 * sl + sh;

  const double s1 = r * w[18];
  const double s2 = r * w[19];
  const double s = s1 + s2;
  const double es = s2 + (s1 - s);
  p = p + ((((w[18] + w[19]) * rl) + w[17]) + es);

  const double im = andBits(inv, sbits::of(w[21]));
  const double e = (1.0 - vh * im) - vl * inv;
  const double q = e * (inv * w[20]);
  const double h0 = im - w[16];
  const double t = s - h0;
  const double et = s - (h0 + t);
  return ((p + et) - q) + t;
}

#if VP_LEVEL >= 3
namespace {

constexpr double kInvPi = make(0x3fd45f306dc9c883);
constexpr double kShift128 = make(0x42c8000000000000);  // 1.5*2^45, unit 1/128
constexpr double kPiHi = make(0x400921fb54442d18);
constexpr double kPiMid = make(0x3ca1a62633000000);
constexpr double kPiLo = make(0x3aa45c06e0e68948);

inline double fma(double a, double b, double c) { return __builtin_fma(a, b, c); }

}  // namespace

double vpScalarTanFmaKernel(double x) {
  const uint32_t wx = static_cast<uint32_t>(sbits::of(x) >> 32) & 0x7fffffff;
  if (wx < 0x3e200000) return x;
  if (wx >= 0x41000000) return vpScalarTanKernel(x);
  const double ax = __builtin_fabs(x);
  const double t = fma(ax, kInvPi, kShift128);
  const uint32_t n = static_cast<uint32_t>(sbits::of(t));
  const double nq = t - kShift128;
  const uint32_t j = n & 127;
  const double r1 = fma(-nq, kPiHi, ax);
  const double a2 = nq * kPiMid;
  const double a3 = nq * kPiLo;
  const double u = r1 - a2;
  const double r = u - a3;
  const double rl = ((r1 - u) - a2) + ((u - r) - a3);

  const double* f = vp::scalar::kTanFmaFit[j];
  const double* base = vp::scalar::kTanFmaBase[j];
  const double baseHi = base[0], baseLo = base[1], offHi = base[2], offLo = base[3];
  const double z2 = r * r;
  const double z4 = z2 * z2;
  const double A0 = fma(f[0], r, f[1]);
  const double A1 = fma(f[2], r, f[3]);
  const double A2 = fma(f[4], r, f[5]);
  const double A3 = fma(f[6], r, f[7]);
  const double poly = fma(z4, fma(A0, z2, A1), fma(z2, A2, A3));

  const double y = r + offHi;
  const double ey = r - (y - offHi);
  const double yl = (rl + offLo) + ey;
  double R;
  if (j < 32 || j >= 96) {
    R = fma(y, baseHi, fma(r * y, poly, fma(baseHi, yl, y * baseLo)));
  } else {
    const double q = 1.0 / y;
    const double e = fma(-y, q, 1.0);
    const double e2 = fma(-q, yl, e);
    const double g = fma(baseHi, e2, poly);
    R = fma(baseHi, q, g * q);
  }
  return make(sbits::of(R) ^ (sbits::of(x) & 0x8000000000000000ull));
}
#endif

}  // namespace vp::VP_NS
