#pragma once
// A processor presented to the frame's detection and cache queries. While
// it lives it is the provider of every processor fact; on destruction the
// hardware is back and the processor level and enabled-feature mask are
// restored, so a test may run vpInit or vpSetCpuFeatures on it freely.
#include <atomic>
#include <cstdint>
#include <map>
#include <utility>

#include "vector/frame/cpu.h"

namespace vpkit {

class FakeCpu final : public vp::CpuProvider {
 public:
  // A "GenuineIntel" processor with highest basic leaf 7, highest extended
  // leaf 0x80000001 and no features at all.
  FakeCpu();
  ~FakeCpu() override;
  FakeCpu(const FakeCpu&) = delete;
  FakeCpu& operator=(const FakeCpu&) = delete;

  vp::CpuIdRegs& leaf(uint32_t leaf, uint32_t subleaf = 0) { return leaves_[{leaf, subleaf}]; }
  void setVendor(const char* twelveLetters);
  void setXcr0(uint64_t value) { xcr0_ = value; }

  // Leaf 2 with the count byte 1 and up to 15 descriptor bytes.
  void setDescriptors(std::initializer_list<uint8_t> bytes);
  // Appends one leaf-4 cache: type 1 data, 2 instruction, 3 unified.
  void addCache(uint32_t type, uint32_t ways, uint32_t partitions, uint32_t lineSize, uint32_t sets);

  // Makes the frame forget what it learnt from this processor so far.
  void forget();
  int cpuidCalls() const { return calls_.load(); }

  vp::CpuIdRegs cpuid(uint32_t leaf, uint32_t subleaf) const override;
  uint64_t xcr0() const override { return xcr0_; }

 private:
  std::map<std::pair<uint32_t, uint32_t>, vp::CpuIdRegs> leaves_;
  uint64_t xcr0_ = 0;
  uint32_t caches_ = 0;
  mutable std::atomic<int> calls_{0};
  int32_t savedLevel_;
  uint64_t savedEnabled_;
};

}  // namespace vpkit
