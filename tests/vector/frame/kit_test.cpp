#include <gtest/gtest.h>
#include "vector/kit/kit.h"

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
