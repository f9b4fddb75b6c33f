// Host callbacks of every kind, made through the component entry as a host
// drives a unit, that close their own unit, close another unit, or take a
// lock held by a host thread that is closing their unit: none crashes,
// reads a destroyed instance or hangs, since no callback runs inside a
// counted call of a unit or under a lock of ours, except the host code a
// render call runs in its middle (its input and transport callbacks and its
// notifications), which a close does not wait for. A render call's
// notifications come at their place with the call's own arguments, in
// chains of units too, and allocate and free nothing on the rendering
// thread, nor does a close on another thread, whose work never runs there;
// a listener's removal does not hold up a close that the listener makes,
// and waits for the deliveries of the registration it names even when the
// closing unit refuses it; a removal made inside a delivery waits for no
// other delivery.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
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

// What a host saw of render calls, in order, kept without allocating: a
// render notification (its unit, flags and list, and whether that list is
// the one of the frame rendering the unit, still live) or an input pulled.
struct SeenLog {
  struct Seen {
    char what = 0;  // 'N' notification, 'I' input callback, 'L' property listener
    int unit = -1;
    UInt32 flags = 0;
    const AudioTimeStamp* timeStamp = nullptr;
    UInt32 bus = 99, frames = 0;
    const AudioBufferList* list = nullptr;
    bool listOfLiveFrame = false;
    UInt32 buffers = 0, firstBufferBytes = 0;
    float firstSample = 0.0f;
  };
  static constexpr int kMax = 32;
  Seen seen[kMax];
  std::atomic<int> count{0};
  void Add(const Seen& s) {
    const int i = count.fetch_add(1);
    if (i < kMax) seen[i] = s;
  }
  // "N0:4 N1:4 I2 N1:8 ..." (flags of notifications), for a readable failure.
  std::string Order() const {
    std::string out;
    for (int i = 0; i < std::min(count.load(), kMax); ++i) {
      char one[16];
      const char* form = seen[i].what == 'N' ? "%sN%d:%u" : seen[i].what == 'I' ? "%sI%d" : "%sL%d";
      std::snprintf(one, sizeof one, form, out.empty() ? "" : " ", seen[i].unit, unsigned(seen[i].flags));
      out += one;
    }
    return out;
  }
};

// One unit of a chain a host renders. `live` is the list of the frame that
// is rendering the unit, while it does (known for units the host renders
// itself, at the top or from an input callback).
struct ChainUnit {
  AudioUnit unit = nullptr;
  int index = 0;
  SeenLog* log = nullptr;
  ChainUnit* upstream = nullptr;  // rendered from this unit's input callback
  const AudioBufferList* live = nullptr;
  bool liveKnown = true;
  OSStatus inputStatus = noErr;

  static OSStatus OnNotify(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus,
                           UInt32 frames, AudioBufferList* list) {
    auto* u = static_cast<ChainUnit*>(user);
    SeenLog::Seen s;
    s.what = 'N';
    s.unit = u->index;
    s.flags = *flags;
    s.timeStamp = ts;
    s.bus = bus;
    s.frames = frames;
    s.list = list;
    s.listOfLiveFrame = !u->liveKnown || list == u->live;
    s.buffers = list->mNumberBuffers;
    s.firstBufferBytes = list->mNumberBuffers ? list->mBuffers[0].mDataByteSize : 0;
    // Its samples only through a list known to be live: a stale one may
    // point anywhere.
    if (u->liveKnown && s.listOfLiveFrame && s.buffers && list->mBuffers[0].mData)
      s.firstSample = *static_cast<float*>(list->mBuffers[0].mData);
    u->log->Add(s);
    return noErr;
  }
  // The host's input callback of this unit: renders the upstream unit into
  // the list it is given, or gives a constant input at the chain's start.
  static OSStatus OnInput(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus,
                          UInt32 frames, AudioBufferList* list) {
    auto* u = static_cast<ChainUnit*>(user);
    if (ChainUnit* up = u->upstream) {
      up->live = list;
      const OSStatus st = AudioUnitRender(up->unit, flags, ts, 0, frames, list);
      up->live = nullptr;
      return st;
    }
    SeenLog::Seen s;
    s.what = 'I';
    s.unit = u->index;
    u->log->Add(s);
    for (UInt32 c = 0; c < list->mNumberBuffers; ++c)
      std::fill_n(static_cast<float*>(list->mBuffers[c].mData), frames, 0.25f);
    return u->inputStatus;
  }
};

// The host's render call of the chain's last unit, on this thread.
OSStatus RenderTop(ChainUnit& top, const AudioTimeStamp& ts, AudioBufferList* list, UInt32 frames) {
  AudioUnitRenderActionFlags flags = 0;
  top.live = list;
  const OSStatus st = AudioUnitRender(top.unit, &flags, &ts, 0, frames, list);
  top.live = nullptr;
  return st;
}

TEST(RenderNotifications, PreRenderBeforeTheInputPostRenderAfterTheBlockWithTheCallsArguments) {
  SeenLog log;
  ChainUnit u{OpenUnit(), 0, &log};
  ASSERT_EQ(AudioUnitAddRenderNotify(u.unit, ChainUnit::OnNotify, &u), noErr);
  AURenderCallbackStruct input{ChainUnit::OnInput, &u};
  ASSERT_EQ(AudioUnitSetProperty(u.unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &input, sizeof input), noErr);
  constexpr UInt32 kFrames = 64;
  float left[kFrames], right[kFrames];
  std::fill_n(left, kFrames, -7.0f);
  std::fill_n(right, kFrames, -7.0f);
  AudioBufferListN<2> list;
  list.mBuffers[0] = {1, kFrames * 4, left};
  list.mBuffers[1] = {1, kFrames * 4, right};
  AudioTimeStamp ts{};
  ts.mSampleTime = 512;
  ts.mFlags = kAudioTimeStampSampleTimeValid;
  ASSERT_EQ(RenderTop(u, ts, list.list(), kFrames), noErr);
  ASSERT_EQ(log.count.load(), 3);
  EXPECT_EQ(log.Order(), "N0:4 I0 N0:8");
  for (int i : {0, 2}) {
    const SeenLog::Seen& n = log.seen[i];
    EXPECT_EQ(n.timeStamp, &ts);
    EXPECT_EQ(n.bus, 0u);
    EXPECT_EQ(n.frames, kFrames);
    EXPECT_EQ(n.list, list.list());
  }
  // Before the block the host's buffer holds what it held; after, the output.
  EXPECT_EQ(log.seen[0].firstSample, -7.0f);
  EXPECT_EQ(log.seen[2].firstSample, 0.25f);

  // A failing input: the pre-render notification only, and its status.
  log.count.store(0);
  u.inputStatus = -50;
  ts.mSampleTime += kFrames;
  EXPECT_EQ(RenderTop(u, ts, list.list(), kFrames), -50);
  EXPECT_EQ(log.Order(), "N0:4 I0");
  EXPECT_EQ(CloseComponent(u.unit), noErr);
}

// A call the host makes into another unit from inside an input callback is
// a call of its own: the listeners it makes are heard before it returns,
// not when the render call around it ends.
TEST(RenderNotifications, ACallFromInsideTheInputCallbackSendsItsOwnCallbacksBeforeItReturns) {
  struct Host {
    SeenLog log;
    ChainUnit rendered;
    AudioUnit other = nullptr;
    static OSStatus OnInput(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus,
                            UInt32 frames, AudioBufferList* list) {
      auto* h = static_cast<Host*>(user);
      const UInt32 realTime = 0;
      AudioUnitSetProperty(h->other, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &realTime, 4);
      SeenLog::Seen s;
      s.what = 'I';
      s.unit = 0;
      h->log.Add(s);
      return SilentInput(nullptr, flags, ts, bus, frames, list);
    }
    static void OnProperty(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
      SeenLog::Seen s;
      s.what = 'L';
      s.unit = 1;
      static_cast<Host*>(user)->log.Add(s);
    }
  };
  Host h;
  h.rendered = ChainUnit{OpenUnit(), 0, &h.log};
  h.other = OpenUnit();
  ASSERT_EQ(AudioUnitAddRenderNotify(h.rendered.unit, ChainUnit::OnNotify, &h.rendered), noErr);
  ASSERT_EQ(AudioUnitAddPropertyListener(h.other, kAUPropertyOfflineRender, Host::OnProperty, &h), noErr);
  AURenderCallbackStruct input{Host::OnInput, &h};
  ASSERT_EQ(AudioUnitSetProperty(h.rendered.unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &input, sizeof input),
            noErr);
  ASSERT_EQ(RenderOnce(h.rendered.unit), noErr);
  EXPECT_EQ(h.log.Order(), "N0:4 L1 I0 N0:8");
  EXPECT_EQ(CloseComponent(h.rendered.unit), noErr);
  EXPECT_EQ(CloseComponent(h.other), noErr);
}

// Chains of two and three units, every unit with a notify procedure, pulled
// through the host's input callbacks or through connections: each unit's
// notifications come while the frame that renders it is live, with that
// frame's list, nested in the order of the pulls, and the rendering thread
// allocates and frees nothing.
TEST(RenderNotifications, ChainsNotifyInsideTheFrameThatRendersEachUnit) {
  struct Case {
    int units;
    bool connected;
    const char* order;
  };
  const Case cases[] = {
      {2, false, "N0:4 N1:4 I1 N1:8 N0:8"},
      {3, false, "N0:4 N1:4 N2:4 I2 N2:8 N1:8 N0:8"},
      {2, true, "N0:4 N1:4 I1 N1:8 N0:8"},
      {3, true, "N0:4 N1:4 N2:4 I2 N2:8 N1:8 N0:8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.units) + (c.connected ? " units connected" : " units through input callbacks"));
    SeenLog log;
    ChainUnit chain[3];
    for (int i = 0; i < c.units; ++i) {
      chain[i].unit = OpenUnit();
      chain[i].index = i;
      chain[i].log = &log;
      ASSERT_EQ(AudioUnitAddRenderNotify(chain[i].unit, ChainUnit::OnNotify, &chain[i]), noErr);
    }
    // Unit 0 is the host's; unit i + 1 feeds unit i; the last takes the input.
    for (int i = 0; i < c.units; ++i) {
      const bool last = i == c.units - 1;
      if (c.connected && !last) {
        AudioUnitConnection conn{chain[i + 1].unit, 0, 0};
        ASSERT_EQ(AudioUnitSetProperty(chain[i].unit, kAUPropertyMakeConnection, kAUScopeInput, 0, &conn, sizeof conn),
                  noErr);
        chain[i + 1].liveKnown = false;  // rendered from our own pull
      } else {
        chain[i].upstream = last ? nullptr : &chain[i + 1];
        AURenderCallbackStruct input{ChainUnit::OnInput, &chain[i]};
        ASSERT_EQ(AudioUnitSetProperty(chain[i].unit, kAUPropertySetRenderCallback, kAUScopeInput, 0, &input,
                                       sizeof input),
                  noErr);
      }
    }
    constexpr UInt32 kFrames = 64;
    std::thread renderer([&] {
      float left[kFrames], right[kFrames];
      AudioBufferListN<2> list;
      list.mBuffers[0] = {1, kFrames * 4, left};
      list.mBuffers[1] = {1, kFrames * 4, right};
      AudioTimeStamp ts{};
      ts.mFlags = kAudioTimeStampSampleTimeValid;
      ASSERT_EQ(RenderTop(chain[0], ts, list.list(), kFrames), noErr);  // the first resets for the rate
      log.count.store(0);
      ts.mSampleTime = kFrames;
      OSStatus rendered = 1;
      int64_t frees = -1;
      const int64_t made =
          AllocationsDuring([&] { frees = FreesDuring([&] { rendered = RenderTop(chain[0], ts, list.list(), kFrames); }); });
      EXPECT_EQ(rendered, noErr);
      if (kAllocationsCounted) {
        EXPECT_EQ(made, 0);
        EXPECT_EQ(frees, 0);
      }
    });
    renderer.join();
    EXPECT_EQ(log.Order(), c.order);
    for (int i = 0; i < std::min(log.count.load(), SeenLog::kMax); ++i) {
      const SeenLog::Seen& n = log.seen[i];
      if (n.what != 'N') continue;
      SCOPED_TRACE(i);
      EXPECT_TRUE(n.listOfLiveFrame);
      EXPECT_EQ(n.buffers, 2u);
      EXPECT_EQ(n.firstBufferBytes, kFrames * 4);
      EXPECT_EQ(n.frames, kFrames);
    }
    for (int i = 0; i < c.units; ++i) EXPECT_EQ(CloseComponent(chain[i].unit), noErr);
  }
}

// A host closes a unit on one thread while its audio thread is inside the
// unit's input callback, or the unit's own pre-render notification closes
// it: the close returns at once, and the render call that is left with the
// close returns without doing its work: the unit is destroyed on another
// thread, and the rendering thread frees nothing.
TEST(HostCallback, ACloseLeftToTheRenderCallRunsOffTheRenderingThread) {
  struct Held {
    AudioUnit unit = nullptr;
    bool closeInNotification = false;
    std::atomic<bool> inCallback{false}, closeReturned{false};
    static OSStatus OnInput(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* ts, UInt32 bus,
                            UInt32 frames, AudioBufferList* list) {
      auto* h = static_cast<Held*>(user);
      h->inCallback.store(true);
      while (!h->closeReturned.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
      return SilentInput(nullptr, flags, ts, bus, frames, list);
    }
    static OSStatus OnNotify(void* user, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32,
                             AudioBufferList*) {
      auto* h = static_cast<Held*>(user);
      if (h->closeInNotification && (*flags & kAURenderPreRender)) {
        EXPECT_EQ(CloseComponent(h->unit), noErr);
        h->closeReturned.store(true);
      }
      return noErr;
    }
  };
  for (bool closeInNotification : {false, true}) {
    SCOPED_TRACE(closeInNotification ? "closed by its pre-render notification" : "closed while in its input callback");
    Held held;
    held.unit = OpenUnit();
    held.closeInNotification = closeInNotification;
    AudioUnit u = held.unit;
    constexpr UInt32 kFrames = 64;
    float left[kFrames], right[kFrames];
    double sampleTime = 0;
    ASSERT_EQ(RenderStereoBlock(u, &sampleTime, left, right, kFrames), noErr);
    std::atomic<std::thread::id> destroyedOn{};
    std::atomic<bool> destructionMayEnd{false};
    auto* plug = static_cast<RecordingEffect*>(GetComponentInstanceStorage(u));
    plug->destroyedOn = &destroyedOn;
    plug->destructionMayEnd = &destructionMayEnd;
    AURenderCallbackStruct input{Held::OnInput, &held};
    ASSERT_EQ(AudioUnitSetProperty(u, kAUPropertySetRenderCallback, kAUScopeInput, 0, &input, sizeof input), noErr);
    ASSERT_EQ(AudioUnitAddRenderNotify(u, Held::OnNotify, &held), noErr);
    std::atomic<bool> returned{false};
    std::atomic<std::thread::id> renderingThread{};
    std::thread renderer([&] {
      renderingThread.store(std::this_thread::get_id());
      OSStatus rendered = 1;
      int64_t frees = -1;
      const int64_t made = AllocationsDuring(
          [&] { frees = FreesDuring([&] { rendered = RenderStereoBlock(u, &sampleTime, left, right, kFrames); }); });
      EXPECT_EQ(rendered, noErr);
      if (kAllocationsCounted) {
        EXPECT_EQ(made, 0);
        EXPECT_EQ(frees, 0);
      }
      returned.store(true);
    });
    if (!closeInNotification) {
      NoHang(WaitUntil([&] { return held.inCallback.load(); }), "the input callback never came");
      EXPECT_EQ(CloseComponent(u), noErr);
      held.closeReturned.store(true);
    }
    // The destruction is held until the render call has returned: a render
    // call that ran it would wait for it.
    NoHang(WaitUntil([&] {
             return returned.load() ||
                    (destroyedOn.load() != std::thread::id() && destroyedOn.load() == renderingThread.load());
           }),
           "the render call left with a close never returned");
    EXPECT_TRUE(returned.load()) << "the rendering thread runs the close";
    destructionMayEnd.store(true);
    renderer.join();
    // Closed once the close selector has returned: the record keeps no entry.
    NoHang(WaitUntil([&] { return GetComponentInstanceEntry(u) == nullptr; }), "the close never ended");
    EXPECT_NE(destroyedOn.load(), renderingThread.load());
    EXPECT_EQ(CallComponentVersion(u), badComponentInstance);
  }
}

// A host removes a property listener of a unit that is closing, while a
// delivery to that listener (held from a call that has ended) still runs
// on another thread: the removal is refused, and returns once the delivery
// has ended, so the host may free the listener's data.
TEST(HostCallback, ARemovalRefusedByAClosingUnitWaitsForTheListenersDeliveries) {
  struct Slow {
    std::atomic<bool> entered{false}, removing{false}, ended{false};
    static void OnProperty(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
      auto* s = static_cast<Slow*>(user);
      s->entered.store(true);
      NoHang(WaitUntil([&] { return s->removing.load(); }), "the removal never started");
      // Time for the removal to return, had it not waited.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      s->ended.store(true);
    }
  };
  for (bool withUserData : {false, true}) {
    Slow slow;
    AudioUnit u = OpenUnit();
    ASSERT_EQ(AudioUnitAddPropertyListener(u, kAUPropertyOfflineRender, Slow::OnProperty, &slow), noErr);
    std::thread setter([&] {
      const UInt32 realTime = 0;
      EXPECT_EQ(AudioUnitSetProperty(u, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &realTime, 4), noErr);
    });
    NoHang(WaitUntil([&] { return slow.entered.load(); }), "the listener was never called");
    EXPECT_EQ(CloseComponent(u), noErr);  // the delivery has let go of the unit: not waited for
    slow.removing.store(true);
    const OSStatus removed =
        withUserData ? AudioUnitRemovePropertyListenerWithUserData(u, kAUPropertyOfflineRender, Slow::OnProperty, &slow)
                     : AudioUnitRemovePropertyListener(u, kAUPropertyOfflineRender, Slow::OnProperty);
    EXPECT_EQ(removed, badComponentInstance);
    EXPECT_TRUE(slow.ended.load()) << "the refused removal returned while the delivery ran";
    setter.join();
  }
}

// One property listener delivered on two threads at once (two set-property
// calls), the unit closed by a third thread, then each delivery removes the
// listener, one by its procedure and one with its user data: the closed
// unit refuses both, and neither removal waits for the other delivery,
// which is in a removal of its own.
TEST(HostCallback, DeliveriesOnTwoThreadsRemovingTheirListenerOfAClosedUnitWaitForNoOther) {
  struct Twice {
    AudioUnit unit = nullptr;
    std::atomic<int> in{0}, removed{0};
    std::atomic<bool> closed{false};
    std::atomic<OSStatus> status[2] = {1, 1};
    static void OnProperty(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
      auto* t = static_cast<Twice*>(user);
      const int k = t->in.fetch_add(1);
      if (k > 1) return;
      NoHang(WaitUntil([&] { return t->closed.load(); }), "the unit was never closed");
      t->status[k].store(k == 0 ? AudioUnitRemovePropertyListener(t->unit, kAUPropertyOfflineRender, OnProperty)
                                : AudioUnitRemovePropertyListenerWithUserData(t->unit, kAUPropertyOfflineRender,
                                                                              OnProperty, t));
      t->removed.fetch_add(1);
    }
  };
  Twice t;
  t.unit = OpenUnit();
  ASSERT_EQ(AudioUnitAddPropertyListener(t.unit, kAUPropertyOfflineRender, Twice::OnProperty, &t), noErr);
  auto set = [&] {
    const UInt32 realTime = 0;
    EXPECT_EQ(AudioUnitSetProperty(t.unit, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &realTime, 4), noErr);
  };
  std::thread first(set), second(set);
  NoHang(WaitUntil([&] { return t.in.load() == 2; }), "the listener was not delivered on both threads");
  EXPECT_EQ(CloseComponent(t.unit), noErr);  // the deliveries have let go of the unit: not waited for
  t.closed.store(true);
  NoHang(WaitUntil([&] { return t.removed.load() == 2; }), "two deliveries removing their listener of a closed unit");
  first.join();
  second.join();
  EXPECT_EQ(t.status[0].load(), badComponentInstance);
  EXPECT_EQ(t.status[1].load(), badComponentInstance);
}

// Two listeners of an open unit, each delivered on its own thread, each
// removing the other once both run: neither removal waits for the other
// delivery, and neither listener hears anything after.
TEST(HostCallback, TwoDeliveriesRemovingEachOthersListenerWaitForNeither) {
  struct Pair {
    AudioUnit unit = nullptr;
    std::atomic<int> in{0}, removed{0}, calls{0};
    std::atomic<OSStatus> status[2] = {1, 1};
    static void Remove(Pair* p, int k, AudioUnitPropertyID other, AudioUnitPropertyListenerProc otherProc) {
      p->calls.fetch_add(1);
      if (p->in.fetch_add(1) > 1) return;
      NoHang(WaitUntil([&] { return p->in.load() >= 2; }), "the other listener never started");
      p->status[k].store(AudioUnitRemovePropertyListenerWithUserData(p->unit, other, otherProc, p));
      p->removed.fetch_add(1);
    }
    static void OnOffline(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
      Remove(static_cast<Pair*>(user), 0, kAUPropertyMaximumFramesPerSlice, OnFrames);
    }
    static void OnFrames(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
      Remove(static_cast<Pair*>(user), 1, kAUPropertyOfflineRender, OnOffline);
    }
  };
  Pair p;
  p.unit = OpenUnit();
  ASSERT_EQ(AudioUnitAddPropertyListener(p.unit, kAUPropertyOfflineRender, Pair::OnOffline, &p), noErr);
  ASSERT_EQ(AudioUnitAddPropertyListener(p.unit, kAUPropertyMaximumFramesPerSlice, Pair::OnFrames, &p), noErr);
  const UInt32 realTime = 0, frames = 1024;
  auto set = [&](AudioUnitPropertyID id, const UInt32* value) {
    // The listener hears of the set whatever its outcome.
    AudioUnitSetProperty(p.unit, id, kAUScopeGlobal, 0, value, 4);
  };
  std::thread first(set, kAUPropertyOfflineRender, &realTime), second(set, kAUPropertyMaximumFramesPerSlice, &frames);
  NoHang(WaitUntil([&] { return p.removed.load() == 2; }), "two deliveries removing each other's listener");
  first.join();
  second.join();
  EXPECT_EQ(p.status[0].load(), noErr);
  EXPECT_EQ(p.status[1].load(), noErr);
  set(kAUPropertyOfflineRender, &realTime);
  set(kAUPropertyMaximumFramesPerSlice, &frames);
  EXPECT_EQ(p.calls.load(), 2) << "a removed listener was called";
  EXPECT_EQ(CloseComponent(p.unit), noErr);
}

// A removal refused by a closing unit waits for the deliveries of the
// registration it names, and only those: removals of the same procedure
// for another property, or with other user data, return while a delivery
// of the listener still runs; its own removal waits for that delivery.
TEST(HostCallback, ARefusedRemovalWaitsOnlyForItsOwnRegistration) {
  struct Held {
    std::atomic<bool> entered{false}, mayEnd{false}, ended{false};
    static void OnProperty(void* user, AudioUnit, AudioUnitPropertyID, AudioUnitScope, AudioUnitElement) {
      auto* h = static_cast<Held*>(user);
      h->entered.store(true);
      NoHang(WaitUntil([&] { return h->mayEnd.load(); }), "a removal of another registration waited for this delivery");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      h->ended.store(true);
    }
  };
  Held held;
  int otherData = 0;
  AudioUnit u = OpenUnit();
  ASSERT_EQ(AudioUnitAddPropertyListener(u, kAUPropertyOfflineRender, Held::OnProperty, &held), noErr);
  std::thread setter([&] {
    const UInt32 realTime = 0;
    EXPECT_EQ(AudioUnitSetProperty(u, kAUPropertyOfflineRender, kAUScopeGlobal, 0, &realTime, 4), noErr);
  });
  NoHang(WaitUntil([&] { return held.entered.load(); }), "the listener was never called");
  EXPECT_EQ(CloseComponent(u), noErr);
  EXPECT_EQ(AudioUnitRemovePropertyListener(u, kAUPropertyMaximumFramesPerSlice, Held::OnProperty),
            badComponentInstance);
  EXPECT_EQ(AudioUnitRemovePropertyListenerWithUserData(u, kAUPropertyOfflineRender, Held::OnProperty, &otherData),
            badComponentInstance);
  held.mayEnd.store(true);
  EXPECT_EQ(AudioUnitRemovePropertyListenerWithUserData(u, kAUPropertyOfflineRender, Held::OnProperty, &held),
            badComponentInstance);
  EXPECT_TRUE(held.ended.load()) << "the refused removal of the listener returned while its delivery ran";
  setter.join();
}

}  // namespace
