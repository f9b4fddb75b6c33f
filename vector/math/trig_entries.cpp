// Public entries: each runs the wrapper of the current processor level.
#include "vector/frame/dispatch.h"
#include "vector/math/vm_trig.h"

VP_DECLARE_LEVELS(
    VectorStatus vpSinFastWrapper(const double*, double*, int32_t);
    VectorStatus vpSinMediumWrapper(const double*, double*, int32_t);
    VectorStatus vpCosFastWrapper(const double*, double*, int32_t);
    VectorStatus vpSinCosFastWrapper(const double*, double*, double*, int32_t);
    VectorStatus vpTanhFastWrapper(const double*, double*, int32_t);
    VectorStatus vpCoshHighWrapper(const double*, double*, int32_t))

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
