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

// Estimate kernels below Avx512: r0 from the single-precision estimate of
// the top 20 fraction bits, then e = 1 - x*r0 and a polynomial in e.
template <int Degree>
VM_BODY VD recipByEstimate(VD x, VI& special) {
  VU hi = bits(x) >> 32;
  VU s = hi & 0x7FFFFFFFu;
  // Biased exponent below 2 or above 2044: zeros, subnormals, inf, NaN.
  special = (VI)((s < 0x00200000u) | (s > 0x7FCFFFFFu));
  VU fbits = ((hi << 3) & 0x007FFFFFu) | 0x3F800000u;
  VF f = (VF)__builtin_convertvector(fbits, VU32);
  VF g = onFloats(f, [](auto v) { return seed::recip(v); });
  VU gb = __builtin_convertvector((VU32)g, VU);
  VU upper = ((gb >> 3) + 0x77F00000u - (hi & 0xFFF00000u)) & 0xFFFFFFFFu;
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
constexpr int kRnSae = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;
// fpclass categories +0, -0, +inf, -inf.
constexpr int kZeroOrInf = 0x02 | 0x04 | 0x08 | 0x10;

// The reciprocal seed and two Newton steps; lanes whose seed is a zero or an
// infinity are special.
VM_BODY VD recipNewton2(VD x, VI& special) {
  __m512d xv = asM(x), nx = asM(-x), one = _mm512_set1_pd(1.0);
  __m512d r = seed::recip(xv);
  special = (VI)_mm512_movm_epi64(_mm512_fpclass_pd_mask(r, kZeroOrInf));
  __m512d e1 = _mm512_fmadd_round_pd(nx, r, one, kRnSae);
  __m512d r1 = _mm512_fmadd_round_pd(r, e1, r, kRnSae);
  __m512d e2 = _mm512_fmadd_round_pd(nx, r1, one, kRnSae);
  return asV(_mm512_fmadd_pd(r1, e2, r1));
}

VM_BODY VD recipNewton1(VD x, VI& special) {
  __m512d nx = asM(-x), one = _mm512_set1_pd(1.0);
  __m512d r = seed::recip(asM(x));
  __mmask8 pass = _mm512_fpclass_pd_mask(r, kZeroOrInf);
  __m512d e = _mm512_fmadd_round_pd(nx, r, one, kRnSae);
  __m512d y = _mm512_fmadd_round_pd(r, e, r, kRnSae);
  special = VI{};
  return asV(_mm512_mask_blend_pd(pass, y, r));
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
  return runUnary<4>(src, dst, n, recipNewton2, recipByDivision);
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
  // No special lanes: no report, and no x87 half of the guard.
  return runUnary<2>(src, dst, n, recipNewton1, recipByDivision);
#else
  return runUnary<8>(src, dst, n, recipByEstimate<2>, recipByDivision);
#endif
}

}  // namespace vp::VP_NS
