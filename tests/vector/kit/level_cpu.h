#pragma once
// This machine's processor presented as one of a lower processor level: the
// identification bits of every feature above that level are cleared, so the
// frame's own start-up (vpInit, run by a plug-in instance as it is built)
// chooses that level, as on a machine that has no more. While it lives it
// is the provider of every processor fact; on destruction the hardware is
// back and the processor level and enabled-feature mask are restored.
#include <cstdint>

#include "vector/frame/cpu.h"

namespace vpkit {

class MachineAtLevel final : public vp::CpuProvider {
 public:
  // level: 0..4, at most the machine's own (vpkit::levelSupported).
  explicit MachineAtLevel(int level);
  ~MachineAtLevel() override;
  MachineAtLevel(const MachineAtLevel&) = delete;
  MachineAtLevel& operator=(const MachineAtLevel&) = delete;

  vp::CpuIdRegs cpuid(uint32_t leaf, uint32_t subleaf) const override;
  uint64_t xcr0() const override;

 private:
  int level_;
  int32_t savedLevel_;
  uint64_t savedEnabled_;
};

}  // namespace vpkit
