// Medium sine and cosine: reduction by a multiple of pi in extended
// precision and a degree-15 odd polynomial up to about 2^23..2^24; beyond
// that the table-driven large-argument path; NaN and infinities through the
// special-argument companion.
#include "vector/math/trig_frame.h"
#include "vector/math/trig_kernels.h"
#include "vector/math/trig_large.h"

namespace vp::VP_NS {
VM_TRIG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;

constexpr double kInvPi = dbl(0x3FD45F306DC9C883);
// 1.5 * 2^52: adding it rounds to an integer k and leaves k in the low significand bits of the
// sum, so bit 0 is the parity that parityToSign reads. Subtracting it again gives k as a double.
constexpr double kShifter = dbl(0x4338000000000000);
// Pi in four parts for the unfused levels. The first three have at most 23 significant bits and k
// stays below 2^23 within the limits used here, so their products with k are exact.
constexpr double kPi1 = dbl(0x400921FB40000000), kPi2 = dbl(0x3E84442D00000000),
                 kPi3 = dbl(0x3D08469880000000), kPi4 = dbl(0x3B88CC51701B839A);
// Full-width parts for the fused levels, where the product is not rounded before the subtraction
// and so needs no spare low bits.
constexpr double kPiHi = dbl(0x400921FB54442D18), kPiMid = dbl(0x3CA1A62633145C06),
                 kPiLo = dbl(0x395C1CD129024E09);
// Element i multiplies r^(2i+1): kC[1], about -1/6, goes with r^3 and kC[7] with r^15. Element 0
// only keeps the index aligned; horner does not read it.
constexpr double kC[8] = {0.0,
                          dbl(0xBFC55555555554A8),
                          dbl(0x3F8111111110A573),
                          dbl(0xBF2A01A019A659DD),
                          dbl(0x3EC71DE3806ADD1A),
                          dbl(0xBE5AE6355AAA4A53),
                          dbl(0x3DE60E6BEE01D83E),
                          dbl(0xBD69F1517E9F65F0)};
constexpr double kCosC[8] = {0.0,
                             dbl(0xBFC55555555554A7),
                             dbl(0x3F8111111110A4A8),
                             dbl(0xBF2A01A019A5B87B),
                             dbl(0x3EC71DE38030FEA0),
                             dbl(0xBE5AE63546002231),
                             dbl(0x3DE60E6857A2F220),
                             dbl(0xBD69F0D60811AAC8)};
constexpr double kHalfPi = dbl(0x3FF921FB54442D18);
// Not interchangeable with kCosC: elements 2 and 3 differ in their last bits, so sharing one table
// would change results.
constexpr double kSinCosC[8] = {0.0,
                                dbl(0xBFC55555555554A7),
                                dbl(0x3F8111111110A4A6),
                                dbl(0xBF2A01A019A5B86D),
                                dbl(0x3EC71DE38030FEA0),
                                dbl(0xBE5AE63546002231),
                                dbl(0x3DE60E6857A2F220),
                                dbl(0xBD69F0D60811AAC8)};

// Vectors per pass for a wanted number of elements: 32 elements at W = 8 give 4. The lower bound
// of 1 covers a vector wider than perPass.
constexpr int passVectors(int perPass) { return perPass / W > 0 ? perPass / W : 1; }

// C1 + C2 z + ... + C7 z^6 by Horner.
inline VD horner(const double* c, VD z) {
  VD p;
  if constexpr (kFused) {
    p = vfma(splat(c[7]), z, splat(c[6]));
    for (int i = 5; i >= 1; --i) p = vfma(p, z, splat(c[i]));
  } else {
    p = splat(c[7]);
    for (int i = 6; i >= 1; --i) p = p * z + c[i];
  }
  return p;
}

inline VI exponentAllOnes(VD x) {
  return (VI)((bits(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull);
}

// Runs the ordinary reduction on all lanes, then replaces those beyond the limit. The lanes set in
// `special` hold infinities or NaN and are left to the scalar companion.
VM_BODY VD sinMediumBody(VD x, VI& special) {
  VD a = vabs(x);
  VD y;
  if constexpr (kLevel <= 2) {
    VD t = a * kInvPi;
    t = t + kShifter;
    VD k = t - kShifter;
    // Largest part first, so that the leading digits cancel before the small parts are taken off.
    VD r = a - k * kPi1;
    r = r - k * kPi2;
    r = r - k * kPi3;
    r = r - k * kPi4;
    VD z = r * r;
    // sin(k pi + r) = (-1)^k sin r, so an odd k flips r. For a = 3, k = 1 and r = -0.14159; the
    // flip gives 0.14159, whose sine is 0.14112.
    VD rp = xorBits(r, parityToSign(t));
    VD p = horner(kC, z);
    y = rp + (z * p) * rp;
    y = xorBits(y, signOf(x));
  } else if constexpr (kLevel == 3) {
    VD t = vfma(a, splat(kInvPi), splat(kShifter));
    VD k = t - kShifter;
    VD r = vfma(-k, splat(kPiHi), a);
    r = vfma(-k, splat(kPiMid), r);
    r = vfma(-k, splat(kPiLo), r);
    VD z = r * r;
    VD rp = xorBits(r, parityToSign(t));
    VD p = horner(kC, z);
    VD w = z * p;
    y = vfma(w, rp, rp);
    y = xorBits(y, signOf(x));
  } else {
    // Signed reduction; the zero rule keeps sin(-0) = -0.
    VD t = vfma(x, splat(kInvPi), splat(kShifter));
    VD k = t - kShifter;
    VU g = parityToSign(t);
    // The comparison holds for both zeros, but only -0 has a bit to contribute. The negative
    // leading coefficient makes the sum below +0 for either zero, so this flip is what restores
    // the sign of -0.
    g = g ^ (bits(x) & (VU)(x == -0.0));
    VD v = vfma(-k, splat(kPiHi), x);
    v = vfma(-k, splat(kPiMid), v);
    // z comes from v, before the kPiLo step: that step moves r by less than 2^-82, which matters
    // to the leading term but not to the correction.
    VD z = v * v;
    VD r = vfma(-k, splat(kPiLo), v);
    VD p = horner(kC, z);
    VD w = r * z;
    y = xorBits(vfma(p, w, r), g);
  }
  // Negating "within the limit" rather than testing "above it" also catches NaN, for which every
  // ordered comparison is false. Non-finite lanes thus always enter the branch that sets
  // `special`.
  VI isLarge = ~(VI)(a <= 16777216.0);
  special = VI{};
  if (anyLane(isLarge)) [[unlikely]] {
    VD big = xorBits(large::path<kFused>(a, false, ::vp::mathtab::kSinAngleTable), signOf(x));
    y = select(isLarge, big, y);
    special = exponentAllOnes(x);
  }
  return y;
}

// Uses cos x = sin(pi/2 - |x|). For x = 5, t = -3.4292 gives k = -1, m = 1.5 and r = 1.5 pi - 5 =
// -0.28761; the odd k flips it, and the sine is 0.28366.
[[maybe_unused]] VM_BODY VD cosMediumBody(VD x, VI& special) {
  VD a = vabs(x);
  VD t = kHalfPi - a;
  // Lanes whose |x| is too small to move pi/2, zero included, get exactly 1 rather than the
  // polynomial's value at the edge of its interval.
  VI one = (VI)(t == kHalfPi);
  VI isLarge = ~(VI)(vabs(t) <= 8388608.0);
  VD s, k, r;
  if constexpr (kFused) {
    s = vfma(t, splat(kInvPi), splat(kShifter));
    k = s - kShifter;
    // Folding pi/2 into the multiplier lets r be formed from a itself, so the rounding error
    // already in t affects only the choice of k.
    VD m = 0.5 - k;
    r = vfma(splat(kPiHi), m, -a);
    r = vfma(splat(kPiMid), m, r);
    r = vfma(splat(kPiLo), m, r);
  } else {
    s = t * kInvPi;
    s = s + kShifter;
    k = s - kShifter;
    VD m = 0.5 - k;
    r = kPi1 * m - a;
    r = r + kPi2 * m;
    r = r + kPi3 * m;
    r = r + kPi4 * m;
  }
  VD z = r * r;
  VD rp = xorBits(r, parityToSign(s));
  VD p = horner(kCosC, z);
  VD y;
  if constexpr (kFused) {
    VD w = rp * z;
    y = vfma(p, w, rp);
  } else {
    VD w = z * rp;
    y = rp + p * w;
  }
  y = select(one, splat(1.0), y);
  special = VI{};
  if (anyLane(isLarge)) [[unlikely]] {
    y = select(isLarge, large::path<kFused>(x, true, ::vp::mathtab::kCosAngleTable), y);
    // t is non-finite exactly when x is, so testing it marks the same lanes.
    special = exponentAllOnes(t);
  }
  return y;
}

// u + u^3 P(u^2) in the sine-cosine order.
inline VD sinCosPoly(VD u) {
  VD z = u * u;
  VD p = horner(kSinCosC, z);
  if constexpr (kFused) return vfma(z * p, u, u);
  else return u + (z * p) * u;
}

// One k serves both results: the sine uses r = a - k pi, the cosine a second remainder rc from the
// nearest odd multiple of pi/2. Both then go through the same sine polynomial.
VM_BODY VI sinCosMediumBody(VD x, VD& s, VD& c) {
  VD a = vabs(x);
  VU sigma = signOf(x);
  VI zero = (VI)(x == 0.0);
  VD t, k, r;
  if constexpr (kFused) {
    t = vfma(a, splat(kInvPi), splat(kShifter));
    k = t - kShifter;
    r = vfma(-k, splat(kPiHi), a);
    r = vfma(-k, splat(kPiMid), r);
  } else {
    t = a * kInvPi;
    t = t + kShifter;
    k = t - kShifter;
    r = a - k * kPi1;
    r = r - k * kPi2;
  }
  // Taken before the small parts of pi are subtracted, as it merely picks a side. Either side is a
  // valid identity provided kc and the sign of c use the same g, so it must not be recomputed from
  // the final r.
  VU g = signOf(r);
  VU q = parityToSign(t);
  // The odd multiple of pi/2 next to k pi on the side of a.
  VD kc = fromBits(bits(splat(0.5)) | g) + k;
  VD rc;
  if constexpr (kFused) {
    r = vfma(-k, splat(kPiLo), r);
    rc = vfma(-kc, splat(kPiHi), a);
    rc = vfma(-kc, splat(kPiMid), rc);
    rc = vfma(-kc, splat(kPiLo), rc);
  } else {
    r = r - k * kPi3;
    r = r - k * kPi4;
    rc = a - kc * kPi1;
    rc = rc - kc * kPi2;
    rc = rc - kc * kPi3;
    rc = rc - kc * kPi4;
  }
  s = xorBits(sinCosPoly(r), q ^ sigma);
  // With kc = k + 1/2 the cosine is -(-1)^k sin rc, with k - 1/2 it is +(-1)^k sin rc. For a = 1,
  // rc = -0.5708 has sine -0.5403, and the flip gives 0.5403.
  c = xorBits(sinCosPoly(rc), (g ^ kSignBit) ^ q);
  c = select(zero, splat(1.0), c);
  VI isLarge = ~(VI)(a <= 8388608.0);
  if (!anyLane(isLarge)) [[likely]]
    return VI{};
  large::Reduced rd = large::reduce<kFused>(a, false);
  VD sp, cp;
  large::polys<kFused>(rd.th, sp, cp);
  namespace tab = ::vp::mathtab;
  VD bs = large::reconMediumSinCos<kFused>(large::row(tab::kSinAngleTable, rd.j), rd.th,
                                           rd.thLo, sp, cp);
  // The cosine is the sine a quarter period on, 128 of 512 steps, and the mask wraps the row: 500
  // becomes 116.
  VD bc = large::reconMediumSinCos<kFused>(
      large::row(tab::kSinAngleTable, (rd.j + 128u) & 0x1FFu), rd.th, rd.thLo, sp, cp);
  s = select(isLarge, xorBits(bs, sigma), s);
  c = select(isLarge, bc, c);
  return exponentAllOnes(x);
}

}  // namespace

VectorStatus vpSinCosMediumKernel(const double* src, double* sinDst, double* cosDst,
                                  int32_t n) {
  static const char name[4] = {};
  constexpr int perPass = kLevel <= 1 ? 4 : (kLevel == 2 ? 16 : (kLevel == 3 ? 8 : 32));
  return runSinCos<passVectors(perPass)>(src, sinDst, cosDst, n, sinCosMediumBody,
                                         trigSpecialArgSinCos, name);
}

VectorStatus vpSinMediumKernel(const double* src, double* dst, int32_t n) {
  static const char name[4] = {};
  constexpr int perPass = kLevel <= 2 ? 16 : 32;
  return runUnary<passVectors(perPass)>(src, dst, n, sinMediumBody, trigSpecialArg, name);
}

VectorStatus vpCosMediumKernel(const double* src, double* dst, int32_t n) {
  // Must stay `if constexpr`, so that level 4 does not instantiate the other branch's loop.
  if constexpr (kLevel == 4) {
    // The level-4 Fast cosine has Medium accuracy and serves both slots.
    return vpCosFastKernel(src, dst, n);
  } else {
    static const char name[4] = {};
    constexpr int perPass = kLevel <= 2 ? 16 : 32;
    return runUnary<passVectors(perPass)>(src, dst, n, cosMediumBody, trigSpecialArg, name);
  }
}

}  // namespace vp::VP_NS
