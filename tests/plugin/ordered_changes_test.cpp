// One ordered stream of parameter changes per instance, through the
// component entry: a restore or a save on the rendering thread comes after
// the changes sent before it; a later change from another thread wins over
// one the rendering thread left waiting; a host that stops rendering leaves
// no change waiting for a later render call; offline bounces with changes
// that rebuild repeat bit for bit, sound as the same changes sent from
// another thread between the same render calls, and have no silent block.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "framework/plugin_worker.h"
#include "open_unit.h"
#include "plugin/params/param_index.h"
#include "thread_runner.h"
#include "wait_until.h"

namespace {

void Set(OpenUnit& u, int32_t index, double value) {
  ASSERT_EQ(AudioUnitSetParameter(u.unit, UInt32(index), kAUScopeGlobal, 0, Float32(value), 0), noErr) << index;
}

Float32 Get(OpenUnit& u, int32_t index) {
  Float32 v = -1;
  EXPECT_EQ(AudioUnitGetParameter(u.unit, UInt32(index), kAUScopeGlobal, 0, &v), noErr);
  return v;
}

CFDictionaryRef Save(OpenUnit& u) {
  CFDictionaryRef state = nullptr;
  UInt32 size = sizeof state;
  EXPECT_EQ(AudioUnitGetProperty(u.unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &state, &size), noErr);
  return state;
}

void Restore(OpenUnit& u, CFDictionaryRef state) {
  EXPECT_EQ(AudioUnitSetProperty(u.unit, kAUPropertyClassInfo, kAUScopeGlobal, 0, &state, sizeof state), noErr);
}

// A host thread that holds the instance (as a restore, an editor tick or a
// parameter-info read does) while the rendering thread sends a change.
void SendWhileHeld(OpenUnit& u, ThreadRunner& renderer, int32_t index, double value) {
  ThreadRunner holder;
  holder.Run([&] { u.plug->mMutex.Lock(); });
  renderer.Run([&] { Set(u, index, value); });  // never waits: queued
  holder.Run([&] { u.plug->mMutex.Unlock(); });
}

// A deferred master-effect type, then two of its knobs' kind of change.
void SendMasterChanges(OpenUnit& u) {
  Set(u, pidx::kMasterFx, 2);
  Set(u, pidx::kMasterFxParam, 77);
  Set(u, pidx::kInputGain, -20);
}

TEST(OrderedChanges, ARestoreOnTheRenderingThreadComesAfterTheChangesSentBeforeIt) {
  PluginWorkerOff off;
  OpenUnit u(kRate);
  CFDictionaryRef saved = Save(u);
  const Float32 knob = Get(u, pidx::kMasterFxParam), gain = Get(u, pidx::kInputGain);
  ThreadRunner renderer;
  renderer.Run([&] {
    ASSERT_EQ(u.Render(), noErr);  // this is the rendering thread, in real time
    SendMasterChanges(u);
    Restore(u, saved);
  });
  CFRelease(saved);
  EXPECT_EQ(Get(u, pidx::kMasterFx), 0.0f);
  EXPECT_EQ(Get(u, pidx::kMasterFxParam), knob);
  EXPECT_EQ(Get(u, pidx::kInputGain), gain);
  renderer.Run([&] { ASSERT_EQ(u.Render(), noErr); });
  EXPECT_EQ(u.plug->GetParam(pidx::kMasterFxParam)->Value(), double(knob));
  EXPECT_EQ(u.plug->GetParam(pidx::kInputGain)->Value(), double(gain));
}

TEST(OrderedChanges, ASaveOnTheRenderingThreadHoldsTheNewestValues) {
  PluginWorkerOff off;
  OpenUnit u(kRate), other(kRate);
  ThreadRunner renderer;
  CFDictionaryRef state = nullptr;
  renderer.Run([&] {
    ASSERT_EQ(u.Render(), noErr);
    SendMasterChanges(u);
    state = Save(u);
  });
  ASSERT_NE(state, nullptr);
  Restore(other, state);
  CFRelease(state);
  EXPECT_EQ(Get(other, pidx::kMasterFx), 2.0f);
  EXPECT_EQ(Get(other, pidx::kMasterFxParam), 77.0f);
  EXPECT_EQ(Get(other, pidx::kInputGain), -20.0f);
}

TEST(OrderedChanges, ALaterChangeFromAnotherThreadWins) {
  PluginWorkerOff off;
  OpenUnit u(kRate);
  ThreadRunner renderer;
  renderer.Run([&] { ASSERT_EQ(u.Render(), noErr); });
  SendWhileHeld(u, renderer, pidx::kInputGain, -20);
  // The rendering thread's call has returned: this one comes after it.
  Set(u, pidx::kInputGain, -5);
  EXPECT_EQ(Get(u, pidx::kInputGain), -5.0f);
  EXPECT_EQ(u.plug->GetParam(pidx::kInputGain)->Value(), -5.0);
  renderer.Run([&] {
    ASSERT_EQ(u.Render(), noErr);
    EXPECT_EQ(Get(u, pidx::kInputGain), -5.0f);
  });
  EXPECT_EQ(u.plug->GetParam(pidx::kInputGain)->Value(), -5.0);
}

TEST(OrderedChanges, AHostThatStopsRenderingLeavesNoChangeWaiting) {
  PluginWorkerOff off;
  OpenUnit u(kRate), other(kRate);
  CFDictionaryRef defaults = Save(u);
  const Float32 gain = Get(u, pidx::kInputGain);
  ThreadRunner renderer;
  renderer.Run([&] { ASSERT_EQ(u.Render(), noErr); });
  SendWhileHeld(u, renderer, pidx::kInputGain, -20);
  // Rendering has stopped; a save holds the change.
  CFDictionaryRef state = Save(u);
  Restore(other, state);
  CFRelease(state);
  EXPECT_EQ(Get(other, pidx::kInputGain), -20.0f);
  // A change left waiting does not override a restore at the next play.
  SendWhileHeld(u, renderer, pidx::kInputGain, -7);
  Restore(u, defaults);
  CFRelease(defaults);
  EXPECT_EQ(Get(u, pidx::kInputGain), gain);
  renderer.Run([&] { ASSERT_EQ(u.Render(), noErr); });
  EXPECT_EQ(u.plug->GetParam(pidx::kInputGain)->Value(), double(gain));
  EXPECT_EQ(Get(u, pidx::kInputGain), gain);
}

// An offline render call waits while another thread holds the engine's
// structure (a restore or a rebuild under way) instead of writing silence;
// a real-time one writes silence and goes on. The call has begun once it
// pulls its input, before its block.
OSStatus NoteInput(void* flag, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32 frames,
                   AudioBufferList* list) {
  static_cast<std::atomic<bool>*>(flag)->store(true);
  for (UInt32 c = 0; c < list->mNumberBuffers; ++c) std::fill_n(static_cast<float*>(list->mBuffers[c].mData), frames, 0.25f);
  return noErr;
}

TEST(OrderedChanges, AnOfflineRenderWaitsForTheStructureInsteadOfWritingSilence) {
  for (const bool offline : {true, false}) {
    SCOPED_TRACE(offline ? "offline" : "real time");
    OpenUnit u(kRate, TestInput::kNoise);
    const UInt32 on = offline ? 1 : 0;
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &on, sizeof on), noErr);
    ThreadRunner renderer, holder;
    renderer.Run([&] { ASSERT_EQ(u.Render(512), noErr); });
    std::atomic<bool> entered{false}, rendered{false};
    AURenderCallbackStruct input{NoteInput, &entered};
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &input, sizeof input),
              noErr);
    holder.Run([&] { u.plug->GetEngine().StructureLock().lock(); });
    std::thread render([&] {
      renderer.Run([&] { ASSERT_EQ(u.Render(512), noErr); });
      rendered.store(true);
    });
    while (!entered.load()) std::this_thread::yield();
    // A real-time call ends by itself; an offline one is still waiting a
    // while later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!rendered.load() && (!offline || std::chrono::steady_clock::now() < until)) std::this_thread::yield();
    const bool endedWhileHeld = rendered.load();
    holder.Run([&] { u.plug->GetEngine().StructureLock().unlock(); });
    render.join();
    EXPECT_EQ(endedWhileHeld, !offline);
    EXPECT_EQ(u.Silent(512), !offline);
  }
}

// The render call that resets for a new rate changes the latency inside the
// engine's block: its listeners hear of it on another thread, where a
// listener may wait for the engine (the structure lock comes free; the
// render call may still be in its block meanwhile).
struct LatencyProbe {
  Vellumtide* plug = nullptr;
  std::atomic<int> heard{0};
  std::atomic<bool> structureWasFree{false};
};
void HearLatency(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
  auto* probe = static_cast<LatencyProbe*>(user);
  std::thread other([probe] {
    std::recursive_mutex& lock = probe->plug->GetEngine().StructureLock();
    probe->structureWasFree = WaitUntil([&lock] {
      if (!lock.try_lock()) return false;
      lock.unlock();
      return true;
    });
  });
  other.join();
  ++probe->heard;
}

TEST(OrderedChanges, TheLatencyListenersOfARenderCallMayWaitForTheEngine) {
  OpenUnit u(kRate);
  LatencyProbe probe{u.plug};
  ASSERT_EQ(AudioUnitAddPropertyListener(u.unit, kAUPropertyLatency, HearLatency, &probe), noErr);
  ThreadRunner renderer;
  renderer.Run([&] { ASSERT_EQ(u.Render(), noErr); });  // the first: the reset for the host's rate
  ASSERT_TRUE(WaitUntil([&] { return probe.heard.load() == 1; }));
  EXPECT_TRUE(probe.structureWasFree);
}

// A latency listener the host runs under a lock of its own: a render call
// that resets for a new rate returns while another thread holds that lock,
// and the listener hears of each change (with the value it brought) once
// the lock is free, never on the rendering thread. With the worker off, the
// next host call on another thread tells it.
struct HeldListener {
  IEffectBase* plug = nullptr;
  std::mutex hostLock;
  std::atomic<int> heard{0};
  std::atomic<int32_t> latency{-1};
  std::atomic<std::thread::id> thread{};
};
void HearUnderHostLock(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
  auto* l = static_cast<HeldListener*>(user);
  std::lock_guard<std::mutex> hold(l->hostLock);
  l->latency = l->plug->GetLatency();
  l->thread = std::this_thread::get_id();
  ++l->heard;
}

TEST(OrderedChanges, ARenderCallWithANewRateNeverWaitsForALatencyListener) {
  for (bool workerOn : {true, false}) {
    SCOPED_TRACE(workerOn ? "worker on" : "worker off");
    std::optional<PluginWorkerOff> off;
    if (!workerOn) off.emplace();
    OpenUnit u(kRate);
    HeldListener listener;
    listener.plug = u.plug;
    ASSERT_EQ(AudioUnitAddPropertyListener(u.unit, kAUPropertyLatency, HearUnderHostLock, &listener), noErr);
    // The first render call resets for 48 kHz; then the host changes the
    // rate while initialised.
    const std::pair<double, int32_t> cases[] = {{kRate, 48 + 32}, {96000.0, 96 + 32}};
    int expected = 0;
    for (auto [rate, latency] : cases) {
      SCOPED_TRACE(rate);
      if (rate != kRate) u.SetRate(rate);
      std::atomic<bool> returned{false};
      std::thread::id renderThread;
      {
        std::unique_lock<std::mutex> hostHolds(listener.hostLock);
        std::thread renderer([&] {
          EXPECT_EQ(u.Render(), noErr);
          returned = true;
        });
        renderThread = renderer.get_id();
        const bool renderReturned = WaitUntil([&] { return returned.load(); });
        hostHolds.unlock();
        renderer.join();
        ASSERT_TRUE(renderReturned) << "the render call waited for the listener's lock";
      }
      ++expected;
      if (!workerOn) {
        EXPECT_EQ(listener.heard.load(), expected - 1);
        Float64 reported = 0;
        UInt32 size = sizeof reported;
        ASSERT_EQ(AudioUnitGetProperty(u.unit, kAUPropertyLatency, kAUScopeGlobal, 0, &reported, &size), noErr);
      }
      ASSERT_TRUE(WaitUntil([&] { return listener.heard.load() == expected; }));
      EXPECT_EQ(listener.latency.load(), latency);
      EXPECT_NE(listener.thread.load(), renderThread);
    }
    EXPECT_EQ(AudioUnitRemovePropertyListenerWithUserData(u.unit, kAUPropertyLatency, HearUnderHostLock, &listener),
              noErr);
  }
}

// One thread renders as fast as it can and automates changes that rebuild
// (slot types and switches, link switches, LFO sync, master type): two
// offline bounces are the same bit for bit, sound as the same changes sent
// from another thread between the same real-time render calls, and are
// never silent while the input plays (the worker runs meanwhile).
TEST(OrderedChanges, OfflineBouncesRepeatAndAreNeverSilentForARebuild) {
  ASSERT_TRUE(PluginWorker::Enabled());
  OpenUnit first(kRate, TestInput::kNoise), second(kRate, TestInput::kNoise), direct(kRate, TestInput::kNoise);
  for (OpenUnit* u : {&first, &second, &direct})
    for (int32_t slot : {0, 4, 9}) u->plug->SetSlotPicked(slot, true);
  const UInt32 offline = 1;
  for (OpenUnit* u : {&first, &second})
    ASSERT_EQ(AudioUnitSetProperty(u->unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &offline, sizeof offline),
              noErr);
  // Render call -> the changes sent before it.
  const std::vector<std::pair<int, std::vector<std::pair<int32_t, double>>>> script = {
      {1, {{308, 1}, {104, 16}, {296, 1}, {44, -6}, {108, 3}, {300, 1}}},
      {2, {{844, 1}, {864, 4}, {868, 50}, {872, 1}, {113, 10}, {305, 1}}},
      {3, {{763, 1}, {339, 9}, {343, 2}, {1052, 2}, {1053, 0}, {1056, 70}}},
      {5, {{104, 5}, {68, 80}, {296, 0}, {296, 1}, {844, 0}, {864, 3}}},
      {6, {{760, 1}, {344, 250}, {356, 90}, {1052, 5}, {1053, 1}, {1093, 1}}},
      {8, {{1052, 1}, {105, 16}, {297, 1}, {845, 1}, {865, 3}, {1052, 3}}},
  };
  ThreadRunner renderer;
  size_t next = 0;
  int32_t differing = 0, silent = 0;
  for (int call = 0; call < 16; ++call) {
    if (next < script.size() && script[next].first == call) {
      const auto& changes = script[next++].second;
      renderer.Run([&] {
        for (auto [index, value] : changes) {
          Set(first, index, value);
          Set(second, index, value);
        }
      });
      for (auto [index, value] : changes) Set(direct, index, value);
    }
    renderer.Run([&] {
      for (OpenUnit* u : {&first, &second, &direct}) ASSERT_EQ(u->Render(512), noErr);
    });
    if (first.left != second.left || first.right != second.right) ++differing;
    if (first.left != direct.left || first.right != direct.right) ++differing;
    // A silent block the same changes from another thread do not have.
    if (first.Silent(512) && !direct.Silent(512)) ++silent;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(silent, 0);
  for (int32_t i = 0; i < kNumParams; ++i) {
    const IParam *a = first.plug->GetParam(i), *b = direct.plug->GetParam(i), *c = second.plug->GetParam(i);
    ASSERT_TRUE(a && b && c) << i;
    ASSERT_EQ(a->Value(), b->Value()) << i;
    ASSERT_EQ(a->Value(), c->Value()) << i;
  }
}

}  // namespace
