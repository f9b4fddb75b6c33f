#pragma once
// Kernels of the sample types the plug-in itself never asks for: 8-, 16- and
// 32-bit integers, floats and complex samples. They have no public entry;
// each exists only at the processor levels named beside it and is reached
// through VP_LEVEL_TABLE (vector/frame/dispatch.h). Kernels check nothing:
// every declaration states what the caller guarantees.
#include <cstdint>

#include "vector/frame/dispatch.h"
#include "vector/frame/status.h"

// ---------------------------------------------------------------------------
// Float and complex division, square, square root and sum kernels.
// ---------------------------------------------------------------------------
//
// Complex vectors are interleaved (real part first); n counts complex
// elements. Every kernel here needs non-null pointers and n >= 1; where a
// destination may be the same vector as a source, the kernel says so, and
// other overlaps are outside the contract. Results follow the caller's
// rounding mode, denormals-are-zero and flush-to-zero; no multiply-add is
// fused. Division flags are 0, or nonzero when some divisor counted as zero.

// Absolute values: floats with the sign bit cleared (no arithmetic, NaN
// payloads kept); integers saturated (-32768 gives 32767, INT32_MIN gives
// INT32_MAX). dst may equal src.
VP_DECLARE_LEVEL_RANGE(0, 1,
    void vpAbsF32Kernel(const float* src, float* dst, int32_t n);
    void vpAbsI16Kernel(const int16_t* src, int16_t* dst, int32_t n);
    void vpAbsI32Kernel(const int32_t* src, int32_t* dst, int32_t n))

// Sums of other sample types; the result pointer follows the count, as for
// every reduction. The 16-bit sums are exact (for any n); the floating sums
// add in a fixed order that depends on the source's alignment.
//   vpSumI16Kernel:               *out = sum of src[0..n-1].
//   vpSumComplexI16Kernel:        out[0], out[1] = sums of the real and of
//                                 the imaginary parts of n pairs.
//   vpSumComplexF32Kernel:        the same for complex floats, every value
//                                 widened to double before it is added.
//   vpSumComplexF32BlockedKernel: the same, in float within blocks of 32768
//                                 floats, the block sums in double.
//   vpSumComplexF64Kernel:        the same for complex doubles.
// vpScaleToI32Sat returns *v * 2^-s limited to the 32-bit range (a NaN
// product gives INT32_MIN) and converted in the current rounding mode; the
// factor is exact for -1023 <= s <= 1022, +0.0 above and +infinity below.
// vpScaleToComplexI32Sat does the same for v[0], v[1] into out[0], out[1].
VP_DECLARE_LEVEL_RANGE(0, 1,
    void vpSumI16Kernel(const int16_t* src, int32_t n, double* out);
    void vpSumComplexI16Kernel(const int16_t* src, int32_t n, double* out);
    void vpSumComplexF32Kernel(const float* src, int32_t n, double* out);
    void vpSumComplexF32BlockedKernel(const float* src, int32_t n, double* out);
    void vpSumComplexF64Kernel(const double* src, int32_t n, double* out);
    int32_t vpScaleToI32Sat(const double* v, int32_t s);
    void vpScaleToComplexI32Sat(const double* v, int32_t* out, int32_t s))

// Float division dst[i] = b[i] / a[i], the divisor vector first, from the
// refined reciprocal estimate (a few units in the last place; exact IEEE
// quotients in blocks that hold a zero divisor and, at level 0, before
// dst's 16-byte boundary, after the last turn of sixteen and in turns with
// a divisor at or below 2^-126). A zero divisor
// gives infinity with the dividend's sign, or a NaN for a zero or NaN
// dividend (0x7FC00000 at level 1, 0x7FBFFFFF at level 0), and sets the
// flag. Level 0 puts the invalid-operation and divide-by-zero exception
// flags back as they were at entry. dst may equal a or b.
VP_DECLARE_LEVEL_RANGE(0, 1, int vpDivF32Kernel(const float* a, const float* b, float* dst, int32_t n))

// Complex division dst[k] = b[k] / a[k], the divisor vector first: the
// numerators multiplied by the reciprocal of the divisor's squared magnitude
// m. Floats take that reciprocal from the estimate with one Newton step
// (level 0 divides exactly in partial blocks and in turns where some m is
// zero or subnormal); doubles divide exactly, one division shared by two
// elements (four at level 0) whose product of magnitudes is a normal finite
// double. A divisor whose m is 0 gives NaN in both parts and sets the flag.
// The level-0 float kernel leaves the invalid-operation flag as it found it.
// dst may equal a or b.
VP_DECLARE_LEVEL_RANGE(0, 4,
    int vpDivComplexF32Kernel(const float* a, const float* b, float* dst, int32_t n);
    int vpDivComplexF64Kernel(const double* a, const double* b, double* dst, int32_t n))

// Squares: x * x for floats; (re, im) squared as (re*re - im*im, 2*re*im),
// each product rounded. At level 0 the complex-float kernel squares two or
// more elements at once as ((re - im) * (re + im), re * (im + im)) and a
// single element (a leading one and a last one) as ((re + im) * (re - im),
// re*im + re*im). dst may equal src.
VP_DECLARE_LEVEL_RANGE(0, 1,
    void vpSquareF32Kernel(const float* src, float* dst, int32_t n);
    void vpSquareComplexF32Kernel(const float* src, float* dst, int32_t n))
VP_DECLARE_LEVEL_RANGE(1, 1, void vpSquareComplexF64Kernel(const double* src, double* dst, int32_t n))

// Principal complex square roots: the root of the larger half-sum
// sqrt((|a| + |z|) / 2) and the other part as |b| divided by twice it; the
// imaginary part takes the sign of b. Floats from the reciprocal-root
// estimate with one Newton step each (an element whose halved squared
// magnitude is 0 gives (0, +-0), one whose magnitude overflows gives NaN);
// doubles from exact roots, one division shared by two elements (levels
// 1-4) or four (level 0) when their product and its reciprocal are finite
// and positive. At level 0 an element with a negative sign bit in its real
// part (-0.0 included) puts the root into the imaginary part. dst may equal
// src.
VP_DECLARE_LEVEL_RANGE(1, 4, void vpSqrtComplexF32Kernel(const float* src, float* dst, int32_t n))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpSqrtComplexF64Kernel(const double* src, double* dst, int32_t n))


// ---------------------------------------------------------------------------
// Scaled integer divisions.
// ---------------------------------------------------------------------------


// ---------------------------------------------------------------------------
// Integer squares and square roots.
// ---------------------------------------------------------------------------
//
// Scaled kernels multiply the exact result by 2^-s, round it to the nearest
// integer (an exact half to the even neighbour) and saturate it to the
// destination type. They need non-null pointers and n >= 1; dst may equal
// src except where noted. Integer squares are exact for every s.

// Squares: sat16(round(x*x * 2^-s)); complex (re, im) gives
// (sat16(round((re*re - im*im) * 2^-s)), sat16(round(2*re*im * 2^-s)));
// unsigned: min(255 or 65535, round(x*x * 2^-s)). Exact for every s.
VP_DECLARE_LEVEL_RANGE(1, 1,
    void vpSquareI16ScaledKernel(const int16_t* src, int16_t* dst, int32_t n, int32_t s);
    void vpSquareComplexI16ScaledKernel(const int16_t* src, int16_t* dst, int32_t n, int32_t s);
    void vpSquareU8ScaledKernel(const uint8_t* src, uint8_t* dst, int32_t n, int32_t s);
    void vpSquareU16ScaledKernel(const uint16_t* src, uint16_t* dst, int32_t n, int32_t s))

// Square roots.
//   vpSqrtI16ScaledKernel:      min(32767, round(sqrt(max(x, 0)) * 2^-s)),
//                               exact for every s; returns nonzero when
//                               some element was negative.
//   vpSqrtU16ScaledKernel:      min(65535, round(sqrt(x) * 2^-s)), exact
//                               for every s.
//   vpSqrtI32ToI16ScaledKernel: 32-bit source, 16-bit results:
//                               min(32767, round(sqrt(max(x, 0)) * 2^-s)),
//                               exact for every s; returns nonzero when some
//                               element was negative. dst must not overlap
//                               src.
//   vpSqrtU8TableKernel:        dst[i] = table[src[i]] for the caller's
//                               256-byte table.
// Complex 16-bit principal roots (imaginary part with the sign of b):
//   vpSqrtComplexI16Kernel:     through single precision: the magnitude
//                               rounded to an integer M (a magnitude above
//                               2^31 - 1 taken as 2^31 - 1), then the roots of
//                               ceil((M + a) / 2) and ceil((M - a) / 2) from
//                               the refined estimate, converted in the
//                               current rounding mode.
//   vpSqrtComplexI16ScaledKernel, vpSqrtComplexI16ScaledQuotientKernel:
//                               through doubles, both parts times 2^-s,
//                               converted in the current rounding mode and
//                               saturated; the first takes both parts as
//                               roots of (M +- a) / 2, the second the smaller
//                               one as a quotient. The factor 2^(-1-2s) is
//                               exact for -512 <= s <= 510; outside that
//                               range it is +0.0 (s > 510) or +infinity
//                               (s < -512).
VP_DECLARE_LEVEL_RANGE(1, 3,
    int vpSqrtI16ScaledKernel(const int16_t* src, int16_t* dst, int32_t n, int32_t s);
    void vpSqrtU16ScaledKernel(const uint16_t* src, uint16_t* dst, int32_t n, int32_t s);
    void vpSqrtU8TableKernel(const uint8_t* src, uint8_t* dst, int32_t n, const uint8_t* table);
    int vpSqrtI32ToI16ScaledKernel(const int32_t* src, int16_t* dst, int32_t n, int32_t s);
    void vpSqrtComplexI16Kernel(const int16_t* src, int16_t* dst, int32_t n);
    void vpSqrtComplexI16ScaledKernel(const int16_t* src, int16_t* dst, int32_t n, int32_t s);
    void vpSqrtComplexI16ScaledQuotientKernel(const int16_t* src, int16_t* dst, int32_t n, int32_t s))


// ---------------------------------------------------------------------------
// Threshold kernels of the other sample types.
// ---------------------------------------------------------------------------

