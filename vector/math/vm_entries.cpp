// Public entries: each runs the variant of the current processor level.
#include "vector/frame/dispatch.h"
#include "vector/math/vm_exp_log.h"
#include "vector/math/vm_level_entries.h"
#include "vector/math/vm_recip.h"

// Hands the pointers and the count on unchanged and returns the variant's status as it is. Nothing
// is checked here, so null pointers and n below 1 reach the variant.
VectorStatus vpRecipFastF64(const double* src, double* dst, int32_t n) {
  return VP_CALL(vpRecipFastF64, src, dst, n);
}
VectorStatus vpRecipHighF64(const double* src, double* dst, int32_t n) {
  return VP_CALL(vpRecipHighF64, src, dst, n);
}
VectorStatus vpTruncF64(const double* src, double* dst, int32_t n) {
  return VP_CALL(vpTruncF64, src, dst, n);
}
// Both destinations have the same type, so swapping them would still compile; keep the order.
VectorStatus vpSplitIntFracF64(const double* src, double* intDst, double* fracDst, int32_t n) {
  return VP_CALL(vpSplitIntFracF64, src, intDst, fracDst, n);
}
VectorStatus vpLnHighF64(const double* src, double* dst, int32_t n) {
  return VP_CALL(vpLnHighF64, src, dst, n);
}
VectorStatus vpExpFastF64(const double* src, double* dst, int32_t n) {
  return VP_CALL(vpExpFastF64, src, dst, n);
}
