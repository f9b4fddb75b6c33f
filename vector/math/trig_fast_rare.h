/*
 * Evaluates sine and cosine for one element at a time. A call first settles NaN and infinities,
 * then reduce turns the argument into a remainder in two parts and a count of quarter periods.
 * finalParts splits the remainder into steps of pi/32 and a small rest, and combine joins the
 * polynomials of that rest with one table row. The count and the step together form the row index,
 * so cosine is the sine path started 16 rows further on. The low parts are carried to the last
 * sum, which makes the order of the additions part of the result.
 */
#pragma once
// Scalar routine of the Fast sine, cosine and sine-cosine kernels for the
// arguments their vector path leaves out: NaN, infinities and magnitudes
// beyond its range. A two-step reduction by pi/2 below 2^30, a table of 4/pi
// in 25-bit chunks above, then a 64-row angle table.
#include "vector/math/trig_simd.h"
#include "vector/math/trig_tables.h"

namespace vp::VP_NS::vm {
namespace fastrare {

// Levels 0 to 2 round every step; level 3 fuses where noted; level 4 rounds
// every step of the reduction but combines in its own order.
inline constexpr bool kFuse = kLevel == 3;

inline constexpr double kS = dbl(0x4338000000000000), kFourOverPi = dbl(0x3FF45F306DC9C883);
// pi/4 in five parts. The first four end in at least 32 zero bits, so their products with h, an
// even count below 2^31, are exact.
inline constexpr double kD1 = dbl(0x3FE921FA00000000), kD2 = dbl(0x3EA5444300000000),
                        kD3 = dbl(0xBD373DCA00000000), kD4 = dbl(0xBBF3B39A00000000),
                        kD5 = dbl(0x3A845C06E0E68948);
inline constexpr double kSplit = dbl(0x4198000000000000);
inline constexpr double kQuarterPiHi = dbl(0x3FE921FB40000000),
                        kQuarterPiLo = dbl(0x3E64442D18469899);
inline constexpr double kThirtyTwoOverPi = dbl(0x40245F306DC9C883);
inline constexpr double kQ1 = dbl(0x3FB921FB54400000), kQ2 = dbl(0x3D90B4611A600000),
                        kQ3 = dbl(0x3B63198A2E037073);
inline constexpr double kS1 = dbl(0xBFC5555555555555), kS2 = dbl(0x3F81111111111111),
                        kS3 = dbl(0xBF2A01A01A01A01A), kS4 = dbl(0x3EC71DE3A556C734);
inline constexpr double kK1 = dbl(0xBFE0000000000000), kK2 = dbl(0x3FA5555555555555),
                        kK3 = dbl(0xBF56C16C16C16C17), kK4 = dbl(0x3EFA01A01A01A01A);

inline double fromU(uint64_t b) { return std::bit_cast<double>(b); }
inline uint64_t toU(double d) { return std::bit_cast<uint64_t>(d); }

// Reduced argument a + d (low part) plus a quarter-period count c.
struct Reduced {
  // a + d is the signed remainder in radians. c may wrap modulo 2^32, since the row index is taken
  // modulo 64.
  double a, d;
  uint32_t c;
};

inline Reduced reduceModerate(double ax, double sigma, bool negative) {
  double y = ax * kFourOverPi;
  uint32_t g = static_cast<uint32_t>(y);
  // Rounds the count of pi/4 up to even, so that h*pi/4 is the nearest multiple of pi/2. For ax =
  // 4: y = 5.09, g = 5, h = 6, q = 3 and the remainder is 4 - 4.712 = -0.712.
  double h = static_cast<double>(g + (g & 1u));
  double t1 = kFuse ? sfma(-h, kD1, ax) : ax - h * kD1;
  double hD2 = h * kD2;
  double t2 = t1 - hD2;
  // Recovers what the rounded subtraction lost, to be carried into lo; algebraic simplification
  // would cancel it to zero.
  double e1 = (t1 - t2) - hD2;
  double hD3 = h * kD3;
  double t3 = t2 - hD3;
  double e2 = (t2 - t3) - hD3;
  double e12 = e1 + e2;
  double t4 = t3 + e12;
  double acc = e12 + (t3 - t4);
  double hD4 = h * kD4;
  double t5 = t4 - hD4;
  acc = acc + ((t4 - t5) - hD4);
  double lo = kFuse ? sfma(-h, kD5, acc) : acc - h * kD5;
  double hi = t5;
  uint32_t q = (g + 1u) >> 1;
  uint32_t c = negative ? 0u - q : q;
  double a0 = hi * sigma;
  double l = sigma * lo;
  double A = a0 + l;
  double d = (a0 - A) + l;
  return {A, d, c};
}

// err is the exact rounding error when |u| >= |v|, so the order of the arguments matters.
inline void twoSum(double u, double v, double& s, double& err) {
  s = u + v;
  err = (u - s) + v;
}

inline Reduced reduceHuge(double ax, int e, double sigma, bool negative) {
  double X = fromU(toU(ax) - (uint64_t{200} << 52));
  // Selects the first chunk. 83886 / 2^21 is just under 1/25, so m runs from 1 to 25: e = 1077
  // gives B = 0, m = 25, and e = 1078 gives B = 1, m = 1. The largest finite exponent gives B =
  // 39, so R[8] reads entry 47.
  int32_t B = ((e - 1052) * 83886) >> 21;
  int32_t m = (e - 1052) - 25 * B;
  // Xh keeps the 26 leading bits and Xl the other 27, so a product with a 25-bit chunk fits a
  // double exactly.
  double Xh = fromU(toU(X) & ~((uint64_t{1} << 27) - 1));
  double Xl = X - Xh;
  const double* R = ::vp::mathtab::kFourOverPiChunks + B;
  double s1, err1;
  twoSum(Xl * R[0], Xh * R[1], s1, err1);
  // I1 is dropped without reaching N, so it must hold whole turns, that is multiples of 8 in units
  // of pi/4.
  double I1 = fromU(toU(s1 + err1) & ~((uint64_t{1} << (38 - m)) - 1));
  double f1 = s1 - I1;
  double f2, err2, f3, err3;
  twoSum(f1, Xl * R[1], f2, err2);
  twoSum(f2, Xh * R[2], f3, err3);
  double E = (err1 + err2) + err3;
  double est = ((f3 + E) + Xl * R[2]) + Xh * R[3];
  int64_t nEst = static_cast<int64_t>(est);
  uint32_t N = static_cast<uint32_t>(nEst);
  double I2 = static_cast<double>(nEst);
  double g1 = f3 - I2;
  double g2, eps;
  twoSum(g1, E, g2, eps);
  double E2 = eps;
  // An odd N is rounded up to even, as in q below, so the fraction drops by 1: 5.3 gives N = 5, g3
  // = -0.7, q = 3.
  double g3 = g2 + ((N & 1u) ? -1.0 : 0.0);
  double W56 = kFuse ? sfma(Xl, R[5], Xh * R[6]) : Xl * R[5] + Xh * R[6];
  double W67 = kFuse ? sfma(Xl, R[6], Xh * R[7]) : Xl * R[6] + Xh * R[7];
  double W78 = kFuse ? sfma(Xl, R[7], Xh * R[8]) : Xl * R[7] + Xh * R[8];
  double g4, g5, g6, g7, g8, g9, g10, g11;
  twoSum(g3, Xl * R[2], g4, eps);
  double E3 = E2 + eps;
  twoSum(g4, Xh * R[3], g5, eps);
  double E4 = E3 + eps;
  twoSum(g5, Xl * R[3], g6, eps);
  double E5 = E4 + eps;
  twoSum(g6, Xh * R[4], g7, eps);
  double E6 = E5 + eps;
  twoSum(g7, Xl * R[4], g8, eps);
  double E7 = E6 + eps;
  twoSum(g8, Xh * R[5], g9, eps);
  double E8 = E7 + eps;
  twoSum(g9, W56, g10, eps);
  double E9 = E8 + eps;
  twoSum(g10, W67, g11, eps);
  double E10 = E9 + eps;
  double g12 = g11 + W78;
  // Cuts g12 to about 26 leading bits so that Rh * kQuarterPiHi is exact; the rest goes into Rl.
  double K = g12 * kSplit;
  double Rh = (g12 + K) - K;
  double Rl = (g11 - Rh) + W78;
  double L = E10 + Rl;
  double hi = Rh * kQuarterPiHi;
  double lo = kFuse ? sfma(kQuarterPiHi, L, (L + Rh) * kQuarterPiLo)
                    : kQuarterPiHi * L + (L + Rh) * kQuarterPiLo;
  double A0 = hi + lo;
  double a = A0 * sigma;
  double d = sigma * (lo + (hi - A0));
  uint32_t q = (N + 1u) >> 1;
  return {a, d, negative ? 0u - q : q};
}

// Shared part of Final: quarter-step index, remainder and polynomials.
struct FinalParts {
  // ps approximates sin(r) - r and pc cos(r) - 1; corr holds the low part of the remainder that r
  // leaves out.
  double r, r1, kf, ps, pc, corr;
  uint32_t k;
};

inline FinalParts finalParts(double a, double d, bool sincosForm) {
  FinalParts f;
  double t = kFuse ? sfma(a, kThirtyTwoOverPi, kS) : a * kThirtyTwoOverPi + kS;
  // The low bits of t hold the nearest step in two's complement, so a negative k also indexes
  // correctly.
  f.k = static_cast<uint32_t>(toU(t));
  f.kf = t - kS;
  f.r1 = kFuse ? sfma(-f.kf, kQ1, a) : a - f.kf * kQ1;
  double kQ2v = f.kf * kQ2;
  f.r = f.r1 - kQ2v;
  double r = f.r, z = r * r;
  if constexpr (kFuse) {
    f.ps = ((sfma(sfma(sfma(kS4, z, kS3), z, kS2), z, kS1)) * z) * r;
    f.pc = sfma(sfma(sfma(kK4, z, kK3), z, kK2), z, kK1) * z;
    double rl = (f.r1 - r) - kQ2v;
    f.corr = sfma(-f.kf, kQ3, rl) + d;
  } else {
    f.ps = ((((kS4 * z + kS3) * z + kS2) * z + kS1) * z) * r;
    f.pc = (((kK4 * z + kK3) * z + kK2) * z + kK1) * z;
    if (kLevel == 4)
      f.corr = (((f.r1 - r) - kQ2v) - f.kf * kQ3) + d;
    else
      f.corr = ((r - f.kf * kQ3) - r) + d;
  }
  (void)sincosForm;
  return f;
}

// sin of (row angle + r) from one row of the angle table.
inline double combine(const FinalParts& f, uint32_t j, bool sincosForm) {
  // Uses sin(t + r) = S + S(cos r - 1) + C(r + (sin r - r)), with S = T1 + T2 and C = T0 + T3;
  // corr is weighted by the slope C - r*S.
  const double* T = ::vp::mathtab::kFastAngleTable[j & 63u];
  double T0 = T[0], T1 = T[1], T2 = T[2], T3 = T[3];
  double C = T0 + T3;
  double r = f.r;
  if constexpr (kLevel <= 2) {
    if (!sincosForm) {
      double E = f.ps * C + f.pc * T1;
      double U = T1 + T3 * r;
      double V = U + T0 * r;
      double acc = E + T3 * r;
      acc = acc + T0 * r;
      // Adding and removing U, then V, is not a no-op: each pair rounds acc at the magnitude of
      // that sum, so reassociation would change result bits.
      acc = acc + U;
      acc = acc - U;
      acc = acc + V;
      acc = acc - V;
      acc = acc + f.corr * (C - r * T1);
      acc = acc + T2;
      return acc + T1;
    }
    double U = T1 + T3 * r;
    double V = U + T0 * r;
    double eU = T3 * r + (T1 - U);
    double eV = T0 * r + (U - V);
    double E = C * f.ps + T1 * f.pc;
    double K = (C - T1 * r) * f.corr + T2;
    return V + (((E + K) + eU) + eV);
  } else {
    double U = T3 * r + T1;
    double V = T0 * r + U;
    double eU = (T1 - U) + T3 * r;
    double eV = T0 * r + (U - V);
    double acc;
    if constexpr (kLevel == 3) {
      double Cm = sfma(-r, T1, C);
      acc = sfma(f.corr, Cm, T2);
      acc = acc + eU;
      acc = acc + eV;
      acc = sfma(f.ps, C, acc);
      acc = sfma(f.pc, T1, acc);
    } else {
      acc = f.corr * (C - r * T1) + T2;
      acc = acc + eU;
      acc = acc + eV;
      acc = acc + f.ps * C;
      acc = acc + f.pc * T1;
    }
    return V + acc;
  }
}

// Non-finite arguments: 19 for an infinity (default NaN), 0 for a NaN.
inline bool nonFinite(double x, double& r, int32_t& st) {
  uint64_t b = toU(x);
  if ((b & 0x7FF0000000000000ull) != 0x7FF0000000000000ull) return false;
  if ((b & 0x000FFFFFFFFFFFFFull) == 0) {
    r = x * 0.0;
    st = status::kDomain;
  } else {
    r = x * x;
    st = 0;
  }
  return true;
}

inline Reduced reduce(double x) {
  uint64_t b = toU(x);
  int e = static_cast<int>((b >> 52) & 0x7FF);
  bool negative = (b >> 63) != 0;
  double sigma = negative ? -1.0 : 1.0;
  double ax = fromU(b & kAbsBits);
  // Below 2^30 the count of pi/4 stays under 1.4e9 and fits the 32-bit g.
  return e <= 1052 ? reduceModerate(ax, sigma, negative) : reduceHuge(ax, e, sigma, negative);
}

// Row offset 0: sine, 16: cosine.
template <uint32_t Offset>
inline int32_t rareCase(const double* x, double* out) {
  int32_t st = 0;
  if (nonFinite(*x, *out, st)) return st;
  Reduced red = reduce(*x);
  // With x = 5 for easy numbers: c = 3, a = 0.288, k = 3, so sine uses row 51 and cosine row 67,
  // which wraps to 3. The rest r is -0.007 in both cases.
  FinalParts f = finalParts(red.a, red.d, false);
  *out = combine(f, 16u * red.c + f.k + Offset, false);
  return 0;
}

inline int32_t rareCaseSinCos(const double* x, double* s, double* c) {
  int32_t st = 0;
  double r;
  if (nonFinite(*x, r, st)) {
    *s = r;
    *c = r;
    return st;
  }
  Reduced red = reduce(*x);
  FinalParts f = finalParts(red.a, red.d, true);
  // One reduction serves both results, which differ just in the row.
  uint32_t j = 16u * red.c + f.k;
  *s = combine(f, j, true);
  *c = combine(f, j + 16u, true);
  return 0;
}

}  // namespace fastrare
}  // namespace vp::VP_NS::vm
