// Hyperbolic cosine and tangent. cosh: one reduction of |x| by ln2/N, a table
// of 2^(+-j/N)/2 scaled by integer addition to the exponent fields, short
// polynomials for sinh r and cosh r - 1. tanh: a piecewise polynomial in
// |x| - center chosen from the exponent and the leading mantissa bits.
#include "vector/math/hyperbolic_tables.h"
#include "vector/math/trig_kernels.h"
#include "vector/math/trig_simd.h"

namespace vp::VP_NS {
VM_TRIG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;

constexpr uint64_t kExpField = 0x7FF0000000000000ull;
constexpr double kLog2e = dbl(0x3FF71547652B82FE);
constexpr double kK128 = dbl(0x42C8000000000000), kK256 = dbl(0x42B8000000000000),
                 kK16 = dbl(0x42F8000000000000);
constexpr double kLn2HiH = dbl(0x3FE62E42FEFA0000), kLn2LoH = dbl(0x3D7CF79ABC9E3B3A);
constexpr double kLn2HiMF = dbl(0x3FE62E42FEFC0000), kLn2LoMF = dbl(0xBDAC610CA86C3899);
// P-High c2..c5, P-Medium c2..c4, P-4 c2..c7.
constexpr double kPH2 = dbl(0x3FDFFFFFFFFFFF58), kPH3 = dbl(0x3FC55555555555E6),
                 kPH4 = dbl(0x3FA55555ACCA171D), kPH5 = dbl(0x3F81111121A1CF67);
constexpr double kPM2 = dbl(0x3FDFFFFFFFFFFDBD), kPM3 = dbl(0x3FC5555570813E14),
                 kPM4 = dbl(0x3FA55555CF16D299);
constexpr double kP42 = dbl(0x3FE0000000000004), kP43 = dbl(0x3FC5555555555543),
                 kP44 = dbl(0x3FA5555555484F37), kP45 = dbl(0x3F81111111286A0C),
                 kP46 = dbl(0x3F56C183DA08F116), kP47 = dbl(0x3F2A018D76DA03DA);

inline VD addBits(VD v, VU m) { return fromBits(bits(v) + m); }
inline VD subBits(VD v, VU m) { return fromBits(bits(v) - m); }

// Lanes with |x| >= 707.7001953125, infinities and NaN.
inline VI coshSpecial(VD a) { return (VI)((bits(a) >> 32) >= 0x40861D9Aull); }

// r = a - f*ln2 in two steps (fused at levels 3 and 4).
inline VD reduceLn2(VD a, VD f, double hi, double lo) {
  if constexpr (kFused) return vfma(-f, splat(lo), vfma(-f, splat(hi), a));
  else return (a - f * hi) - f * lo;
}

VM_BODY VD coshHighBody(VD x, VI& special) {
  VD a = vabs(x);
  special = coshSpecial(a);
  if constexpr (kLevel <= 3) {
    VD t = kFused ? vfma(a, splat(kLog2e), splat(kK128)) : a * kLog2e + kK128;
    VU j = bits(t) & 127u;
    VU M = (bits(t) << 45) & kExpField;
    VD f = t - kK128;
    VD r = reduceLn2(a, f, kLn2HiH, kLn2LoH);
    const double* base = &::vp::mathtab::kCoshHalfPow2Table128[0][0];
    VU o = j * 3u;
    VD H = gatherD(base, o), L = gatherD(base, o + 1u), N = gatherD(base, o + 2u);
    VD Hs = addBits(H, M), Ls = addBits(L, M), Ns = subBits(N, M);
    VD r2 = r * r;
    VD S = Hs + Ns, D = Hs - Ns;
    if constexpr (kFused) {
      VD u = r2 * vfma(splat(kPH5), r2, splat(kPH3));
      VD cm = r2 * vfma(splat(kPH4), r2, splat(kPH2));
      VD sh = vfma(u, r, r);
      VD q = vfma(cm, S, Ls);
      q = vfma(sh, D, q);
      return Hs + (Ns + q);
    } else {
      VD u = (kPH5 * r2 + kPH3) * r2;
      VD cm = r2 * (kPH4 * r2 + kPH2);
      VD sh = r + u * r;
      VD q = Ls + S * cm;
      q = q + D * sh;
      return Hs + (Ns + q);
    }
  } else {
    VD t = vfma(a, splat(kLog2e), splat(kK16));
    VU j = bits(t) & 15u;
    VU M = (bits(t) << 48) & kExpField;
    VD f = t - kK16;
    VD r = reduceLn2(a, f, kLn2HiH, kLn2LoH);
    VD H = lookup16(::vp::mathtab::kCoshHalfPow2Table16[0], j);
    VD L = lookup16(::vp::mathtab::kCoshHalfPow2Table16[1], j);
    VD N = lookup16(::vp::mathtab::kCoshHalfPow2Table16[2], j);
    VD Hs = addBits(H, M), Ls = addBits(L, M), Ns = subBits(N, M);
    VD r2 = r * r;
    VD u = r2 * vfma(vfma(splat(kP47), r2, splat(kP45)), r2, splat(kP43));
    VD cm = r2 * vfma(vfma(splat(kP46), r2, splat(kP44)), r2, splat(kP42));
    VD sh = vfma(u, r, r);
    VD S = Hs + Ns, D = Hs - Ns;
    VD q = vfma(cm, S, Ls);
    q = vfma(sh, D, q);
    return Hs + (Ns + q);
  }
}

// Medium (and, below level 4, Fast) cosh.
template <bool Fast>
VM_BODY VD coshMediumBody(VD x, VI& special) {
  VD a = vabs(x);
  special = coshSpecial(a);
  if constexpr (kLevel <= 3) {
    VD t = kFused ? vfma(a, splat(kLog2e), splat(kK256)) : a * kLog2e + kK256;
    VU j = bits(t) & 255u;
    VU M = (bits(t) << 44) & kExpField;
    VD f = t - kK256;
    VD r = reduceLn2(a, f, kLn2HiMF, kLn2LoMF);
    VD T = gatherD(::vp::mathtab::kCoshHalfPow2Table256, j);
    VD Tm = gatherD(::vp::mathtab::kCoshHalfPow2Table256, 256u - j);
    VD Hs = addBits(T, M);
    VD Ns = fromBits(bits(Tm) - M - 0x0010000000000000ull);
    VD r2 = r * r;
    VD S = Hs + Ns, D = Hs - Ns;
    if constexpr (kFused) {
      VD sh = vfma(kPM3 * r2, r, r);
      VD cm = r2 * vfma(splat(kPM4), r2, splat(kPM2));
      return S + vfma(cm, S, D * sh);
    } else {
      VD sh = r + (kPM3 * r2) * r;
      VD cm = r2 * (kPM4 * r2 + kPM2);
      return S + (D * sh + cm * S);
    }
  } else {
    VD t = vfma(a, splat(kLog2e), splat(kK16));
    VU j = bits(t) & 15u;
    VU M = (bits(t) << 48) & kExpField;
    VD f = t - kK16;
    VD r = reduceLn2(a, f, kLn2HiMF, kLn2LoMF);
    VD H = lookup16(::vp::mathtab::kCoshHalfPow2Table16[0], j);
    VD N = lookup16(::vp::mathtab::kCoshHalfPow2Table16[2], j);
    VD Hs = addBits(H, M), Ns = subBits(N, M);
    VD r2 = r * r;
    VD u, cm;
    if constexpr (Fast) {
      u = r2 * vfma(splat(kP45), r2, splat(kP43));
      cm = r2 * vfma(splat(kP44), r2, splat(kP42));
    } else {
      u = r2 * vfma(vfma(splat(kP47), r2, splat(kP45)), r2, splat(kP43));
      cm = r2 * vfma(vfma(splat(kP46), r2, splat(kP44)), r2, splat(kP42));
    }
    VD sh = vfma(u, r, r);
    VD S = Hs + Ns, D = Hs - Ns;
    VD w = vfma(cm, S, S);
    return vfma(sh, D, w);
  }
}

// Scalar e^|x|/2 of the cosh and sinh rare cases: |x| = (64 m + j) ln2/64
// + r, then 2^(j/64) (1 + r + r^2 g(r)) 2^(m-1), scaled in two steps at the
// top of the range.
constexpr double kRareInvLn2_64 = dbl(0x40571547652B82FE), kRareShift = dbl(0x4338000000000000);
constexpr double kRareHi = dbl(0x3F862E42FEFA0000), kRareLo = dbl(0x3D1CF79ABC9E3B3A);
constexpr bool kRareFuse = kLevel == 3;

inline double halfExpOfReduced(double r, uint32_t k) {
  constexpr double d2 = dbl(0x3FE0000000000000), d3 = dbl(0x3FC55555555548F8),
                   d4 = dbl(0x3FA5555555558FCC), d5 = dbl(0x3F8111123AAF20D3),
                   d6 = dbl(0x3F56C16A1C2A3FFD);
  const double* row = ::vp::mathtab::kCoshPow2Table64[k & 63u];
  double v;
  if constexpr (kRareFuse) {
    double g = sfma(sfma(sfma(sfma(d6, r, d5), r, d4), r, d3), r, d2);
    double e1 = sfma(g * r, r, r);
    v = sfma(e1, row[0], row[1]) + row[0];
  } else {
    double g = (((d6 * r + d5) * r + d4) * r + d3) * r + d2;
    double e1 = (g * r) * r + r;
    v = (e1 * row[0] + row[1]) + row[0];
  }
  uint64_t E = ((k >> 6) + 1022u) & 0x7FFu;
  return E <= 2046 ? v * std::bit_cast<double>(E << 52)
                   : (v * std::bit_cast<double>((E - 1) << 52)) * 2.0;
}

// e^|x|/2 for the lanes the vector path leaves out; 12 on overflow.
int32_t coshRareCase(const double* xp, double* result) {
  double x = *xp;
  uint64_t b = std::bit_cast<uint64_t>(x);
  if ((b & kExpField) == kExpField) {
    *result = x * x;
    return 0;
  }
  double a = std::bit_cast<double>(b & kAbsBits);
  if (!(a < dbl(0x408633CE8FB9F87E))) {
    volatile double big = dbl(0x7FEFFFFFFFFFFFFF);
    *result = big * big;
    return 12;
  }
  double t = a * kRareInvLn2_64 + kRareShift;
  uint32_t k = static_cast<uint32_t>(std::bit_cast<uint64_t>(t));
  double f = t - kRareShift;
  double r = (a - f * kRareHi) - f * kRareLo;  // unfused at every level
  *result = halfExpOfReduced(r, k);
  return 0;
}

// --- sinh ---------------------------------------------------------------------

constexpr double kK16Next = dbl(0x42F8000000000001);
// Odd c3, c5, c7 and even c2 (= 1/2), c4, c6, c8 of the High polynomials;
// c2..c5 of the Medium ones.
constexpr double kSH3 = dbl(0x3FC5555555555CA6), kSH5 = dbl(0x3F8111110EDC6EDA),
                 kSH7 = dbl(0x3F2A026D06015EC6);
constexpr double kCH2 = dbl(0x3FE0000000000000), kCH4 = dbl(0x3FA5555555554B4C),
                 kCH6 = dbl(0x3F56C16C1902580B), kCH8 = dbl(0x3EFA01AC1B806259);
constexpr double kCM2 = dbl(0x3FDFFFFFFFFFFDBD), kCM4 = dbl(0x3FA55555CF16D299);
constexpr double kSM3 = dbl(0x3FC55555555554AD), kSM5 = dbl(0x3F8111115712F425);

VM_BODY VD sinhHighBody(VD x, VI& special) {
  VU s = signOf(x);
  VD a = xorBits(x, s);
  special = (VI)((bits(a) >> 32) > 0x4084EE33ull);
  VD t = kFused ? vfma(a, splat(kLog2e), splat(kK16)) : a * kLog2e + kK16;
  // k = 1 folds into k = 0: no lane needs a separate small-argument path.
  t = select((VI)(bits(t) == bits(splat(kK16Next))), splat(kK16), t);
  VU j = bits(t) & 15u;
  VU M = (bits(t) & ~VU{} << 4) << 48;
  VD f = t - kK16;
  VD r = reduceLn2(a, f, kLn2HiH, kLn2LoH);
  namespace tab = ::vp::mathtab;
  VD P = addBits(lookup16(tab::kSinhHalfPow2Table16[0], j), M);
  VD PL = addBits(lookup16(tab::kSinhHalfPow2Table16[1], j), M);
  VD Mh = subBits(lookup16(tab::kSinhHalfPow2Table16[2], j), M);
  VD ML = lookup16(tab::kSinhHalfPow2Table16[3], j);
  // A low part whose exponent is below k div 16 would wrap; it is dropped.
  VD Ml = select((VI)((bits(ML) & kAbsBits) < M), splat(0.0), subBits(ML, M));
  VD D = P - Mh;
  VD S = P + Mh;
  VD e = Mh + (D - P);
  VD DL = (PL - e) - Ml;
  VD r2 = r * r;
  VD result;
  if constexpr (kFused) {
    VD p = r2 * vfma(vfma(splat(kSH7), r2, splat(kSH5)), r2, splat(kSH3));
    VD q = vfma(vfma(vfma(splat(kCH8), r2, splat(kCH6)), r2, splat(kCH4)), r2, splat(kCH2));
    VD cm = r2 * q;
    VD sh = vfma(p, r, r);
    VD w = vfma(cm, D, DL);
    result = D + vfma(sh, S, w);
  } else {
    VD rS = r * S;
    VD p = ((kSH7 * r2 + kSH5) * r2 + kSH3) * r2;
    VD q = ((kCH8 * r2 + kCH6) * r2 + kCH4) * r2 + kCH2;
    VD cm = r2 * q;
    result = D + (rS + ((DL + p * rS) + cm * D));
  }
  return fromBits(bits(result) | s);
}

// Medium (and level-3 Fast) sinh: rows of 2^(j/128)/2 - 2^(-j/128)/2 and
// 2^(-j/128)/2.
VM_BODY VD sinhMediumBody(VD x, VI& special) {
  VU s = signOf(x);
  VD a = xorBits(x, s);
  special = (VI)((bits(a) >> 32) > 0x40861D99ull);
  VD t = kFused ? vfma(a, splat(kLog2e), splat(kK128)) : a * kLog2e + kK128;
  VU j = bits(t) & 127u;
  VU M = (bits(t) & ~VU{} << 7) << 45;
  VD f = t - kK128;
  VD r = reduceLn2(a, f, kLn2HiH, kLn2LoH);
  const double* base = &::vp::mathtab::kSinhSplitPow2Table128[0][0];
  VD A = gatherD(base, j << 1), N = gatherD(base, (j << 1) + 1u);
  VD Ps = addBits(N, M), Ms = subBits(N, M), As = addBits(A, M);
  VD D = (Ps - Ms) + As;
  VD S = As + (Ps + Ms);
  VD r2 = r * r;
  VD result;
  if constexpr (kFused) {
    VD sh = vfma(r2 * vfma(splat(kSM5), r2, splat(kSM3)), r, r);
    VD cm = r2 * vfma(splat(kCM4), r2, splat(kCM2));
    result = D + vfma(sh, S, cm * D);
  } else {
    VD sh = r + (((kSM5 * r2 + kSM3) * r2) * r);
    VD cm = r2 * (kCM4 * r2 + kCM2);
    result = D + ((cm * D) + (sh * S));
  }
  return fromBits(bits(result) | s);
}

// sign(x) e^|x|/2 for the lanes beyond the vector path; 12 on overflow.
int32_t sinhRareCase(const double* xp, double* result) {
  double x = *xp;
  uint64_t b = std::bit_cast<uint64_t>(x);
  if ((b & kExpField) == kExpField) {
    *result = x + x;
    return 0;
  }
  double a = std::bit_cast<double>(b & kAbsBits);
  if (!(a < dbl(0x408633CE8FB9F87E))) {
    volatile double big = dbl(0x7FEFFFFFFFFFFFFF);
    *result = x * big;
    return 12;
  }
  double t = kRareFuse ? sfma(a, kRareInvLn2_64, kRareShift) : a * kRareInvLn2_64 + kRareShift;
  uint32_t k = static_cast<uint32_t>(std::bit_cast<uint64_t>(t));
  double f = t - kRareShift;
  double r = kRareFuse ? sfma(-f, kRareHi, a) - f * kRareLo : (a - f * kRareHi) - f * kRareLo;
  double y = halfExpOfReduced(r, k);
  *result = std::bit_cast<double>((std::bit_cast<uint64_t>(y) & kAbsBits) | (b & kSignBit));
  return 0;
}

// --- tanh ---------------------------------------------------------------------

inline VI upperWord(VD x) { return (VI)(bits(x) >> 32) & 0xFFFFFFFFll; }

// Special lanes: NaN, infinities and huge magnitudes; the tiny test adds
// |x| < 2^-512 for the split-form High kernel.
template <bool Tiny>
inline VI tanhSpecial(VI h) {
  if constexpr (kLevel == 4) return (VI)((h & 0x7FF80000ll) > 0x7FE00000ll);
  VI s = (VI)((h & 0x7FFE0000ll) > 0x7FE00000ll);
  if constexpr (Tiny) s |= (VI)((h & 0x7FFE0000ll) < 0x1FF00000ll);
  return s;
}

inline VI clampIndex(VI d, int64_t hi) {
  const VI zero = {};
  const VI top = zero + hi;
  d = d < zero ? zero : d;
  return d > top ? top : d;
}

double tanhSpecialValue(double x) {
  uint64_t b = std::bit_cast<uint64_t>(x);
  uint64_t e = (b >> 52) & 0x7FF;
  double one = (b >> 63) ? -1.0 : 1.0;
  if (e == 0x7FF) return (b & 0x000FFFFFFFFFFFFFull) ? x + x : one;
  if (e == 0x7FE) return one;
  double t = 1 + x;
  return x * t;
}

int32_t tanhRareCase(const double* x, double* r) {
  *r = tanhSpecialValue(*x);
  return 0;
}

// Coefficient i (0 = c0lo, 1 = c0, 2.. = c1..c10, 12 = s) of each lane's row.
struct Rows {
  VU offset;
  VD word(int w) const {
    return gatherD(&::vp::mathtab::kTanhPolyRows[0][0], offset + static_cast<uint64_t>(w));
  }
};

// Slot form: 0 Medium/Fast (4.1), 1 High.
template <int Form>
VM_BODY VD tanhRowsBody(VD x, VI& special) {
  VI h = upperWord(x);
  special = tanhSpecial<Form == 1 && kLevel <= 2>(h);
  VD a = vabs(x);
  VI k = clampIndex((h & 0x7FFE0000ll) - 0x3FBE0000ll, 0x00760000ll) >> 17;
  Rows rows{(VU)k * 16u};
  VD v = a + rows.word(12);
  VD y;
  if constexpr (Form == 0) {
    y = rows.word(11);
    for (int i = 9; i >= 0; --i) y = kFused ? vfma(y, v, rows.word(i + 1)) : y * v + rows.word(i + 1);
  } else {
    VD q = rows.word(11);
    for (int i = 9; i >= 2; --i) q = kFused ? vfma(q, v, rows.word(i + 1)) : q * v + rows.word(i + 1);
    VD c0 = rows.word(1), c0lo = rows.word(0), c1 = rows.word(2);
    if constexpr (kFused) {
      VD p = v * c1;
      VD r = vfma(v, v * q, c0lo);
      VD pe = vfma(v, c1, -p);
      VD S = p + c0;
      VD t = p - S;
      VD e = (t + c0) + (p - (S + t));
      y = S + ((r + pe) + e);
    } else {
      VD r = ((q * v) * v) + c0lo;
      const uint64_t hiMask = 0xFFFFFFFF00000000ull;
      VD c1h = fromBits(bits(c1) & hiMask), c1l = c1 - c1h;
      VD vh = fromBits(bits(v) & hiMask), vl = v - vh;
      VD ph = c1h * vh;
      VD pl = ((c1l * vl) + (c1h * vl)) + (vh * c1l);
      VD S = ph + c0;
      VD t = ph - S;
      VD e = (t + c0) + (ph - (S + t));
      y = S + ((r + pl) + e);
    }
  }
  return fromBits(bits(y) | signOf(x));
}

// Level 4 over the 16 intervals. Form 0 Medium (degree 16), 1 High, 2 Fast
// (degree 10 of the same columns).
template <int Form>
VM_BODY VD tanhColumnsBody(VD x, VI& special) {
  VI h = upperWord(x);
  special = tanhSpecial<false>(h);
  VD a = vabs(x);
  VI q = clampIndex((h & 0x7FF80000ll) - 0x3FC00000ll, 0x00780000ll) >> 19;
  // Each column is held in two registers and read by one permute.
  auto col = [&](int c) { return lookup16(::vp::mathtab::kTanhPolyColumns[c], (VU)q); };
  // Column c of coefficient ci (i >= 1) is 2 + i; c0 is column 1, c0lo 2.
  VD v = a - col(0);
  VD y;
  if constexpr (Form == 0) {
    y = col(18);
    for (int i = 15; i >= 1; --i) y = vfma(y, v, col(2 + i));
    y = vfma(y, v, col(1));
  } else if constexpr (Form == 2) {
    y = col(12);
    for (int i = 9; i >= 1; --i) y = vfma(y, v, col(2 + i));
    y = vfma(y, v, col(1));
  } else {
    VD qv = col(18);
    for (int i = 15; i >= 2; --i) qv = vfma(qv, v, col(2 + i));
    VD r = vfma(v, qv * v, col(2));
    y = col(1) + vfma(col(3), v, r);
  }
  return fromBits(bits(y) | signOf(x));
}

template <int Form>
VectorStatus tanhKernel(const double* src, double* dst, int32_t n) {
  if constexpr (kLevel == 4) {
    constexpr int U = Form == 2 ? 2 : 4;
    return runUnary<U>(src, dst, n, tanhColumnsBody<Form>, tanhRareCase);
  } else {
    constexpr int B = Form == 1 ? (kLevel <= 1 ? 4 : 8) : (kLevel == 3 ? 8 : 16);
    return runUnary<B / W>(src, dst, n, tanhRowsBody<Form == 1 ? 1 : 0>, tanhRareCase);
  }
}

}  // namespace

VectorStatus vpCoshHighKernel(const double* src, double* dst, int32_t n) {
  constexpr int B = kLevel == 4 ? 32 : (kLevel <= 1 ? 4 : 8);
  return runUnary<B / W>(src, dst, n, coshHighBody, coshRareCase);
}
VectorStatus vpCoshMediumKernel(const double* src, double* dst, int32_t n) {
  constexpr int B = kLevel == 4 ? 32 : (kLevel <= 1 ? 8 : 16);
  return runUnary<B / W>(src, dst, n, coshMediumBody<false>, coshRareCase);
}
VectorStatus vpCoshFastKernel(const double* src, double* dst, int32_t n) {
  constexpr int B = kLevel == 4 ? 32 : (kLevel <= 1 ? 8 : 16);
  return runUnary<B / W>(src, dst, n, coshMediumBody<kLevel == 4>, coshRareCase);
}

VectorStatus vpSinhHighKernel(const double* src, double* dst, int32_t n) {
  constexpr int B = kLevel == 4 ? 16 : (kLevel <= 1 ? 4 : 8);
  return runUnary<B / W>(src, dst, n, sinhHighBody, sinhRareCase);
}
VectorStatus vpSinhMediumKernel(const double* src, double* dst, int32_t n) {
  constexpr int B = kLevel == 4 ? 16 : (kLevel <= 1 ? 4 : 8);
  return runUnary<B / W>(src, dst, n, sinhMediumBody, sinhRareCase);
}
// Level 3's Fast slot: the Medium computation under a name of its own.
VectorStatus vpSinhFastKernel(const double* src, double* dst, int32_t n) {
  constexpr int B = kLevel == 4 ? 16 : (kLevel <= 1 ? 4 : 8);
  return runUnary<B / W>(src, dst, n, sinhMediumBody, sinhRareCase);
}

VectorStatus vpTanhHighKernel(const double* src, double* dst, int32_t n) {
  return tanhKernel<1>(src, dst, n);
}
VectorStatus vpTanhMediumKernel(const double* src, double* dst, int32_t n) {
  return tanhKernel<0>(src, dst, n);
}
VectorStatus vpTanhFastKernel(const double* src, double* dst, int32_t n) {
  return tanhKernel<kLevel == 4 ? 2 : 0>(src, dst, n);
}

}  // namespace vp::VP_NS
