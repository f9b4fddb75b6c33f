#pragma once
// Where the frame learns about the processor. Every processor fact the
// detection and the cache queries use (identification leaves, XCR0, vendor,
// cache descriptors) comes through one provider, so tests can present any
// processor.
#include <atomic>
#include <cstdint>

namespace vp {

struct CpuIdRegs {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

class CpuProvider {
 public:
  virtual ~CpuProvider() = default;
  virtual CpuIdRegs cpuid(uint32_t leaf, uint32_t subleaf) const = 0;
  // Extended control register 0; asked only when leaf 1 reports OSXSAVE.
  virtual uint64_t xcr0() const = 0;
};

// The processor this code runs on.
const CpuProvider& hardwareCpu();

// The provider in force (the hardware unless a test installed another).
const CpuProvider& cpu();
inline CpuIdRegs cpuid(uint32_t leaf, uint32_t subleaf = 0) { return cpu().cpuid(leaf, subleaf); }

// Installs a provider (null: the hardware) and forgets everything learnt
// from the previous one: the feature cache and the cache-size state.
// ProcessorLevel and EnabledFeatureMask are left alone.
void setCpuProvider(const CpuProvider* provider);

// The best level the hardware itself can run, from its own identification
// with the operating-system checks applied. Does not touch any process-wide
// state; used to decide which levels tests and benchmarks may run.
int32_t machineLevel();

// Process-wide state of the frame (see vp.h for the functions around it).
extern std::atomic<int32_t> gProcessorLevel;
extern std::atomic<uint64_t> gEnabledFeatureMask;

}  // namespace vp
