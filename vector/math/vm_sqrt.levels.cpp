// Square root without a root or division instruction: a reciprocal-square-
// root estimate corrected by a short polynomial in the residual (levels 0
// to 3) or by Goldschmidt steps from the 14-bit estimate (Avx512). Signs,
// zeros, subnormals, huge values, infinities and NaN go to the scalar
// routine, which rounds correctly and reports negative arguments (19).
#include "vector/math/vm_kernels.h"
#include "vector/math/vm_root_common.h"
#include "vector/math/vm_root_pow_tables.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;

#define VM_D(b) __builtin_bit_cast(double, uint64_t{b})
// ((1 - e)^(-1/2) - 1)/e ~ C0 + C1 e + C2 e^2 + C3 e^3.
constexpr double kC0 = VM_D(0x3FDFFFFFFFFFFE71), kC1 = VM_D(0x3FD80000000000F6),
                 kC2 = VM_D(0x3FD40000B13001D9), kC3 = VM_D(0x3FD1800032338CBB);
// (1 - e)^(-1/2) ~ F0 + F1 e + F2 e^2.
constexpr double kF0 = VM_D(0x3FEFFFFFFFFFFF4F), kF1 = VM_D(0x3FE000004379ADB7),
                 kF2 = VM_D(0x3FD80000C4CD9197);
#undef VM_D

// Correctly rounded root of one element, any argument.
int32_t sqrtSpecial(const double* px, double* out) {
  double x = *px;
  uint64_t b = asBits(x);
  uint64_t e = b >> 52 & 0x7FF;
  if (e == 0x7FF) {
    if (!(b >> 63) || (b & kFracMask)) {
      *out = x + x;
      return 0;
    }
    *out = asDouble(kDefaultNaNBits);
    return status::kDomain;
  }
  if (x == 0.0) {
    *out = x;
    return 0;
  }
  if (b >> 63) {
    *out = asDouble(kDefaultNaNBits);
    return status::kDomain;
  }
  int64_t f = 0;
  if (e == 0) {
    x = x * 0x1p200;
    f = 100;
    b = asBits(x);
    e = b >> 52 & 0x7FF;
  }
  int64_t ue = static_cast<int64_t>(e) - 1023;
  int64_t k = ue & 1;
  double a = asDouble((b & kFracMask) | 0x3FF0000000000000u);
  if (k) a = a * 2.0;
  double y = tables::kSqrtSeedTable[k * 256 + static_cast<int64_t>(b >> 44 & 0xFF)];
  double h = 0.5 * y, g = y * a;
  for (int i = 0; i < 3; ++i) {
    double r = 0.5 - g * h;
    h = h + h * r;
    g = g + g * r;
  }
  double t = g * 134217729.0;
  double gh = t - (t - g);
  double gl = g - gh;
  double d = ((a - gh * gh) - (gh * gl) * 2.0) - gl * gl;
  g = g + d * h;
  uint64_t scale = static_cast<uint64_t>((ue >> 1) - f + 1023) & 0x7FF;
  *out = g * asDouble(scale << 52);
  return 0;
}

enum class Mode { Medium, High, Fast };

#if VP_LEVEL <= 3
// Vector range 2^-1022 <= x < 2^1022; everything else (signs included).
inline VI sqrtLanes(VD x) { return highWordOutside(x, 0x00100000u, 0x7FCFFFFFu); }

template <Mode M>
VD sqrtSeeded(VD x, VI& special) {
  special = sqrtLanes(x);
  const VD one = splat(1.0);
  VD y0 = rootSeed(x);
  if constexpr (kFused) {
    VD t = fma(-x, y0 * y0, one);
    if constexpr (M == Mode::Fast) {
      VD q = fma(t, fma(splat(kF2), t, splat(kF1)), splat(kF0));
      return y0 * (x * q);
    } else {
      VD p = fma(fma(fma(splat(kC3), t, splat(kC2)), t, splat(kC1)), t, splat(kC0));
      if constexpr (M == Mode::Medium) return y0 * (x * fma(t, p, one));
      VD d = y0 * (t * p);
      return fma(y0, x, x * d);
    }
  } else {
    if constexpr (M == Mode::High) {
      VD xh = fromBits(bits(x) & kSplit27);
      VD xl = x - xh;
      VD y2 = y0 * y0;
      VD e = (one - xh * y2) - xl * y2;
      VD d = e * (((splat(kC3) * e + splat(kC2)) * e + splat(kC1)) * e + splat(kC0));
      return ((d * y0) * x + xl * y0) + xh * y0;
    }
    VD e = one - (y0 * y0) * x;
    if constexpr (M == Mode::Medium) {
      VD p = ((splat(kC3) * e + splat(kC2)) * e + splat(kC1)) * e + splat(kC0);
      return y0 * ((e * p + one) * x);
    }
    return y0 * ((((splat(kF2) * e + splat(kF1)) * e) + splat(kF0)) * x);
  }
}
#endif

#if VP_LEVEL == 4
// From the 14-bit estimate: one (High, Fast) or two (Medium) Goldschmidt
// steps on g ~ sqrt(x), h ~ 1/(2 sqrt(x)); High ends with the residual,
// formed 2^916 higher where it could underflow.
template <Mode M>
VD sqrt16Core(VD x) {
  const VD half = splat(0.5);
  VD y = rsqrt14(x);
  VD h = half * y;
  if constexpr (M == Mode::Fast) {
    VD g = y * x;
    VD r = fma(-g, h, half);
    return fma(g, r, g);
  }
  VD g = mulQ(x, y);
  VD r = fmaQ(-h, g, half);
  g = fmaQ(g, r, g);
  h = fmaQ(h, r, h);
  if constexpr (M == Mode::Medium) {
    r = fmaQ(-h, g, half);
    return fmaQ(g, r, g);
  }
  VD plain = fmaQ(fmaQ(-g, g, x), h, g);
  VI small = (VI)(y > splat(0x1p458));
  if (!laneMask(small)) return plain;
  VD gs = g * splat(0x1p458);
  VD d = fmaQ(-gs, gs, x * splat(0x1p916));
  VD scaled = fmaQ(d, h * splat(0x1p-916), g);
  return select(small, scaled, plain);
}

// NaN lanes come out as their own NaN, quiet.
template <Mode M>
VD sqrt16(VD x, VI& special) {
  special = classOf<kZeroInfNegative>(x);
  return select((VI)(x != x), x + x, sqrt16Core<M>(x));
}
#endif

}  // namespace

int32_t vmSqrtSpecialCase(const double* x, double* r) { return sqrtSpecial(x, r); }

VectorStatus vmSqrtHighKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<2>(src, dst, n, sqrt16<Mode::High>, sqrtSpecial);
#else
  return runUnary<4>(src, dst, n, sqrtSeeded<Mode::High>, sqrtSpecial);
#endif
}

VectorStatus vmSqrtMediumKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<2>(src, dst, n, sqrt16<Mode::Medium>, sqrtSpecial);
#else
  return runUnary<4>(src, dst, n, sqrtSeeded<Mode::Medium>, sqrtSpecial);
#endif
}

VectorStatus vmSqrtFastKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<2>(src, dst, n, sqrt16<Mode::Fast>, sqrtSpecial);
#else
  return runUnary<4>(src, dst, n, sqrtSeeded<Mode::Fast>, sqrtSpecial);
#endif
}

}  // namespace vp::VP_NS
