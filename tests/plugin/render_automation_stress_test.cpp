// Automation on the rendering thread under threads (label stress, run under
// ThreadSanitizer too): two instances render and automate on their own
// rendering threads, changes that defer among them; their editors tick on
// their own thread; states are restored from another; the plug-in's worker
// runs the deferred changes; meanwhile instances are opened, automated and
// closed on yet another thread while their changes still wait.
#include <atomic>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "framework/plugin_worker.h"
#include "open_unit.h"

namespace {

// Parameter changes with their value ranges: single values, and changes
// that build, replace or re-define (slot types in picked slots, switches,
// LFO Sync, master type, links), and line switches (whose memory the
// worker makes resident while the line already writes it).
struct Knob {
  int32_t index;
  double low, high;
};
constexpr Knob kKnobs[] = {{44, -24, 6},  {68, 0, 90},  {344, 5, 900}, {864, 0, 20},  {104, 0, 20}, {108, 0, 12},
                           {296, 0, 1},   {300, 0, 1},  {844, 0, 1},   {845, 0, 1},   {1052, 0, 7}, {1053, 0, 1},
                           {760, 0, 1},   {339, 1, 16}, {308, 0, 3},   {1, 0, 1},     {2, 0, 1}};

void Automate(OpenUnit& u, std::minstd_rand& rng, int changes) {
  for (int k = 0; k < changes; ++k) {
    const Knob& knob = kKnobs[rng() % std::size(kKnobs)];
    const double value = knob.low + (knob.high - knob.low) * double(rng() % 1000) / 999.0;
    AudioUnitSetParameter(u.unit, UInt32(knob.index), kAUScopeGlobal, 0, Float32(value), 0);
  }
}

void PickSlots(OpenUnit& u) {
  for (int32_t slot : {0, 4}) u.plug->SetSlotPicked(slot, true);
}

TEST(RenderAutomationStress, RenderingThreadsEditorsWorkerRestoresAndShortLivedInstances) {
  ASSERT_TRUE(PluginWorker::Enabled());
  OpenUnit a(44100.0, TestInput::kSquare), b(44100.0, TestInput::kNoise);
  PickSlots(a);
  PickSlots(b);
  std::atomic<int> running{2};
  auto renderAndAutomate = [&running](OpenUnit& u, unsigned seed, bool* ok) {
    std::minstd_rand rng(seed);
    for (int call = 0; call < 80; ++call) {
      Automate(u, rng, 3);
      if (u.Render(256) != noErr || !u.Finite(256)) *ok = false;
    }
    running.fetch_sub(1);
  };
  bool okA = true, okB = true;
  std::thread renderA(renderAndAutomate, std::ref(a), 1u, &okA);
  std::thread renderB(renderAndAutomate, std::ref(b), 2u, &okB);
  std::thread restorer([&] {
    for (int round = 0; running.load() > 0 && round < 8; ++round) {
      CFDictionaryRef state = nullptr;
      UInt32 size = sizeof state;
      ASSERT_EQ(AudioUnitGetProperty(a.unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &state, &size), noErr);
      ASSERT_EQ(AudioUnitSetProperty(b.unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &state, sizeof state), noErr);
      CFRelease(state);
    }
  });
  // Instances that live for a few render calls and close with their
  // deferred changes still waiting.
  std::thread shortLived([&] {
    std::minstd_rand rng(3);
    for (int round = 0; round < 6; ++round) {
      OpenUnit u(48000.0);
      PickSlots(u);
      ASSERT_EQ(u.Render(64), noErr);
      AudioUnitSetParameter(u.unit, 104, kAUScopeGlobal, 0, Float32(1 + rng() % 16), 0);
      AudioUnitSetParameter(u.unit, 844, kAUScopeGlobal, 0, 1.0f, 0);
      Automate(u, rng, 4);
    }
  });
  // The editors tick on their own thread, this one.
  while (running.load() > 0) {
    a.plug->Editor().EditorTick();
    b.plug->Editor().EditorTick();
    std::this_thread::yield();
  }
  renderA.join();
  renderB.join();
  restorer.join();
  shortLived.join();
  EXPECT_TRUE(okA);  // every render call answered, every sample finite
  EXPECT_TRUE(okB);
  // A change queued while nothing was deferred waits for the next render
  // call; the worker alone settles the rest.
  for (OpenUnit* u : {&a, &b}) {
    ASSERT_EQ(u->Render(64), noErr);
    EXPECT_TRUE(u->plug->WaitForParamQueueSettled(20.0));
  }
  EXPECT_EQ(a.plug->ParamQueueOverflowCount(), 0);
}

}  // namespace
