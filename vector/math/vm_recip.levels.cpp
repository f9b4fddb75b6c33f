// Reciprocal 1/x in three accuracy modes.
#include "vector/frame/start_recip.h"
#include "vector/math/vm_kernel_frame.h"
#include "vector/math/vm_kernels.h"

namespace vp::VP_NS {
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
using namespace vm;

// Special lanes take a true division. A zero is reported as the pole; a
// nonzero subnormal of magnitude at most 2^-1024 has a reciprocal beyond the
// largest double, and its infinity is reported as an overflow, not passed
// off as a result. An infinity or NaN argument is its own answer.
int32_t recipByDivision(const double* x, double* r) {
  *r = 1.0 / *x;
  if (*x == 0.0) return status::kSingularity;
  return __builtin_isinf(*r) ? status::kOverflow : 0;
}

// Estimate kernels below Avx512. The start r0 is 1/m for m the top 20
// fraction bits of x, settled from the single-precision estimate onto the
// multiples of 2^-21 (the same on every processor): within 2^-22 of 1/m in
// [1/2, 1], so within 2^-21 relative, and x = m (1 + d) with 0 <= d < 2^-20.
// Hence e = 1 - x r0 has |e| < 1.5 * 2^-20 + 2^-41 < 2^-19.4, and r0 (1 + e +
// ... + e^k) is off by e^(k+1) relative. Medium stops at k = 2: e^3 < 2^-58,
// a thirtieth of a unit in the last place, so its bound of about one unit
// rests on the roundings alone. Fast stops at k = 1: e^2 < 2^-38.8, well
// inside its 2^-34. A further term would buy nothing either bound counts.
template <int Degree>
VM_BODY VD recipByEstimate(VD x, VI& special) {
  static_assert(Degree == 1 || Degree == 2);
  // Biased exponent below 2 or above 2044: zeros, subnormals, inf, NaN.
  special = magnitudeWordOutside<0x00200000u, 0x7FCFFFFFu>(x);
  // m = 1.f with f the top 20 fraction bits of x, built as a double; its
  // estimate is taken in single precision, which holds it exactly (it has
  // 21 significant bits).
  const VD m = fromBits((bits(x) & 0x000FFFFF00000000u) | 0x3FF0000000000000u);
  // 1/m to 20 fraction bits, settled from the estimate (the same on every
  // processor), times 2^(1023 - E) with the sign of x: the pattern
  // 0x7FE << 52 less x's sign and exponent field, modulo 2^64, is that
  // power of two, and the product is exact (normal for E in 2..2044).
  VD g = start::settledRecip<kFused>(m, floatEstimate(m, [](auto v) { return start::estimate::recip(v); }));
  VD r0 = g * fromBits(0x7FE0000000000000u - (bits(x) & 0xFFF0000000000000u));
  const VD one = splat(1.0);
  VD e;
  if constexpr (kFused) e = fma(-x, r0, one);
  else e = one - x * r0;
  if constexpr (Degree == 1) {
    if constexpr (kFused) return fma(e, r0, r0);
    else return r0 + r0 * e;
  } else {
    if constexpr (kFused) {
      VD t = fma(e, e, e);
      return fma(t, r0, r0);
    } else {
      VD p = e * e;
      VD t = e + p;
      return r0 + t * r0;
    }
  }
}

#if VP_LEVEL == 4
// Every mode takes start::recipNearest: three fused Newton steps from the
// 14-bit estimate, which give the nearest double to 1/x (half a unit and a
// little off for significands of all ones, within a unit where 1/x is
// subnormal), the same on every processor. Settling the estimate onto a
// grid first and then summing a series cost more operations per lane than
// the last step's exact residual, and Fast gains nothing from stopping
// short: any cheaper result would still have to be settled. Lanes whose
// first Newton step is a NaN or an infinity (x a zero, an infinity or a
// NaN, a subnormal whose reciprocal overflows, and 1/x within 2^-28 of
// 2^1024) take the division. Exactly these lanes make the second step a
// NaN (an infinite first step meets its own negated infinity there, and a
// finite one gives a finite second step), so the frame finds them as the
// second step's NaN lanes, two vectors to one compare, off the end of
// the six dependent steps.
VM_BODY VD recipFromEstimate(VD x, NanLanes& special) {
  __m512d y2;
  const __m512d y = start::recipNearestWith(asM(x), [](__m512d v) { return start::estimate::finestRecip(v); }, &y2);
  special.probe = asV(y2);
  return asV(y);
}

// Fast reports nothing: its special lanes take the division silently.
int32_t recipSilently(const double* x, double* r) {
  *r = 1.0 / *x;
  return 0;
}
#endif

#if VP_LEVEL <= 3
VM_BODY VD recipDivide(VD x, VI& special) {
  if constexpr (kLevel <= 1) {
    // Zeros and the subnormals up to 2^-1024, whose reciprocals overflow:
    // both are reported. The frame reads a mark's sign bit, and the
    // magnitude's bits less 2^-1024's next pattern are negative exactly for
    // these lanes: one integer subtraction where zeros alone took one
    // compare (a NaN's magnitude stays positive and takes the vector
    // division like any other lane).
    special = (VI)((bits(x) & 0x7FFFFFFFFFFFFFFFu) - 0x0004000000000001u);
  } else {
    special = (VI)((bits(x) & 0x7FF0000000000000u) == 0);
  }
  return splat(1.0) / x;
}
#endif

[[maybe_unused]] constexpr char kInvName[] = "vmInv";

}  // namespace

VectorStatus vmRecipHighKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  // Blocks of 64: the chain from the estimate to the result is long, and
  // more independent lanes in flight hide it. Shorter arrays take blocks of
  // 32, so that they too run as whole blocks rather than vector by vector.
  if (n < 64) return runUnary<4>(src, dst, n, recipFromEstimate, recipByDivision);
  return runUnary<8>(src, dst, n, recipFromEstimate, recipByDivision);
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
  return runUnary<kLevel <= 1 ? 8 : 8>(src, dst, n, recipByEstimate<2>, recipByDivision);
#endif
}

VectorStatus vmRecipFastKernel(const double* src, double* dst, int32_t n) {
#if VP_LEVEL == 4
  // No report: zeros give infinities of their sign silently. Blocks as High.
  if (n < 64) return runUnary<4>(src, dst, n, recipFromEstimate, recipSilently);
  return runUnary<8>(src, dst, n, recipFromEstimate, recipSilently);
#else
  return runUnary<8>(src, dst, n, recipByEstimate<1>, recipByDivision);
#endif
}

}  // namespace vp::VP_NS
