// Parameter changes the host sends on its rendering thread: handled there in
// render mode, or, once one is deferred, queued and run in the order and
// with the values sent; the queue's overflow, the held host notifications
// and the plug-in's worker.
#include <thread>
#include <vector>

#include "framework/plugin_worker.h"
#include "recording_effect.h"
#include "thread_runner.h"

namespace {

using Call = RecordingEffect::HandlerCall;
using Value = RecordingEffect::HandledValue;

class RenderMode : public RecordingUnitTest {
 protected:
  void SetUp() override {
    RecordingUnitTest::SetUp();
    renderer.Run([this] { render(); });  // the rendering thread from now on
  }
  void Set(int32_t i, float v) { ASSERT_EQ(AudioUnitSetParameter(unit, UInt32(i), kAUScopeGlobal, 0, v, 0), noErr); }
  Float32 Get(int32_t i) {
    Float32 v = -1;
    EXPECT_EQ(AudioUnitGetParameter(unit, UInt32(i), kAUScopeGlobal, 0, &v), noErr);
    return v;
  }

  PluginWorkerOff workerOff;
  ThreadRunner renderer;
};

TEST_F(RenderMode, ChangesAfterADeferredOneWaitUnstoredAndRunInTheOrderSent) {
  const std::thread::id r = renderer.Id(), main = std::this_thread::get_id();
  Float32 seen3 = -1, seen12 = -1;
  renderer.Run([&] {
    Set(3, 0.25f);   // handled at once
    Set(9, 0.5f);    // deferred
    Set(3, 0.75f);   // behind it
    Set(12, 0.125f);
    Set(3, 5.0f);    // clamped when its turn comes
    seen3 = Get(3);
    seen12 = Get(12);
  });
  EXPECT_EQ(plug->TakeHandlerCalls(), (std::vector<Call>{{3, true, r}, {9, true, r}}));
  EXPECT_EQ(plug->GetParam(3)->Value(), 0.25);
  EXPECT_EQ(plug->GetParam(12)->Value(), 0.0);
  EXPECT_EQ(seen3, 5.0f);  // get-parameter answers the newest value sent
  EXPECT_EQ(seen12, 0.125f);

  renderer.Run([&] { render(); });  // the render path leaves a deferred change alone
  EXPECT_TRUE(plug->TakeHandlerCalls().empty());
  EXPECT_TRUE(plug->HasDeferredParamWork());

  // The next call from another thread runs the deferred change and all
  // behind it, each with its own value.
  plug->TakeHandledValues();
  EXPECT_EQ(Get(0), 0.0f);
  EXPECT_EQ(plug->TakeHandlerCalls(), (std::vector<Call>{{9, false, main}, {3, false, main}, {12, false, main},
                                                          {3, false, main}}));
  EXPECT_EQ(plug->TakeHandledValues(), (std::vector<Value>{{9, 0.5}, {3, 0.75}, {12, 0.125}, {3, 1.0}}));
  EXPECT_TRUE(plug->ParamQueueSettled());
  EXPECT_EQ(Get(3), 1.0f);

  // Nothing deferred: the rendering thread handles its changes itself again.
  renderer.Run([&] { Set(5, 0.5f); });
  EXPECT_EQ(plug->TakeHandlerCalls(), (std::vector<Call>{{5, true, r}}));
}

// A handler call made after one that deferred, in the same change, is
// deferred too, so both run later in the order the handler made them.
TEST_F(RenderMode, CallsAfterADeferredOneInTheSameChangeKeepTheirOrder) {
  const std::thread::id r = renderer.Id(), main = std::this_thread::get_id();
  plug->rehandles.store(true);
  renderer.Run([&] { Set(RecordingEffect::kRehandling, 0.5f); });
  EXPECT_EQ(plug->TakeHandlerCalls(), (std::vector<Call>{{7, true, r}, {9, true, r}, {2, true, r}}));
  Get(0);
  EXPECT_EQ(plug->TakeHandlerCalls(), (std::vector<Call>{{9, false, main}, {2, false, main}}));
}

TEST_F(RenderMode, OverflowHandlesEveryParameterWithItsNewestValue) {
  const int64_t capacity = plug->ParamQueueCapacity();
  ASSERT_GE(capacity, 4 * RecordingEffect::kParams);
  const int64_t sent = capacity + 3;
  std::vector<float> newest(8);
  renderer.Run([&] {
    Set(9, 0.5f);  // deferred: what follows is queued
    for (int64_t k = 0; k < sent; ++k) {
      newest[size_t(k % 8)] = float(k) / float(sent);
      Set(int32_t(k % 8), newest[size_t(k % 8)]);
    }
  });
  EXPECT_EQ(plug->ParamQueueOverflowCount(), 3);
  // The newest values are answered while they wait, the lost ones too
  // (asked on the rendering thread, whose calls leave the queue alone).
  renderer.Run([&] {
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(Get(i), newest[size_t(i)]) << i;
  });
  plug->TakeHandledValues();
  plug->RunParamQueue();
  const std::vector<Value> handled = plug->TakeHandledValues();
  // The deferred change, the queued ones, then every parameter in index
  // order with its newest value, as initialise does.
  ASSERT_EQ(int64_t(handled.size()), 1 + capacity + RecordingEffect::kParams);
  EXPECT_EQ(handled.front(), (Value{9, 0.5}));
  for (int32_t i = 0; i < RecordingEffect::kParams; ++i) {
    const double expected = i < 8 ? double(newest[size_t(i)]) : i == 9 ? 0.5 : 0.0;
    EXPECT_EQ(handled[size_t(1 + capacity + i)], (Value{i, expected})) << i;
    EXPECT_EQ(plug->GetParam(i)->Value(), expected) << i;
  }
  EXPECT_TRUE(plug->ParamQueueSettled());
}

// A host notification that a deferred change makes is sent after the mutex
// is unlocked; a call the listener makes into the instance is an ordinary
// call: it runs the queue (here: a change the rendering thread deferred
// meanwhile).
struct ListenerProbe {
  AudioUnit unit = nullptr;
  RecordingEffect* plug = nullptr;
  ThreadRunner* renderer = nullptr;
  std::vector<UInt32> events;
  bool mutexWasFree = false;
  bool deferredWaitedAfter = true;
};

void Listen(void* user, void*, const AudioUnitEvent* ev) {
  auto* probe = static_cast<ListenerProbe*>(user);
  if (ev->mParameter.mAudioUnit != probe->unit) return;
  probe->events.push_back(ev->mParameter.mParameterID);
  bool free = false;
  std::thread other([&] {
    free = probe->plug->mMutex.TryLock();
    if (free) probe->plug->mMutex.Unlock();
  });
  other.join();
  probe->mutexWasFree = free;
  probe->renderer->Run([&] { AudioUnitSetParameter(probe->unit, 10, kAUScopeGlobal, 0, 0.5f, 0); });
  Float32 v;
  AudioUnitGetParameter(probe->unit, 0, kAUScopeGlobal, 0, &v);
  probe->deferredWaitedAfter = probe->plug->HasDeferredParamWork();
}

TEST_F(RenderMode, HostNotificationsOfDeferredChangesAreSentAfterUnlocking) {
  ListenerProbe probe{unit, plug, &renderer, {}};
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(Listen, &probe, nullptr, nullptr, 0.0f, 0.0f, &listener), noErr);
  renderer.Run([&] { Set(RecordingEffect::kNotifying, 0.5f); });
  plug->TakeHandlerCalls();
  plug->RunParamQueue();
  AUListenerDispose(listener);
  EXPECT_EQ(probe.events, (std::vector<UInt32>{UInt32(RecordingEffect::kNotifying)}));
  EXPECT_TRUE(probe.mutexWasFree);
  EXPECT_FALSE(probe.deferredWaitedAfter);
  const std::thread::id main = std::this_thread::get_id();
  EXPECT_EQ(plug->TakeHandlerCalls(), (std::vector<Call>{{RecordingEffect::kNotifying, false, main},
                                                          {10, true, renderer.Id()},
                                                          {10, false, main}}));
}

// Host code runs at the end of the host's call, once the call has released
// the instance mutex: an initialise runs every handler under it, and the
// handlers of these two parameters tell the host (a unit event, a property
// listener), each of which looks at the mutex from another thread.
struct MutexProbe {
  RecordingEffect* plug = nullptr;
  int events = 0, properties = 0, underTheMutex = 0;
  void Look() {
    bool free = false;
    std::thread other([&] {
      free = plug->mMutex.TryLock();
      if (free) plug->mMutex.Unlock();
    });
    other.join();
    underTheMutex += !free;
  }
};
void ProbeEvent(void* user, void*, const AudioUnitEvent*) {
  auto* probe = static_cast<MutexProbe*>(user);
  ++probe->events;
  probe->Look();
}
void ProbeProperty(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
  auto* probe = static_cast<MutexProbe*>(user);
  ++probe->properties;
  probe->Look();
}

TEST_F(RenderMode, NotificationsOfAHostCallAreSentOnceItHasReleasedTheMutex) {
  MutexProbe probe{plug};
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(ProbeEvent, &probe, nullptr, nullptr, 0.0f, 0.0f, &listener), noErr);
  ASSERT_EQ(AudioUnitAddPropertyListener(unit, kAUPropertyPresentPreset, ProbeProperty, &probe), noErr);
  EXPECT_EQ(AudioUnitInitialize(unit), noErr);
  AUListenerDispose(listener);
  AudioUnitRemovePropertyListenerWithUserData(unit, kAUPropertyPresentPreset, ProbeProperty, &probe);
  EXPECT_GE(probe.events, 1);
  EXPECT_GE(probe.properties, 1);
  EXPECT_EQ(probe.underTheMutex, 0);
}

// The worker alone runs a deferred change and the one queued behind it,
// with no other thread calling in; the last instance joins it.
using RenderModeWorker = RecordingUnitTest;

TEST_F(RenderModeWorker, RunsDeferredChangesOnItsOwn) {
  ASSERT_TRUE(PluginWorker::Enabled());
  ASSERT_TRUE(PluginWorker::Running());
  ThreadRunner renderer;
  renderer.Run([&] { render(); });
  // Both queued while the mutex is busy; the next render call defers 9.
  plug->mMutex.Lock();
  renderer.Run([&] {
    AudioUnitSetParameter(unit, 9, kAUScopeGlobal, 0, 0.5f, 0);
    AudioUnitSetParameter(unit, 4, kAUScopeGlobal, 0, 0.25f, 0);
  });
  plug->mMutex.Unlock();
  renderer.Run([&] { render(); });
  ASSERT_TRUE(plug->WaitForParamQueueSettled(20.0));
  const std::vector<Call> calls = plug->TakeHandlerCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (Call{9, true, renderer.Id()}));
  for (const Call& c : {calls[1], calls[2]}) {
    EXPECT_FALSE(c.renderMode);
    EXPECT_NE(c.thread, renderer.Id());
    EXPECT_NE(c.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(calls[1].idx, 9);
  EXPECT_EQ(calls[2].idx, 4);
  EXPECT_EQ(plug->GetParam(4)->Value(), 0.25);
  CloseComponent(unit);
  unit = nullptr;
  EXPECT_FALSE(PluginWorker::Running());
}

}  // namespace
