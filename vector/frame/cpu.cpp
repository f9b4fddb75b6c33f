/*
 * Answers CPUID and XCR0 queries through one atomic provider pointer, which starts at the real
 * processor and can be swapped at run time.
 */
#include "vector/frame/cpu.h"

#include <cpuid.h>

#include "vector/frame/internal.h"
#include "vector/frame/trace.h"

namespace vp {

std::atomic<KernelHook> gKernelHook{nullptr};

namespace {

class HardwareCpu final : public CpuProvider {
 public:
  CpuIdRegs cpuid(uint32_t leaf, uint32_t subleaf) const override {
    CpuIdRegs r;
    __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
    return r;
  }
  uint64_t xcr0() const override {
    // XGETBV faults unless the operating system has enabled XSAVE.
    if ((cpuid(1, 0).ecx & (1u << 27)) == 0) return 0;
    uint32_t lo, hi;
    // ECX = 0 selects XCR0, whose high half arrives in EDX.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<uint64_t>(hi) << 32) | lo;
  }
};

const HardwareCpu kHardware;
std::atomic<const CpuProvider*> gProvider{&kHardware};

}  // namespace

const CpuProvider& hardwareCpu() { return kHardware; }

const CpuProvider& cpu() { return *gProvider.load(std::memory_order_acquire); }

void setCpuProvider(const CpuProvider* provider) {
  // Null restores the hardware, so cpu() never dereferences null. Only the pointer is kept: the
  // provider must outlive its use. Storing precedes forgetting, so later queries reach the new
  // provider.
  gProvider.store(provider ? provider : &kHardware, std::memory_order_release);
  forgetFeatureCache();
  forgetCacheState();
}

}  // namespace vp
