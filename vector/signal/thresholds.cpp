/*
 * Entries that forward their arguments unchanged to the variant VP_CALL picks; the null, count and
 * level-order checks run inside that variant, before it writes any element.
 */
#include "vector/signal/thresholds.h"

#include "vector/signal/arith_levels.h"

VectorStatus vpClipAboveInPlaceF64(double* x, int32_t n, double level) {
  return VP_CALL(ClipAboveInPlaceF64, x, n, level);
}
VectorStatus vpClipBelowInPlaceF64(double* x, int32_t n, double level) {
  return VP_CALL(ClipBelowInPlaceF64, x, n, level);
}
VectorStatus vpReplaceAboveInPlaceF64(double* x, int32_t n, double level, double value) {
  return VP_CALL(ReplaceAboveInPlaceF64, x, n, level, value);
}
VectorStatus vpReplaceBelowInPlaceF64(double* x, int32_t n, double level, double value) {
  return VP_CALL(ReplaceBelowInPlaceF64, x, n, level, value);
}
VectorStatus vpReplaceOutsideInPlaceF64(double* x, int32_t n, double levelLo, double valueLo, double levelHi,
                                        double valueHi) {
  // Each value follows its own level; all four are doubles, so swapped arguments would still
  // compile.
  return VP_CALL(ReplaceOutsideInPlaceF64, x, n, levelLo, valueLo, levelHi, valueHi);
}
