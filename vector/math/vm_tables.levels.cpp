// The level's function table and the per-level wrappers. The table is
// constant data defined here, so each wrapper's slot load folds to a direct
// jump to the kernel of that slot.
#include "vector/math/vm_kernel_frame.h"
#include "vector/math/vm_kernels.h"
#include "vector/math/vm_level_entries.h"
#include "vector/math/trig_kernels.h"
#include "vector/math/vm_trig.h"

namespace vp::VP_NS {
// Runs VM_DECLARE_ONE over the kernel list inside this level's namespace, so a kernel named below
// is the one built for the same level as the table that holds it.
VM_EXPLOG_KERNELS(VM_DECLARE_ONE)

namespace {
// Packs three kernels and their three costs into one record, both in the order Medium, High, Fast.
// The slots share one type, so a swapped pair still compiles and sends callers to the wrong
// accuracy.
constexpr VmFunctionRecord rec(VmKernelSlot med, VmKernelSlot high, VmKernelSlot fast, float m,
                               float h, float f) {
  return {{med, high, fast}, {m, h, f}};
}

// Costs per level (Medium, High, Fast); data only.
struct Costs {
  // The first index is the function kind, the second the slot. If kVmFunctionKinds grows and a
  // level gets no new row, aggregate initialization fills the gap with zero costs and reports no
  // error.
  float v[kVmFunctionKinds][3];
};
// One block per level, 0 to 4, with its rows in the row order of kVmFunctionTable. Equal figures
// can reflect a shared kernel: Ln, the fourteenth row, has 17.963 for both Medium and High at
// level 0, where vmLnHighKernel fills both slots. Nothing ties the figures to the slot choices
// below, so changing a kernel there leaves its cost as it was.
constexpr Costs kCosts[5] = {
    {{{21.629f, 24.159f, 21.629f}, {6.61f, 15.7f, 6.6f}, {17.696f, 27.768f, 17.696f},
      {16.5f, 24.98f, 12.47f}, {7.835f, 7.835f, 7.835f}, {29.23f, 34.4f, 23.21f},
      {28.185f, 35.008f, 28.185f}, {20.6f, 23.3f, 15.2f}, {12.35f, 23.87f, 10.22f},
      {5.357f, 5.357f, 5.357f}, {20.091f, 22.3f, 14.616f}, {18.82f, 19.387f, 15.142f},
      {21.696f, 24.114f, 21.696f}, {17.963f, 17.963f, 10.85f}, {12.837f, 14.601f, 8.77f},
      {42.1f, 50.85f, 32.35f}, {18.12f, 19.02f, 18.05f}, {12.772f, 14.642f, 12.772f}}},
    {{{19.877f, 22.453f, 19.877f}, {5.97f, 9.65f, 5.96f}, {17.239f, 26.14f, 17.239f},
      {15.52f, 22.41f, 9.36f}, {7.182f, 7.182f, 7.182f}, {28.92f, 33.24f, 23.34f},
      {26.919f, 32.879f, 26.919f}, {18.4f, 21.7f, 13.7f}, {11.59f, 22.27f, 9.35f},
      {1.5f, 1.5f, 1.5f}, {19.3f, 21.111f, 12.2f}, {18.295f, 18.952f, 14.525f},
      {19.909f, 22.457f, 19.909f}, {15.95f, 15.95f, 11.03f}, {10.22f, 13.34f, 8.118f},
      {38.901f, 50.7f, 31.93f}, {16.19f, 17.678f, 16.16f}, {12.095f, 14.074f, 12.095f}}},
    {{{10.781f, 11.874f, 9.301f}, {3.775f, 6.894f, 3.012f}, {9.304f, 15.834f, 9.304f},
      {6.939f, 11.219f, 5.053f}, {1.478f, 1.478f, 1.478f}, {13.04f, 17.662f, 10.552f},
      {15.12f, 17.881f, 15.089f}, {9.997f, 11.079f, 8.486f}, {8.458f, 10.863f, 5.508f},
      {0.62f, 0.62f, 0.62f}, {7.303f, 12.255f, 6.106f}, {6.739f, 7.635f, 5.862f},
      {10.776f, 11.871f, 8.791f}, {7.572f, 8.558f, 6.793f}, {5.326f, 7.543f, 4.844f},
      {20.902f, 21.642f, 11.823f}, {8.928f, 10.907f, 8.913f}, {6.531f, 6.88f, 5.583f}}},
    {{{8.57f, 9.15f, 7.99f}, {2.373f, 6.766f, 1.811f}, {6.231f, 10.147f, 6.225f},
      {3.587f, 7.845f, 2.705f}, {1.142f, 1.143f, 1.142f}, {7.288f, 13.679f, 5.686f},
      {10.008f, 11.448f, 9.96f}, {8.277f, 8.652f, 7.647f}, {4.393f, 7.967f, 3.095f},
      {0.543f, 0.543f, 0.543f}, {4.142f, 5.058f, 3.588f}, {3.8f, 3.905f, 3.42f},
      {8.57f, 9.14f, 7.727f}, {5.141f, 6.08f, 4.81f}, {3.395f, 5.02f, 3.178f},
      {17.975f, 18.874f, 9.359f}, {6.63f, 7.489f, 6.62f}, {3.623f, 3.673f, 3.283f}}},
    {{{2.298f, 2.553f, 1.851f}, {0.739f, 0.739f, 0.531f}, {2.833f, 4.583f, 2.833f},
      {1.432f, 2.719f, 1.26f}, {0.674f, 0.674f, 0.674f}, {2.969f, 3.7f, 2.357f},
      {4.654f, 4.79f, 3.146f}, {2.174f, 2.448f, 1.673f}, {1.504f, 2.649f, 1.504f},
      {0.23f, 0.23f, 0.23f}, {1.213f, 1.521f, 0.966f}, {0.911f, 1.061f, 0.654f},
      {2.172f, 2.502f, 1.695f}, {1.904f, 2.29f, 1.522f}, {1.295f, 1.368f, 0.912f},
      {7.668f, 8.347f, 3.988f}, {1.819f, 2.064f, 1.673f}, {0.85f, 0.989f, 0.701f}}},
};

// Returns a reference to the row of three floats inside kCosts, so the array bound is kept and
// nothing dangles after the call. At level 2 the Recip row gives 3.775, 6.894 and 3.012. In
// constant evaluation, as for the table below, an index out of range fails to compile.
constexpr const float (&C(VmFunctionKind k))[3] { return kCosts[kLevel].v[static_cast<int>(k)]; }

// Joins three kernels to the costs of kind k. Here k selects the costs and nothing else; the
// record does not store it, so a row's place in the table is what ties it to its kind.
constexpr VmFunctionRecord slots(VmFunctionKind k, VmKernelSlot med, VmKernelSlot high,
                                 VmKernelSlot fast) {
  return rec(med, high, fast, C(k)[0], C(k)[1], C(k)[2]);
}

using K = VmFunctionKind;
// At Avx512 the Medium and High reciprocal slots share one kernel; at the
// SSE levels the Medium logarithm slot holds the High kernel.
constexpr VmUnaryKernel kRecipMedium = kLevel == 4 ? vmRecipHighKernel : vmRecipMediumKernel;
// Level 1 takes the High kernel, level 2 the Medium one. The conditional names both, so both must
// be declared at every level, including the one a level leaves out.
constexpr VmUnaryKernel kLnMedium = kLevel <= 1 ? vmLnHighKernel : vmLnMediumKernel;
// The SSE levels' Fast reciprocal-square-root, cube-root and reciprocal-
// cube-root slots hold the Medium kernels.
constexpr VmUnaryKernel kRecipCbrtFast =
    kLevel <= 1 ? vmRecipCbrtMediumKernel : vmRecipCbrtFastKernel;
// At level 1 this is vmCbrtMediumKernel, at level 2 vmCbrtFastKernel. The table row must use this
// constant, as naming the Fast kernel there would bypass the choice.
constexpr VmUnaryKernel kCbrtFast = kLevel <= 1 ? vmCbrtMediumKernel : vmCbrtFastKernel;
// vmRecipSqrtFastKernel is defined at levels 0 and 1 too, where it would run the shorter residual
// polynomial; this choice keeps it out of their Fast slot.
constexpr VmUnaryKernel kRecipSqrtFast =
    kLevel <= 1 ? vmRecipSqrtMediumKernel : vmRecipSqrtFastKernel;
}  // namespace

// Rows must stand in the numeric order of VmFunctionKind, because lookup goes by kind: two swapped
// rows would compile, keep their own costs and run the wrong function. constinit rejects the table
// unless all of it is constant, so it is ready before any dynamic initializer runs.
constinit const VmFunctionTable kVmFunctionTable = {{
    slots(K::RecipCbrt, VmUnaryKernel{vmRecipCbrtMediumKernel},
          VmUnaryKernel{vmRecipCbrtHighKernel}, kRecipCbrtFast),
    slots(K::Recip, kRecipMedium, VmUnaryKernel{vmRecipHighKernel},
          VmUnaryKernel{vmRecipFastKernel}),
    // Only level 3 has a Fast sinh of its own; elsewhere the Medium one serves.
    slots(K::Sinh, VmUnaryKernel{vpSinhMediumKernel}, VmUnaryKernel{vpSinhHighKernel},
          kLevel == 3 ? vpSinhFastKernel : vpSinhMediumKernel),
    slots(K::Sin, VmUnaryKernel{vpSinMediumKernel}, VmUnaryKernel{vpSinHighKernel},
          VmUnaryKernel{vpSinFastKernel}),
    slots(K::SplitIntFrac, VmSplitKernel{vmSplitIntFracKernel},
          VmSplitKernel{vmSplitIntFracKernel}, VmSplitKernel{vmSplitIntFracKernel}),
    slots(K::SinCos, VmSinCosKernel{vpSinCosMediumKernel}, VmSinCosKernel{vpSinCosHighKernel},
          VmSinCosKernel{vpSinCosFastKernel}),
    // Levels 0 and 1 run the Medium tanh in the Fast slot.
    slots(K::Tanh, VmUnaryKernel{vpTanhMediumKernel}, VmUnaryKernel{vpTanhHighKernel},
          kLevel <= 1 ? vpTanhMediumKernel : vpTanhFastKernel),
    slots(K::PowTwoThirds, VmUnaryKernel{vmPowTwoThirdsMediumKernel},
          VmUnaryKernel{vmPowTwoThirdsHighKernel}, VmUnaryKernel{vmPowTwoThirdsFastKernel}),
    // Level 4's Medium cosine slot holds its Fast kernel (Medium accuracy there).
    slots(K::Cos, kLevel == 4 ? vpCosFastKernel : vpCosMediumKernel,
          VmUnaryKernel{vpCosHighKernel}, VmUnaryKernel{vpCosFastKernel}),
    slots(K::Trunc, VmUnaryKernel{vmTruncKernel}, VmUnaryKernel{vmTruncKernel},
          VmUnaryKernel{vmTruncKernel}),
    slots(K::PowThreeHalves, VmUnaryKernel{vmPowThreeHalvesMediumKernel},
          VmUnaryKernel{vmPowThreeHalvesHighKernel}, VmUnaryKernel{vmPowThreeHalvesFastKernel}),
    slots(K::Sqrt, VmUnaryKernel{vmSqrtMediumKernel}, VmUnaryKernel{vmSqrtHighKernel},
          VmUnaryKernel{vmSqrtFastKernel}),
    slots(K::Cbrt, VmUnaryKernel{vmCbrtMediumKernel}, VmUnaryKernel{vmCbrtHighKernel}, kCbrtFast),
    slots(K::Ln, kLnMedium, VmUnaryKernel{vmLnHighKernel}, VmUnaryKernel{vmLnFastKernel}),
    slots(K::Exp, VmUnaryKernel{vmExpMediumKernel}, VmUnaryKernel{vmExpHighKernel},
          VmUnaryKernel{vmExpFastKernel}),
    slots(K::PowConst, VmPowConstKernel{vmPowConstMediumKernel},
          VmPowConstKernel{vmPowConstHighKernel}, VmPowConstKernel{vmPowConstFastKernel}),
    slots(K::Cosh, VmUnaryKernel{vpCoshMediumKernel}, VmUnaryKernel{vpCoshHighKernel},
          VmUnaryKernel{vpCoshFastKernel}),
    slots(K::RecipSqrt, VmUnaryKernel{vmRecipSqrtMediumKernel},
          VmUnaryKernel{vmRecipSqrtHighKernel}, kRecipSqrtFast),
}};

namespace {
// Fits only the kinds whose slots were filled with VmUnaryKernel. SplitIntFrac, SinCos and
// PowConst hold other signatures, and calling through the wrong function type is undefined, so
// they are fetched with their own types.
inline VmUnaryKernel unary(VmFunctionKind k, VmAccuracy a) {
  return kVmFunctionTable[k].kernelAs<VmUnaryKernel>(a);
}
}  // namespace

// Like the other wrappers, this tests neither n nor the pointers and returns the kernel's status
// as it is; bad arguments are the kernel's business.
VectorStatus vpRecipFastF64(const double* src, double* dst, int32_t n) {
  return unary(K::Recip, VmAccuracy::Fast)(src, dst, n);
}
// At level 4 the Medium slot holds this same kernel, so a change to it there moves both
// accuracies.
VectorStatus vpRecipHighF64(const double* src, double* dst, int32_t n) {
  return unary(K::Recip, VmAccuracy::High)(src, dst, n);
}
// The choice of High is arbitrary: vmTruncKernel fills all three slots of this kind.
VectorStatus vpTruncF64(const double* src, double* dst, int32_t n) {
  return unary(K::Trunc, VmAccuracy::High)(src, dst, n);
}
// One kernel serves all accuracies here too. It returns the size error for n < 1 first, then the
// null error for any of the three pointers, before writing anything. The fraction keeps the sign
// of x: -2.75 splits into -2 and -0.75, and -3 into -3 and -0.0.
VectorStatus vpSplitIntFracF64(const double* src, double* intDst, double* fracDst, int32_t n) {
  return kVmFunctionTable[K::SplitIntFrac].kernelAs<VmSplitKernel>(VmAccuracy::High)(
      src, intDst, fracDst, n);
}
VectorStatus vpLnHighF64(const double* src, double* dst, int32_t n) {
  return unary(K::Ln, VmAccuracy::High)(src, dst, n);
}
VectorStatus vpExpFastF64(const double* src, double* dst, int32_t n) {
  return unary(K::Exp, VmAccuracy::Fast)(src, dst, n);
}
// The kernel's scalar routine turns a negative element into NaN with the domain status, but passes
// -0.0 through with status 0.
VectorStatus vpSqrtHighF64(const double* src, double* dst, int32_t n) {
  return unary(K::Sqrt, VmAccuracy::High)(src, dst, n);
}
// One scalar b serves the whole array and comes before dst, unlike the trailing constants of the
// signal arithmetic entries.
VectorStatus vpPowConstHighF64(const double* src, double b, double* dst, int32_t n) {
  return kVmFunctionTable[K::PowConst].kernelAs<VmPowConstKernel>(VmAccuracy::High)(src, b, dst,
                                                                                    n);
}

// Wrappers of the trig and hyperbolic entries: one record slot each, the
// kernel's status unchanged.
namespace {
// Counterpart of unary for the two-output signature. The sine array comes before the cosine array,
// and both are double*, so a swapped pair compiles.
inline VmSinCosKernel sinCos(VmAccuracy a) {
  return kVmFunctionTable[K::SinCos].kernelAs<VmSinCosKernel>(a);
}
}  // namespace

VectorStatus vpSinFastWrapper(const double* src, double* dst, int32_t n) {
  return unary(K::Sin, VmAccuracy::Fast)(src, dst, n);
}
VectorStatus vpSinMediumWrapper(const double* src, double* dst, int32_t n) {
  return unary(K::Sin, VmAccuracy::Medium)(src, dst, n);
}
// At level 4 the Medium cosine slot holds this same kernel, so replacing it there changes both
// accuracies.
VectorStatus vpCosFastWrapper(const double* src, double* dst, int32_t n) {
  return unary(K::Cos, VmAccuracy::Fast)(src, dst, n);
}
VectorStatus vpSinCosFastWrapper(const double* src, double* sinDst, double* cosDst, int32_t n) {
  return sinCos(VmAccuracy::Fast)(src, sinDst, cosDst, n);
}
// The IIR designs of this level call these two directly.
VectorStatus vpSinCosHighF64(const double* src, double* sinDst, double* cosDst, int32_t n) {
  return sinCos(VmAccuracy::High)(src, sinDst, cosDst, n);
}
VectorStatus vpSinhHighF64(const double* src, double* dst, int32_t n) {
  return unary(K::Sinh, VmAccuracy::High)(src, dst, n);
}
// At levels 0 and 1 the slot holds vpTanhMediumKernel, so this call is no quicker than Medium
// there.
VectorStatus vpTanhFastWrapper(const double* src, double* dst, int32_t n) {
  return unary(K::Tanh, VmAccuracy::Fast)(src, dst, n);
}
// Also declared per level in vm_trig.h, so a change of signature has to be made in both places.
VectorStatus vpCoshHighWrapper(const double* src, double* dst, int32_t n) {
  return unary(K::Cosh, VmAccuracy::High)(src, dst, n);
}

}  // namespace vp::VP_NS
