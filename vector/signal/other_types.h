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
//
// Clip, replace and sign-keeping clips of floats, doubles, 16- and 32-bit
// integers and complex samples. Complex vectors are interleaved (re, im) and
// n counts complex elements; complex magnitudes are compared squared. Every
// kernel needs non-null pointers valid for n elements and n >= 1, touches
// nothing outside [0, n), leaves MXCSR alone and follows its DAZ/FTZ; dst
// may be the same array as src (not a partial overlap). Replacements write
// the element's or the replacement's bits unchanged; minimum and maximum
// keep the instructions' rule (the second operand when equal or unordered).
// Levels and values of float types come by address, integer ones by value
// (16-bit ones in the low half of an int32).

namespace vp::relation {
// vpClipI16Kernel, vpClipF64Kernel, vpClipComplexI16Kernel and
// vpClipComplexF64Kernel test for 0: 0 clips below, any other value above.
inline constexpr int32_t kZeroTestBelow = 0;
inline constexpr int32_t kZeroTestAbove = 1;
// vpClipF32InPlaceKernel, vpClipF32Kernel and the complex-float clips test
// for 1: 1 clips above, any other value below.
inline constexpr int32_t kOneTestAbove = 1;
inline constexpr int32_t kOneTestBelow = 0;
}  // namespace vp::relation

// Replace outside [levelLo, levelHi]: below levelLo (and, for floating
// types, NaN) becomes valueLo, above levelHi becomes valueHi; an element
// both below and above (only with reversed or NaN levels) gets
// valueLo | valueHi. The levels' order is not checked.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceOutsideF64Kernel(const double* src, double* dst, int32_t n,
                                                            const double* levelLo, const double* valueLo,
                                                            const double* levelHi, const double* valueHi))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceOutsideF32InPlaceKernel(float* x, int32_t n, const float* levelLo,
                                                                   const float* valueLo, const float* levelHi,
                                                                   const float* valueHi))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceOutsideF32Kernel(const float* src, float* dst, int32_t n,
                                                            const float* levelLo, const float* valueLo,
                                                            const float* levelHi, const float* valueHi))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceOutsideI16InPlaceKernel(int16_t* x, int32_t n, int32_t levelLo,
                                                                   int32_t valueLo, int32_t levelHi, int32_t valueHi))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceOutsideI16Kernel(const int16_t* src, int16_t* dst, int32_t n,
                                                            int32_t levelLo, int32_t valueLo, int32_t levelHi,
                                                            int32_t valueHi))

// 32-bit clip below (x < level becomes level). In place, an aligned block
// of eight with nothing below the level is not written (the head and tail
// pieces always are).
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipBelowI32InPlaceKernel(int32_t* x, int32_t n, int32_t level))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipBelowI32Kernel(const int32_t* src, int32_t* dst, int32_t n, int32_t level))
// 16-bit replace below (x < level) and above (x > level) by value.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceBelowI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t level,
                                                          int32_t value))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceAboveI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t level,
                                                          int32_t value))

// Complex 16-bit magnitude clip (relation: kZeroTest*). A changed sample is
// scaled by sqrt(level^2 / m) in double and rounded toward the permitted
// side of the level; the below form turns (0, 0) into (level, 0). In place
// on a 16-byte-aligned vector, a block of four with no change is not
// written.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipComplexI16Kernel(int32_t level, const int16_t* src, int16_t* dst, int32_t n,
                                                         int32_t relation))

// Float clip (relation: kOneTest*) and the 16-bit clip (kZeroTest*).
VP_DECLARE_LEVEL_RANGE(0, 1, void vpClipF32InPlaceKernel(const float* level, float* x, int32_t n, int32_t relation))
VP_DECLARE_LEVEL_RANGE(0, 1, void vpClipF32Kernel(const float* level, const float* src, float* dst, int32_t n,
                                                  int32_t relation))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipI16Kernel(int32_t level, const int16_t* src, int16_t* dst, int32_t n,
                                                  int32_t relation))
// Float replace below (kept where level <= x, ordered) and above (kept
// where not level < x).
VP_DECLARE_LEVEL_RANGE(1, 4, void vpReplaceBelowF32Kernel(const float* src, float* dst, int32_t n, const float* level,
                                                          const float* value))
VP_DECLARE_LEVEL_RANGE(0, 1, void vpReplaceAboveF32Kernel(const float* src, float* dst, int32_t n, const float* level,
                                                          const float* value))

// Complex-double magnitude clip (relation: kZeroTest*): a flagged element
// (ordered L < m above, m < L below; NaN never flagged) is multiplied by
// sqrt(L / m); in the below form a zero element's real part becomes the
// level. In place on 16-byte-aligned data, a pair with nothing flagged is
// not written (an odd last element always is).
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipComplexF64Kernel(const double* level, const double* src, double* dst,
                                                         int32_t n, int32_t relation))
// Complex-double replace below (m < L, ordered) and above (not m <= L) by
// the complex value; in place, only replaced elements are written.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceBelowComplexF64InPlaceKernel(double* x, int32_t n, const double* level,
                                                                        const double* value))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceBelowComplexF64Kernel(const double* src, double* dst, int32_t n,
                                                                 const double* level, const double* value))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceAboveComplexF64InPlaceKernel(double* x, int32_t n, const double* level,
                                                                        const double* value))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceAboveComplexF64Kernel(const double* src, double* dst, int32_t n,
                                                                 const double* level, const double* value))
// Complex 16-bit replace below (m < L) and above (m > L), exact; the level
// is the low 16 bits of `level`, the value one complex sample.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceBelowComplexI16Kernel(const int16_t* src, int16_t* dst, int32_t n,
                                                                 int32_t level, const int16_t* value))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceAboveComplexI16Kernel(const int16_t* src, int16_t* dst, int32_t n,
                                                                 int32_t level, const int16_t* value))

// Double clip (relation: kZeroTest*) and replace below / above into a
// separate destination, with the rules of the in-place entries.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipF64Kernel(const double* level, const double* src, double* dst, int32_t n,
                                                  int32_t relation))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceBelowF64Kernel(const double* src, double* dst, int32_t n,
                                                          const double* level, const double* value))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceAboveF64Kernel(const double* src, double* dst, int32_t n,
                                                          const double* level, const double* value))

// Complex-float magnitude clip (relation: kOneTest*). A selected element
// (ordered L^2 < s above; not L^2 <= s below, so NaN is selected there) is
// multiplied by the refined reciprocal-square-root estimate of L / sqrt(s);
// in the below form a selected zero element first gets the level added to
// its real part and then the level's unit factor. Elements not selected keep
// their bits. In place, blocks and pieces with nothing selected are not
// written.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipComplexF32InPlaceKernel(const float* level, float* x, int32_t n,
                                                                int32_t relation))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipComplexF32Kernel(const float* level, const float* src, float* dst, int32_t n,
                                                         int32_t relation))
// Complex-float replace below (not s < L^2 keeps) and above (s <= L^2
// keeps) by the complex value.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceBelowComplexF32Kernel(const float* src, float* dst, int32_t n,
                                                                 const float* level, const float* value))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceAboveComplexF32Kernel(const float* src, float* dst, int32_t n,
                                                                 const float* level, const float* value))

// 32-bit clip above (x > level becomes level). In place, a block or piece
// with nothing above the level is not written, except a last single
// element.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipAboveI32InPlaceKernel(int32_t* x, int32_t n, int32_t level))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipAboveI32Kernel(const int32_t* src, int32_t* dst, int32_t n, int32_t level))
// 32-bit replace outside (signed compares). In place, nothing inside the
// range is written.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceOutsideI32InPlaceKernel(int32_t* x, int32_t n, int32_t levelLo,
                                                                   int32_t valueLo, int32_t levelHi, int32_t valueHi))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpReplaceOutsideI32Kernel(const int32_t* src, int32_t* dst, int32_t n,
                                                            int32_t levelLo, int32_t valueLo, int32_t levelHi,
                                                            int32_t valueHi))

// Sign-keeping magnitude clips. Below: |x| < level becomes +-level by x's
// sign bit; above: x clamped to [-level, level]. They serve positive levels;
// other levels give what the bit rules give.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipBelowAbsF32Kernel(const float* src, float* dst, int32_t n, const float* level))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipBelowAbsF64Kernel(const double* src, double* dst, int32_t n,
                                                          const double* level))
VP_DECLARE_LEVEL_RANGE(0, 1, void vpClipAboveAbsF32Kernel(const float* src, float* dst, int32_t n, const float* level))
VP_DECLARE_LEVEL_RANGE(0, 1, void vpClipAboveAbsF64Kernel(const double* src, double* dst, int32_t n,
                                                          const double* level))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipAboveAbsI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t level))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipBelowAbsI16Kernel(const int16_t* src, int16_t* dst, int32_t n, int32_t level))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipAboveAbsI32Kernel(const int32_t* src, int32_t* dst, int32_t n, int32_t level))
VP_DECLARE_LEVEL_RANGE(0, 4, void vpClipBelowAbsI32Kernel(const int32_t* src, int32_t* dst, int32_t n, int32_t level))

