// Public memory entries: each runs the implementation of the current level.
#include "vector/frame/memory_levels.h"
#include "vector/frame/vp.h"

// Arguments pass through unchecked; the level functions reject null pointers first, then counts
// below 1, so a zero count is an error.
VectorStatus vpCopyF32(const float* src, float* dst, int32_t n) { return VP_CALL(vpCopyF32, src, dst, n); }
VectorStatus vpCopyF64(const double* src, double* dst, int32_t n) { return VP_CALL(vpCopyF64, src, dst, n); }
// Unlike the copies, the ranges may overlap: large moves run their chunks in an order chosen by
// comparing the two addresses.
VectorStatus vpMoveF64(const double* src, double* dst, int32_t n) { return VP_CALL(vpMoveF64, src, dst, n); }
VectorStatus vpFillF64(double* dst, int32_t n, double value) { return VP_CALL(vpFillF64, dst, n, value); }
VectorStatus vpZeroF32(float* dst, int32_t n) { return VP_CALL(vpZeroF32, dst, n); }
VectorStatus vpZeroF64(double* dst, int32_t n) { return VP_CALL(vpZeroF64, dst, n); }
