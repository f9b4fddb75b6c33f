// The Sin, Cos, SinCos, Tanh, Cosh and Sinh records of one processor level
// (names of the level function table's kinds 3, 8, 5, 6, 16 and 2) and the
// level wrappers of their entries.
#include "vector/frame/level.h"
#include "vector/math/trig_kernels.h"
#include "vector/math/vm_records.h"
#include "vector/math/vm_trig.h"

namespace vp::VP_NS {
VM_TRIG_KERNELS(VM_TRIG_DECLARE_ONE)

// The records are those of the level's function table (vm_tables).
using K = VmFunctionKind;
constinit const VmFunctionRecord& kSinRecord = kVmFunctionTable[K::Sin];
constinit const VmFunctionRecord& kCosRecord = kVmFunctionTable[K::Cos];
constinit const VmFunctionRecord& kSinCosRecord = kVmFunctionTable[K::SinCos];
constinit const VmFunctionRecord& kTanhRecord = kVmFunctionTable[K::Tanh];
constinit const VmFunctionRecord& kCoshRecord = kVmFunctionTable[K::Cosh];
constinit const VmFunctionRecord& kSinhRecord = kVmFunctionTable[K::Sinh];

// Level wrappers: one record slot each, the kernel's status unchanged.
VectorStatus vpSinFastWrapper(const double* src, double* dst, int32_t n) {
  return kSinRecord.kernelAs<VmUnaryKernel>(VmAccuracy::Fast)(src, dst, n);
}
VectorStatus vpSinMediumWrapper(const double* src, double* dst, int32_t n) {
  return kSinRecord.kernelAs<VmUnaryKernel>(VmAccuracy::Medium)(src, dst, n);
}
VectorStatus vpCosFastWrapper(const double* src, double* dst, int32_t n) {
  return kCosRecord.kernelAs<VmUnaryKernel>(VmAccuracy::Fast)(src, dst, n);
}
VectorStatus vpSinCosFastWrapper(const double* src, double* sinDst, double* cosDst, int32_t n) {
  return kSinCosRecord.kernelAs<VmSinCosKernel>(VmAccuracy::Fast)(
      src, sinDst, cosDst, n);
}
// The IIR designs of this level call these two directly.
VectorStatus vpSinCosHighF64(const double* src, double* sinDst, double* cosDst, int32_t n) {
  return kSinCosRecord.kernelAs<VmSinCosKernel>(VmAccuracy::High)(src, sinDst, cosDst, n);
}
VectorStatus vpSinhHighF64(const double* src, double* dst, int32_t n) {
  return kSinhRecord.kernelAs<VmUnaryKernel>(VmAccuracy::High)(src, dst, n);
}
VectorStatus vpTanhFastWrapper(const double* src, double* dst, int32_t n) {
  return kTanhRecord.kernelAs<VmUnaryKernel>(VmAccuracy::Fast)(src, dst, n);
}
VectorStatus vpCoshHighWrapper(const double* src, double* dst, int32_t n) {
  return kCoshRecord.kernelAs<VmUnaryKernel>(VmAccuracy::High)(src, dst, n);
}

}  // namespace vp::VP_NS
