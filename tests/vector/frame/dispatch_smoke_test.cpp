/*
 * Checks that the current level lies between 0 and 4.
 */
#include <gtest/gtest.h>
#include "vector/frame/dispatch.h"

TEST(Dispatch, FirstCallChoosesALevel) {
  int32_t level = vp::currentLevel();
  EXPECT_GE(level, 0);
  EXPECT_LE(level, 4);
}
