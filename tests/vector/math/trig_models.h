/*
 * The trigonometric models fold the argument to a small remainder, evaluate a short polynomial
 * there and restore the sign by flipping the sign bit. Moderate arguments subtract a multiple of
 * pi, 2*pi/512 or pi/16, with the integer read from the low bits of a shifted sum. Large ones pass
 * through reduceLarge, whose table index and two-part offset are then combined with a table row.
 * The hyperbolic models pick their row from the argument's size. Operation order, grouping and the
 * choice of fma all shape the last bit, so an algebraically equal rewrite can change the result.
 */
#pragma once
// Scalar reference models of the sine, cosine and hyperbolic kernels, one
// element at a time, written as plain double arithmetic with std::fma where
// a level fuses. Instantiated per level (L = 0..4), every vector kernel must
// match its model bit for bit. The Fast kernels' rare-case routine and the
// cosh/sinh rare cases are scalar code already; the models return nullopt
// for the lanes those routines own.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "vector/math/hyperbolic_tables.h"
#include "vector/math/trig_tables.h"

namespace trigmodel {

inline double D(uint64_t b) { return std::bit_cast<double>(b); }
inline uint64_t B(double d) { return std::bit_cast<uint64_t>(d); }
inline double flip(double v, uint64_t signBit) { return D(B(v) ^ signBit); }
inline uint64_t sgn(double v) { return B(v) & 0x8000000000000000ull; }
// The low bit of a shifted sum t tells whether its integer is odd; moved to the top it becomes a
// sign flip for odd multiples of pi. It must be given t itself, not the integer after the shifter
// is subtracted.
inline uint64_t paritySign(double t) { return B(t) << 63; }
inline bool nonFinite(double x) { return (B(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull; }

// a*b + c: fused at the levels that have it, else two roundings.
template <int L>
inline double mad(double a, double b, double c) {
  if constexpr (L >= 3) return std::fma(a, b, c);
  else return a * b + c;
}

// NaN -> x*x, infinity -> default NaN.
inline double special(double x) { return (B(x) & 0x000FFFFFFFFFFFFFull) ? x * x : x * 0.0; }

// kS is 1.5 * 2^52, where doubles are spaced 1 apart, so adding it rounds to an integer that stays
// readable in the low bits. The extra half keeps negative integers in the same binade, so they
// appear in two's complement: -1 ends in a set bit and counts as odd.
const double kS = D(0x4338000000000000), kInvPi = D(0x3FD45F306DC9C883);
// kP1 and kP2 end in at least 30 zero bits, so their products with the multiples used here (below
// 2^23) are exact, and levels without fma first round a product at kP3f.
const double kP1 = D(0x400921FB40000000), kP2 = D(0x3E84442D00000000),
             kP3f = D(0x3D08469898CC5170);
const double kPi1 = kP1, kPi2 = kP2, kPi3 = D(0x3D08469880000000), kPi4 = D(0x3B88CC51701B839A);
// These pieces use the full significand, so they suit only fma, which does not round the product
// before subtracting.
const double kPiHi = D(0x400921FB54442D18), kPiMid = D(0x3CA1A62633145C06),
             kPiLo = D(0x395C1CD129024E09);
const double kHalfPi = D(0x3FF921FB54442D18);
// The Fast kernels' pi low part (pi minus the full-double pi).
inline double kPiLow() { return D(0x3CA1A62633145C06); }

// --- Fast ----------------------------------------------------------------------

inline double fastPoly(int L, double z) {
  const double c3 = D(0xBFC55554AD3EAF1F), c5 = D(0x3F8110EA968A0185),
               c7 = D(0xBF29F67D9395D587), c9 = D(0x3EC5D4567512BBD5);
  if (L >= 3) return std::fma(std::fma(std::fma(c9, z, c7), z, c5), z, c3);
  return ((c9 * z + c7) * z + c5) * z + c3;
}

template <int L>
std::optional<double> sinFast(double x) {
  double a = std::fabs(x);
  // Written as a negated <= so that NaN also leaves here.
  if (!(a <= 16777216.0)) return std::nullopt;
  double t = mad<L>(a, kInvPi, kS), n = t - kS, r;
  if (L >= 3) r = std::fma(-n, kPiLow(), std::fma(-n, kPiHi, a));
  else r = ((a - n * kP1) - n * kP2) - n * kP3f;
  double z = r * r, q = z * fastPoly(L, z), rs = flip(r, paritySign(t));
  return flip(mad<L>(q, rs, rs), sgn(x));
}

// Medium cosine polynomial coefficients (also the level-4 Fast cosine).
inline const double* cosC() {
  static const double c[8] = {0,
                              D(0xBFC55555555554A7),
                              D(0x3F8111111110A4A8),
                              D(0xBF2A01A019A5B87B),
                              D(0x3EC71DE38030FEA0),
                              D(0xBE5AE63546002231),
                              D(0x3DE60E6857A2F220),
                              D(0xBD69F0D60811AAC8)};
  return c;
}

template <int L>
double cosLargeSigned(double x);

template <int L>
std::optional<double> cosFast(double x) {
  double a = std::fabs(x);
  if constexpr (L <= 3) {
    // Works on cos(a) = sin(pi/2 - a). With n the nearest integer to w/pi, the remainder is (0.5 -
    // n)*pi - a, taken from a itself so that the rounding of w affects only the choice of n. For a
    // = 3, n = 0 and r = -1.4292, whose sine is -0.98999.
    double w = kHalfPi - a;
    if (!(std::fabs(w) <= 8388608.0)) return std::nullopt;
    double t = mad<L>(w, kInvPi, kS), n = t - kS, m = 0.5 - n, r;
    if (L == 3) r = std::fma(kPiLow(), m, std::fma(kPiHi, m, -a));
    else r = ((m * kP1 - a) + m * kP2) + m * kP3f;
    double z = r * r, rs = flip(r, paritySign(t));
    double p = fastPoly(L, z), v = z * rs;
    double y = mad<L>(p, v, rs);
    // w equals kHalfPi when a is zero or too small to change the subtraction; the cosine is then
    // exactly 1, whatever the polynomial gives.
    return w == kHalfPi ? 1.0 : y;
  } else {
    if (nonFinite(x)) return special(x);
    // The kernel's fma rounded toward zero: 2^52 + floor(a/pi), the product
    // exact, while that floor is below 2^52.
    double pr = a * kInvPi, e = std::fma(a, kInvPi, -pr), fl = std::floor(pr);
    // pr may have rounded up to an integer that the exact product does not reach; a negative error
    // e reveals this, and the floor is one lower.
    if (fl == pr && e < 0) fl -= 1.0;
    double t = D(0x4330000000000000) + fl;
    if (!(t <= D(0x43300000007FFFFE))) return cosLargeSigned<4>(x);
    // The constant is 2^52 - 0.5, so m is the floor plus one half, and m*pi is the odd multiple of
    // pi/2 in the middle of the interval holding a. For a = 3 the floor is 0 and m = 0.5. The
    // parity still comes from the low bit of t.
    double m = t - D(0x432FFFFFFFFFFFFF);
    double r1 = std::fma(kPiHi, m, -a), r2 = std::fma(kPiLow(), m, r1);
    // z is squared from r2, before the kPiLo correction goes into r; squaring r instead could
    // change the last bit.
    double z = r2 * r2, r = std::fma(m, kPiLo, r2);
    const double* c = cosC();
    double p = std::fma(c[7], z, c[6]);
    double rs = flip(r, paritySign(t));
    p = std::fma(p, z, c[5]);
    double v = rs * z;
    for (int i = 4; i >= 1; --i) p = std::fma(p, z, c[i]);
    double y = std::fma(p, v, rs);
    return a < 0x1p-27 ? 1.0 : y;
  }
}

template <int L>
std::optional<std::pair<double, double>> sinCosFast(double x) {
  double a = std::fabs(x);
  if (!(a <= 8388608.0)) return std::nullopt;
  double t = mad<L>(a, kInvPi, kS), n = t - kS, u, r;
  if (L >= 3) {
    r = std::fma(-n, kPiLow(), std::fma(-n, kPiHi, a));
    u = r;
  } else {
    // u is kept before the last piece of pi is subtracted because its sign, not that of r, picks
    // the half step for the cosine below.
    u = (a - n * kP1) - n * kP2;
    r = u - n * kP3f;
  }
  double z = r * r, q = z * fastPoly(L, z), rs = flip(r, paritySign(t));
  double s = flip(mad<L>(q, rs, rs), sgn(x));
  uint64_t g = sgn(u);
  // Moves half a step toward the remainder's side, so rc is a minus an odd multiple of pi/2 and
  // the cosine is a sine of rc, negated when u is positive. For x = 1, n = 0, m = 0.5 and rc =
  // -0.5708; its sine -0.5403 is flipped to 0.5403.
  double m = n + D(B(0.5) | g), rc;
  if (L >= 3) rc = std::fma(-m, kPiLow(), std::fma(-m, kPiHi, a));
  else rc = ((a - m * kP1) - m * kP2) - m * kP3f;
  double zc = rc * rc, qc = zc * fastPoly(L, zc);
  double c = flip(mad<L>(qc, rc, rc), (g ^ 0x8000000000000000ull) ^ paritySign(t));
  if (x == 0.0) c = 1.0;
  return std::pair{s, c};
}

// --- Large-argument reduction and reconstructions ----------------------------

struct Reduced {
  // The reduced angle is j * 2*pi/512 + th + thLo, where j is taken modulo 512 and thLo holds what
  // rounding th left out.
  uint32_t j;
  double th, thLo;
};

// Reduction of x (sign folded in when `signedArg`) modulo 2 pi.
template <int L>
Reduced reduceLarge(double x, bool signedArg) {
  uint64_t xb = B(x), sigma = signedArg ? (xb & 0x8000000000000000ull) : 0;
  uint64_t ab = xb & 0x7FFFFFFFFFFFFFFFull;
  // The implicit bit is set unconditionally, so x must be a normal number. Callers in this header
  // turn away NaN and infinity and come here only with large magnitudes.
  uint64_t e = ab >> 52, m = (ab & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
  uint64_t mh = m >> 32, ml = m & 0xFFFFFFFFu;
  const uint64_t* w = vp::mathtab::kInvTwoPiTable[e];
  uint64_t d[6] = {w[2] & 0xFFFFFFFFu, w[2] >> 32, w[1] & 0xFFFFFFFFu,
                   w[1] >> 32,         w[0] & 0xFFFFFFFFu, w[0] >> 32};
  auto lo = [](uint64_t v) { return v & 0xFFFFFFFFu; };
  auto hi = [](uint64_t v) { return v >> 32; };
  // Schoolbook product of the 53-bit significand with six 32-bit digits, d[0] lowest. S0 to S3
  // carry upward into a 128-bit fraction of a turn; what would land above S3 is whole turns and is
  // dropped. Each sum fits in 64 bits because mh has only 21 bits.
  uint64_t S0 = mh * d[1] + hi(ml * d[1]) + lo(ml * d[2]) + hi(mh * d[0]);
  uint64_t S1 = (S0 >> 32) + lo(ml * d[3]) + mh * d[2] + hi(ml * d[2]);
  uint64_t S2 = (S1 >> 32) + lo(ml * d[4]) + mh * d[3] + hi(ml * d[3]);
  uint64_t S3 = (S2 >> 32) + lo(ml * d[5]) + mh * d[4] + hi(ml * d[4]);
  uint64_t Fh = (lo(S3) << 32) | lo(S2), Fl = (lo(S1) << 32) | lo(S0);
  const double shifter = D(0x42A8000000000000);
  // h is 1 plus the top 52 fraction bits, negated for a negative signed argument. The shifter 1.5
  // * 2^43 has a spacing of 1/512, so the sum rounds to the nearest 512th of a turn, leaves its
  // index in the low nine bits, and the implicit 1 vanishes modulo 512.
  double h = D(0x3FF0000000000000ull | sigma | (Fh >> 12));
  double u = h + shifter;
  Reduced r;
  r.j = static_cast<uint32_t>(B(u) & 0x1FF);
  double t1 = h - (u - shifter);
  // The next 52 and the last 24 fraction bits are placed under exponents 2^-52 and 2^-104;
  // subtracting the bare power removes the implicit one and leaves their exact values.
  uint64_t e52 = 0x3CB0000000000000ull | sigma, e104 = 0x3970000000000000ull | sigma;
  double mid = D(e52 | ((Fh & 0xFFF) << 40) | (Fl >> 24)) - D(e52);
  double low = D(e104 | ((Fl & 0xFFFFFF) << 28)) - D(e104);
  double s = t1 + mid;
  double err = mid + (t1 - s);
  low = low + err;
  const double twoPi = D(0x401921FB54442D18);
  if constexpr (L <= 2) {
    // Without fma the product is split: hiP has 27 significant bits and sh at most 26, so hiP * sh
    // is exact. Everything else is small enough to gather in one sum before th and its rounding
    // error are formed.
    const double hiP = D(0x401921FB54000000), loP = D(0x3E310B4611A62633);
    double sh = D(B(s) & 0xFFFFFFFFF8000000ull), sl = s - sh;
    double big = hiP * sh;
    double g1 = hiP * sl + sh * loP;
    double g2 = low * twoPi + sl * loP;
    double small = g1 + g2;
    r.th = small + big;
    r.thLo = small + (big - r.th);
  } else {
    r.th = s * twoPi;
    // The inner fma recovers the exact rounding error of s * twoPi; the tail of 2*pi and the
    // leftover fraction low are then added.
    r.thLo = std::fma(low, twoPi, std::fma(s, D(0x3CB1A62633145C07), std::fma(twoPi, s, -r.th)));
  }
  return r;
}

template <int L>
void thetaPolys(double th, double& sp, double& cp) {
  const double S1 = D(0xBFC5555555554448), S2 = D(0x3F81110FABB3551C);
  const double K1 = D(0xBFE0000000000000), K2 = D(0x3FA5555555554CCF),
               K3 = D(0xBF56C16AB163B2D7);
  // sp approximates sin(th) - th and cp approximates cos(th) - 1. Leaving out the leading terms
  // lets the reconstructions add those separately, with their rounding errors tracked.
  double z = th * th;
  sp = (mad<L>(S2, z, S1) * z) * th;
  cp = z * mad<L>(mad<L>(K3, z, K2), z, K1);
}

// The Medium/High sine order of the reconstruction.
template <int L>
double recon(const double* E, double th, double thLo) {
  // Expands sin(angle + th + thLo), with E[2] as the sine, E[0] + E[1] as the cosine and E[3] as a
  // small correction. The two large products are added to E[2] first, and e1 and e2 recover what
  // those additions lose. The small terms join R, which is added last.
  double sp, cp;
  thetaPolys<L>(th, sp, cp);
  if constexpr (L <= 2) {
    double u1 = th * E[1], u0 = th * E[0], v = th * E[2], c = E[0] + E[1];
    double A = E[2] + u1, e1 = u1 + (E[2] - A);
    double Bv = A + u0, e2 = u0 + (A - Bv);
    double R = e1 + e2;
    R = R + sp * c;
    R = R + cp * E[2];
    R = R + (E[3] + thLo * (c - v));
    return Bv + R;
  } else {
    double A = std::fma(th, E[1], E[2]), Bv = std::fma(E[0], th, A);
    double e1 = std::fma(E[1], th, E[2] - A), e2 = std::fma(th, E[0], A - Bv);
    double c = E[0] + E[1];
    double R = e1 + e2;
    R = std::fma(sp, c, R);
    R = std::fma(cp, E[2], R);
    double G = std::fma(thLo, std::fma(-th, E[2], c), E[3]);
    return Bv + (R + G);
  }
}

template <int L>
double sinLarge(double x) {
  Reduced r = reduceLarge<L>(std::fabs(x), false);
  return flip(recon<L>(vp::mathtab::kSinAngleTable[r.j], r.th, r.thLo), sgn(x));
}
// Cosine is even, but the sign goes into the reduction here, which changes the index and the
// offset's sign; reducing |x| instead could round differently.
template <int L>
double cosLargeSigned(double x) {
  Reduced r = reduceLarge<L>(x, true);
  return recon<L>(vp::mathtab::kCosAngleTable[r.j], r.th, r.thLo);
}

// --- Medium ---------------------------------------------------------------------

inline const double* sinC() {
  static const double c[8] = {0,
                              D(0xBFC55555555554A8),
                              D(0x3F8111111110A573),
                              D(0xBF2A01A019A659DD),
                              D(0x3EC71DE3806ADD1A),
                              D(0xBE5AE6355AAA4A53),
                              D(0x3DE60E6BEE01D83E),
                              D(0xBD69F1517E9F65F0)};
  return c;
}
// Differs from cosC only in the last bits of c[2] and c[3], so the two tables cannot be merged
// without losing exact agreement.
inline const double* sinCosC() {
  static const double c[8] = {0,
                              D(0xBFC55555555554A7),
                              D(0x3F8111111110A4A6),
                              D(0xBF2A01A019A5B86D),
                              D(0x3EC71DE38030FEA0),
                              D(0xBE5AE63546002231),
                              D(0x3DE60E6857A2F220),
                              D(0xBD69F0D60811AAC8)};
  return c;
}
template <int L>
double horner(const double* c, double z) {
  // c[i] multiplies r^(2i+1). The leading r and c[0] stay out of the evaluation, and callers add r
  // themselves.
  double p = mad<L>(c[7], z, c[6]);
  for (int i = 5; i >= 1; --i) p = mad<L>(p, z, c[i]);
  return p;
}

template <int L>
double sinMedium(double x) {
  if (nonFinite(x)) return special(x);
  double a = std::fabs(x);
  if (!(a <= 16777216.0)) return sinLarge<L>(x);
  if constexpr (L <= 2) {
    double t = a * kInvPi + kS, k = t - kS;
    double r = ((a - k * kPi1) - k * kPi2 - k * kPi3) - k * kPi4;
    double z = r * r, rp = flip(r, paritySign(t));
    return flip(rp + (z * horner<L>(sinC(), z)) * rp, sgn(x));
  } else if constexpr (L == 3) {
    double t = std::fma(a, kInvPi, kS), k = t - kS;
    double r = std::fma(-k, kPiLo, std::fma(-k, kPiMid, std::fma(-k, kPiHi, a)));
    double z = r * r, rp = flip(r, paritySign(t));
    return flip(std::fma(z * horner<L>(sinC(), z), rp, rp), sgn(x));
  } else {
    double t = std::fma(x, kInvPi, kS), k = t - kS;
    uint64_t g = paritySign(t);
    // This level reduces the signed x, so normally only the parity sets the sign. For -0 the
    // polynomial product is +0 and the sum comes out as +0, so the sign bit of x is put back here.
    if (x == 0.0) g ^= B(x);
    double v = std::fma(-k, kPiMid, std::fma(-k, kPiHi, x));
    double z = v * v, r = std::fma(-k, kPiLo, v);
    return flip(std::fma(horner<L>(sinC(), z), r * z, r), g);
  }
}

template <int L>
double cosMedium(double x) {
  if constexpr (L == 4) {
    // The dereference relies on cosFast<4> returning a value on every path, including NaN,
    // infinity and large arguments.
    return *cosFast<4>(x);
  } else {
    if (nonFinite(x)) return special(x);
    double a = std::fabs(x), t = kHalfPi - a;
    if (!(std::fabs(t) <= 8388608.0)) return cosLargeSigned<L>(x);
    double s = mad<L>(t, kInvPi, kS), k = s - kS, m = 0.5 - k, r;
    if (L == 3) r = std::fma(kPiLo, m, std::fma(kPiMid, m, std::fma(kPiHi, m, -a)));
    else r = ((kPi1 * m - a) + kPi2 * m + kPi3 * m) + kPi4 * m;
    double z = r * r, rp = flip(r, paritySign(s));
    double p = horner<L>(cosC(), z), y;
    if (L == 3) y = std::fma(p, rp * z, rp);
    else y = rp + p * (z * rp);
    return t == kHalfPi ? 1.0 : y;
  }
}

template <int L>
double reconMediumSinCos(const double* E, double th, double thLo, double sp, double cp) {
  // Same expansion as recon, but with the small terms added in another order, so the two are not
  // interchangeable. sp and cp are passed in because the sine and cosine share them.
  double ca = E[0] + E[1];
  if constexpr (L <= 2) {
    double A = E[2] + E[1] * th, Bv = A + E[0] * th;
    double eB = E[0] * th + (A - Bv), eA = E[1] * th + (E[2] - A);
    double R = E[3] + (ca - th * E[2]) * thLo;
    R = ((R + ca * sp) + eB) + E[2] * cp;
    return Bv + (eA + R);
  } else {
    double R = std::fma(std::fma(-E[2], th, ca), thLo, E[3]);
    R = std::fma(ca, sp, R);
    double A = std::fma(th, E[1], E[2]), Bv = std::fma(E[0], th, A);
    double eB = std::fma(E[0], th, A - Bv);
    R = std::fma(E[2], cp, R + eB);
    double eA = std::fma(E[1], th, E[2] - A);
    return Bv + (eA + R);
  }
}

template <int L>
std::pair<double, double> sinCosMedium(double x) {
  if (nonFinite(x)) return {special(x), special(x)};
  double a = std::fabs(x);
  uint64_t sigma = sgn(x);
  if (!(a <= 8388608.0)) {
    Reduced r = reduceLarge<L>(a, false);
    double sp, cp;
    thetaPolys<L>(r.th, sp, cp);
    using vp::mathtab::kSinAngleTable;
    double s = reconMediumSinCos<L>(kSinAngleTable[r.j], r.th, r.thLo, sp, cp);
    // 128 of 512 steps is a quarter turn, so the sine row at j + 128 yields the cosine; the mask
    // wraps the index.
    double c = reconMediumSinCos<L>(kSinAngleTable[(r.j + 128) & 511], r.th, r.thLo, sp, cp);
    return {flip(s, sigma), c};
  }
  double t = mad<L>(a, kInvPi, kS), k = t - kS, r;
  if (L >= 3) r = std::fma(-k, kPiMid, std::fma(-k, kPiHi, a));
  else r = (a - k * kPi1) - k * kPi2;
  // The sign is read after only two pieces of pi have been subtracted, before r is refined, and it
  // chooses the half step as in sinCosFast.
  uint64_t g = sgn(r);
  double kc = D(B(0.5) | g) + k, rc;
  if (L >= 3) {
    r = std::fma(-k, kPiLo, r);
    rc = std::fma(-kc, kPiLo, std::fma(-kc, kPiMid, std::fma(-kc, kPiHi, a)));
  } else {
    r = (r - k * kPi3) - k * kPi4;
    rc = (((a - kc * kPi1) - kc * kPi2) - kc * kPi3) - kc * kPi4;
  }
  auto y = [](double u) {
    double z = u * u, p = horner<L>(sinCosC(), z);
    return L >= 3 ? std::fma(z * p, u, u) : u + (z * p) * u;
  };
  uint64_t q = paritySign(t);
  double s = flip(y(r), q ^ sigma);
  double c = flip(y(rc), (g ^ 0x8000000000000000ull) ^ q);
  return {s, x == 0.0 ? 1.0 : c};
}

// --- High -----------------------------------------------------------------------

const double kLimitHigh = D(0x40F000000E4DB24C);

template <int L>
Reduced reduceStep(double v) {
  const double inv = D(0x40545F306DC9C883), s1 = D(0x3F8921FB54400000),
               s2 = D(0x3D60B4611A600000), s3 = D(0x3B33198A2E037073);
  // inv is 512/(2*pi), about 81.49. For v = 1, k = 81, j = 81 and th is about 0.00598; for v = -1,
  // k = -81 and the mask gives j = 431, the same angle a full turn later.
  double t = mad<L>(v, inv, kS), k = t - kS;
  Reduced r;
  r.j = static_cast<uint32_t>(B(t) & 511);
  if constexpr (L <= 2) {
    double u = v - k * s1;
    r.th = u - k * s2;
    // u - th shows how much of k * s2 was really subtracted; the difference is the rounding error,
    // which thLo keeps together with the s3 part.
    r.thLo = ((u - r.th) - k * s2) - k * s3;
  } else {
    double u = std::fma(-k, s1, v);
    r.th = std::fma(-k, s2, u);
    r.thLo = std::fma(-k, s3, std::fma(-s2, k, u - r.th));
  }
  return r;
}

// State of the level-4 High path, with b the raw bits of the shifted sum: bits 0 to 3 pick the row
// and bit 4 is the parity of the multiple of pi. reducePi16 must fill it before pi16Row loads the
// row.
struct Pi16 {
  uint64_t b;
  double r, rLo, z, P, Q, S, C, tC, tS;
};
inline Pi16 reducePi16(double x) {
  Pi16 o;
  double t = std::fma(x, D(0x40145F306DC9C883), kS), k = t - kS;
  const double a = D(0x3FC921FB54442D18), b = D(0x3C61A62633000000), c = D(0x3A645C06E0E68948);
  o.b = B(t);
  double u = std::fma(-k, a, x), v = std::fma(-k, b, u), w = std::fma(-b, k, u - v);
  o.r = std::fma(-k, c, v);
  // w is the rounding error of v, and the fma finds how far r strays from v - k*c, so r + rLo
  // carries the remainder beyond double precision.
  o.rLo = w - std::fma(k, c, o.r - v);
  double z = o.z = o.r * o.r;
  // sin(r) is modelled as r + r*z*P and cos(r) as 1 + z*Q.
  o.P = std::fma(z, std::fma(z, std::fma(D(0x3EC71C97D22A73DD), z, D(0xBF2A01A00ED01EDE)),
                              D(0x3F8111111110E99D)),
                 D(0xBFC5555555555555));
  o.Q = std::fma(z, std::fma(z, std::fma(D(0x3EF9FFD7D9D749BC), z, D(0xBF56C16C075D73F8)),
                              D(0x3FA555555554E8D6)),
                 D(0xBFDFFFFFFFFFFFFC));
  return o;
}
inline void pi16Row(Pi16& o) {
  unsigned j = o.b & 15;
  o.S = vp::mathtab::kPi16SinTable[j];
  o.C = vp::mathtab::kPi16CosTable[j];
  // One word packs two small corrections: its low half, shifted up, is tS, while tC takes the
  // whole word, so the bits of tS remain in the tail of tC's significand.
  uint64_t w = vp::mathtab::kPi16TailTable[j];
  o.tC = D(w);
  o.tS = D(w << 32);
}
inline double sinPi16(const Pi16& p, double& h) {
  // h is the rounded S + r*C and eh its error; the remaining terms are summed before being added
  // to h. h is also handed back because sinCosHigh uses it as the sine factor that scales rLo in
  // the cosine.
  h = std::fma(p.r, p.C, p.S);
  double eh = std::fma(p.r, p.C, -(h - p.S));
  double A = std::fma(p.r, p.tC, eh), cr = p.C * p.r, d = std::fma(-p.r, p.S, p.C);
  double sq = p.S * p.Q, Bv = std::fma(d, p.rLo, p.tS), E = std::fma(cr, p.P, sq);
  return h + std::fma(p.z, E, Bv + A);
}

template <int L>
double sinHigh(double x) {
  if (nonFinite(x)) return special(x);
  double a = std::fabs(x);
  if (!(a <= (L == 4 ? 16777216.0 : kLimitHigh))) return sinLarge<L>(x);
  if constexpr (L <= 3) {
    Reduced r = reduceStep<L>(a);
    return flip(recon<L>(vp::mathtab::kSinAngleTable[r.j], r.th, r.thLo), sgn(x));
  } else {
    Pi16 p = reducePi16(x);
    // -0 reduces to the same t as +0, so its sign would be lost. Flipping bit 4 negates the result
    // without touching the row index.
    if (B(x) == 0x8000000000000000ull) p.b ^= 0x10;
    pi16Row(p);
    double h;
    return flip(sinPi16(p, h), (p.b >> 4) << 63);
  }
}

template <int L>
double cosHigh(double x) {
  if (nonFinite(x)) return special(x);
  if (!(std::fabs(x) <= (L == 4 ? 16777216.0 : kLimitHigh))) return cosLargeSigned<L>(x);
  if constexpr (L <= 3) {
    Reduced r = reduceStep<L>(x);
    return recon<L>(vp::mathtab::kCosAngleTable[r.j], r.th, r.thLo);
  } else {
    Pi16 p = reducePi16(x);
    pi16Row(p);
    // C - S*r equals h - eh, so eh is subtracted through g, together with the sine correction
    // times r.
    double h = std::fma(-p.S, p.r, p.C), hd = p.C - h, eh = std::fma(p.r, p.S, -hd);
    double f = std::fma(p.C, p.r, p.S), sr = p.S * p.r, cq = p.C * p.Q;
    double m = std::fma(-p.P, sr, cq), pp = std::fma(-f, p.rLo, p.tC);
    double g = std::fma(p.tS, p.r, eh);
    return flip(h + std::fma(m, p.z, pp - g), (p.b >> 4) << 63);
  }
}

template <int L>
double reconHighSinCos(const double* E, double th, double thLo, double sp, double cp) {
  double ca = E[1] + E[0];
  double d = mad<L>(-E[2], th, ca), l1 = mad<L>(d, thLo, E[3]), l2 = mad<L>(ca, sp, l1);
  double h1 = mad<L>(E[1], th, E[2]), m = mad<L>(E[0], th, h1);
  double e1 = mad<L>(E[0], th, h1 - m);
  double l4 = mad<L>(E[2], cp, l2 + e1);
  double e2 = mad<L>(E[1], th, E[2] - h1);
  return m + (e2 + l4);
}

template <int L>
std::pair<double, double> sinCosHigh(double x) {
  if (nonFinite(x)) return {special(x), special(x)};
  double a = std::fabs(x);
  using vp::mathtab::kSinAngleTable;
  bool large = !(a <= (L == 4 ? 16777216.0 : kLimitHigh));
  // Level 4 needs the 512-step tables only for large arguments; the lower levels use them for all
  // finite ones, and only the reduction differs.
  if (large || L <= 3) {
    Reduced r = large ? reduceLarge<L>(a, false) : reduceStep<L>(a);
    double sp, cp;
    thetaPolys<L>(r.th, sp, cp);
    double s = reconHighSinCos<L>(kSinAngleTable[r.j], r.th, r.thLo, sp, cp);
    double c = reconHighSinCos<L>(kSinAngleTable[(r.j + 128) & 511], r.th, r.thLo, sp, cp);
    return {flip(s, sgn(x)), c};
  }
  Pi16 p = reducePi16(x);
  pi16Row(p);
  double h, ys = sinPi16(p, h);
  double d = std::fma(-p.r, p.S, p.C);
  double ec = std::fma(p.r, p.S, -(p.C - d)), ec2 = std::fma(p.r, p.tS, ec);
  double G = std::fma(-p.rLo, h, p.tC) - ec2;
  double H = std::fma(-(p.S * p.r), p.P, p.C * p.Q);
  double yc = d + std::fma(H, p.z, G);
  uint64_t q = (p.b >> 4) << 63;
  return {flip(ys, q ^ (x == 0.0 ? sgn(x) : 0)), flip(yc, q)};
}

// --- Hyperbolic -----------------------------------------------------------------

// sinh vector paths (nullopt for the rare-case lanes).
template <int L>
std::optional<double> sinhHigh(double x) {
  uint64_t s = sgn(x);
  double a = std::fabs(x);
  if ((B(a) >> 32) > 0x4084EE33u) return std::nullopt;
  const double K16 = D(0x42F8000000000000);
  double t = mad<L>(a, D(0x3FF71547652B82FE), K16);
  // A multiple of 1/16 is replaced by zero, so for small a nothing is subtracted and r stays equal
  // to a.
  if (B(t) == B(K16) + 1) t = K16;
  unsigned j = B(t) & 15;
  // The shifter's spacing is 1/16, so j counts sixteenths and the bits above it, shifted by 48,
  // form a whole power of two in the exponent field. For a = 1, a*log2(e) = 1.4427 rounds to
  // 23/16, giving j = 7, a power of 1 and r = 0.0036.
  uint64_t M = (B(t) & ~uint64_t{15}) << 48;
  double f = t - K16;
  double r = mad<L>(-f, D(0x3D7CF79ABC9E3B3A), mad<L>(-f, D(0x3FE62E42FEFA0000), a));
  const auto& T = vp::mathtab::kSinhHalfPow2Table16;
  double P = D(B(T[0][j]) + M), PL = D(B(T[1][j]) + M), Mh = D(B(T[2][j]) - M);
  // Subtracting M from a smaller bit pattern would borrow through the exponent, so such a
  // negligible tail becomes zero.
  double Ml = (B(T[3][j]) & 0x7FFFFFFFFFFFFFFFull) < M ? 0.0 : D(B(T[3][j]) - M);
  // Dd and S act as sinh and cosh of the table point, and the result is Dd*cosh(r) + S*sinh(r). e
  // is the rounding error of P - Mh, folded into DL with the table tails.
  double Dd = P - Mh, S = P + Mh, e = Mh + (Dd - P), DL = (PL - e) - Ml;
  double r2 = r * r;
  const double c3 = D(0x3FC5555555555CA6), c5 = D(0x3F8111110EDC6EDA), c7 = D(0x3F2A026D06015EC6);
  const double c2 = 0.5, c4 = D(0x3FA5555555554B4C), c6 = D(0x3F56C16C1902580B),
               c8 = D(0x3EFA01AC1B806259);
  double p = r2 * mad<L>(mad<L>(c7, r2, c5), r2, c3);
  double q = mad<L>(mad<L>(mad<L>(c8, r2, c6), r2, c4), r2, c2);
  double cm = r2 * q, res;
  if constexpr (L >= 3) {
    res = Dd + std::fma(std::fma(p, r, r), S, std::fma(cm, Dd, DL));
  } else {
    double rS = r * S;
    res = Dd + (rS + ((DL + p * rS) + cm * Dd));
  }
  return D(B(res) | s);
}

template <int L>
std::optional<double> sinhMedium(double x) {
  uint64_t s = sgn(x);
  double a = std::fabs(x);
  if ((B(a) >> 32) > 0x40861D99u) return std::nullopt;
  const double K = D(0x42C8000000000000);
  double t = mad<L>(a, D(0x3FF71547652B82FE), K);
  unsigned j = B(t) & 127;
  uint64_t M = (B(t) & ~uint64_t{127}) << 45;
  double f = t - K;
  double r = mad<L>(-f, D(0x3D7CF79ABC9E3B3A), mad<L>(-f, D(0x3FE62E42FEFA0000), a));
  const double* row = vp::mathtab::kSinhSplitPow2Table128[j];
  // row[1] is scaled both up and down by the power of two, while As belongs only to the growing
  // exponential and so enters the difference and the sum with the same sign.
  double Ps = D(B(row[1]) + M), Ms = D(B(row[1]) - M), As = D(B(row[0]) + M);
  double Dd = (Ps - Ms) + As, S = As + (Ps + Ms);
  double r2 = r * r;
  const double c2 = D(0x3FDFFFFFFFFFFDBD), c4 = D(0x3FA55555CF16D299),
               c3 = D(0x3FC55555555554AD), c5 = D(0x3F8111115712F425);
  double res;
  if constexpr (L >= 3) {
    double sh = std::fma(r2 * std::fma(c5, r2, c3), r, r), cm = r2 * std::fma(c4, r2, c2);
    res = Dd + std::fma(sh, S, cm * Dd);
  } else {
    double sh = r + (((c5 * r2 + c3) * r2) * r), cm = r2 * (c4 * r2 + c2);
    res = Dd + ((cm * Dd) + (sh * S));
  }
  return D(B(res) | s);
}

// tanh, Medium form (and Fast below level 4; Fast = true selects the
// level-4 Fast form of degree 10). nullopt for the special lanes.
template <int L, bool Fast = false>
std::optional<double> tanhMedium(double x) {
  int64_t h = static_cast<int64_t>(B(x) >> 32) & 0xFFFFFFFF;
  double a = std::fabs(x), y;
  auto clamp = [](int64_t d, int64_t hi) { return d < 0 ? 0 : (d > hi ? hi : d); };
  if constexpr (L <= 3) {
    // Rejects infinity and NaN, and also finite values from 1.125 * 2^1023 up, because the masked
    // high word is compared with that of 2^1023.
    if ((h & 0x7FFE0000) > 0x7FE00000) return std::nullopt;
    // Exponent plus three significand bits give eight intervals per binade, clamped to rows 0 to
    // 59. For |x| = 1, (0x3FF00000 - 0x3FBE0000) >> 17 = 25. Everything below 0.125 shares row 0,
    // and everything from 20 up shares row 59.
    const double* row = vp::mathtab::kTanhPolyRows[clamp((h & 0x7FFE0000) - 0x3FBE0000, 0x00760000) >> 17];
    double v = a + row[12];
    y = row[11];
    for (int i = 9; i >= 0; --i) y = mad<L>(y, v, row[i + 1]);
  } else {
    if ((h & 0x7FF80000) > 0x7FE00000) return std::nullopt;
    // Only one significand bit is kept here, giving two intervals per binade and 16 columns
    // entries; |x| = 1 selects entry 6.
    int64_t q = clamp((h & 0x7FF80000) - 0x3FC00000, 0x00780000) >> 19;
    auto col = [q](int c) { return vp::mathtab::kTanhPolyColumns[c][q]; };
    double v = a - col(0);
    int top = Fast ? 10 : 16;
    y = col(2 + top);
    for (int i = top - 1; i >= 1; --i) y = std::fma(y, v, col(2 + i));
    // The constant term sits in col(1), while power i comes from col(2 + i), so the last step
    // stands outside the loop.
    y = std::fma(y, v, col(1));
  }
  return D(B(y) | sgn(x));
}

}  // namespace trigmodel
