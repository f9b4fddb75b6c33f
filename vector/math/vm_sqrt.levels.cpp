// Square root by refinement: a reciprocal-square-
// root estimate corrected by a short polynomial in the residual (levels 0
// to 3) or by the residual series from a start settled from the 14-bit
// estimate (Avx512). Signs,
// zeros, subnormals, huge values, infinities and NaN go to the scalar
// routine, which rounds correctly and reports negative arguments (19).
#include "vector/math/vm_kernels.h"
#include "vector/math/vm_root_common.h"
#include "vector/math/vm_root_pow_tables.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;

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
    *out = dbl(kDefaultNaNBits);
    return status::kDomain;
  }
  if (x == 0.0) {
    *out = x;
    return 0;
  }
  if (b >> 63) {
    *out = dbl(kDefaultNaNBits);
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
  double a = dbl((b & kFracMask) | 0x3FF0000000000000u);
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
  *out = g * dbl(scale << 52);
  return 0;
}

#if VP_LEVEL <= 3
// Vector range 2^-1022 <= x < 2^1022; everything else (signs included).
inline VI sqrtLanes(VD x) { return highWordOutside<0x00100000u, 0x7FCFFFFFu>(x); }

template <Mode M>
VM_BODY VD sqrtSeeded(VD x, VI& special) {
  special = sqrtLanes(x);
  const VD one = splat(1.0);
  VD y0 = rootSeed(x);
  if constexpr (kFused) {
    if constexpr (M != Mode::High) {
      // From g = x y0 and t = 1 - g y0: sqrt(x) = g (1 - t)^(-1/2) but for
      // g's own rounding, which moves the result by half of it, inside both
      // bounds. Fast takes g (1 + t/2), Medium g (1 + t (1/2 + 3/8 t)).
      const VD g = x * y0;
      const VD t = fma(-g, y0, one);
      if constexpr (M == Mode::Fast) return fma(g * t, splat(0.5), g);
      return fma(g * t, residualPoly(t), g);
    }
    VD t = fma(-x, y0 * y0, one);
    VD p = residualPoly(t);
    VD d = y0 * (t * p);
    return fma(y0, x, x * d);
  } else {
    if constexpr (M == Mode::High) {
      VD xh = fromBits(bits(x) & kSplit27);
      VD xl = x - xh;
      VD y2 = y0 * y0;
      VD e = (one - xh * y2) - xl * y2;
      VD d = e * residualPoly(e);
      return ((d * y0) * x + xl * y0) + xh * y0;
    }
    VD e = one - (y0 * y0) * x;
    if constexpr (M == Mode::Medium) {
      VD p = residualPoly(e);
      return y0 * ((e * p + one) * x);
    }
    return y0 * (residualPolyShort(e) * x);
  }
}
#endif

#if VP_LEVEL == 4
// From the settled start f: sqrt(x) = g (1 - e)^(-1/2) for g = x f and
// e = 1 - g f, by the residual series, two terms (Fast) or four (Medium).
// g's own rounding eta moves the result by eta/2 there; High removes it by
// taking the exact residual and adding g's rounding error q back.
template <Mode M>
VM_BODY VD sqrt16Core(VD x) {
  const auto r = rootResidual<M == Mode::High>(x);
  const VD ge = mulQ(r.g, r.e);
  if constexpr (M == Mode::Fast) return fmaQ(ge, rootSeries<2>(r.e), r.g);
  if constexpr (M == Mode::Medium) return fmaQ(ge, rootSeries<4>(r.e), r.g);
  return addQ(r.g, fmaQ(ge, rootSeries<4>(r.e), r.q));
}

template <Mode M>
VM_BODY VD sqrt16(VD x, __mmask8& special) {
  special = classOf<kNotPositiveNormal>(x);
  return sqrt16Core<M>(x);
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
