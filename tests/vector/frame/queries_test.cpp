#include <gtest/gtest.h>

#include "vector/frame/vp.h"
#include "vector/kit/fake_cpu.h"

namespace {

TEST(Queries, CacheSizeFromTheDeterministicWalk) {
  vpkit::FakeCpu cpu;
  cpu.addCache(1, 8, 1, 64, 64);      // 32 KiB data
  cpu.addCache(2, 8, 1, 64, 64);      // 32 KiB instruction
  cpu.addCache(3, 4, 1, 64, 1024);    // 256 KiB unified
  cpu.addCache(3, 16, 1, 128, 4096);  // 8 MiB unified, 128-byte lines
  cpu.addCache(3, 16, 1, 64, 8192);   // 8 MiB again: the first one stays
  int32_t size = 0, line = 0;
  EXPECT_EQ(vpGetCacheSize(nullptr), -8);
  EXPECT_EQ(vpGetCacheSize(&size), 0);
  EXPECT_EQ(size, 8388608);
  vpGetCacheLineSize(&line);
  EXPECT_EQ(line, 128);

  // Computed once: the second call asks the processor nothing.
  const int calls = cpu.cpuidCalls();
  EXPECT_EQ(vpGetCacheSize(&size), 0);
  EXPECT_EQ(cpu.cpuidCalls(), calls);
}

TEST(Queries, CacheSizeFromDescriptors) {
  vpkit::FakeCpu cpu;
  cpu.leaf(0).eax = 2;
  cpu.setDescriptors({0x2c, 0x30, 0x7d, 0x0d});
  int32_t size = 0, line = -1;
  EXPECT_EQ(vpGetCacheSize(&size), 0);
  EXPECT_EQ(size, 2097152);
  vpGetCacheLineSize(&line);
  EXPECT_EQ(line, 0);

  cpu.setDescriptors({0x2c, 0x30});  // nothing listed
  cpu.forget();
  EXPECT_EQ(vpGetCacheSize(&size), 37);
  EXPECT_EQ(size, 0);
}

TEST(Queries, OtherVendorHasNoCacheSize) {
  vpkit::FakeCpu cpu;
  cpu.setVendor("AuthenticAMD");
  cpu.addCache(3, 16, 1, 64, 8192);
  int32_t size = 0;
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(vpGetCacheSize(&size), 36);
    EXPECT_EQ(size, -1);
  }
}

TEST(Queries, KernelCacheQueryTakesTheLargestListedCache) {
  vpkit::FakeCpu cpu;
  cpu.setDescriptors({0x43, 0x2c, 0x49, 0x7d});  // 512 KiB, -, 4 MiB, 2 MiB
  EXPECT_EQ(vpKernelCacheSize(), 4194304);
  cpu.setDescriptors({0xec});
  EXPECT_EQ(vpKernelCacheSize(), 25165824);
  cpu.setDescriptors({0x3d});  // listed for vpGetCacheSize, not for the kernels
  EXPECT_EQ(vpKernelCacheSize(), -1);
  cpu.leaf(2).eax = 0x4902;  // leaf needs two calls
  EXPECT_EQ(vpKernelCacheSize(), -1);
  cpu.setDescriptors({0x49});
  cpu.leaf(2).ebx |= 0x80000000u;  // still in EAX: a register with bit 31 set carries nothing
  EXPECT_EQ(vpKernelCacheSize(), 4194304);
  cpu.setVendor("AuthenticAMD");
  EXPECT_EQ(vpKernelCacheSize(), -1);
}

TEST(Queries, CoreCountAndProbes) {
  vpkit::FakeCpu cpu;
  cpu.leaf(0).eax = 0xb;
  cpu.leaf(0xb, 0).ebx = 2;   // two threads per core
  cpu.leaf(0xb, 1).ebx = 16;  // logical processors at the core level
  cpu.leaf(4, 0).eax = (7u << 26) | 1;
  EXPECT_EQ(vpGetCoreCount(), 8);
  EXPECT_EQ(vpCoresPerPackage(), 8);

  cpu.setVendor("AuthenticAMD");
  cpu.leaf(0x80000000u).eax = 0x80000008u;
  cpu.leaf(0x80000008u).ecx = 15;
  EXPECT_EQ(vpGetCoreCount(), 16);

  cpu.leaf(1).edx = (1u << 25) | (1u << 28);
  cpu.leaf(1).ebx = 2u << 16;
  EXPECT_EQ(vpHasSse(), 1);
  EXPECT_EQ(vpHasSse2(), 0);
  EXPECT_EQ(vpHasHyperThreading(), 1);
  cpu.leaf(1).ecx = (1u << 27) | (1u << 28);
  cpu.setXcr0(0x6);
  EXPECT_EQ(vpAvxEnabledByOs(), 1);
  EXPECT_EQ(vpAvx512EnabledByOs(), 0);
}

TEST(Queries, CycleCounterAdvances) {
  const uint64_t a = vpReadCycleCounter();
  const uint64_t b = vpReadCycleCounterSerialAfter();
  EXPECT_GT(b, a);
}

}  // namespace
