#pragma once
// IIR kernels for the sample types the plug-in never filters: float, 16- and
// 32-bit integer and complex samples. Nothing in the plug-in calls them and
// they have no public entry; each exists at the levels its declaration
// names and is reached through VP_LEVEL_TABLE (vector/frame/dispatch.h).
//
// The kernels check nothing. What each declaration lists is the caller's
// guarantee; a call outside it has no defined result. None of them touches
// MXCSR: arithmetic and conversions run under the calling thread's rounding
// mode and its flush-to-zero and denormals-are-zero settings. Every product
// is rounded before it is added (no fused multiply-add at any level), and
// where a kernel exists at several levels all copies give the same bits.
//
// Scaled integer outputs are y times 2^-s, the factor made by subtracting s
// from the exponent field of 1.0, exact for -1023 <= s <= 1022 (doubles) or
// -127 <= s <= 126 (floats); a scale outside that range is not detected.
#include <cstddef>
#include <cstdint>

#include "vector/frame/dispatch.h"
#include "vector/signal/iir_state.h"

// ---------------------------------------------------------------------------
// Sample and record types
// ---------------------------------------------------------------------------

// Complex samples, real part first.
struct ComplexF64 { double re, im; };
struct ComplexF32 { float re, im; };
struct ComplexI32 { int32_t re, im; };
struct ComplexI16 { int16_t re, im; };

// One complex coefficient cr + i*ci as the block kernels read it: cr, ci, ci,
// cr. Its product with a sample x is, with every product rounded first,
//   (xr*w[0] - xi*w[2], xr*w[1] + xi*w[3]).
struct ExpandedComplexTap { double w[4]; };

// One lag k of the complex recursive passes: the feedback coefficient a_k
// and the look-ahead coefficient b_k = a1*a_k + a_(k+1) (a_(N+1) = 0), then
// 64 bytes no pass reads.
struct FeedbackTapBlock {
  ExpandedComplexTap feedback;
  ExpandedComplexTap lookahead;
  double unread[8];
};
static_assert(sizeof(ExpandedComplexTap) == 32 && sizeof(FeedbackTapBlock) == 128);

// Single-precision state of the float steps. The fields the steps read sit
// at the offsets and play the roles of IirState's; for complex steps the
// arrays hold ComplexF32 values.
struct IirStateF32 {
  uint32_t kind;        // never read by the steps
  float* taps;          // Direct: b0..bN, a1..aN. Complex Cascade: b0 b1 b2 a1 a2 per section
  float* delayLine;     // Direct: d0..dN with dN = 0. Cascade: d0 d1 per section
  int32_t delayLength;  // Direct: N. Cascade: 2*S
  void* reserved[2];
  int32_t sectionCount; // Cascade: S
  float* expandedTaps;  // 16-byte aligned; the layouts below
};
static_assert(offsetof(IirStateF32, taps) == offsetof(IirState, taps));
static_assert(offsetof(IirStateF32, delayLine) == offsetof(IirState, delayLine));
static_assert(offsetof(IirStateF32, delayLength) == offsetof(IirState, delayLength));
static_assert(offsetof(IirStateF32, sectionCount) == offsetof(IirState, sectionCount));
static_assert(offsetof(IirStateF32, expandedTaps) == offsetof(IirState, stepTaps));
static_assert(offsetof(IirStateF32, taps) == 8 && offsetof(IirStateF32, delayLine) == 16 &&
              offsetof(IirStateF32, delayLength) == 24 &&
              offsetof(IirStateF32, sectionCount) == 48 &&
              offsetof(IirStateF32, expandedTaps) == 56);

// Real cascade section of the float steps: b0, b1, b2, (unused), -a1, -a2,
// (unread), (unread).
struct IirStepSectionF32 { float t[8]; };

// Complex cascade section of the four-lane path (sections >= 5), lanes
// d0.r d0.i d1.r d1.i in each group of four:
//   e0 e1 = b0.r b0.i (times x.r)      e2 e3 = -b0.i b0.r (times x.i)
//   e4..e7 = b1.r b1.i b2.r b2.i       e8..e11 = -b1.i b1.r -b2.i b2.r
//   e12..e15 = -a1.r -a1.i -a2.r -a2.i e16..e19 = a1.i -a1.r a2.i -a2.r
struct IirStepSectionComplexF32 { float e[20]; };
static_assert(sizeof(IirStepSectionF32) == 32 && sizeof(IirStepSectionComplexF32) == 80);

// Expanded complex Direct taps of the four-lane path (order >= 4): a head
// h0..h3 = b0.r, b0.r, -b0.i, b0.i, then per pair of delay elements (k, k+1)
// sixteen floats with p = b(k+1), q = a(k+1), p' = b(k+2), q' = a(k+2):
//   p.r p.r p'.r p'.r | -p.i p.i -p'.i p'.i | -q.r -q.i -q'.r -q'.i |
//   q.i -q.r q'.i -q'.r
// For an odd order the last block serves element N-1 alone; its floats 2, 3,
// 6, 7, 10, 11, 14 and 15 are not read.
inline constexpr size_t iirStepDirectTapsComplexF32Bytes(int64_t order) {
  return 16 + 64 * static_cast<size_t>((order + 1) / 2);
}

// ---------------------------------------------------------------------------
// Double-precision steps of the other sample types (levels 0 and 1).
//
// One sample through an IirState: convert the input to double, run the
// recurrence of the level's F64 step, write the result converted (and, in
// the forms with an F64 pointer, unconverted there). Float outputs are
// rounded, beyond the float range they become infinities; integer outputs
// are scaled, clamped (min against the upper bound first, so NaN stores the
// upper bound) and rounded. The delay line keeps the unscaled doubles.
//
// Real Direct reads taps, delayLine (N + 1 values, the last 0) and
// delayLength = N >= 0; real Cascade reads stepTaps (b0 b0 b1 b2 -a1 -a2 per
// section), delayLine and delayLength = 2 * sections, and always runs its
// first section. Complex Direct reads stepTaps = b0, then b_k, -a_k for
// k = 1..N, each coefficient as four doubles (re, im, im, re), delayLine
// (N + 1 complex doubles, the last 0) and delayLength = N. Complex Cascade
// reads stepTaps = b0 b1 b2 -a1 -a2 per section in the same form,
// sectionCount >= 1 and delayLine (two complex doubles per section).
// stepTaps and delayLine are 16-byte aligned; samples may lie anywhere.
// ---------------------------------------------------------------------------

VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepI16Scaled(const int16_t* src, int16_t* dst,
                                                            IirState* state, int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepI32Scaled(const int32_t* src, int32_t* dst,
                                                            IirState* state, int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepF32(const float* src, float* dst,
                                                      IirState* state));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepI32Scaled(const int32_t* src, int32_t* dst,
                                                           IirState* state, int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepI32ScaledWithF64(const int32_t* src,
                                                                  int32_t* dst, double* dstF64,
                                                                  IirState* state,
                                                                  int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepI16Scaled(const int16_t* src, int16_t* dst,
                                                           IirState* state, int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepI16ScaledWithF64(const int16_t* src,
                                                                  int16_t* dst, double* dstF64,
                                                                  IirState* state,
                                                                  int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepF32(const float* src, float* dst,
                                                     IirState* state));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepF32WithF64(const float* src, float* dst,
                                                            double* dstF64, IirState* state));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepComplexF64(const ComplexF64* src,
                                                            ComplexF64* dst, IirState* state));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepComplexF64(const ComplexF64* src,
                                                             ComplexF64* dst, IirState* state));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepComplexI32Scaled(const ComplexI32* src,
                                                                  ComplexI32* dst,
                                                                  IirState* state, int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepComplexI32ScaledWithF64(
                                 const ComplexI32* src, ComplexI32* dst, ComplexF64* dstF64,
                                 IirState* state, int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepComplexI32Scaled(const ComplexI32* src,
                                                                   ComplexI32* dst,
                                                                   IirState* state,
                                                                   int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepComplexI16Scaled(const ComplexI16* src,
                                                                  ComplexI16* dst,
                                                                  IirState* state, int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepComplexI16ScaledWithF64(
                                 const ComplexI16* src, ComplexI16* dst, ComplexF64* dstF64,
                                 IirState* state, int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepComplexI16Scaled(const ComplexI16* src,
                                                                   ComplexI16* dst,
                                                                   IirState* state,
                                                                   int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepComplexF32(const ComplexF32* src,
                                                            ComplexF32* dst, IirState* state));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepComplexF32WithF64(const ComplexF32* src,
                                                                   ComplexF32* dst,
                                                                   ComplexF64* dstF64,
                                                                   IirState* state));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepComplexF32(const ComplexF32* src,
                                                             ComplexF32* dst, IirState* state));

// ---------------------------------------------------------------------------
// Two-pass block kernels for real samples (all five levels).
//
// A block of `count` outputs of an order-N filter is the feed-forward pass
// and then the recursive pass over the same work block:
//   work[j] = B_0 x[j+N] + ... + B_N x[j]            (x: the input window)
//   y[j]    = work[j] + c_1 y[j-1] + ... + c_N y[j-N]
// src: the window, N samples before the block, oldest first, then the block
//   (N + count samples, any alignment; nothing outside them is read).
// work: count doubles, 16-byte aligned.
// numeratorPairs: N + 1 pairs (B_k, B_k), 16-byte aligned.
// recursionTable: the 4N + 12 doubles of the four-step look-ahead matrix of
//   the order-N Direct state, 16-byte aligned.
// outputs: N + count doubles; elements 0..N-1 hold the N previous outputs,
//   oldest first; on return elements count..count+N-1 hold the N newest
//   outputs (the next block's history). Other elements are left unspecified.
// dst: N + count samples; output j goes to dst[N + j]; dst[0..N-1] are
//   never written.
// count >= 0; N >= 0 for the feed-forward passes, N >= 1 for the recursive
// ones. Integer outputs: f*y clamped to the type's range (NaN gives the
// upper limit), then rounded; saturation never reaches the recursion.
// ---------------------------------------------------------------------------

VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirF32InKernel(const float* src, double* work, int64_t count,
                                                   const double* numeratorPairs, int32_t order));
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirF32OutKernel(const double* work, double* outputs,
                                                    int64_t count, const double* recursionTable,
                                                    int32_t order, float* dst));
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirI32InKernel(const int32_t* src, double* work,
                                                   int64_t count, const double* numeratorPairs,
                                                   int32_t order));
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirI32OutKernel(const double* work, double* outputs,
                                                    int64_t count, const double* recursionTable,
                                                    int32_t order, int32_t* dst, int32_t scale));
// count is 32-bit here: at most 2147483647 work values per call.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirI16InKernel(const int16_t* src, double* work,
                                                   int32_t count, const double* numeratorPairs,
                                                   int32_t order));
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirI16OutKernel(const double* work, double* outputs,
                                                    int64_t count, const double* recursionTable,
                                                    int32_t order, int16_t* dst, int32_t scale));

// ---------------------------------------------------------------------------
// Two-pass block kernels for complex samples (all five levels), arithmetic
// in double.
//
// Numerator passes: t[n] = c_0 x[n] + ... + c_N x[n-N].
//   src: the window, order samples before the block, oldest first, then the
//     block (len + order samples, any alignment).
//   taps: order + 1 records, c_0 first, 16-byte aligned.
//   len >= 0, order >= 0; dst does not overlap src or taps.
// Recursive passes: y[n] = t[n] + a_1 y[n-1] + ... + a_N y[n-N], two outputs
//   per turn, the second from the look-ahead coefficients.
//   src: t[0..len-1], 16-byte aligned.
//   taps: order blocks, 16-byte aligned; bytes 32-63 of a block are read only
//     when len >= 2, bytes 64-127 never.
//   len >= 0, order >= 1.
// ---------------------------------------------------------------------------

// dst: len values, any alignment; it decides the group of records summed per
// pass over dst (8 when dst is a multiple of 16, else 4), which shows in the
// last bits from order 5 on. Later passes read back what earlier ones wrote.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirNumeratorComplexF64Kernel(const ComplexF64* src,
                                                                 ComplexF64* dst, int64_t len,
                                                                 const ExpandedComplexTap* taps,
                                                                 int32_t order));
// dst: the output array, order history values (oldest first) then room for
// len outputs at dst[order..]; any alignment, which chooses the sums for
// orders 2 and 4. src may be &dst[order] (in place).
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirRecursionComplexF64Kernel(const ComplexF64* src,
                                                                 ComplexF64* dst, int64_t len,
                                                                 const FeedbackTapBlock* taps,
                                                                 int32_t order));

// Converting numerator passes. dst: 16-byte aligned. For order >= 2 and
// len >= 2 dst is also the pass's work area: it must hold len + order
// values, and on return dst[len..len+order-1] hold the last order window
// samples converted. Otherwise only dst[0..len-1] is written.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirNumeratorComplexI32Kernel(const ComplexI32* src,
                                                                 ComplexF64* dst, int64_t len,
                                                                 const ExpandedComplexTap* taps,
                                                                 int32_t order));
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirNumeratorComplexI16Kernel(const ComplexI16* src,
                                                                 ComplexF64* dst, int64_t len,
                                                                 const ExpandedComplexTap* taps,
                                                                 int32_t order));
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirNumeratorComplexF32Kernel(const ComplexF32* src,
                                                                 ComplexF64* dst, int32_t len,
                                                                 const ExpandedComplexTap* taps,
                                                                 int32_t order));

// Converting recursive passes.
// hist: 16-byte aligned, order + len values: the order previous unscaled
//   outputs, oldest first, then the places of this block's outputs. Orders 1
//   and 2 write only the places the next block needs; every order leaves the
//   newest order outputs at hist[len..len+order-1]. hist[0..order-1] are
//   never written.
// dst: order + len samples; output n goes to dst[order + n].
// In place: src may be &hist[order], so that the numerator pass writes its
// sums where the outputs go. Because the converting numerator passes use
// their dst as a work area of len + order values, hist must then hold
// 2 * order + len values, or the sums go to a separate buffer of len + order
// values instead.
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirRecursionComplexI32ScaledKernel(
                                 const ComplexF64* src, ComplexF64* hist, int64_t len,
                                 const FeedbackTapBlock* taps, int32_t order, ComplexI32* dst,
                                 int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirRecursionComplexI16ScaledKernel(
                                 const ComplexF64* src, ComplexF64* hist, int64_t len,
                                 const FeedbackTapBlock* taps, int32_t order, ComplexI16* dst,
                                 int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 4, void vpIirRecursionComplexF32Kernel(const ComplexF64* src,
                                                                 ComplexF64* hist, int32_t len,
                                                                 const FeedbackTapBlock* taps,
                                                                 int32_t order, ComplexF32* dst));

// ---------------------------------------------------------------------------
// Single-precision steps (levels 0 and 1): one sample through an
// IirStateF32, every operation in float.
//
// Real Direct reads taps (b0..bN, a1..aN), delayLine (d0..dN, dN = 0, never
// written) and delayLength = N >= 0. Real Cascade reads sectionCount >= 1,
// expandedTaps (sectionCount IirStepSectionF32 records, 16-byte aligned) and
// delayLine (two floats per section). Complex Direct: order <= 3 reads taps
// (ComplexF32 b0..bN, a1..aN), order >= 4 the expanded taps; the delay line
// must then be 16-byte aligned. Complex Cascade: fewer than 5 sections read
// taps (b0 b1 b2 a1 a2 per section) and run delayLength / 2 sections, at
// least one; 5 and more read sectionCount IirStepSectionComplexF32 records,
// with a 16-byte aligned delay line. dst may be src.
//
// 16-bit outputs convert v = y * 2^-s one of two ways:
//   64-bit: round to a 64-bit integer, then clamp to -32768..32767. NaN and
//     v >= 2^63 give -32768.
//   32-bit: round to a 32-bit integer, NaN and |v| >= 2^31 giving INT32_MIN,
//     then saturate to 16 bits: -32768 for all of those.
// ---------------------------------------------------------------------------

VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepF32Kernel(const float* src, float* dst,
                                                           IirStateF32* state));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepF32Kernel(const float* src, float* dst,
                                                            IirStateF32* state));
// 32-bit conversion.
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepI16ScaledKernel(const int16_t* src,
                                                                  int16_t* dst,
                                                                  IirStateF32* state,
                                                                  int32_t scale));
// 64-bit conversion.
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepI16ScaledKernel(const int16_t* src, int16_t* dst,
                                                                 IirStateF32* state,
                                                                 int32_t scale));
// 64-bit conversion; the unscaled float goes to dstFloat first.
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepI16ScaledDualOutKernel(const int16_t* src,
                                                                        int16_t* dst,
                                                                        float* dstFloat,
                                                                        IirStateF32* state,
                                                                        int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepComplexF32Kernel(const ComplexF32* src,
                                                                  ComplexF32* dst,
                                                                  IirStateF32* state));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepComplexF32Kernel(const ComplexF32* src,
                                                                   ComplexF32* dst,
                                                                   IirStateF32* state));
// Complex 16-bit outputs: 64-bit conversion on the scalar paths, 32-bit on
// the four-lane paths.
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepComplexI16ScaledKernel(const ComplexI16* src,
                                                                        ComplexI16* dst,
                                                                        IirStateF32* state,
                                                                        int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirDirectStepComplexI16ScaledDualOutKernel(
                                 const ComplexI16* src, ComplexI16* dst, ComplexF32* dstFloat,
                                 IirStateF32* state, int32_t scale));
VP_DECLARE_LEVEL_RANGE(0, 1, void vpIirCascadeStepComplexI16ScaledKernel(const ComplexI16* src,
                                                                         ComplexI16* dst,
                                                                         IirStateF32* state,
                                                                         int32_t scale));
