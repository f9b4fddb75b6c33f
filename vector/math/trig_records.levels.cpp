// The Sin, Cos, SinCos, Tanh, Cosh and Sinh records of one processor level
// and the level wrappers of their entries. The level's function table takes
// these records for its kinds 3, 8, 5, 6, 16 and 2.
#include "vector/frame/level.h"
#include "vector/math/trig_kernels.h"
#include "vector/math/vm_records.h"
#include "vector/math/vm_trig.h"

namespace vp::VP_NS {
VM_TRIG_KERNELS(VM_TRIG_DECLARE_ONE)

namespace {
// Relative costs per element (Medium, High, Fast), kept as data.
struct Costs {
  float sin[3], cos[3], sinCos[3], tanh[3], cosh[3], sinh[3];
};
constexpr Costs kCosts[5] = {
    {{16.5f, 24.98f, 12.47f}, {12.35f, 23.87f, 10.22f}, {29.23f, 34.4f, 23.21f},
     {28.185f, 35.008f, 28.185f}, {18.12f, 19.02f, 18.05f}, {17.696f, 27.768f, 17.696f}},
    {{15.52f, 22.41f, 9.36f}, {11.59f, 22.27f, 9.35f}, {28.92f, 33.24f, 23.34f},
     {26.919f, 32.879f, 26.919f}, {16.19f, 17.678f, 16.16f}, {17.239f, 26.14f, 17.239f}},
    {{6.939f, 11.219f, 5.053f}, {8.458f, 10.863f, 5.508f}, {13.04f, 17.662f, 10.552f},
     {15.12f, 17.881f, 15.089f}, {8.928f, 10.907f, 8.913f}, {9.304f, 15.834f, 9.304f}},
    {{3.587f, 7.845f, 2.705f}, {4.393f, 7.967f, 3.095f}, {7.288f, 13.679f, 5.686f},
     {10.008f, 11.448f, 9.96f}, {6.63f, 7.489f, 6.62f}, {6.231f, 10.147f, 6.225f}},
    {{1.432f, 2.719f, 1.26f}, {1.504f, 2.649f, 1.504f}, {2.969f, 3.7f, 2.357f},
     {4.654f, 4.79f, 3.146f}, {1.819f, 2.064f, 1.673f}, {2.833f, 4.583f, 2.833f}},
};
constexpr const Costs& kC = kCosts[kLevel];
}  // namespace

const VmFunctionRecord kSinRecord = {
    {&vpSinMediumKernel, &vpSinHighKernel, &vpSinFastKernel},
    {kC.sin[0], kC.sin[1], kC.sin[2]}};
// Level 4's Medium cosine slot holds its Fast kernel (Medium accuracy there).
const VmFunctionRecord kCosRecord = {
    {kLevel == 4 ? &vpCosFastKernel : &vpCosMediumKernel, &vpCosHighKernel,
     &vpCosFastKernel},
    {kC.cos[0], kC.cos[1], kC.cos[2]}};
const VmFunctionRecord kSinCosRecord = {
    {&vpSinCosMediumKernel, &vpSinCosHighKernel, &vpSinCosFastKernel},
    {kC.sinCos[0], kC.sinCos[1], kC.sinCos[2]}};
// Levels 0 and 1 run the Medium tanh in the Fast slot.
const VmFunctionRecord kTanhRecord = {
    {&vpTanhMediumKernel, &vpTanhHighKernel,
     kLevel <= 1 ? &vpTanhMediumKernel : &vpTanhFastKernel},
    {kC.tanh[0], kC.tanh[1], kC.tanh[2]}};
const VmFunctionRecord kCoshRecord = {
    {&vpCoshMediumKernel, &vpCoshHighKernel, &vpCoshFastKernel},
    {kC.cosh[0], kC.cosh[1], kC.cosh[2]}};

// Only level 3 has a Fast sinh of its own; elsewhere the Medium one serves.
const VmFunctionRecord kSinhRecord = {
    {&vpSinhMediumKernel, &vpSinhHighKernel,
     kLevel == 3 ? &vpSinhFastKernel : &vpSinhMediumKernel},
    {kC.sinh[0], kC.sinh[1], kC.sinh[2]}};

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
