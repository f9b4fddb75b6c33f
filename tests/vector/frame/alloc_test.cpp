#include <gtest/gtest.h>

#include <cstring>

#include "vector/frame/vp.h"

namespace {

uintptr_t systemBlockOf(const void* p) {
  uintptr_t block;
  std::memcpy(&block, static_cast<const char*>(p) - 8, sizeof block);
  return block;
}

TEST(AlignedMemory, AlignmentAndPlaceInTheSystemBlock) {
  for (int32_t bytes : {1, 7, 64, 1000, 65536}) {
    void* p = vpAlignedAlloc(bytes);
    ASSERT_NE(p, nullptr);
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    EXPECT_EQ(at % 64, 0u);
    const uintptr_t distance = at - systemBlockOf(p);
    EXPECT_GE(distance, 8u);
    EXPECT_LE(distance, 71u);
    std::memset(p, 0x5a, static_cast<size_t>(bytes));  // the whole region is usable
    vpAlignedFree(p);
  }
  vpAlignedFree(nullptr);
}

TEST(AlignedMemory, RefusedSizes) {
  EXPECT_EQ(vpAlignedAlloc(0), nullptr);
  EXPECT_EQ(vpAlignedAlloc(-5), nullptr);
  EXPECT_EQ(vpAlignedAlloc(2147483576), nullptr);
  EXPECT_EQ(vpAlignedAlloc(INT32_MAX), nullptr);
}

TEST(AlignedMemory, LargestAcceptedBlock) {
  // Address space only: the block is never touched.
  void* p = vpAlignedAlloc(2147483575);
  ASSERT_NE(p, nullptr);
  vpAlignedFree(p);
}

TEST(AllocationEntries, Limits) {
  EXPECT_EQ(vpAllocBytes(0), nullptr);
  EXPECT_EQ(vpAllocF32(-1), nullptr);
  // One element past the largest count: refused without wrapping the size.
  EXPECT_EQ(vpAllocF64(268435447), nullptr);
  EXPECT_EQ(vpAllocF32(536870894), nullptr);
  EXPECT_EQ(vpAllocBytes(2147483576), nullptr);
  EXPECT_EQ(vpAllocF64(INT32_MAX), nullptr);   // n * 8 would wrap in 32 bits
  EXPECT_EQ(vpAllocF32(0x40000001), nullptr);  // n * 4 would wrap to 4
  vpFree(nullptr);

  double* d = vpAllocF64(268435446);
  ASSERT_NE(d, nullptr);
  vpFree(d);
  float* f = vpAllocF32(3);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 64, 0u);
  vpFree(f);
}

}  // namespace
