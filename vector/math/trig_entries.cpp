// Public entries: each runs the wrapper of the current processor level.
#include "vector/frame/dispatch.h"
#include "vector/math/trig_kernels.h"
#include "vector/math/vm_trig.h"

// Gives callers one set of names for array sine, cosine, hyperbolic cosine and tangent, whatever
// the processor. Each entry passes its pointers and count unchanged through VP_CALL and returns
// the status it gets back. Nothing is checked or converted at this layer.
VectorStatus vpSinFastF64(const double* src, double* dst, int32_t n) {
  return VP_CALL(vpSinFastWrapper, src, dst, n);
}
VectorStatus vpSinMediumF64(const double* src, double* dst, int32_t n) {
  return VP_CALL(vpSinMediumWrapper, src, dst, n);
}
VectorStatus vpCosFastF64(const double* src, double* dst, int32_t n) {
  return VP_CALL(vpCosFastWrapper, src, dst, n);
}
VectorStatus vpSinCosFastF64(const double* src, double* sinDst, double* cosDst, int32_t n) {
  return VP_CALL(vpSinCosFastWrapper, src, sinDst, cosDst, n);
}
VectorStatus vpCoshHighF64(const double* src, double* dst, int32_t n) {
  return VP_CALL(vpCoshHighWrapper, src, dst, n);
}
VectorStatus vpTanhFastF64(const double* src, double* dst, int32_t n) {
  return VP_CALL(vpTanhFastWrapper, src, dst, n);
}
