/*
 * Checks the test kit itself: that guarded buffers honour the requested offset from a 64-byte
 * boundary, that stray stores hit a canary or a protected page, and that level tables are null
 * outside their range.
 */
#include <gtest/gtest.h>
#include "vector/kit/kit.h"
#include "vector/frame/dispatch.h"

TEST(Kit, GuardedBufferOffsetsAndCanaries) {
  for (size_t off : {0u, 8u, 16u, 56u}) {
    vpkit::GuardedBuffer<double> b(7, off);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % 64, off);
    b.fill(1.0);
    EXPECT_TRUE(b.canariesIntact());
    b.data()[-1] = 0.0;
    EXPECT_FALSE(b.canariesIntact());
  }
}

TEST(Kit, FrontGuardSitsRightBeforeTheData) {
  for (size_t off : {0u, 2u, 8u, 56u}) {
    vpkit::GuardedBuffer<int16_t> b(33, off, vpkit::GuardSide::Front);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % 64, off);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.data()) % 4096, off);  // guard page just before
    b.fill(7);
    EXPECT_TRUE(b.canariesIntact());
    // At offset 0 the element before the data lies on the guard page, so the store kills the child
    // process; at other offsets it falls on canary bytes between page and data.
    if (off == 0) {
      EXPECT_DEATH(b.data()[-1] = 0, "");
    } else {
      b.data()[-1] = 0;
      EXPECT_FALSE(b.canariesIntact());
    }
  }
}

TEST(Kit, ReadOnlyBufferFaultsOnStore) {
  vpkit::GuardedBuffer<double> b(16, 8);
  b.fill(2.0);
  b.readOnly();
  EXPECT_EQ(b[15], 2.0);
  EXPECT_DEATH(b.data()[3] = 1.0, "");
  b.writable();
  b[3] = 1.0;
  EXPECT_EQ(b[3], 1.0);
}

// Kernels that exist at a range of levels only: a table of the five level
// pointers, null outside the range.
VP_DECLARE_LEVEL_RANGE(1, 2, int kitRangeProbe(int));
namespace vp {
namespace l1 { int kitRangeProbe(int x) { return x + 1; } }
namespace l2 { int kitRangeProbe(int x) { return x + 2; } }
}  // namespace vp

TEST(Kit, LevelRangeTable) {
  // Built at compile time, hence the static_assert on the null entries.
  constexpr auto table = VP_LEVEL_TABLE(1, 2, kitRangeProbe);
  static_assert(table[0] == nullptr && table[3] == nullptr && table[4] == nullptr);
  EXPECT_EQ(table[1](10), 11);
  EXPECT_EQ(table[2](10), 12);
}
