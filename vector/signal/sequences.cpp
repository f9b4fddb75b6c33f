/*
 * Hands each call, arguments unchanged and in the same order, to the level entry of the same name
 * through VP_CALL and returns that entry's status. Nothing is tested here: null pointers, counts
 * and the choice of pass are dealt with in the level entries, so a new check belongs there. No
 * state is kept between calls.
 */
#include "vector/signal/sequences.h"

#include "vector/signal/sequences_levels.h"

VectorStatus vpGainSplitF64(const double* src, double* dry, double* dst, int32_t n, double g, double k, double c,
                            double* peak) {
  return VP_CALL(GainSplitF64, src, dry, dst, n, g, k, c, peak);
}
VectorStatus vpPeakAbsPairF64(const double* a, const double* b, int32_t n, double* result) {
  return VP_CALL(PeakAbsPairF64, a, b, n, result);
}
VectorStatus vpMulPairToF64(const double* a0, const double* a1, const double* b, double* const* dst, int32_t count,
                            int32_t n) {
  return VP_CALL(MulPairToF64, a0, a1, b, dst, count, n);
}
VectorStatus vpSoftLimitMixF64(const double* x, const double* z, double* limit, double* y, int32_t n, double k,
                               double m) {
  return VP_CALL(SoftLimitMixF64, x, z, limit, y, n, k, m);
}
// The neighbouring pairs a, w and panFirst, accMode share a type, so a swapped pair would still
// compile; the order must match the level entry's.
VectorStatus vpPanLevelWidthF64(const double* in, const double* pan, const double* level, double* out, double* acc,
                                int32_t n, double a, double w, int32_t panFirst, int32_t accMode, double* peak) {
  return VP_CALL(PanLevelWidthF64, in, pan, level, out, acc, n, a, w, panFirst, accMode, peak);
}
VectorStatus vpAddScaledBlocksF64(const double* const* x, const double* k, int32_t count, double* y, int32_t n) {
  return VP_CALL(AddScaledBlocksF64, x, k, count, y, n);
}
VectorStatus vpWidenF32F64(const float* src, double* dst, int32_t n, int32_t* nonFinite) {
  return VP_CALL(WidenF32F64, src, dst, n, nonFinite);
}
VectorStatus vpNarrowF64F32(const double* src, float* dst, int32_t n) {
  return VP_CALL(NarrowF64F32, src, dst, n);
}
