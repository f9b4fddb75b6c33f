// The handler under threads (label stress, run under ThreadSanitizer too):
// one thread renders while others set parameters, restore states and
// change the effects of picked slots; random automation of every parameter
// through the component entry, from the rendering thread itself.
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include "model_fixture.h"
#include "open_unit.h"
#include "random_values.h"

// AddressSanitizer's allocator calls a hook for every allocation: the ones
// made inside a watched render call are counted (in that build).
#if defined(__SANITIZE_ADDRESS__)
#define VT_WATCH_ALLOCATIONS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {
thread_local bool tWatchNew = false;
std::atomic<int64_t> gWatchedNews{0};

#ifdef VT_WATCH_ALLOCATIONS
void OnMalloc(const volatile void*, size_t) {
  if (tWatchNew) gWatchedNews.fetch_add(1);
}
void OnFree(const volatile void*) {}
const int kHooks = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
#endif
}  // namespace

namespace {

TEST(HandlerStress, RenderingWhileHostThreadsSetRestoreAndRebuild) {
  OpenUnit u(44100.0, TestInput::kNoise);
  const std::vector<ParamRange> ranges = ParamRanges(*u.plug);
  for (int32_t slot = 0; slot < 12; ++slot) u.plug->SetSlotPicked(slot, true);
  std::vector<StateChunk> states(3);
  for (StateChunk& s : states) {
    ASSERT_TRUE(u.plug->WriteState(&s));
    u.plug->SetParameter(104 + int32_t(&s - states.data()), kAUScopeGlobal, 4.0f);  // a pitch shifter
  }
  std::atomic<bool> done{false};
  std::thread renderer([&] {
    std::mt19937 rng(1);
    while (!done.load()) {
      const UInt32 n = std::uniform_int_distribution<UInt32>(1, 512)(rng);
      ASSERT_EQ(u.Render(n), noErr);
      ASSERT_TRUE(u.Finite(n));
    }
  });
  std::mt19937 rng(2);
  for (int round = 0; round < 600; ++round) {
    const int32_t i = std::uniform_int_distribution<int32_t>(0, kNumParams - 1)(rng);
    // Effect types of picked slots rebuild them.
    const int32_t index = round % 5 == 0 ? 104 + round / 5 % 12 : i;
    ASSERT_EQ(AudioUnitSetParameter(u.unit, AudioUnitParameterID(index), kAUScopeGlobal, 0,
                                    RandomValue(ranges[size_t(index)], rng), 0),
              noErr);
    if (round % 50 == 0) {
      const StateChunk& s = states[size_t(round / 50) % states.size()];
      EXPECT_GT(u.plug->ReadState(&s, 0), 0);
    }
  }
  done.store(true);
  renderer.join();
}

// Every parameter takes random values, in range and not, between render
// calls of random sizes, on the rendering thread: the handler runs in render
// mode, makes no allocation there, and the output stays finite. Another
// thread's calls run the changes render mode defers (slot rebuilds in
// picked slots, LFO sync, master type). One test per rate, so that a
// sharded run shares the rates out.
class HandlerStressByRate : public ::testing::TestWithParam<double> {};

TEST_P(HandlerStressByRate, RandomAutomationThroughTheComponentEntry) {
  constexpr double kSecondsPerRate = 90.0;
  const double rate = GetParam();
#ifdef VT_WATCH_ALLOCATIONS
  // The watch sees an allocation.
  tWatchNew = true;
  delete new int(1);
  tWatchNew = false;
  ASSERT_EQ(kHooks, 1);
  ASSERT_EQ(gWatchedNews.exchange(0), 1);
#endif
  OpenUnit u(rate, TestInput::kNoise);
  const std::vector<ParamRange> ranges = ParamRanges(*u.plug);
  for (int32_t slot = 0; slot < 12; ++slot) u.plug->SetSlotPicked(slot, true);
  std::atomic<bool> done{false};
  std::atomic<bool> finite{true};
  std::atomic<int64_t> frames{0};
  std::thread render([&] {
    std::mt19937 rng{uint32_t(rate)};
    ASSERT_EQ(u.Render(64), noErr);  // the first call resets for the rate
    while (frames.load() < int64_t(kSecondsPerRate * rate)) {
      const int32_t changes = std::uniform_int_distribution<int32_t>(0, 12)(rng);
      for (int32_t k = 0; k < changes; ++k) {
        const int32_t i = std::uniform_int_distribution<int32_t>(0, kNumParams - 1)(rng);
        AudioUnitSetParameter(u.unit, AudioUnitParameterID(i), kAUScopeGlobal, 0,
                              RandomValue(ranges[size_t(i)], rng), 0);
      }
      const UInt32 n = std::uniform_int_distribution<UInt32>(1, 1024)(rng);
      tWatchNew = true;
      const OSStatus rendered = u.Render(n);
      tWatchNew = false;
      if (rendered != noErr || !u.Finite(n)) finite.store(false);
      frames.fetch_add(n);
    }
    done.store(true);
  });
  while (!done.load()) {
    AudioUnitParameterValue v = 0;
    AudioUnitGetParameter(u.unit, 0, kAUScopeGlobal, 0, &v);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  render.join();
  EXPECT_TRUE(finite.load()) << rate;
  EXPECT_EQ(gWatchedNews.load(), 0) << rate;
}

INSTANTIATE_TEST_SUITE_P(Rates, HandlerStressByRate, ::testing::Values(44100.0, 48000.0, 96000.0));

}  // namespace
