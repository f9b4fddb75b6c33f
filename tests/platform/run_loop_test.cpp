// Timers, their modes and the run loop's clock, on a virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "platform/run_loop.h"
#include "platform/ui_backend.h"
#include "virtual_clock.h"

namespace {

class Target : public NSObject {
 public:
  std::vector<int64_t> fired;
  // Logs the platform clock, which the fixture makes virtual, so firing times can be compared
  // exactly.
  static void Fire(NSObject* target, NSTimer*) {
    auto* t = static_cast<Target*>(target);
    t->fired.push_back(PlatformClockNanoseconds());
  }
};

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatformInstallBackend(&clock); }
  void TearDown() override {
    // Drained while the virtual clock is still installed, so objects released here don't outlive
    // the backend.
    NSDrainImplicitAutoreleasePool();
    PlatformInstallBackend(nullptr);
  }
  VirtualClock clock;
};

TEST_F(RunLoopTest, CommonModeTimersFireInNestedModesAndSkipMissedFirings) {
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  auto* common = new Target;
  auto* plain = new Target;
  NSTimer* a = NSTimer::timerWithTimeInterval(0.04, common, Target::Fire, nullptr, true);
  NSTimer* b = NSTimer::timerWithTimeInterval(0.04, plain, Target::Fire, nullptr, true);
  loop->addTimer(a, NSRunLoopCommonModes);
  loop->addTimer(b, NSDefaultRunLoopMode);
  clock.now += 40'000'000;
  loop->fireDueTimers(NSEventTrackingRunLoopMode);  // a menu's nested loop
  // Only the common-mode timer fires in the tracking mode; the other stays due until the default
  // mode runs.
  EXPECT_EQ(common->fired.size(), 1u);
  EXPECT_EQ(plain->fired.size(), 0u);
  // Three intervals late: one firing, and the next one on the old grid.
  clock.now += 3 * 40'000'000;
  // Now 160 ms after the start, the common timer is due since 80 ms and the plain one since 40 ms.
  // Each fires once, and both are next due at 200 ms, which is now plus 40 ms.
  EXPECT_EQ(loop->fireDueTimers(NSDefaultRunLoopMode), clock.now + 40'000'000);
  EXPECT_EQ(common->fired.size(), 2u);
  EXPECT_EQ(plain->fired.size(), 1u);
  // The timers retain their targets until invalidated.
  EXPECT_EQ(common->retainCount(), 2);
  a->invalidate();
  b->invalidate();
  EXPECT_EQ(common->retainCount(), 1);
  EXPECT_EQ(loop->timerCount(), 0);
  common->release();
  plain->release();
}

TEST_F(RunLoopTest, OneShotTimerFiresOnceAndRunUntilAdvancesVirtualTime) {
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  auto* t = new Target;
  loop->addTimer(NSTimer::timerWithTimeInterval(0.1, t, Target::Fire, nullptr, false), NSDefaultRunLoopMode);
  const int64_t start = clock.now;
  loop->runUntil(NSDefaultRunLoopMode, start + 300'000'000);
  ASSERT_EQ(t->fired.size(), 1u);
  // The loop moves the clock to the due time at 100 ms before firing, not straight to the 300 ms
  // limit.
  EXPECT_EQ(t->fired[0], start + 100'000'000);
  // A one-shot timer leaves the loop by itself after firing, without being invalidated.
  EXPECT_EQ(loop->timerCount(), 0);
  t->release();
}

}  // namespace
