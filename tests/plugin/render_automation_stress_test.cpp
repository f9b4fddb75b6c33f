// Automation on the rendering thread under threads (label stress, run under
// ThreadSanitizer too): instances render and automate on their own
// rendering threads, changes that defer among them, one of them offline;
// they save and restore their state on their rendering threads too; their
// editors tick on their own thread; states are restored from another; the
// plug-in's worker runs the deferred changes; event listeners are created
// and disposed meanwhile; instances are opened, automated and closed on yet
// another thread while their changes still wait, some by a listener that
// hears them, on the worker.
#include <atomic>
#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "closing_listener.h"
#include "framework/plugin_worker.h"
#include "open_unit.h"
#include "platform/run_loop.h"
#include "platform/ui_backend.h"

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

CFDictionaryRef SaveState(ComponentInstance unit) {
  CFDictionaryRef state = nullptr;
  UInt32 size = sizeof state;
  EXPECT_EQ(AudioUnitGetProperty(unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &state, &size), noErr);
  return state;
}

void Ignore(void*, void*, const AudioUnitEvent*) {}

TEST(RenderAutomationStress, RenderingThreadsEditorsWorkerRestoresListenersAndShortLivedInstances) {
  ASSERT_TRUE(PluginWorker::Enabled());
  OpenUnit a(44100.0, TestInput::kSquare), b(44100.0, TestInput::kNoise), c(48000.0, TestInput::kNoise);
  PickSlots(a);
  PickSlots(b);
  PickSlots(c);
  const UInt32 offline = 1;
  ASSERT_EQ(AudioUnitSetProperty(c.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &offline, sizeof offline), noErr);
  std::atomic<int> running{3};
  // Each renders and automates on its own thread, and now and then saves
  // and restores its state there.
  auto renderAndAutomate = [&running](OpenUnit& u, unsigned seed, bool* ok) {
    std::minstd_rand rng(seed);
    for (int call = 0; call < 80; ++call) {
      Automate(u, rng, 3);
      if (call % 20 == 10) {
        CFDictionaryRef state = SaveState(u.unit);
        if (!state || AudioUnitSetProperty(u.unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &state, sizeof state) != noErr)
          *ok = false;
        if (state) CFRelease(state);
      }
      if (u.Render(256) != noErr || !u.Finite(256)) *ok = false;
    }
    running.fetch_sub(1);
  };
  bool okA = true, okB = true, okC = true;
  std::thread renderA(renderAndAutomate, std::ref(a), 1u, &okA);
  std::thread renderB(renderAndAutomate, std::ref(b), 2u, &okB);
  std::thread renderC(renderAndAutomate, std::ref(c), 4u, &okC);
  std::thread restorer([&] {
    for (int round = 0; running.load() > 0 && round < 8; ++round) {
      CFDictionaryRef state = SaveState(a.unit);
      ASSERT_EQ(AudioUnitSetProperty(b.unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &state, sizeof state), noErr);
      CFRelease(state);
    }
  });
  // Listeners come and go while the worker and the editors send events:
  // some take them at once, some on this thread's run loop.
  std::thread listeners([&] {
    NSRunLoop* loop = NSRunLoop::currentRunLoop();
    for (int round = 0; running.load() > 0 && round < 400; ++round) {
      AUEventListenerRef l = nullptr;
      const Float32 interval = round % 2 ? 0.001f : 0.0f;
      ASSERT_EQ(AUEventListenerCreate(Ignore, nullptr, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, interval, 0.0f, &l),
                noErr);
      loop->runOnce(NSDefaultRunLoopMode, PlatformClockNanoseconds() + 1'000'000);
      ASSERT_EQ(AUListenerDispose(l), noErr);
    }
  });
  // Instances that live for a few render calls and close with their
  // deferred changes still waiting; every other one is closed by a listener
  // that hears the value its deferred switch falls back to, on the worker.
  std::thread shortLived([&] {
    std::minstd_rand rng(3);
    for (int round = 0; round < 6; ++round) {
      if (round % 2) {
        ClosingListener closer;
        ComponentDescription desc{kAUEffectComponentType, FourCC("Vlmt"), FourCC("KVQa"), 0, 0};
        ASSERT_EQ(OpenComponentWithEntry(VellumtideComponentEntry, &desc, &closer.unit), noErr);
        AURenderCallbackStruct cb{&SilentInput, nullptr};
        ASSERT_EQ(AudioUnitSetProperty(closer.unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &cb, sizeof cb),
                  noErr);
        ASSERT_EQ(AudioUnitInitialize(closer.unit), noErr);
        AUEventListenerRef l = nullptr;
        ASSERT_EQ(AUEventListenerCreate(ClosingListener::OnEvent, &closer, nullptr, nullptr, 0.0f, 0.0f, &l), noErr);
        ASSERT_EQ(closer.ListenForLatency(), noErr);
        std::vector<float> left(64), right(64);
        AudioTimeStamp ts{};
        ts.mFlags = kAudioTimeStampSampleTimeValid;
        AudioBufferListN<2> list;
        list.mBuffers[0] = {1, 64 * 4, left.data()};
        list.mBuffers[1] = {1, 64 * 4, right.data()};
        AudioUnitRenderActionFlags flags = 0;
        ASSERT_EQ(AudioUnitRender(closer.unit, &flags, &ts, 0, 64, list.list()), noErr);
        ASSERT_TRUE(closer.WaitUntilLatencyHeard());
        // The switch of an empty slot: deferred here, turned off again by
        // the worker as a user edit, which the host hears.
        AudioUnitSetParameter(closer.unit, 300, kAUScopeGlobal, 0, 1.0f, 0);
        EXPECT_TRUE(closer.WaitUntilClosed());
        AUListenerDispose(l);
        continue;
      }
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
  renderC.join();
  restorer.join();
  listeners.join();
  shortLived.join();
  EXPECT_TRUE(okA);  // every render call answered, every sample finite
  EXPECT_TRUE(okB);
  EXPECT_TRUE(okC);
  // A change queued while nothing was deferred waits for the next render
  // call (or the next call of a thread that may wait); the worker alone
  // settles the rest. The offline instance has nothing waiting.
  EXPECT_TRUE(c.plug->ParamQueueSettled());
  for (OpenUnit* u : {&a, &b}) {
    ASSERT_EQ(u->Render(64), noErr);
    EXPECT_TRUE(u->plug->WaitForParamQueueSettled(20.0));
  }
  EXPECT_EQ(a.plug->ParamQueueOverflowCount(), 0);
}

}  // namespace
