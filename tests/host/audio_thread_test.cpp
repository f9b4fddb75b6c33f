// The component loaded at run time, as a host loads it, on a host's audio
// threads: the first render call of a thread allocates nothing, whether the
// thread was started before the module was loaded or after (a host may
// start or swap its audio threads at any time, and a thread's first call
// is a render), nor does the render call that resets for the host's rate
// and posts its latency change, which a latency listener then hears.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "allocation_count.h"
#include "component_rig.h"
#include "host_run.h"
#include "thread_runner.h"
#include "wait_until.h"

namespace hosttest {
namespace {

void CountLatencyChange(void* heard, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
  ++*static_cast<std::atomic<int>*>(heard);
}

void FirstRenderOfAThreadAllocatesNothing() {
  Check(AllocationsDuring([] {
          void* volatile block = std::malloc(16);
          std::free(block);
        }) == 1,
        "the count sees an allocation");
  ThreadRunner startedBefore;
  Module m(ComponentPath());
  if (!m.entry) return;
  ComponentInstance unit = Open(m.entry);
  Initialise(unit);
  std::atomic<int> heard{0};
  Check(AudioUnitAddPropertyListener(unit, kAUPropertyLatency, CountLatencyChange, &heard) == noErr, "listener");
  OutputBlock block;
  double sampleTime = 0.0;
  auto firstRender = [&](const std::string& thread) {
    OSStatus rendered = noErr;
    const int64_t made = AllocationsDuring([&] { rendered = block.Render(unit, sampleTime); });
    sampleTime += 256.0;
    Check(rendered == noErr, "render");
    Check(made == 0, "allocations in the first render call of a thread started " + thread + ": " +
                         std::to_string(made));
  };
  // The first render call there is: the reset for the host's rate.
  startedBefore.Run([&] { firstRender("before the module was loaded"); });
  Check(WaitUntil([&] { return heard.load() == 1; }), "the latency listener heard of the reset");
  std::thread startedAfter([&] { firstRender("after"); });
  startedAfter.join();
  CloseComponent(unit);
}

TEST(AudioThread, TheFirstRenderCallOfAThreadAllocatesNothing) {
  ASSERT_FALSE(ComponentPath().empty()) << "VELLUMTIDE_COMPONENT is not set";
  if (!kAllocationsCounted) GTEST_SKIP() << "allocations are not counted in this build";
  ExpectChildPasses(FirstRenderOfAThreadAllocatesNothing);
}

}  // namespace
}  // namespace hosttest
