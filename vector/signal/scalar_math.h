#pragma once
// Scalar elementary functions of one double, one copy per processor level,
// called directly by the design code of the same level (no dispatch). They
// report nothing but IEEE-754 flags and leave the floating-point
// environment as they found it.
#include <cstdint>

#include "vector/frame/dispatch.h"

// Entries: sine, cosine, tangent, power, square roots.
VP_DECLARE_LEVELS(double vpScalarSin(double x));
VP_DECLARE_LEVELS(double vpScalarCos(double x));
VP_DECLARE_LEVELS(double vpScalarTan(double x));
VP_DECLARE_LEVELS(double vpScalarPow(double x, double y));
VP_DECLARE_LEVELS(double vpScalarSqrt(double x));
VP_DECLARE_LEVELS(float vpScalarSqrtF32(float x));

// Table kernels without FMA (levels 0-2 use them; 3-4 for arguments their
// fused kernels hand back). They expect |x| < 90112 resp. 12800.
VP_DECLARE_LEVELS(double vpScalarSinKernel(double x));
VP_DECLARE_LEVELS(double vpScalarCosKernel(double x));
VP_DECLARE_LEVELS(double vpScalarTanKernel(double x));
VP_DECLARE_LEVELS(double vpScalarPowKernel(double x, double y));

// Large arguments in x87 extended precision. Sine/cosine: which bit 1 gives
// cos x in out[0], bit 2 sin x in out[1]. Tangent: bit 2 gives tan x in
// out[0], bit 1 cot x in out[1]. x finite, |x| >= 1.
VP_DECLARE_LEVELS(void vpScalarSinCosLargeArg(double x, double* out, int32_t which));
VP_DECLARE_LEVELS(void vpScalarTanLargeArg(double x, double* out, int32_t which));

// X - k*pi/4 as out[0] + out[1], k of the parity of flag; returns the octant
// count plus flag (only its low three bits carry meaning from 2^30 on). X
// positive and finite; needs 64-bit x87 precision control.
VP_DECLARE_LEVELS(uint32_t vpReducePiOver4X87(int32_t flag, double* out, long double X));

// Fused kernels, only at the levels whose processors have FMA.
namespace vp::l3 {
double vpScalarSinFmaKernel(double x);
double vpScalarCosFmaKernel(double x);
double vpScalarTanFmaKernel(double x);
double vpScalarPowFmaKernel(double x, double y);
}  // namespace vp::l3
namespace vp::l4 {
double vpScalarSinFmaKernel(double x);
double vpScalarCosFmaKernel(double x);
double vpScalarTanFmaKernel(double x);
double vpScalarPowFmaKernel(double x, double y);
}  // namespace vp::l4

// Kernels linked beside the square root, with no caller in the system.
namespace vp::l1 {
// dst[i] = sqrt(src[i]) for i < n (n >= 1); non-zero when an element was
// negative. src and dst may be the same array.
int32_t vpSqrtF32Kernel(const float* src, float* dst, int32_t n);
}  // namespace vp::l1
namespace vp::l0 {
// dst[i] = src[i]^2 for complex pairs (re, im); n <= 0 does nothing.
void vpSquareComplexF64Kernel(const double* src, double* dst, int32_t n);
}  // namespace vp::l0
