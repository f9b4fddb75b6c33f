// The Sin, Cos, SinCos, Tanh, Cosh and Sinh records of one processor level
// (names of the level function table's kinds 3, 8, 5, 6, 16 and 2).
#include "vector/frame/level.h"
#include "vector/math/trig_kernels.h"
#include "vector/math/vm_records.h"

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

// The level wrappers of these records' entries live with the table
// (vm_tables), where their slot loads fold to direct jumps.

}  // namespace vp::VP_NS
