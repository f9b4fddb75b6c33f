/*
 * Prototypes of double-precision vector kernels and the float-double conversions, given as one
 * list that the macro repeats for each level. Each returns a VectorStatus, so computed values come
 * back through pointers.
 */
#pragma once
// The per-level variants of the step sequences (sequences.h), defined in
// sequences.levels.cpp.
#include <cstdint>

#include "vector/frame/dispatch.h"

// The list is macro text: commas inside a parameter list's parentheses do not split it. Semicolons
// separate the prototypes, and the last has none because the macro has to supply it.
VP_DECLARE_LEVELS(
    VectorStatus GainSplitF64(const double* src, double* dry, double* dst, int32_t n, double g, double k, double c,
                              double* peak);
    VectorStatus PeakAbsPairF64(const double* a, const double* b, int32_t n, double* result);
    VectorStatus MulPairToF64(const double* a0, const double* a1, const double* b, double* const* dst,
                              int32_t count, int32_t n);
    VectorStatus SoftLimitMixF64(const double* x, const double* z, double* limit, double* y, int32_t n, double k,
                                 double m);
    VectorStatus PanLevelWidthF64(const double* in, const double* pan, const double* level, double* out,
                                  double* acc, int32_t n, double a, double w, int32_t panFirst, int32_t accMode,
                                  double* peak);
    VectorStatus AddScaledBlocksF64(const double* const* x, const double* k, int32_t count, double* y, int32_t n);
    VectorStatus WidenF32F64(const float* src, double* dst, int32_t n, int32_t* nonFinite);
    VectorStatus NarrowF64F32(const double* src, float* dst, int32_t n))
