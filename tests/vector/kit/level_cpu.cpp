#include "vector/kit/level_cpu.h"

#include "vector/frame/cpu.h"

namespace vpkit {

namespace {

// Leaf 7: the AVX-512 family (EBX F, DQ, IFMA, PF, ER, CD, BW, VL; ECX
// VBMI; EDX 4VNNIW, 4FMAPS), and AVX2 in EBX.
constexpr uint32_t kAvx512Ebx = (1u << 16) | (1u << 17) | (1u << 21) | (1u << 26) | (1u << 27) | (1u << 28) |
                                (1u << 30) | (1u << 31);
constexpr uint32_t kAvx512Ecx = 1u << 1;
constexpr uint32_t kAvx512Edx = (1u << 2) | (1u << 3);
constexpr uint32_t kAvx2Ebx = 1u << 5;
// Leaf 1 ECX: FMA, AVX, SSE4.2.
constexpr uint32_t kFmaEcx = 1u << 12;
constexpr uint32_t kAvxEcx = 1u << 28;
constexpr uint32_t kSse42Ecx = 1u << 20;

}  // namespace

MachineAtLevel::MachineAtLevel(int level)
    : level_(level), savedLevel_(vp::gProcessorLevel.load()), savedEnabled_(vp::gEnabledFeatureMask.load()) {
  vp::setCpuProvider(this);
}

MachineAtLevel::~MachineAtLevel() {
  vp::setCpuProvider(nullptr);
  vp::gProcessorLevel.store(savedLevel_);
  vp::gEnabledFeatureMask.store(savedEnabled_);
}

vp::CpuIdRegs MachineAtLevel::cpuid(uint32_t leaf, uint32_t subleaf) const {
  vp::CpuIdRegs r = vp::hardwareCpu().cpuid(leaf, subleaf);
  if (leaf == 7 && subleaf == 0) {
    if (level_ < 4) {
      r.ebx &= ~kAvx512Ebx;
      r.ecx &= ~kAvx512Ecx;
      r.edx &= ~kAvx512Edx;
    }
    if (level_ < 3) r.ebx &= ~kAvx2Ebx;
  }
  if (leaf == 1) {
    if (level_ < 3) r.ecx &= ~kFmaEcx;
    if (level_ < 2) r.ecx &= ~kAvxEcx;
    if (level_ < 1) r.ecx &= ~kSse42Ecx;
  }
  return r;
}

uint64_t MachineAtLevel::xcr0() const { return vp::hardwareCpu().xcr0(); }

}  // namespace vpkit
