#pragma once
// Function records of the vector-math kernels: every level has one table of
// 18 records, constant data with no run-time initialisation, each holding
// the kernels of one function in its three accuracy modes. Wrappers and the
// power kernels reach kernels only through these tables.
#include <cstdint>
#include <type_traits>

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
// The split and the sine-cosine kernels share one shape.
using VmTwoOutputKernel = VmSplitKernel;
static_assert(std::is_same_v<VmSplitKernel, VmSinCosKernel>);
using VmSpecialCaseRoutine = int32_t (*)(const double* x, double* r);

// A slot holds a kernel of the record's own shape; the caller knows the kind
// it loads and takes the pointer back with kernelAs. The slot is a union of
// the shapes so that a table of kernels is constant data, built at compile
// time without conversions between function pointer types.
using VmAnyKernel = void (*)();

class VmKernelSlot {
 public:
  constexpr VmKernelSlot() : unary_(nullptr) {}
  constexpr VmKernelSlot(decltype(nullptr)) : unary_(nullptr) {}
  constexpr VmKernelSlot(VmUnaryKernel k) : unary_(k) {}
  constexpr VmKernelSlot(VmTwoOutputKernel k) : twoOut_(k) {}
  constexpr VmKernelSlot(VmPowConstKernel k) : pow_(k) {}
  constexpr VmKernelSlot(VmAnyKernel k) : any_(k) {}

  template <class K>
  K as() const {
    if constexpr (std::is_same_v<K, VmUnaryKernel>) return unary_;
    else if constexpr (std::is_same_v<K, VmTwoOutputKernel>) return twoOut_;
    else if constexpr (std::is_same_v<K, VmPowConstKernel>) return pow_;
    else return reinterpret_cast<K>(any_);
  }

 private:
  union {
    VmUnaryKernel unary_;
    VmTwoOutputKernel twoOut_;
    VmPowConstKernel pow_;
    VmAnyKernel any_;
  };
};

struct VmFunctionRecord {
  VmKernelSlot kernel[3];  // indexed by VmAccuracy
  float cost[3];           // relative cost per element; data only

  template <class K>
  K kernelAs(VmAccuracy a) const {
    return kernel[static_cast<int>(a)].template as<K>();
  }
};

struct VmFunctionTable {
  VmFunctionRecord record[kVmFunctionKinds];
  constexpr const VmFunctionRecord& operator[](VmFunctionKind k) const {
    return record[static_cast<int>(k)];
  }
};

}  // namespace vp

// One table per processor level (vp::l0 .. vp::l4).
VP_DECLARE_LEVELS(extern const ::vp::VmFunctionTable kVmFunctionTable)
