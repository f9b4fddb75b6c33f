/*
 * Answers CPUID and XCR0 queries from a table of registers that a test fills in. Construction
 * saves the global level and feature mask before installing the object as provider, and
 * destruction puts them back.
 */
#include "vector/kit/fake_cpu.h"

#include <cstring>

namespace vpkit {

FakeCpu::FakeCpu()
    : savedLevel_(vp::gProcessorLevel.load()), savedEnabled_(vp::gEnabledFeatureMask.load()) {
  leaf(0).eax = 7;
  setVendor("GenuineIntel");
  leaf(0x80000000u).eax = 0x80000001u;
  vp::setCpuProvider(this);
}

FakeCpu::~FakeCpu() {
  vp::setCpuProvider(nullptr);
  vp::gProcessorLevel.store(savedLevel_);
  vp::gEnabledFeatureMask.store(savedEnabled_);
}

void FakeCpu::setVendor(const char* v) {
  vp::CpuIdRegs& r = leaf(0);
  // CPUID returns the vendor text in the order ebx, edx, ecx, so "GenuineIntel" splits into
  // "Genu", "ineI" and "ntel".
  std::memcpy(&r.ebx, v, 4);
  std::memcpy(&r.edx, v + 4, 4);
  std::memcpy(&r.ecx, v + 8, 4);
}

void FakeCpu::setDescriptors(std::initializer_list<uint8_t> bytes) {
  uint8_t all[16] = {1};
  int i = 1;
  for (uint8_t b : bytes) all[i++] = b;
  vp::CpuIdRegs& r = leaf(2);
  std::memcpy(&r.eax, all, 4);
  std::memcpy(&r.ebx, all + 4, 4);
  std::memcpy(&r.ecx, all + 8, 4);
  std::memcpy(&r.edx, all + 12, 4);
}

void FakeCpu::addCache(uint32_t type, uint32_t ways, uint32_t partitions, uint32_t lineSize,
                       uint32_t sets) {
  vp::CpuIdRegs& r = leaf(4, caches_++);
  r.eax = type;
  // Counts are stored less one, so none may be zero: 8 ways, 1 partition and 64-byte lines give 7
  // << 22 | 63.
  r.ebx = ((ways - 1) << 22) | ((partitions - 1) << 12) | (lineSize - 1);
  r.ecx = sets - 1;
}

void FakeCpu::forget() { vp::setCpuProvider(this); }

vp::CpuIdRegs FakeCpu::cpuid(uint32_t l, uint32_t s) const {
  calls_.fetch_add(1);
  auto it = leaves_.find({l, s});
  // Leaf 4 is excluded so that a subleaf past the last added cache reads as zeros, type 0, which
  // ends an enumeration.
  if (it == leaves_.end() && l != 4) it = leaves_.find({l, 0});  // subleaf ignored
  return it == leaves_.end() ? vp::CpuIdRegs{} : it->second;
}

}  // namespace vpkit
