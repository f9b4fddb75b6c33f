/*
 * Gives the arithmetic of every processor level one common set of signatures, so that definitions,
 * dispatcher and same-level callers agree on them. In the element-wise and square-root routines,
 * control goes from an argument check into a loop over registers with single elements at the
 * edges. A null pointer is reported before a length below 1, and in both cases nothing is written.
 * A warning is different: SqrtInPlaceF64 finishes the whole vector before it returns the status
 * for negative elements.
 */
#pragma once
// The per-level variants of the arithmetic, reduction and threshold entries:
// vp::l0 .. vp::l4 each hold one copy, defined in the *.levels.cpp files of
// this folder. The public entries (arith.h, thresholds.h) dispatch onto
// them; code of one level may also call its own level's variant directly
// (the IIR filter scales with MulConstF64 of its level).
#include <cstdint>

#include "vector/frame/dispatch.h"

// Parentheses protect the commas of the parameter lists, so the whole list reaches the macro as
// one argument. In the subtractions the first vector is the one taken away: SubF64 with a = 2 and
// b = 5 stores 3, and SubInPlaceF64 leaves y - x in y. A zero constant is not treated alike
// everywhere: MulConstF64 stores +0.0 even over a NaN, while AddScaledInPlaceF64 still multiplies,
// so an infinite x makes y NaN. Callers comparing levels must allow for the single rounding of the
// multiply-add and scaled add at levels 3 and 4.
VP_DECLARE_LEVELS(
    VectorStatus AbsF64(const double* src, double* dst, int32_t n);
    VectorStatus AbsInPlaceF64(double* x, int32_t n);
    VectorStatus AddF64(const double* a, const double* b, double* dst, int32_t n);
    VectorStatus AddInPlaceF64(const double* x, double* y, int32_t n);
    VectorStatus AddConstF64(const double* src, double* dst, int32_t n, double k);
    VectorStatus AddConstInPlaceF64(double* x, int32_t n, double k);
    VectorStatus AddConstInPlaceF32(float* x, int32_t n, float k);
    VectorStatus AddScaledInPlaceF64(const double* x, double* y, int32_t n, double k);
    VectorStatus AddScaledInPlaceF32(const float* x, float* y, int32_t n, float k);
    VectorStatus MulAddInPlaceF64(const double* a, const double* b, double* y, int32_t n);
    VectorStatus SubF64(const double* a, const double* b, double* dst, int32_t n);
    VectorStatus SubInPlaceF64(const double* x, double* y, int32_t n);
    VectorStatus SubConstInPlaceF64(double* x, int32_t n, double k);
    VectorStatus ConstSubF64(const double* src, double* dst, int32_t n, double k);
    VectorStatus ConstSubInPlaceF64(double* x, int32_t n, double k);
    VectorStatus MulF64(const double* a, const double* b, double* dst, int32_t n);
    VectorStatus MulF32(const float* a, const float* b, float* dst, int32_t n);
    VectorStatus MulInPlaceF64(const double* x, double* y, int32_t n);
    VectorStatus MulConstF64(const double* src, double* dst, int32_t n, double k);
    VectorStatus MulConstF32(const float* src, float* dst, int32_t n, float k);
    VectorStatus MulConstInPlaceF64(double* x, int32_t n, double k);
    VectorStatus DivInPlaceF64(const double* x, double* y, int32_t n);
    VectorStatus DivF64(const double* a, const double* b, double* dst, int32_t n);
    VectorStatus DivConstInPlaceF64(double* x, int32_t n, double k);
    VectorStatus ConstDivF32(const float* src, float* dst, int32_t n, float k);
    VectorStatus SquareF64(const double* src, double* dst, int32_t n);
    VectorStatus SquareInPlaceF64(double* x, int32_t n);
    VectorStatus SqrtInPlaceF64(double* x, int32_t n);
    VectorStatus MaxInPlaceF64(const double* x, double* y, int32_t n);
    VectorStatus MinInPlaceF64(const double* x, double* y, int32_t n);
    VectorStatus PeakAbsF64(const double* src, int32_t n, double* result);
    VectorStatus MeanF64(const double* src, int32_t n, double* result);
    VectorStatus SumF32(const float* src, int32_t n, float* result, int32_t hint);
    VectorStatus ClipInPlaceF64(double* x, int32_t n, int32_t relation, double level);
    VectorStatus ClipAboveInPlaceF64(double* x, int32_t n, double level);
    VectorStatus ClipBelowInPlaceF64(double* x, int32_t n, double level);
    VectorStatus ReplaceAboveInPlaceF64(double* x, int32_t n, double level, double value);
    VectorStatus ReplaceBelowInPlaceF64(double* x, int32_t n, double level, double value);
    VectorStatus ReplaceOutsideInPlaceF64(double* x, int32_t n, double levelLo, double valueLo,
                                          double levelHi, double valueHi))
