// Calls of component instances as hosts make them from several threads:
// a render call of an open instance waits for nothing another thread does
// in the component calls and allocates nothing, however deep its calls
// nest; a closed instance's pointer is refused for good, however many
// instances open later; an instance may close itself from inside its own
// call, and is destroyed once that call has returned.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "allocation_count.h"
#include "fake_component.h"
#include "platform/audio_unit.h"
#include "wait_until.h"

namespace {

// Allocates nothing at open: the render call's checks below count every
// allocation.
constexpr ComponentRoutine quietEntry = FakeEntry<FakeOptions{.noteSelfClose = true}>;

ComponentInstance OpenQuiet() {
  ComponentInstance ci = nullptr;
  EXPECT_EQ(OpenComponentWithEntry(quietEntry, nullptr, &ci), noErr);
  return ci;
}

// Another thread stops at each allocation it makes while it opens and
// closes many instances (as a thread preempted anywhere in those calls, or
// one waiting for memory to be paged in): at each stop a render thread's
// call of an instance that is open already returns.
std::atomic<int> gStops{0};
std::atomic<int> gGoneOn{0};
std::atomic<bool> gNoMoreStops{false};
void StopHere() {
  const int stop = gStops.fetch_add(1) + 1;
  while (gGoneOn.load() < stop && !gNoMoreStops.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// A host that kept a closed instance's pointer never drives another unit
// with it: no later open takes its record, however many come.
TEST(ComponentCalls, AClosedInstancesPointerNamesNoLaterInstance) {
  ComponentInstance stale = OpenQuiet();
  ASSERT_EQ(CloseComponent(stale), noErr);
  int named = 0;
  for (int n = 0; n < 4096; ++n) {
    ComponentInstance ci = OpenQuiet();
    named += ci == stale;
    EXPECT_EQ(CloseComponent(ci), noErr);
  }
  EXPECT_EQ(named, 0);
  EXPECT_EQ(CallComponentVersion(stale), badComponentInstance);
  EXPECT_EQ(CloseComponent(stale), badComponentInstance);
}

// A call that an exception leaves is no longer counted: a later close of
// its instance (on another thread, as this one's frames are what is in
// question) does not wait for it.
TEST(ComponentCalls, ACallLeftByAnExceptionIsNotWaitedFor) {
  ComponentInstance ci = OpenQuiet();
  ASSERT_NE(ci, nullptr);
  EXPECT_THROW(CallComponent(ci, kThrow, nullptr, 0), std::bad_alloc);
  std::atomic<OSStatus> closed{1};
  std::thread closer([&] { closed.store(CloseComponent(ci)); });
  if (!WaitUntil([&] { return closed.load() != 1; })) {
    std::fprintf(stderr, "the close waits for a call that an exception left\n");
    std::_Exit(1);
  }
  closer.join();
  EXPECT_EQ(closed.load(), noErr);
  EXPECT_EQ(CallComponentVersion(ci), badComponentInstance);
}

TEST(ComponentCalls, RenderCallOfAnOpenInstanceWaitsForNoOpenOrCloseOfAnother) {
  if (!kAllocationsCounted) GTEST_SKIP() << "allocations are not seen in this build";
  gStops.store(0);
  gGoneOn.store(0);
  gNoMoreStops.store(false);
  ComponentInstance rendered = OpenQuiet();
  ASSERT_NE(rendered, nullptr);
  std::atomic<int> asked{0}, answered{0};
  std::atomic<bool> stop{false};
  std::thread renderer([&] {
    while (!stop.load()) {
      if (answered.load() == asked.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        continue;
      }
      EXPECT_EQ(CallComponent(rendered, kAUSelectRender, nullptr, 0), noErr);
      answered.fetch_add(1);
    }
  });
  std::atomic<bool> done{false};
  std::thread opener([&] {
    // It opens instances until it has allocated (the component manager
    // grows), then closes them all.
    constexpr size_t kAtMost = size_t(1) << 16;
    std::vector<ComponentInstance> opened;
    opened.reserve(kAtMost);
    allocationcount::tAtAllocation = StopHere;
    for (ComponentInstance ci = nullptr; opened.size() < kAtMost && gStops.load() == 0; opened.push_back(ci))
      OpenComponentWithEntry(quietEntry, nullptr, &ci);
    for (ComponentInstance ci : opened) CloseComponent(ci);
    allocationcount::tAtAllocation = nullptr;
    done.store(true);
  });
  int stopsChecked = 0;
  bool renderReturned = true;
  while (renderReturned) {
    if (!WaitUntil([&] { return done.load() || gStops.load() > gGoneOn.load(); })) {
      ADD_FAILURE() << "the opening thread neither stopped nor finished";
      break;
    }
    if (gStops.load() == gGoneOn.load()) break;
    asked.fetch_add(1);
    renderReturned = WaitUntil([&] { return answered.load() == asked.load(); });
    ++stopsChecked;
    gGoneOn.fetch_add(1);
  }
  gNoMoreStops.store(true);
  opener.join();
  EXPECT_TRUE(WaitUntil([&] { return answered.load() == asked.load(); }));
  stop.store(true);
  renderer.join();
  EXPECT_TRUE(renderReturned) << "the render call waited for the thread stopped at allocation " << stopsChecked;
  EXPECT_GT(stopsChecked, 0);
  EXPECT_EQ(CloseComponent(rendered), noErr);
}

TEST(ComponentCalls, CallsNestedInOneInstanceAllocateNothing) {
  if (!kAllocationsCounted) GTEST_SKIP() << "allocations are not counted in this build";
  ComponentInstance ci = OpenQuiet();
  ASSERT_NE(ci, nullptr);
  for (UInt64 depth : {UInt64(1), UInt64(4), UInt64(9)}) {
    ComponentResult r = -1;
    const int64_t made = AllocationsDuring([&] { r = CallComponent(ci, kNest, &depth, 1); });
    EXPECT_EQ(r, noErr);
    EXPECT_EQ(made, 0) << depth << " deep";
  }
  EXPECT_EQ(CloseComponent(ci), noErr);
}

TEST(ComponentCalls, ClosedOrUnknownInstancesAreRefusedAndAnInstanceMayCloseItself) {
  ComponentInstance ci = OpenQuiet();
  ASSERT_NE(ci, nullptr);
  gCloseSelectors = 0;
  gSelfClose = SelfClose{};
  EXPECT_EQ(CallComponent(ci, kCloseSelf, nullptr, 0), 7);
  EXPECT_EQ(gSelfClose.closed, noErr);
  EXPECT_EQ(gSelfClose.closeSelectorsInside, 0) << "destroyed while its own call went on";
  EXPECT_EQ(gSelfClose.callAfterClose, badComponentInstance);
  EXPECT_NE(gSelfClose.openedMeanwhile, nullptr);
  EXPECT_NE(gSelfClose.openedMeanwhile, ci);
  EXPECT_EQ(gCloseSelectors.load(), 1);

  int notARecord = 0;
  for (ComponentInstance refused : {ci, reinterpret_cast<ComponentInstance>(&notARecord)}) {
    ComponentDescription desc{};
    EXPECT_EQ(CallComponent(refused, kNest, nullptr, 0), badComponentInstance);
    EXPECT_EQ(CallComponentVersion(refused), badComponentInstance);
    EXPECT_EQ(CloseComponent(refused), badComponentInstance);
    EXPECT_EQ(GetComponentInstanceDescription(refused, &desc), badComponentInstance);
    EXPECT_EQ(GetComponentInstanceStorage(refused), nullptr);
    EXPECT_EQ(GetComponentInstanceEntry(refused), nullptr);
  }
  EXPECT_EQ(gCloseSelectors.load(), 1);
  EXPECT_EQ(CloseComponent(gSelfClose.openedMeanwhile), noErr);
}

}  // namespace
