// Reciprocal square root: the estimate refined by a polynomial in the
// residual e = 1 - x*y^2. Arguments outside the vector range go to a
// double-double scalar routine that reports zeros (18) and negative
// arguments (19).
#include "vector/math/vm_kernels.h"
#include "vector/math/vm_root_common.h"
#include "vector/math/vm_root_pow_tables.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;

// Series of the routine from e^2 on, c1 .. c7.
constexpr double kS[8] = {0,
                          dbl(0x3FD8000000000001),
                          dbl(0x3FD400000000138B),
                          dbl(0x3FD17FFFFFFE2A26),
                          dbl(0x3FCF7FFFEC1426E4),
                          dbl(0x3FCCE000C07A3B3E),
                          dbl(0x3FCAD28A9E3226DF),
                          dbl(0x3FC91A80BFBF8B2A)};

// One element in double-double arithmetic; fused at Avx2.
template <bool Fused>
int32_t rsqrtSpecial(const double* px, double* out) {
  double x = *px;
  uint64_t b = asBits(x);
  uint64_t ex = b >> 52 & 0x7FF;
  if (ex == 0x7FF) {
    if (b & kFracMask) {
      *out = x / x;
      return 0;
    }
    if (!(b >> 63)) {
      *out = 0.0;
      return 0;
    }
    *out = dbl(kDefaultNaNBits);
    return status::kDomain;
  }
  double a0 = x;
  int64_t f = 0;
  if (ex == 0) {
    a0 = x * 0x1p60;
    f = 30;
  }
  if (a0 < 0.0) {
    *out = dbl(kDefaultNaNBits);
    return status::kDomain;
  }
  if (a0 == 0.0) {
    *out = 1.0 / x;
    return status::kSingularity;
  }
  uint64_t ab = asBits(a0);
  int64_t ue = static_cast<int64_t>(ab >> 52 & 0x7FF) - 1023;
  int64_t k = ue & 1;
  double m = dbl((ab & kFracMask) | 0x3FF0000000000000u);
  double a = k ? m + m : m;
  int64_t i = static_cast<int64_t>(asBits(m + 140737488355329.0) & 63);
  double y0 = tables::kRecipSqrtSeedTable[i + 32 * k];
  double t = a * 134217728.0;
  double ah = t - (t - a);
  double al = a - ah;
  double y2 = y0 * y0;
  double u = Fused ? __builtin_fma(-ah, y2, 1.0) : 1.0 - ah * y2;
  double w = al * y2;
  double e = u - w;
  t = u * 134217728.0;
  double uh = t - (t - u);
  double ul = u - uh;
  double s = kS[7];
  for (int c = 6; c >= 1; --c) s = mulAddS<Fused>(s, e, kS[c]);
  double v = (s * e) * e;
  v = Fused ? __builtin_fma(-(w - ul), 0.5, v) : v - 0.5 * (w - ul);
  double bb = (0.5 * y0) * uh;
  double sum = y0 + bb;
  double t2 = (y0 - sum) + bb;
  double r = (Fused ? __builtin_fma(v, y0, t2) : y0 * v + t2) + sum;
  uint64_t scale = static_cast<uint64_t>(f - (ue >> 1) + 1023) & 0x7FF;
  *out = r * dbl(scale << 52);
  return 0;
}

constexpr bool kFusedRoutine = kLevel == 3;
int32_t rsqrtRoutine(const double* x, double* r) { return rsqrtSpecial<kFusedRoutine>(x, r); }

#if VP_LEVEL <= 3
// High covers 2^-970 <= x < 2^1022, Medium and Fast 2^-1020 <= x < 2^1022.
template <Mode M>
VM_BODY VD rsqrtSeeded(VD x, VI& special) {
  special = M == Mode::High ? highWordOutside<0x03500000u, 0x7FCFFFFFu>(x)
                            : highWordOutside<0x00300000u, 0x7FCFFFFFu>(x);
  const VD one = splat(1.0);
  VD y = rootSeed(x);
  if constexpr (kFused) {
    VD y2 = y * y;
    VD e = fma(-y2, x, one);
    if constexpr (M == Mode::Fast) return y * residualPolyShort(e);
    VD p = residualPoly(e);
    if constexpr (M == Mode::Medium) return y * fma(e, p, one);
    return fma(e * p, y, y);
  } else {
    if constexpr (M == Mode::High && kLevel <= 2) {
      VD y2 = y * y;
      VD xh = fromBits(bits(x) & kSplit27);
      VD xl = x - xh;
      VD e = (one - xh * y2) - xl * y2;
      VD p = residualPoly(e);
      return y + (e * p) * y;
    }
    VD e = one - (y * y) * x;
    // Only the Avx Fast slot has the short polynomial; the SSE levels'
    // Fast slot holds the Medium kernel.
    if constexpr (M == Mode::Fast)
      return y * residualPolyShort(e);
    VD p = residualPoly(e);
    return y * (e * p + one);
  }
}
#endif

#if VP_LEVEL == 4
// From the settled start f: 1/sqrt(x) = f (1 - e)^(-1/2), e = 1 - x f^2,
// by the residual series, two terms (Fast) or four; High takes e exactly.
template <Mode M>
VM_BODY VD rsqrt16Core(VD x) {
  const auto r = rootResidual<M == Mode::High>(x);
  return fmaQ(mulQ(r.f, r.e), rootSeries<M == Mode::Fast ? 2 : 4>(r.e), r.f);
}

template <Mode M>
VM_BODY VD rsqrt16(VD x, __mmask8& special) {
  special = classOf<kNotPositiveNormal>(x);
  return rsqrt16Core<M>(x);
}
#endif

}  // namespace

int32_t vmRecipSqrtSpecialCase(const double* x, double* r) { return rsqrtRoutine(x, r); }

VectorStatus vmRecipSqrtHighKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, rsqrt16<Mode::High>, rsqrtRoutine);
#else
  return runUnary<4>(src, dst, n, rsqrtSeeded<Mode::High>, rsqrtRoutine);
#endif
}

VectorStatus vmRecipSqrtMediumKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<2>(src, dst, n, rsqrt16<Mode::Medium>, rsqrtRoutine);
#else
  return runUnary<4>(src, dst, n, rsqrtSeeded<Mode::Medium>, rsqrtRoutine);
#endif
}

VectorStatus vmRecipSqrtFastKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, rsqrt16<Mode::Fast>, rsqrtRoutine);
#else
  return runUnary<4>(src, dst, n, rsqrtSeeded<Mode::Fast>, rsqrtRoutine);
#endif
}

}  // namespace vp::VP_NS
