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
// refined reciprocal start (a few units in the last place; exact IEEE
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
// m. Floats take that reciprocal from the plain start of start_recip.h with one
// Newton step at levels 0-3 (level 0 divides exactly in partial blocks and
// in turns where some m is zero or subnormal), and as the correctly rounded
// reciprocal at level 4; doubles divide exactly, one division shared by two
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
// imaginary part takes the sign of b. Floats from the plain reciprocal-root
// start with one Newton step each at levels 1-3, from the correctly rounded
// reciprocal roots as they are at level 4 (an element whose halved squared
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

// s >= -5: reciprocal in float, the plain start refined once at levels 0-2
// and the correctly rounded one at levels 3-4 (exact halves may go either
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
// multiplied by the refined reciprocal-square-root start of L / sqrt(s);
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

