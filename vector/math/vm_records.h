#pragma once
// Function records of the vector-math kernels: every level has one constant
// table of 18 records, each holding the kernels of one function in its three
// accuracy modes. Wrappers and the power kernels reach kernels only through
// these tables.
#include <cstdint>

#include "vector/frame/dispatch.h"
#include "vector/frame/status.h"

namespace vp {

enum class VmAccuracy : int32_t { Medium = 0, High = 1, Fast = 2 };

enum class VmFunctionKind : int32_t {
  RecipCbrt = 0,
  Recip = 1,
  Sinh = 2,
  Sin = 3,
  SplitIntFrac = 4,
  SinCos = 5,
  Tanh = 6,
  PowTwoThirds = 7,
  Cos = 8,
  Trunc = 9,
  PowThreeHalves = 10,
  Sqrt = 11,
  Cbrt = 12,
  Ln = 13,
  Exp = 14,
  PowConst = 15,
  Cosh = 16,
  RecipSqrt = 17,
};
inline constexpr int kVmFunctionKinds = 18;

using VmUnaryKernel = VectorStatus (*)(const double* src, double* dst, int32_t n);
using VmSplitKernel = VectorStatus (*)(const double* src, double* intDst, double* fracDst,
                                       int32_t n);
using VmSinCosKernel = VectorStatus (*)(const double* src, double* sinDst, double* cosDst,
                                        int32_t n);
using VmPowConstKernel = VectorStatus (*)(const double* src, double b, double* dst, int32_t n);
using VmSpecialCaseRoutine = int32_t (*)(const double* x, double* r);

// A slot holds a kernel of the record's own shape; the caller knows the kind
// it loads and converts the pointer back with kernelAs.
using VmAnyKernel = void (*)();

struct VmFunctionRecord {
  VmAnyKernel kernel[3];  // indexed by VmAccuracy
  float cost[3];          // relative cost per element; data only

  template <class K>
  K kernelAs(VmAccuracy a) const {
    return reinterpret_cast<K>(kernel[static_cast<int>(a)]);
  }
};

struct VmFunctionTable {
  VmFunctionRecord record[kVmFunctionKinds];
  const VmFunctionRecord& operator[](VmFunctionKind k) const {
    return record[static_cast<int>(k)];
  }
};

}  // namespace vp

// One table per processor level (vp::l0 .. vp::l4).
VP_DECLARE_LEVELS(extern const ::vp::VmFunctionTable kVmFunctionTable)
