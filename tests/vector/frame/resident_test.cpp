// Zero-filled blocks whose pages stay untouched until written, and making
// pages resident without changing what they hold.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "resident_pages.h"
#include "vector/frame/internal.h"
#include "vector/frame/vp.h"

namespace {

const int64_t kPage = PageBytes();

bool AllZero(const uint8_t* p, int64_t bytes) {
  for (int64_t i = 0; i < bytes; ++i)
    if (p[i]) return false;
  return true;
}

TEST(ZeroedMemory, ReadsZerosAlignedAndFreed) {
  for (int32_t bytes : {1, 100, 131071, 131072, 5000000}) {
    uint8_t* p = vpAllocZeroedBytes(bytes);
    ASSERT_NE(p, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u) << bytes;
    EXPECT_TRUE(AllZero(p, bytes)) << bytes;
    p[bytes - 1] = 7;  // the whole region is usable
    vpFree(p);
  }
  EXPECT_EQ(vpAllocZeroedBytes(0), nullptr);
  EXPECT_EQ(vpAllocZeroedBytes(-1), nullptr);
  EXPECT_EQ(vpAllocZeroedBytes(2147483576), nullptr);
}

TEST(ZeroedMemory, LargeBlockBecomesResidentOnlyWhereWritten) {
  const int32_t bytes = int32_t(256 * kPage);
  uint8_t* p = vpAllocZeroedBytes(bytes);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % uintptr_t(kPage), 0u);
  EXPECT_EQ(ResidentPages(p, bytes), 0);
  p[3 * kPage + 5] = 1;
  p[100 * kPage] = 2;
  EXPECT_EQ(ResidentPages(p, bytes), 2);
  vpFree(p);
}

// Both ways of making pages resident: every page afterwards, the bytes
// written before and those a second thread writes meanwhile all kept.
void CheckMakeResident(bool (*makeResident)(void*, int64_t)) {
  const int64_t bytes = 4096 * kPage;
  uint8_t* p = vpAllocZeroedBytes(int32_t(bytes));
  ASSERT_NE(p, nullptr);
  p[7 * kPage] = 11;
  std::atomic<bool> go{false};
  std::thread writer([&] {
    while (!go.load()) {
    }
    for (int64_t page = 0; page < 4096; page += 3) p[page * kPage + 1] = uint8_t(page % 251 + 1);
  });
  go = true;
  const bool made = makeResident(p, bytes);
  writer.join();
  if (!made) {
    vpFree(p);
    GTEST_SKIP() << "the system refused to make the pages resident";
  }
  EXPECT_EQ(ResidentPages(p, bytes), 4096);
  EXPECT_EQ(p[7 * kPage], 11);
  for (int64_t page = 0; page < 4096; ++page) {
    const uint8_t want = page % 3 == 0 ? uint8_t(page % 251 + 1) : 0;
    ASSERT_EQ(p[page * kPage + 1], want) << page;
    ASSERT_EQ(p[page * kPage + 2], 0) << page;
  }
  vpFree(p);
}

TEST(ZeroedMemory, MakeResidentKeepsContents) { CheckMakeResident(vpMakeResident); }
TEST(ZeroedMemory, MakeResidentByLockingKeepsContents) { CheckMakeResident(vp::makeResidentByLocking); }

TEST(ZeroedMemory, MakeResidentTakesAnyBlock) {
  EXPECT_FALSE(vpMakeResident(nullptr, 100));
  double d = 0.0;
  EXPECT_FALSE(vpMakeResident(&d, 0));
  EXPECT_TRUE(vpMakeResident(&d, sizeof d));
  // A small block shares its pages with others: only its own bytes are
  // read (AddressSanitizer watches the rest).
  for (int32_t bytes : {100, 5000, 70000}) {
    uint8_t* p = vpAllocZeroedBytes(bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(vpMakeResident(p + 1, bytes - 2)) << bytes;
    EXPECT_TRUE(AllZero(p, bytes)) << bytes;
    vpFree(p);
  }
}

}  // namespace
