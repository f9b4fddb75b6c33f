#pragma once
// Element-wise arithmetic and reductions of the vector primitives. Each entry
// runs the variant of the current processor level (vector/frame/dispatch.h).
//
// Statuses: -8 a null pointer (pointers tested in argument order), -6 a
// count below 1, then the entry's own checks; nothing is written on an
// error. Division by a zero constant: -10. Warnings, after which every
// element has been written: 2 a zero divisor, 3 the square root met an
// element below zero. See vector/signal/arith_status.h.
#include <cstdint>

#include "vector/frame/status.h"
#include "vector/signal/arith_status.h"

VectorStatus vpAbsF64(const double* src, double* dst, int32_t n);
VectorStatus vpAbsInPlaceF64(double* srcdst, int32_t n);

VectorStatus vpAddF64(const double* a, const double* b, double* dst, int32_t n);  // a + b
VectorStatus vpAddInPlaceF64(const double* x, double* y, int32_t n);              // y + x
VectorStatus vpAddConstF64(const double* src, double* dst, int32_t n, double k);  // k == 0 copies
VectorStatus vpAddConstInPlaceF64(double* srcdst, int32_t n, double k);           // k == 0: untouched
VectorStatus vpAddConstInPlaceF32(float* srcdst, int32_t n, float k);
// y + x * k; y + a * b. Fused (one rounding) at processor levels 3 and 4.
VectorStatus vpAddScaledInPlaceF64(const double* x, double* y, int32_t n, double k);
VectorStatus vpAddScaledInPlaceF32(const float* x, float* y, int32_t n, float k);
VectorStatus vpMulAddInPlaceF64(const double* a, const double* b, double* y, int32_t n);

VectorStatus vpSubF64(const double* a, const double* b, double* dst, int32_t n);  // b - a
VectorStatus vpSubInPlaceF64(const double* x, double* y, int32_t n);              // y - x
VectorStatus vpSubConstInPlaceF64(double* srcdst, int32_t n, double k);           // k == 0: untouched
VectorStatus vpConstSubF64(const double* src, double* dst, int32_t n, double k);  // k - src
VectorStatus vpConstSubInPlaceF64(double* srcdst, int32_t n, double k);

// Constant 1 copies, constant +-0 writes +0.0 everywhere.
VectorStatus vpMulF64(const double* a, const double* b, double* dst, int32_t n);
VectorStatus vpMulF32(const float* a, const float* b, float* dst, int32_t n);
VectorStatus vpMulInPlaceF64(const double* x, double* y, int32_t n);
VectorStatus vpMulConstF64(const double* src, double* dst, int32_t n, double k);
VectorStatus vpMulConstF32(const float* src, float* dst, int32_t n, float k);
VectorStatus vpMulConstInPlaceF64(double* srcdst, int32_t n, double k);

VectorStatus vpDivInPlaceF64(const double* x, double* y, int32_t n);      // y / x; 2 for a zero divisor
VectorStatus vpDivConstInPlaceF64(double* srcdst, int32_t n, double k);   // x * (1 / k); -10 for k == 0
VectorStatus vpConstDivF32(const float* src, float* dst, int32_t n, float k);  // k / src; 2 for a zero

VectorStatus vpSquareF64(const double* src, double* dst, int32_t n);
VectorStatus vpSquareInPlaceF64(double* srcdst, int32_t n);
VectorStatus vpSqrtInPlaceF64(double* srcdst, int32_t n);  // 3 for an element below zero

VectorStatus vpMaxInPlaceF64(const double* x, double* y, int32_t n);  // y = x > y ? x : y
VectorStatus vpMinInPlaceF64(const double* x, double* y, int32_t n);  // y = x < y ? x : y

VectorStatus vpPeakAbsF64(const double* src, int32_t n, double* result);
VectorStatus vpMeanF64(const double* src, int32_t n, double* result);
// hint 1: float sums in blocks, block sums in double; other hints: double.
VectorStatus vpSumF32(const float* src, int32_t n, float* result, int32_t hint);
