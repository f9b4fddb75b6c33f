#pragma once
// Large-argument path of the Medium and High sines and cosines (and of the
// level-4 Fast cosine): the fraction of |x|/(2 pi) from a 192-bit image of
// 1/(2 pi), a step j among 512 and a remainder theta + thetaLo, then two
// short polynomials and a compensated reconstruction with the angle table.
// The reconstruction orders of the sine-cosine kernels live here too, so the
// ordinary paths that end in the same sums share them.
#include "vector/math/trig_simd.h"
#include "vector/math/trig_tables.h"

namespace vp::VP_NS::vm {
namespace large {

inline constexpr double kS1 = dbl(0xBFC5555555554448), kS2 = dbl(0x3F81110FABB3551C);
inline constexpr double kK1 = dbl(0xBFE0000000000000), kK2 = dbl(0x3FA5555555554CCF),
                        kK3 = dbl(0xBF56C16AB163B2D7);
inline constexpr double kStepShifter = dbl(0x42A8000000000000);
inline constexpr double kTwoPi = dbl(0x401921FB54442D18), kTwoPiHi = dbl(0x401921FB54000000),
                        kTwoPiLo = dbl(0x3E310B4611A62633), kTwoPiTail = dbl(0x3CB1A62633145C07);
inline constexpr uint64_t kSplitMask = 0xFFFFFFFFF8000000ull;

// x = 2 pi j / 512 + th + thLo (mod 2 pi).
struct Reduced {
  VU j;
  VD th, thLo;
};

// Row j of a 512-entry angle table, one vector per column.
struct Row {
  VD E0, E1, E2, E3;
};
inline Row row(const double (*angle)[4], VU j) {
  const double* base = &angle[0][0];
  VU o = j << 2;
  return {gatherD(base, o), gatherD(base, o + 1u), gatherD(base, o + 2u), gatherD(base, o + 3u)};
}

// x's sign is carried into the reduction when `signedArg` (the cosines);
// the sines pass |x|. `Fused` selects the levels-3/4 product by 2 pi.
template <bool Fused>
inline Reduced reduce(VD x, bool signedArg) {
  const VU M32 = splatU(0xFFFFFFFFull);
  VU xb = bits(x);
  VU sigma = signedArg ? (xb & kSignBit) : splatU(0);
  VU ab = xb & kAbsBits;
  VU e3 = (ab >> 52) * 3u;
  VU m = (ab & 0x000FFFFFFFFFFFFFull) + 0x0010000000000000ull;
  VU mh = m >> 32, ml = m & M32;
  const uint64_t* itp = &::vp::mathtab::kInvTwoPiTable[0][0];
  VU w0 = gatherU(itp, e3), w1 = gatherU(itp, e3 + 1u), w2 = gatherU(itp, e3 + 2u);
  VU d5 = w0 >> 32, d4 = w0 & M32, d3 = w1 >> 32, d2 = w1 & M32, d1 = w2 >> 32, d0 = w2 & M32;
  VU p_ml_d1 = ml * d1, p_ml_d2 = ml * d2, p_ml_d3 = ml * d3, p_ml_d4 = ml * d4,
     p_ml_d5 = ml * d5, p_mh_d0 = mh * d0;
  VU S0 = mh * d1 + (p_ml_d1 >> 32) + (p_ml_d2 & M32) + (p_mh_d0 >> 32);
  VU S1 = (S0 >> 32) + (p_ml_d3 & M32) + mh * d2 + (p_ml_d2 >> 32);
  VU S2 = (S1 >> 32) + (p_ml_d4 & M32) + mh * d3 + (p_ml_d3 >> 32);
  VU S3 = (S2 >> 32) + (p_ml_d5 & M32) + mh * d4 + (p_ml_d4 >> 32);
  VU Fh = ((S3 & M32) << 32) | (S2 & M32);
  VU Fl = ((S1 & M32) << 32) | (S0 & M32);

  VD h = fromBits((0x3FF0000000000000ull | sigma) | (Fh >> 12));
  VD shifter = splat(kStepShifter);
  VD u = h + shifter;
  Reduced out;
  out.j = bits(u) & 0x1FFull;
  VD t1 = h - (u - shifter);
  VU e52 = 0x3CB0000000000000ull | sigma;
  VU e104 = 0x3970000000000000ull | sigma;
  VD mid = fromBits(e52 | ((Fh & 0xFFFull) << 40) | (Fl >> 24)) - fromBits(e52);
  VD low = fromBits(e104 | ((Fl & 0xFFFFFFull) << 28)) - fromBits(e104);

  VD s = t1 + mid;
  VD err = mid + (t1 - s);
  low = low + err;
  if constexpr (!Fused) {
    VD s_hi = fromBits(bits(s) & kSplitMask);
    VD s_lo = s - s_hi;
    VD big = kTwoPiHi * s_hi;
    VD g1 = kTwoPiHi * s_lo + s_hi * kTwoPiLo;
    VD g2 = low * kTwoPi + s_lo * kTwoPiLo;
    VD small = g1 + g2;
    out.th = small + big;
    out.thLo = small + (big - out.th);
  } else {
    VD tp = splat(kTwoPi);
    out.th = s * tp;
    VD d0v = vfma(tp, s, -out.th);
    VD d1v = vfma(s, splat(kTwoPiTail), d0v);
    out.thLo = vfma(low, tp, d1v);
  }
  return out;
}

// sin th - th and cos th - 1.
template <bool Fused>
inline void polys(VD th, VD& sp, VD& cp) {
  VD z = th * th;
  if constexpr (!Fused) {
    sp = ((kS2 * z + kS1) * z) * th;
    cp = z * ((kK3 * z + kK2) * z + kK1);
  } else {
    sp = (vfma(splat(kS2), z, splat(kS1)) * z) * th;
    cp = z * vfma(vfma(splat(kK3), z, splat(kK2)), z, splat(kK1));
  }
}

// sin(alpha + th + thLo) in the order of the Medium and High sines, with
// E0 + E1 = cos alpha and E2 + E3 = sin alpha (the cosine table turns it
// into the cosine).
template <bool Fused>
inline VD recon(const Row& e, VD th, VD thLo) {
  VD sp, cp;
  polys<Fused>(th, sp, cp);
  const VD E0 = e.E0, E1 = e.E1, E2 = e.E2, E3 = e.E3;
  if constexpr (!Fused) {
    VD u1 = th * E1, u0 = th * E0, v = th * E2;
    VD ca = E0 + E1;
    VD A = E2 + u1;
    VD e1 = u1 + (E2 - A);
    VD Bv = A + u0;
    VD e2 = u0 + (A - Bv);
    VD R = e1 + e2;
    R = R + sp * ca;
    R = R + cp * E2;
    R = R + (E3 + thLo * (ca - v));
    return Bv + R;
  } else {
    VD A = vfma(th, E1, E2);
    VD Bv = vfma(E0, th, A);
    VD e1 = vfma(E1, th, E2 - A);
    VD e2 = vfma(th, E0, A - Bv);
    VD c = E0 + E1;
    VD R = e1 + e2;
    R = vfma(sp, c, R);
    R = vfma(cp, E2, R);
    VD G = vfma(thLo, vfma(-th, E2, c), E3);
    return Bv + (R + G);
  }
}

// The High sine-cosine's order of the same sum.
template <bool Fused>
inline VD reconHighSinCos(const Row& e, VD th, VD thLo, VD sp, VD cp) {
  const VD E0 = e.E0, E1 = e.E1, E2 = e.E2, E3 = e.E3;
  VD ca = E1 + E0;
  if constexpr (!Fused) {
    VD d = ca - E2 * th;
    VD l1 = d * thLo + E3;
    VD l2 = ca * sp + l1;
    VD h1 = E1 * th + E2;
    VD m = E0 * th + h1;
    VD e1 = E0 * th + (h1 - m);
    VD l3 = l2 + e1;
    VD l4 = l3 + E2 * cp;
    VD e2 = E1 * th + (E2 - h1);
    VD l5 = e2 + l4;
    return m + l5;
  } else {
    VD d = vfma(-E2, th, ca);
    VD l1 = vfma(d, thLo, E3);
    VD l2 = vfma(ca, sp, l1);
    VD h1 = vfma(E1, th, E2);
    VD m = vfma(E0, th, h1);
    VD e1 = vfma(E0, th, h1 - m);
    VD l3 = l2 + e1;
    VD l4 = vfma(E2, cp, l3);
    VD e2 = vfma(E1, th, E2 - h1);
    VD l5 = e2 + l4;
    return m + l5;
  }
}

// The Medium sine-cosine's order.
template <bool Fused>
inline VD reconMediumSinCos(const Row& e, VD th, VD thLo, VD sp, VD cp) {
  const VD E0 = e.E0, E1 = e.E1, E2 = e.E2, E3 = e.E3;
  VD ca = E0 + E1;
  if constexpr (!Fused) {
    VD A = E2 + E1 * th;
    VD Bv = A + E0 * th;
    VD eB = E0 * th + (A - Bv);
    VD eA = E1 * th + (E2 - A);
    VD R = E3 + (ca - th * E2) * thLo;
    R = R + ca * sp;
    R = R + eB;
    R = R + E2 * cp;
    return Bv + (eA + R);
  } else {
    VD R = vfma(vfma(-E2, th, ca), thLo, E3);
    R = vfma(ca, sp, R);
    VD A = vfma(th, E1, E2);
    VD Bv = vfma(E0, th, A);
    VD eB = vfma(E0, th, A - Bv);
    R = R + eB;
    R = vfma(E2, cp, R);
    VD eA = vfma(E1, th, E2 - A);
    return Bv + (eA + R);
  }
}

// The whole path in the Medium/High sine order; returns y without the
// sine's final sign.
template <bool Fused>
inline VD path(VD x, bool signedArg, const double (*angle)[4]) {
  Reduced r = reduce<Fused>(x, signedArg);
  return recon<Fused>(row(angle, r.j), r.th, r.thLo);
}

}  // namespace large
}  // namespace vp::VP_NS::vm
