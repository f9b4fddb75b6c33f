// Component calls racing closes and opens, as a host's threads make them:
// render and listener threads keep calling instances (through pointers that
// may have been closed meanwhile) while another thread closes and reopens
// them, and an instance sometimes closes itself from inside its own call.
// A call either runs on a live instance or is refused; the close selector
// frees the instance's storage, so a call that ran on a closed instance is
// caught by ThreadSanitizer (or AddressSanitizer) as well as by the checks.
// No later open takes a closed instance's record, so a kept pointer never
// names another instance.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_component.h"
#include "platform/audio_unit.h"

namespace {

// The close selector frees the storage the open selector made.
constexpr ComponentRoutine stressEntry = FakeEntry<FakeOptions{.ownStorage = true}>;

TEST(ComponentCallsStress, CallsRaceClosesAndReopensOfTheirInstances) {
  constexpr int kSlots = 4;
  constexpr int kRounds = 3000;
  std::atomic<ComponentInstance> slots[kSlots];
  for (auto& s : slots) {
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenComponentWithEntry(stressEntry, nullptr, &ci), noErr);
    s.store(ci);
  }
  std::atomic<bool> stop{false};
  std::atomic<int> unexpected{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 3; ++t)
    callers.emplace_back([&, t] {
      for (UInt64 n = 0; !stop.load(); ++n) {
        ComponentInstance ci = slots[n % kSlots].load();
        const UInt64 depth[1] = {n % 3};
        // The third caller now and then closes the instance from inside its
        // own call, as a listener that closes the unit it hears from.
        const SInt16 selector = t == 2 && n % 97 == 0 ? kCloseSelf : kNest;
        const ComponentResult r = CallComponent(ci, selector, depth, 1);
        if (r != noErr && r != badComponentInstance) unexpected.fetch_add(1);
        ComponentDescription desc;
        GetComponentInstanceDescription(ci, &desc);
      }
    });
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<ComponentInstance>& slot = slots[round % kSlots];
    // Refused when a caller has closed it already.
    const OSStatus closed = CloseComponent(slot.load());
    if (closed != noErr && closed != badComponentInstance) unexpected.fetch_add(1);
    ComponentInstance ci = nullptr;
    ASSERT_EQ(OpenComponentWithEntry(stressEntry, nullptr, &ci), noErr);
    slot.store(ci);
  }
  stop.store(true);
  for (std::thread& t : callers) t.join();
  for (auto& s : slots) CloseComponent(s.load());
  EXPECT_EQ(gRanClosed.load(), 0);
  EXPECT_EQ(unexpected.load(), 0);
}

}  // namespace
