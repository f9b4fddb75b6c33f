// Zero-filled blocks whose pages stay untouched until written, and making
// pages resident without changing what they hold.
#include <gtest/gtest.h>
#include <sys/resource.h>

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
  // A block that holds a whole 2 MiB huge page: a write inside it still
  // makes one small page resident, also where the system gives huge pages.
  const uintptr_t huge = uintptr_t(2) << 20;
  const int32_t big = int32_t(3 * huge);
  uint8_t* q = vpAllocZeroedBytes(big);
  ASSERT_NE(q, nullptr);
  uint8_t* inside = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(q) + huge - 1) & ~(huge - 1));
  inside[5] = 1;
  EXPECT_EQ(ResidentPages(q, big), 1);
  vpFree(q);
}

// Locking is refused outright where the lock limit leaves not one page and
// the user may not lock beyond it: the way by locking cannot be tried there.
bool LockingCannotBeTried(bool (*makeResident)(void*, int64_t)) {
  rlimit limit{};
  return makeResident == vp::makeResidentByLocking && getrlimit(RLIMIT_MEMLOCK, &limit) == 0 &&
         limit.rlim_cur < rlim_t(kPage);
}
constexpr const char* kNoLocking = "the lock limit leaves not one page to lock, and this user may not lock beyond it";

// Every way of making pages resident: every page afterwards, the bytes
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
  if (!made && LockingCannotBeTried(makeResident)) {
    vpFree(p);
    GTEST_SKIP() << kNoLocking;
  }
  EXPECT_TRUE(made);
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
TEST(ZeroedMemory, MakeResidentByWritingKeepsContents) { CheckMakeResident(vp::makeResidentByWriting); }

TEST(ZeroedMemory, MakeResidentTakesAnyBlock) {
  const struct {
    const char* name;
    bool (*makeResident)(void*, int64_t);
  } ways[] = {{"as the system offers", vpMakeResident},
              {"by locking", vp::makeResidentByLocking},
              {"by writing", vp::makeResidentByWriting}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way.name);
    EXPECT_FALSE(way.makeResident(nullptr, 100));
    double d = 0.0;
    EXPECT_FALSE(way.makeResident(&d, 0));
    if (LockingCannotBeTried(way.makeResident)) continue;
    EXPECT_TRUE(way.makeResident(&d, sizeof d));
    EXPECT_EQ(d, 0.0);
    // A small block shares its pages with others: only its own bytes are
    // touched (AddressSanitizer watches the rest); one past the 64 KiB a
    // container may lock at most.
    for (int32_t bytes : {100, 5000, 70000}) {
      uint8_t* p = vpAllocZeroedBytes(bytes);
      ASSERT_NE(p, nullptr);
      EXPECT_TRUE(way.makeResident(p + 1, bytes - 2)) << bytes;
      EXPECT_TRUE(AllZero(p, bytes)) << bytes;
      vpFree(p);
    }
  }
}

}  // namespace
