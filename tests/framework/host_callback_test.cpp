// Host callbacks of every kind, made through the component entry as a host
// drives a unit, that close their own unit, close another unit, or take a
// lock held by a host thread that is closing their unit: none crashes,
// reads a destroyed instance or hangs, since no callback runs inside a
// counted call of a unit or under a lock of ours, and a close does not wait
// for a render call that is in the host's input or transport callback.
// A render call's notifications, however many procedures a host adds,
// allocate and free nothing on the rendering thread, nor does a close on
// another thread while they are being sent; a listener's removal does not
// hold up a close that the listener makes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "allocation_count.h"
#include "closing_listener.h"
#include "recording_effect.h"
#include "render_block.h"
#include "wait_until.h"

namespace {

enum class Kind {
  kPropertyListener,
  kParameterListener,
  kPreRender,
  kPostRender,
  kLatencyInRealTime,
  kLatencyOffline,
  kInputCallback,
  kTransportCallback
};
enum class Action { kCloseOwnUnit, kCloseOtherUnit, kTakeClosersLock };

const char* NameOf(Kind k) {
  constexpr const char* kNames[] = {"property listener", "parameter listener", "pre-render notification",
                                     "post-render notification", "latency listener in real time",
                                     "latency listener offline", "input render callback",
                                     "transport callback"};
  return kNames[int(k)];
}
const char* NameOf(Action a) {
  constexpr const char* kNames[] = {"closes its own unit", "closes another unit", "takes the closer's lock"};
  return kNames[int(a)];
}

// A hang cannot be undone: the program stops with the case named.
void NoHang(bool ended, const char* what) {
  if (ended) return;
  std::fprintf(stderr, "hung: %s\n", what);
  std::fflush(stderr);
  std::_Exit(1);
}

AudioUnit OpenUnit() {
  ComponentDescription desc{kAUEffectComponentType, FourCC("Rcrd"), FourCC("Test"), 0, 0};
  AudioUnit u = nullptr;
  EXPECT_EQ(OpenComponentWithEntry(RecordingEffectEntry, &desc, &u), noErr);
  AURenderCallbackStruct input{SilentInput, nullptr};
  EXPECT_EQ(AudioUnitSetProperty(u, kAUPropertySetRenderCallback, kAUScopeInput, 0, &input, sizeof input), noErr);
  EXPECT_EQ(AudioUnitInitialize(u), noErr);
  return u;
}

OSStatus RenderOnce(AudioUnit u) {
  constexpr UInt32 kFrames = 64;
  float left[kFrames], right[kFrames];
  double sampleTime = 0;
  return RenderStereoBlock(u, &sampleTime, left, right, kFrames);
}

struct Callback {
  Action action;
  AudioUnit own;
  AudioUnit other;
  std::mutex* closersLock;
  AudioUnitRenderActionFlags renderFlag = 0;  // the render notification that acts
  std::atomic<bool> entered{false};
  std::atomic<bool> acted{false};
  std::atomic<OSStatus> closed{1};

  void Act() {
    if (entered.exchange(true)) return;  // the first call acts
    if (action == Action::kCloseOwnUnit) closed.store(CloseComponent(own));
    if (action == Action::kCloseOtherUnit) closed.store(CloseComponent(other));
    if (action == Action::kTakeClosersLock) std::lock_guard<std::mutex> taken(*closersLock);
    acted.store(true);
  }
  static void OnProperty(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    static_cast<Callback*>(user)->Act();
  }
  static void OnEvent(void* user, void*, const AudioUnitEvent* e) {
    auto* c = static_cast<Callback*>(user);
    if (e->mEventType == kAUEventParameterValueChange && e->mParameter.mAudioUnit == c->own) c->Act();
  }
  static OSStatus OnRender(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                           AudioBufferList*) {
    auto* c = static_cast<Callback*>(user);
    if (*flags & c->renderFlag) c->Act();
    return noErr;
  }
  static OSStatus OnInput(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus,
                          UInt32 frames, AudioBufferList* list) {
    static_cast<Callback*>(user)->Act();
    return SilentInput(nullptr, flags, ts, bus, frames, list);
  }
  static OSStatus OnTransport(void* user, Boolean* playing, Boolean* changed, Float64* sample, Boolean* cycling,
                              Float64*, Float64*) {
    static_cast<Callback*>(user)->Act();
    *playing = *changed = *cycling = false;
    *sample = 0.0;
    return noErr;
  }
};

TEST(HostCallback, AnyCallbackMayCloseAnyUnitOrWaitForAThreadClosingItsOwn) {
  for (Kind kind : {Kind::kPropertyListener, Kind::kParameterListener, Kind::kPreRender, Kind::kPostRender,
                    Kind::kLatencyInRealTime, Kind::kLatencyOffline, Kind::kInputCallback,
                    Kind::kTransportCallback}) {
    for (Action action : {Action::kCloseOwnUnit, Action::kCloseOtherUnit, Action::kTakeClosersLock}) {
      char what[96];
      std::snprintf(what, sizeof what, "a %s that %s", NameOf(kind), NameOf(action));
      SCOPED_TRACE(what);
      std::mutex closersLock;
      Callback c{action, OpenUnit(), OpenUnit(), &closersLock};
      AUEventListenerRef listener = nullptr;
      switch (kind) {
        case Kind::kPropertyListener:
          ASSERT_EQ(AudioUnitAddPropertyListener(c.own, kAUPropertyOfflineRender, Callback::OnProperty, &c), noErr);
          break;
        case Kind::kParameterListener:
          ASSERT_EQ(AUEventListenerCreate(Callback::OnEvent, &c, nullptr, nullptr, 0.0f, 0.0f, &listener), noErr);
          break;
        case Kind::kPreRender:
        case Kind::kPostRender:
          c.renderFlag = kind == Kind::kPreRender ? kAURenderPreRender : kAURenderPostRender;
          ASSERT_EQ(AudioUnitAddRenderNotify(c.own, Callback::OnRender, &c), noErr);
          break;
        case Kind::kLatencyOffline: {
          const UInt32 offline = 1;
          ASSERT_EQ(AudioUnitSetProperty(c.own, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &offline, 4), noErr);
        }
          [[fallthrough]];
        case Kind::kLatencyInRealTime:
          ASSERT_EQ(AudioUnitAddPropertyListener(c.own, kAUPropertyLatency, Callback::OnProperty, &c), noErr);
          static_cast<RecordingEffect*>(GetComponentInstanceStorage(c.own))->latencyOfNextBlock.store(7);
          break;
        case Kind::kInputCallback: {
          AURenderCallbackStruct input{Callback::OnInput, &c};
          ASSERT_EQ(AudioUnitSetProperty(c.own, kAUPropertySetRenderCallback, kAUScopeInput, 0, &input, sizeof input),
                    noErr);
          break;
        }
        case Kind::kTransportCallback: {
          HostCallbackInfo transport{&c, nullptr, nullptr, Callback::OnTransport, nullptr};
          ASSERT_EQ(AudioUnitSetProperty(c.own, kAUPropertyHostCallbacks, kAUScopeGlobal, 0, &transport,
                                         sizeof transport),
                    noErr);
          static_cast<RecordingEffect*>(GetComponentInstanceStorage(c.own))->readsTransport.store(true);
          break;
        }
      }
      // The host's call that makes the callback, on a thread of its own.
      std::atomic<OSStatus> called{1};
      std::atomic<bool> returned{false};
      std::unique_lock<std::mutex> held(closersLock, std::defer_lock);
      if (action == Action::kTakeClosersLock) held.lock();
      std::thread host([&] {
        const UInt32 realTime = 0;
        switch (kind) {
          case Kind::kPropertyListener:
            called.store(AudioUnitSetProperty(c.own, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &realTime, 4));
            break;
          case Kind::kParameterListener:
            called.store(AudioUnitSetParameter(c.own, RecordingEffect::kNotifying, kAUScopeGlobal, 0, 0.5f, 0));
            break;
          default:
            called.store(RenderOnce(c.own));
            break;
        }
        returned.store(true);
      });
      if (action == Action::kTakeClosersLock) {
        // The callback waits for the lock this thread holds while it closes
        // the callback's unit.
        NoHang(WaitUntil([&] { return c.entered.load(); }), what);
        std::atomic<bool> closedUnderTheLock{false};
        std::thread closer([&] {
          c.closed.store(CloseComponent(c.own));
          closedUnderTheLock.store(true);
        });
        EXPECT_TRUE(WaitUntil([&] { return closedUnderTheLock.load(); }, 10.0)) << "the close waited for the callback";
        held.unlock();
        closer.join();
      }
      NoHang(WaitUntil([&] { return returned.load() && c.acted.load(); }), what);
      host.join();
      if (listener) AUListenerDispose(listener);
      EXPECT_EQ(called.load(), noErr);
      EXPECT_EQ(c.closed.load(), noErr);
      // The unit closed is refused for good; the other one still answers.
      const bool ownClosed = action != Action::kCloseOtherUnit;
      EXPECT_EQ(CallComponentVersion(ownClosed ? c.own : c.other), badComponentInstance);
      EXPECT_EQ(CloseComponent(ownClosed ? c.other : c.own), noErr);
    }
  }
}

// Two host threads, each in a set-property call of one unit, close the
// other unit from their listeners, each once both listeners have started.
struct CrossCloser {
  AudioUnit other;
  std::atomic<int>* inListeners;
  std::atomic<OSStatus> closed{1};
  static void OnProperty(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    auto* c = static_cast<CrossCloser*>(user);
    c->inListeners->fetch_add(1);
    NoHang(WaitUntil([&] { return c->inListeners->load() == 2; }), "the other listener never started");
    c->closed.store(CloseComponent(c->other));
  }
};

TEST(HostCallback, TwoListenersCloseEachOthersUnit) {
  std::atomic<int> inListeners{0};
  AudioUnit a = OpenUnit(), b = OpenUnit();
  CrossCloser closesB{b, &inListeners}, closesA{a, &inListeners};
  ASSERT_EQ(AudioUnitAddPropertyListener(a, kAUPropertyOfflineRender, CrossCloser::OnProperty, &closesB), noErr);
  ASSERT_EQ(AudioUnitAddPropertyListener(b, kAUPropertyOfflineRender, CrossCloser::OnProperty, &closesA), noErr);
  std::atomic<int> returned{0};
  auto set = [&](AudioUnit u) {
    const UInt32 realTime = 0;
    EXPECT_EQ(AudioUnitSetProperty(u, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &realTime, 4), noErr);
    returned.fetch_add(1);
  };
  std::thread first(set, a), second(set, b);
  NoHang(WaitUntil([&] { return returned.load() == 2; }), "two listeners closing each other's unit");
  first.join();
  second.join();
  EXPECT_EQ(closesA.closed.load(), noErr);
  EXPECT_EQ(closesB.closed.load(), noErr);
  EXPECT_EQ(CallComponentVersion(a), badComponentInstance);
  EXPECT_EQ(CallComponentVersion(b), badComponentInstance);
}

// A host removes a property listener on one thread while the listener,
// delivered on another, closes the unit: the removal returns once the
// delivery has ended, and the close does not wait for the removal.
struct SelfClosingListener {
  AudioUnit unit;
  std::atomic<bool> entered{false};
  std::atomic<bool> removing{false};
  std::atomic<OSStatus> closed{1};
  static void OnProperty(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
    auto* l = static_cast<SelfClosingListener*>(user);
    l->entered.store(true);
    NoHang(WaitUntil([&] { return l->removing.load(); }), "the removal never started");
    // Time for the removal to reach its wait for this delivery.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    l->closed.store(CloseComponent(l->unit));
  }
};

TEST(HostCallback, AListenerClosesItsUnitWhileAnotherThreadRemovesIt) {
  SelfClosingListener l{OpenUnit()};
  ASSERT_EQ(AudioUnitAddPropertyListener(l.unit, kAUPropertyOfflineRender, SelfClosingListener::OnProperty, &l), noErr);
  std::atomic<bool> setReturned{false}, removeReturned{false};
  std::thread setter([&] {
    const UInt32 realTime = 0;
    EXPECT_EQ(AudioUnitSetProperty(l.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &realTime, 4), noErr);
    setReturned.store(true);
  });
  NoHang(WaitUntil([&] { return l.entered.load(); }), "the listener was never called");
  std::thread remover([&] {
    l.removing.store(true);
    EXPECT_EQ(AudioUnitRemovePropertyListenerWithUserData(l.unit, kAUPropertyOfflineRender,
                                                          SelfClosingListener::OnProperty, &l),
              noErr);
    removeReturned.store(true);
  });
  NoHang(WaitUntil([&] { return setReturned.load() && removeReturned.load(); }),
         "a listener closing its unit while another thread removes it");
  setter.join();
  remover.join();
  EXPECT_EQ(l.closed.load(), noErr);
  EXPECT_EQ(CallComponentVersion(l.unit), badComponentInstance);
}

// Render notifications to procedures that count their calls, the first of
// which may stop in its pre-render call until another thread has closed
// the unit.
struct CountingProc {
  std::atomic<int> pre{0}, post{0};
  std::atomic<bool>* inFirstCall = nullptr;  // set: the first call stops
  std::atomic<bool>* mayGoOn = nullptr;
  static OSStatus OnRender(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                           AudioBufferList*) {
    auto* p = static_cast<CountingProc*>(user);
    ++(*flags & kAURenderPreRender ? p->pre : p->post);
    if (p->inFirstCall && !p->inFirstCall->exchange(true)) {
      // No allocation here: a plain wait.
      while (!p->mayGoOn->load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return noErr;
  }
};

TEST(HostCallback, RenderNotificationsOfManyProceduresAllocateAndFreeNothing) {
  if (!kAllocationsCounted) GTEST_SKIP() << "allocations are not counted in this build";
  AudioUnit u = OpenUnit();
  ASSERT_EQ(RenderOnce(u), noErr);  // the first render call resets for the rate
  constexpr int kProcs = 12;
  CountingProc procs[kProcs];
  for (CountingProc& p : procs) ASSERT_EQ(AudioUnitAddRenderNotify(u, CountingProc::OnRender, &p), noErr);
  std::thread renderer([&] {
    OSStatus rendered = 1;
    int64_t frees = -1;
    const int64_t made = AllocationsDuring([&] { frees = FreesDuring([&] { rendered = RenderOnce(u); }); });
    EXPECT_EQ(rendered, noErr);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(frees, 0);
  });
  renderer.join();
  for (const CountingProc& p : procs) {
    EXPECT_EQ(p.pre.load(), 1);
    EXPECT_EQ(p.post.load(), 1);
  }
  EXPECT_EQ(CloseComponent(u), noErr);
}

TEST(HostCallback, AUnitClosedWhileItsRenderNotificationsAreSentIsNotFreedOnTheRenderingThread) {
  AudioUnit u = OpenUnit();
  ASSERT_EQ(RenderOnce(u), noErr);
  std::atomic<bool> inFirstCall{false}, closed{false};
  CountingProc first, second;
  first.inFirstCall = &inFirstCall;
  first.mayGoOn = &closed;
  ASSERT_EQ(AudioUnitAddRenderNotify(u, CountingProc::OnRender, &first), noErr);
  ASSERT_EQ(AudioUnitAddRenderNotify(u, CountingProc::OnRender, &second), noErr);
  std::atomic<bool> returned{false};
  std::thread renderer([&] {
    OSStatus rendered = 1;
    int64_t frees = -1;
    const int64_t made = AllocationsDuring([&] { frees = FreesDuring([&] { rendered = RenderOnce(u); }); });
    EXPECT_EQ(rendered, noErr);
    if (kAllocationsCounted) {
      EXPECT_EQ(made, 0);
      EXPECT_EQ(frees, 0) << "the rendering thread freed memory of the unit closed on another thread";
    }
    returned.store(true);
  });
  // The host closes the unit while the first procedure's pre-render call runs.
  NoHang(WaitUntil([&] { return inFirstCall.load(); }), "the first render notification never came");
  std::thread closer([&] {
    EXPECT_EQ(CloseComponent(u), noErr);
    closed.store(true);
  });
  NoHang(WaitUntil([&] { return returned.load(); }), "a close while render notifications are sent");
  renderer.join();
  closer.join();
  // Nothing of the unit was sent once its close had returned.
  EXPECT_EQ(first.pre.load(), 1);
  EXPECT_EQ(first.post.load() + second.pre.load() + second.post.load(), 0);
  EXPECT_EQ(CallComponentVersion(u), badComponentInstance);
}

}  // namespace
