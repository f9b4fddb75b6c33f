/*
 * Forwards elementwise arithmetic and simple reductions on double and float arrays to VP_CALL,
 * giving it the operation's name and the arguments in their original order. Each function returns
 * the status that comes back and holds no state. Lengths and pointers are not tested here, so the
 * called implementation decides what a bad one does. In the elementwise forms a scalar constant
 * comes after n, while the reductions take n before the result pointer.
 */
#include "vector/signal/arith.h"

#include "vector/signal/arith_levels.h"

VectorStatus vpAbsF64(const double* src, double* dst, int32_t n) { return VP_CALL(AbsF64, src, dst, n); }
VectorStatus vpAbsInPlaceF64(double* x, int32_t n) { return VP_CALL(AbsInPlaceF64, x, n); }

VectorStatus vpAddF64(const double* a, const double* b, double* dst, int32_t n) {
  return VP_CALL(AddF64, a, b, dst, n);
}
// The const on x leaves y as the one array this may change: it is operand and destination both, so
// its old contents are lost.
VectorStatus vpAddInPlaceF64(const double* x, double* y, int32_t n) { return VP_CALL(AddInPlaceF64, x, y, n); }
VectorStatus vpAddConstF64(const double* src, double* dst, int32_t n, double k) {
  return VP_CALL(AddConstF64, src, dst, n, k);
}
VectorStatus vpAddConstInPlaceF64(double* x, int32_t n, double k) { return VP_CALL(AddConstInPlaceF64, x, n, k); }
// k is a float, so a double passed here is rounded before the call: 16777217.0 arrives as
// 16777216.
VectorStatus vpAddConstInPlaceF32(float* x, int32_t n, float k) { return VP_CALL(AddConstInPlaceF32, x, n, k); }
VectorStatus vpAddScaledInPlaceF64(const double* x, double* y, int32_t n, double k) {
  return VP_CALL(AddScaledInPlaceF64, x, y, n, k);
}
VectorStatus vpAddScaledInPlaceF32(const float* x, float* y, int32_t n, float k) {
  return VP_CALL(AddScaledInPlaceF32, x, y, n, k);
}
VectorStatus vpMulAddInPlaceF64(const double* a, const double* b, double* y, int32_t n) {
  return VP_CALL(MulAddInPlaceF64, a, b, y, n);
}

VectorStatus vpSubF64(const double* a, const double* b, double* dst, int32_t n) {
  return VP_CALL(SubF64, a, b, dst, n);
}
VectorStatus vpSubInPlaceF64(const double* x, double* y, int32_t n) { return VP_CALL(SubInPlaceF64, x, y, n); }
VectorStatus vpSubConstInPlaceF64(double* x, int32_t n, double k) { return VP_CALL(SubConstInPlaceF64, x, n, k); }
VectorStatus vpConstSubF64(const double* src, double* dst, int32_t n, double k) {
  return VP_CALL(ConstSubF64, src, dst, n, k);
}
// Shares its signature with vpSubConstInPlaceF64 but names a different kernel, since operand order
// matters: 5 - 2 is 3, while 2 - 5 is -3. Calling the wrong one compiles.
VectorStatus vpConstSubInPlaceF64(double* x, int32_t n, double k) { return VP_CALL(ConstSubInPlaceF64, x, n, k); }

VectorStatus vpMulF64(const double* a, const double* b, double* dst, int32_t n) {
  return VP_CALL(MulF64, a, b, dst, n);
}
VectorStatus vpMulF32(const float* a, const float* b, float* dst, int32_t n) {
  return VP_CALL(MulF32, a, b, dst, n);
}
VectorStatus vpMulInPlaceF64(const double* x, double* y, int32_t n) { return VP_CALL(MulInPlaceF64, x, y, n); }
VectorStatus vpMulConstF64(const double* src, double* dst, int32_t n, double k) {
  return VP_CALL(MulConstF64, src, dst, n, k);
}
VectorStatus vpMulConstF32(const float* src, float* dst, int32_t n, float k) {
  return VP_CALL(MulConstF32, src, dst, n, k);
}
VectorStatus vpMulConstInPlaceF64(double* x, int32_t n, double k) { return VP_CALL(MulConstInPlaceF64, x, n, k); }

VectorStatus vpDivInPlaceF64(const double* x, double* y, int32_t n) { return VP_CALL(DivInPlaceF64, x, y, n); }
VectorStatus vpDivConstInPlaceF64(double* x, int32_t n, double k) { return VP_CALL(DivConstInPlaceF64, x, n, k); }
VectorStatus vpConstDivF32(const float* src, float* dst, int32_t n, float k) {
  return VP_CALL(ConstDivF32, src, dst, n, k);
}

VectorStatus vpSquareF64(const double* src, double* dst, int32_t n) { return VP_CALL(SquareF64, src, dst, n); }
VectorStatus vpSquareInPlaceF64(double* x, int32_t n) { return VP_CALL(SquareInPlaceF64, x, n); }
// Overwrites its input, whereas vpSqrtHighF64 takes a separate destination and goes through the
// function table.
VectorStatus vpSqrtInPlaceF64(double* x, int32_t n) { return VP_CALL(SqrtInPlaceF64, x, n); }

VectorStatus vpMaxInPlaceF64(const double* x, double* y, int32_t n) { return VP_CALL(MaxInPlaceF64, x, y, n); }
VectorStatus vpMinInPlaceF64(const double* x, double* y, int32_t n) { return VP_CALL(MinInPlaceF64, x, y, n); }

// The peak goes to *result and the return value is the status, so callers must not mix up the two.
VectorStatus vpPeakAbsF64(const double* src, int32_t n, double* result) {
  return VP_CALL(PeakAbsF64, src, n, result);
}
VectorStatus vpMeanF64(const double* src, int32_t n, double* result) { return VP_CALL(MeanF64, src, n, result); }
// The sum is delivered as a float, and hint is handed on unchanged; the other two reductions take
// no such argument.
VectorStatus vpSumF32(const float* src, int32_t n, float* result, int32_t hint) {
  return VP_CALL(SumF32, src, n, result, hint);
}
