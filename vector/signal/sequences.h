#pragma once
// Step sequences of the element-wise entries in one pass each. Audio blocks
// are short (32 or 64 samples): there a run of several entries over the same
// block pays each call's dispatch, checks and alignment again for a few
// registers of work. Each function here does, element by element, exactly
// the arithmetic of the entries it names, in the same order, with their
// shortcuts (vpMulConstF64 with 1 copies and with 0 stores +0.0,
// vpAddConstInPlaceF64 with 0 leaves the element, the scaled add fused at
// levels 3-4), so its results are those of the sequence bit for bit at every
// level. Blocks of the same call may not overlap unless a function says so.
//
// Statuses as in arith.h: -8 a null pointer, -6 a count below 1 (a count of
// blocks may be 0).
#include <cstdint>

#include "vector/frame/status.h"

// x = g * src[i]; dry[i] = x * k as vpMulConstF64; dst[i] = x + c as
// vpAddConstInPlaceF64; *peak = the largest |x|, or a NaN when an x is NaN
// (vpPeakAbsF64's result then depends on the order of its steps: ask it).
VectorStatus vpGainSplitF64(const double* src, double* dry, double* dst, int32_t n, double g, double k, double c,
                            double* peak);

// The larger of vpPeakAbsF64(a, n) and vpPeakAbsF64(b, n), where a NaN
// gives way to the other (as std::fmax).
VectorStatus vpPeakAbsPairF64(const double* a, const double* b, int32_t n, double* result);

// vpMulF64(a0, b, dst, n) and vpMulF64(a1, b, dst + n, n) for each of the
// `count` destinations dst[j] (2n elements each).
VectorStatus vpMulPairToF64(const double* a0, const double* a1, const double* b, double* const* dst, int32_t count,
                            int32_t n);

// limit[i] = x[i] softly limited to (-1.5, 1.5): above 1, 1 + 0.5 (x - 1) / x;
// below -1, -1 - 0.5 (x + 1) / x; otherwise x itself. Then y = x * k as
// vpMulConstF64, and vpAddScaledInPlaceF64(z, y, n, m).
VectorStatus vpSoftLimitMixF64(const double* x, const double* z, double* limit, double* y, int32_t n, double k,
                               double m);

// Pan, level and width of a stereo pair and its sum into an accumulator.
// in, out and acc hold a left block of n and the right block after it.
//   gains: gL = min(1, 1 - pan[i]) * level[i], gR = min(1, 1 + pan[i]) * level[i];
//   panFirst 0: out = (a L + w R, a R + w L) times (gL, gR), or with w == 0
//     the inputs times the gains (vpMulF64(in, g));
//   panFirst 1: p = the gains times the inputs (vpMulF64(g, in)), then
//     out = (a pL + w pR, a pR + w pL), or p itself with w == 0;
//   accMode 0: acc += out; 1: acc += out swapped; any other: acc untouched
//     (vpAddInPlaceF64(out, acc));
//   *peak = the largest |out|, or a NaN when an out element is NaN.
VectorStatus vpPanLevelWidthF64(const double* in, const double* pan, const double* level, double* out, double* acc,
                                int32_t n, double a, double w, int32_t panFirst, int32_t accMode, double* peak);

// vpAddScaledInPlaceF64(x[j], y, n, k[j]) for j = 0 .. count - 1 in turn.
VectorStatus vpAddScaledBlocksF64(const double* const* x, const double* k, int32_t count, double* y, int32_t n);

// dst[i] = src[i] widened (exactly); *nonFinite = 1 when a src element is a
// NaN or an infinity, else 0. The test reads the exponent bits: it raises no
// floating-point flag of its own.
VectorStatus vpWidenF32F64(const float* src, double* dst, int32_t n, int32_t* nonFinite);
// dst[i] = src[i] rounded to float under the current rounding mode.
VectorStatus vpNarrowF64F32(const double* src, float* dst, int32_t n);
