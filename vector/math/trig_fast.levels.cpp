// Fast sine, cosine and sine-cosine: one reduction by a multiple of pi and a
// degree-9 odd polynomial (about 27 correct bits) on the common range; the
// rest goes element by element through the scalar rare-case routine.
#include "vector/math/trig_fast_rare.h"
#include "vector/math/trig_frame.h"
#include "vector/math/trig_kernels.h"
#include "vector/math/trig_large.h"

namespace vp::VP_NS {
// Computes sine and cosine over arrays, with kLevel and W choosing the code at compile time. Each
// kernel hands a frame two things: a vector body, which returns results and a mask of lanes it
// cannot settle, and a scalar routine for those lanes. The bodies take a multiple of pi from |x|,
// evaluate an odd polynomial on the remainder and set the sign from the parity of the multiple.
// The level 4 cosine settles large finite arguments in its own body and marks just NaN and
// infinities.
VM_TRIG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;

constexpr double kInvPi = dbl(0x3FD45F306DC9C883);
constexpr double kShifter = dbl(0x4338000000000000);
// Pi in three parts for levels without a fused step. kP1 and kP2 end in at least 30 zero bits, so
// their products with a multiple of up to 23 bits are exact.
constexpr double kP1 = dbl(0x400921FB40000000), kP2 = dbl(0x3E84442D00000000),
                 kP3 = dbl(0x3D08469898CC5170);
constexpr double kPi = dbl(0x400921FB54442D18), kPiLow = dbl(0x3CA1A62633145C06);
constexpr double kC3 = dbl(0xBFC55554AD3EAF1F), kC5 = dbl(0x3F8110EA968A0185),
                 kC7 = dbl(0xBF29F67D9395D587), kC9 = dbl(0x3EC5D4567512BBD5);
constexpr double kHalfPi = dbl(0x3FF921FB54442D18);

constexpr int passVectors(int perPass) { return perPass / W > 0 ? perPass / W : 1; }

// c3 + c5 z + c7 z^2 + c9 z^3.
inline VD poly(VD z) {
  if constexpr (kFused)
    return vfma(vfma(vfma(splat(kC9), z, splat(kC7)), z, splat(kC5)), z, splat(kC3));
  else
    return ((kC9 * z + kC7) * z + kC5) * z + kC3;
}

// Rounds a/pi (ties to even) into the low bits of the returned value.
inline VD roundToPi(VD a) {
  if constexpr (kFused) return vfma(a, splat(kInvPi), splat(kShifter));
  else return a * kInvPi + kShifter;
}

// Sine main path. `u` receives the reduced value before its last correction
// (the sine-cosine kernel reduces its cosine from it).
inline VD sinMain(VD x, VD a, VD t, VD n, VD& u) {
  VD r;
  if constexpr (kFused) {
    VD r1 = vfma(-n, splat(kPi), a);
    r = vfma(-n, splat(kPiLow), r1);
    u = r;
  } else {
    u = (a - n * kP1) - n * kP2;
    r = u - n * kP3;
  }
  VD z = r * r;
  VD q = z * poly(z);
  // sin(a) = (-1)^n sin(r), and the polynomial form is odd, so flipping r for odd n flips the
  // result.
  VD rs = xorBits(r, parityToSign(t));
  VD y;
  if constexpr (kFused) y = vfma(q, rs, rs);
  else y = rs + q * rs;
  return xorBits(y, signOf(x));
}

VM_BODY VD sinFastBody(VD x, VI& special) {
  VD a = vabs(x);
  // NaN fails the comparison, so the negation marks it along with infinities and large values.
  special = ~(VI)(a <= 16777216.0);
  VD t = roundToPi(a);
  VD n = t - kShifter;
  VD u;
  return sinMain(x, a, t, n, u);
}

// Cosine as sin(pi/2 - |x|), levels 0 to 3.
[[maybe_unused]] VM_BODY VD cosFastBody(VD x, VI& special) {
  VD a = vabs(x);
  VD w = kHalfPi - a;
  // True when |x| is too small to change pi/2 in the subtraction; the result is then exactly 1.
  VI one = (VI)(w == kHalfPi);
  special = ~(VI)(vabs(w) <= 8388608.0);
  VD t = roundToPi(w);
  VD n = t - kShifter;
  // The remainder m*pi - a starts from a again, because w is already rounded. For x = 5: w/pi =
  // -1.09, n = -1, m = 1.5, r = -0.288, and the odd n turns sin(r) = -0.284 into 0.284.
  VD m = 0.5 - n;
  VD r;
  if constexpr (kFused) {
    VD r1 = vfma(splat(kPi), m, -a);
    r = vfma(splat(kPiLow), m, r1);
  } else {
    r = ((m * kP1 - a) + m * kP2) + m * kP3;
  }
  VD z = r * r;
  VD rs = xorBits(r, parityToSign(t));
  VD p = poly(z);
  VD v = z * rs;
  VD y;
  if constexpr (kFused) y = vfma(p, v, rs);
  else y = rs + p * v;
  return select(one, splat(1.0), y);
}

// Level 4: floor(|x|/pi) by a fused step rounded toward zero, the Medium
// cosine polynomial, and the Medium cosine's large path for big arguments.
constexpr double kCosC1 = dbl(0xBFC55555555554A7), kCosC2 = dbl(0x3F8111111110A4A8),
                 kCosC3 = dbl(0xBF2A01A019A5B87B), kCosC4 = dbl(0x3EC71DE38030FEA0),
                 kCosC5 = dbl(0xBE5AE63546002231), kCosC6 = dbl(0x3DE60E6857A2F220),
                 kCosC7 = dbl(0xBD69F0D60811AAC8);

inline VD fmaTowardZero(VD a, VD b, VD c) {
  if constexpr (W == 8) {
    __m512d r = _mm512_fmadd_round_pd(reinterpret_cast<__m512d&>(a), reinterpret_cast<__m512d&>(b),
                                      reinterpret_cast<__m512d&>(c),
                                      _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return reinterpret_cast<VD&>(r);
  } else {
    return a * b + c;  // not reached below level 4
  }
}

[[maybe_unused]] VM_BODY VD cosFastBody4(VD x, VI& special) {
  VD a = vabs(x);
  VI one = (VI)(a < dbl(0x3E40000000000000));
  // As a is not negative, rounding toward zero leaves floor(a/pi) in the low bits of t, and m
  // becomes that floor plus 0.5. For a = 5 the floor is 1, m = 1.5 and r = -0.288; rounding to
  // nearest would give 2 and push r beyond pi/2.
  VD t = fmaTowardZero(a, splat(kInvPi), splat(dbl(0x4330000000000000)));
  VI isLarge = ~(VI)(t <= dbl(0x43300000007FFFFE));
  VD m = t - dbl(0x432FFFFFFFFFFFFF);
  VD r1 = vfma(splat(kPi), m, -a);
  VD r2 = vfma(splat(kPiLow), m, r1);
  VD z = r2 * r2;
  VD r = vfma(m, splat(dbl(0x395C1CD129024E09)), r2);
  VD p = vfma(splat(kCosC7), z, splat(kCosC6));
  VD rs = xorBits(r, parityToSign(t));
  p = vfma(p, z, splat(kCosC5));
  VD v = rs * z;
  p = vfma(p, z, splat(kCosC4));
  p = vfma(p, z, splat(kCosC3));
  p = vfma(p, z, splat(kCosC2));
  p = vfma(p, z, splat(kCosC1));
  VD y = vfma(p, v, rs);
  y = select(one, splat(1.0), y);
  // NaN and infinities fail the bound on t, so they are marked inside the branch below and
  // in-range lanes need no scalar call.
  special = VI{};
  if (anyLane(isLarge)) [[unlikely]] {
    y = select(isLarge, large::path<true>(x, true, ::vp::mathtab::kCosAngleTable), y);
    special = (VI)((bits(x) & 0x7FF0000000000000ull) == 0x7FF0000000000000ull);
  }
  return y;
}

VM_BODY VI sinCosFastBody(VD x, VD& s, VD& c) {
  VD a = vabs(x);
  VI special = ~(VI)(a <= 8388608.0);
  VD t = roundToPi(a);
  VD n = t - kShifter;
  VD u;
  s = sinMain(x, a, t, n, u);
  VU g = signOf(u);
  // Steps half a period toward the side of u, which keeps rc within about pi/2. sin(rc) is -cos(r)
  // for positive u and cos(r) for negative u, hence the inverted g in the sign below. For x = 5: n
  // = 2, u = -1.283, m = 1.5, rc = 0.288.
  VD m = n + fromBits(bits(splat(0.5)) | g);
  VD rc;
  if constexpr (kFused) {
    VD rc1 = vfma(-m, splat(kPi), a);
    rc = vfma(-m, splat(kPiLow), rc1);
  } else {
    rc = ((a - m * kP1) - m * kP2) - m * kP3;
  }
  VD z = rc * rc;
  VD q = z * poly(z);
  VD y;
  if constexpr (kFused) y = vfma(q, rc, rc);
  else y = rc + q * rc;
  c = xorBits(y, (g ^ kSignBit) ^ parityToSign(t));
  // At zero rc is -pi/2, where the polynomial is only approximate; this makes the cosine of 0 and
  // -0 exactly 1.
  c = select((VI)(x == 0.0), splat(1.0), c);
  return special;
}

int32_t sinRare(const double* x, double* r) { return fastrare::rareCase<0>(x, r); }
[[maybe_unused]] int32_t cosRare(const double* x, double* r) { return fastrare::rareCase<16>(x, r); }

}  // namespace

VectorStatus vpSinFastKernel(const double* src, double* dst, int32_t n) {
  static const char name[4] = {};
  constexpr int perPass = kLevel <= 2 ? 16 : (kLevel == 3 ? 8 : 32);
  return runUnary<passVectors(perPass)>(src, dst, n, sinFastBody, sinRare, name);
}

VectorStatus vpCosFastKernel(const double* src, double* dst, int32_t n) {
  static const char name[4] = {};
  if constexpr (kLevel == 4)
    return runUnary<4>(src, dst, n, cosFastBody4, trigSpecialArg, name);
  else
    return runUnary<passVectors(kLevel <= 2 ? 16 : 32)>(src, dst, n, cosFastBody, cosRare, name);
}

VectorStatus vpSinCosFastKernel(const double* src, double* sinDst, double* cosDst, int32_t n) {
  static const char name[4] = {};
  constexpr int perPass = kLevel <= 1 ? 4 : (kLevel == 2 ? 16 : (kLevel == 3 ? 8 : 32));
  return runSinCos<passVectors(perPass)>(src, sinDst, cosDst, n, sinCosFastBody,
                                         fastrare::rareCaseSinCos, name);
}

}  // namespace vp::VP_NS
