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


// ---------------------------------------------------------------------------
// Scaled integer divisions.
// ---------------------------------------------------------------------------
//
// Each result is the exact quotient times 2^-s, rounded in the calling
// thread's rounding mode (nearest, ties to even, unless the caller changed
// it) and saturated to the destination type. A kernel that divides by the
// elements of a vector takes the divisor vector first and returns a flag:
// 0 when no divisor was 0, nonzero otherwise; a zero divisor gives the
// largest value of the dividend's sign (0 for 0 / 0) unless noted.
// Every kernel needs non-null pointers valid for n elements and n >= 1; dst
// may be the same array as a source (not a partial overlap). None reads or
// writes outside [0, n) of any vector, and none changes MXCSR. Where a kernel
// works from a reciprocal estimate, a quotient exactly half-way between two
// integers may go to either neighbour; every other result is exact.

// Levels 1-4 divide pairs in double; level 0 has its own routine (three
// paths by the sign of s) with the same results. Exact for -1022 <= s <= 992.
VP_DECLARE_LEVEL_RANGE(0, 4, int32_t vpDivI32ScaledKernel(const int32_t* a, const int32_t* b, int32_t* dst,
                                                          int32_t n, int32_t s))

// s >= -5: refined reciprocal estimate in float (exact halves may go either
// way); s <= -6: double division. Exact for -1022 <= s <= 96.
VP_DECLARE_LEVEL_RANGE(0, 4, int32_t vpDivI16ScaledKernel(const int16_t* a, const int16_t* b, int16_t* dst,
                                                          int32_t n, int32_t s))

// Complex 16-bit samples, interleaved (re, im), n samples. A divisor (0, 0)
// gives (0, 0) and the flag 1; a quotient part beyond the 16-bit range
// saturates for every s. Exact for -1023 <= s <= 1022.
VP_DECLARE_LEVEL_RANGE(0, 4, int32_t vpDivComplexI16ScaledKernel(const int16_t* divisor, const int16_t* dividend,
                                                                 int16_t* dst, int32_t n, int32_t s))
// The same quotients by one constant k = re | im << 16, k != (0, 0).
VP_DECLARE_LEVEL_RANGE(0, 4, void vpDivConstComplexI16ScaledKernel(const int16_t* src, uint32_t k, int16_t* dst,
                                                                   int32_t n, int32_t s))

// dst = src * (2^-s / c) in float, c the low 16 bits of `c` (signed).
// Exact up to halves for -127 <= s <= 126; c = 0 gives 32767 / -32768 by
// the element's sign and 0 for 0.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpDivConstI16ScaledKernel(const int16_t* src, int32_t c, int16_t* dst, int32_t n,
                                                            int32_t s))

// Unsigned 8-bit: dividend * 2^-s / divisor limited to 0..255; a zero
// divisor gives 255 (0 for 0 / 0) and the flag 1. Exact up to halves for
// s >= -23.
VP_DECLARE_LEVEL_RANGE(0, 4, int32_t vpDivU8ScaledKernel(const uint8_t* divisor, const uint8_t* dividend, uint8_t* dst,
                                                         int32_t n, int32_t s))
// dst = src * (2^-s / c) in float, c the low 8 bits of `c`; exact up to
// halves for -23 <= s <= 126; c = 0 gives 255 (0 for 0).
VP_DECLARE_LEVEL_RANGE(0, 2, void vpDivConstU8ScaledKernel(const uint8_t* src, int32_t c, uint8_t* dst, int32_t n,
                                                           int32_t s))

// dst = c / src, c the low 16 bits of `c` (unsigned), no scale; a zero
// element gives 65535 and a nonzero flag.
VP_DECLARE_LEVEL_RANGE(0, 4, int32_t vpConstDivU16Kernel(const uint16_t* src, int32_t c, uint16_t* dst, int32_t n))

// 32-bit dividends over 16-bit divisors into 16-bit results; exact up to
// halves for -1023 <= s <= 1022.
VP_DECLARE_LEVEL_RANGE(0, 4, int32_t vpDivI32ByI16ScaledKernel(const int16_t* divisor, const int32_t* dividend,
                                                               int16_t* dst, int32_t n, int32_t s))


// ---------------------------------------------------------------------------
// Integer squares and square roots.
// ---------------------------------------------------------------------------


// ---------------------------------------------------------------------------
// Threshold kernels of the other sample types.
// ---------------------------------------------------------------------------

