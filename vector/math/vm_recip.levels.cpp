// Reciprocal 1/x in three accuracy modes.
#include "vector/math/vm_kernel_frame.h"
#include "vector/math/vm_kernels.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;

typedef uint32_t VU32 __attribute__((vector_size(W * 4)));

// Special lanes take a true division; only zeros are reported.
int32_t recipByDivision(const double* x, double* r) {
  *r = 1.0 / *x;
  return *x == 0.0 ? status::kSingularity : 0;
}

// Estimate kernels below Avx512: r0 from the settled single-precision
// estimate of the top 20 fraction bits, then e = 1 - x*r0 and a polynomial
// in e.
template <int Degree>
VM_BODY VD recipByEstimate(VD x, VI& special) {
  VU hi = bits(x) >> 32;
  VU s = hi & 0x7FFFFFFFu;
  // Biased exponent below 2 or above 2044: zeros, subnormals, inf, NaN.
  special = (VI)((s < 0x00200000u) | (s > 0x7FCFFFFFu));
  VU fbits = ((hi << 3) & 0x007FFFFFu) | 0x3F800000u;
  VF f = (VF)__builtin_convertvector(fbits, VU32);
  // 1/f to 20 fraction bits, settled from the estimate (the same on every
  // processor); its upper word carries all of it. Rebased from 2^0 to
  // 2^(1023 - E) with the sign of x, modulo 2^32.
  VD g = seed::settledRecip(widen(f), widen(onFloats(f, [](auto v) { return seed::estimate::recip(v); })));
  VU upper = ((bits(g) >> 32) + 0x3FF00000u - (hi & 0xFFF00000u)) & 0xFFFFFFFFu;
  VD r0 = fromBits(upper << 32);
  const VD one = splat(1.0);
  VD e;
  if constexpr (kFused) e = fma(-x, r0, one);
  else e = one - x * r0;
  if constexpr (Degree == 2) {
    if constexpr (kFused) {
      VD t = fma(e, e, e);
      return fma(t, r0, r0);
    } else {
      VD p = e * e;
      VD t = e + p;
      return r0 + t * r0;
    }
  } else {
    if constexpr (kFused) {
      VD t = fma(e, e, e);
      t = fma(e, t, e);
      t = fma(e, t, e);
      return fma(r0, t, r0);
    } else {
      VD p = e * e;
      p = p + e;
      p = p * e;
      p = p + e;
      p = p * e;
      VD t = e + p;
      return r0 + r0 * t;
    }
  }
}

#if VP_LEVEL == 4
// fpclass categories +0, -0, +inf, -inf.
constexpr int kZeroOrInf = 0x02 | 0x04 | 0x08 | 0x10;
// ... and quiet or signalling NaN.
constexpr int kZeroOrInfOrNaN = kZeroOrInf | 0x01 | 0x80;

// 1/x rounded to nearest whatever the 14-bit estimate's last bits are
// (seed::roundedRecip: the estimate, two Newton steps and a correction with
// the exact residual). Reciprocals at the foot of the normal range and below
// it (|x| >= 2^1021) would lose the residual's exactness: those lanes work on
// x/8 and scale the result, which rounds it once more where it is subnormal. Lanes whose
// estimate is a zero or an infinity are special (Report); they and NaN lanes
// take the estimate, which is the reciprocal there (NaN quiet, sign and
// payload kept).
template <bool Report>
VM_BODY VD recipCorrected(VD x, VI& special) {
  const __m512d eighth = _mm512_set1_pd(0.125);
  __m512d xv = asM(x);
  const __mmask8 huge =
      _mm512_cmp_pd_mask(_mm512_abs_pd(xv), _mm512_set1_pd(0x1p1021), _CMP_GE_OQ);
  xv = _mm512_mask_mul_pd(xv, huge, xv, eighth);
  const __m512d estimate = _mm512_rcp14_pd(xv);
  special = Report ? (VI)_mm512_movm_epi64(_mm512_fpclass_pd_mask(estimate, kZeroOrInf)) : VI{};
  __m512d r = seed::roundedRecip(xv);
  r = _mm512_mask_mul_pd(r, huge, r, eighth);
  return asV(_mm512_mask_blend_pd(_mm512_fpclass_pd_mask(estimate, kZeroOrInfOrNaN), r, estimate));
}

#endif

#if VP_LEVEL <= 3
VM_BODY VD recipDivide(VD x, VI& special) {
  if constexpr (kLevel <= 1) {
    special = (VI)((bits(x) & 0x7FFFFFFFFFFFFFFFu) == 0);
  } else {
    special = (VI)((bits(x) & 0x7FF0000000000000u) == 0);
  }
  return splat(1.0) / x;
}
#endif

constexpr char kInvName[] = "vmInv";

}  // namespace

VectorStatus vmRecipHighKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return runUnary<4>(src, dst, n, recipCorrected<true>, recipByDivision);
#else
  const char* name = kLevel <= 1 ? kInvName : kNoName;
  return runUnary<kLevel <= 1 ? 1 : (kLevel == 2 ? 4 : 8)>(src, dst, n, recipDivide,
                                                         recipByDivision, name);
#endif
}

VectorStatus vmRecipMediumKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  return vmRecipHighKernel(src, dst, n);
#else
  return runUnary<kLevel <= 1 ? 8 : 8>(src, dst, n, recipByEstimate<4>, recipByDivision);
#endif
}

VectorStatus vmRecipFastKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  // The nearest double, as High gives it (a single Newton step would leave
  // last bits that depend on the processor's estimate). No special lanes:
  // no report, and no x87 half of the guard.
  return runUnary<2>(src, dst, n, recipCorrected<false>, recipByDivision);
#else
  return runUnary<8>(src, dst, n, recipByEstimate<2>, recipByDivision);
#endif
}

}  // namespace vp::VP_NS
