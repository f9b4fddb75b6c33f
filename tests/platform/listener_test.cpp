// Unit-event listeners as a host creates them: on a run loop with a
// notification interval (events of a kind merged while they wait, a bounded
// queue, delivery on the loop's thread once the first has waited the
// interval), or at once on the sending thread; disposal that waits for the
// callbacks running on other threads (unless made inside a callback) and
// drops what is queued.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/audio_unit.h"
#include "platform/run_loop.h"
#include "platform/ui_backend.h"
#include "virtual_clock.h"
#include "wait_until.h"

namespace {

AudioUnitEvent Event(UInt32 type, UInt32 param) {
  AudioUnitEvent e{};
  e.mEventType = type;
  e.mParameter.mParameterID = param;
  return e;
}

struct Heard {
  std::vector<std::pair<UInt32, UInt32>> events;  // type, parameter
  std::vector<std::thread::id> threads;
};
void Hear(void* user, void*, const AudioUnitEvent* e) {
  auto* h = static_cast<Heard*>(user);
  h->events.emplace_back(e->mEventType, e->mParameter.mParameterID);
  h->threads.push_back(std::this_thread::get_id());
}

class Listeners : public ::testing::Test {
 protected:
  void SetUp() override { PlatformInstallBackend(&clock); }
  void TearDown() override { PlatformInstallBackend(nullptr); }
  void Send(UInt32 type, UInt32 param) {
    const AudioUnitEvent e = Event(type, param);
    AUEventListenerNotify(nullptr, nullptr, &e);
  }
  VirtualClock clock;
};

TEST_F(Listeners, RunLoopListenerGetsTheEventsOfAnIntervalMergedOnItsLoopsThread) {
  Heard heard;
  AUEventListenerRef l = nullptr;
  ASSERT_EQ(AUEventListenerCreate(Hear, &heard, CFRunLoopGetCurrent(), kCFRunLoopDefaultMode, 0.05f, 0.0f, &l), noErr);
  NSRunLoop* loop = NSRunLoop::currentRunLoop();
  // Sent from another thread: a gesture with values of two parameters.
  std::thread sender([this] {
    Send(kAUEventBeginParameterChangeGesture, 5);
    Send(kAUEventParameterValueChange, 5);
    Send(kAUEventParameterValueChange, 7);
    Send(kAUEventParameterValueChange, 5);
    Send(kAUEventEndParameterChangeGesture, 5);
  });
  sender.join();
  loop->runOnce(NSDefaultRunLoopMode, clock.now.load());
  EXPECT_TRUE(heard.events.empty());  // the first has not waited its interval
  loop->runOnce(NSModalPanelRunLoopMode, clock.now.load() + 50'000'000);
  EXPECT_TRUE(heard.events.empty());  // another mode
  loop->runOnce(NSDefaultRunLoopMode, clock.now.load());
  EXPECT_EQ(heard.events, (std::vector<std::pair<UInt32, UInt32>>{{1, 5}, {0, 5}, {0, 7}, {2, 5}}));
  for (std::thread::id t : heard.threads) EXPECT_EQ(t, std::this_thread::get_id());
  // A null loop is the main thread's (this one).
  EXPECT_EQ(CFRunLoopGetMain(), CFRunLoopGetCurrent());
  std::thread([] { EXPECT_NE(CFRunLoopGetCurrent(), CFRunLoopGetMain()); }).join();
  EXPECT_EQ(AUListenerDispose(l), noErr);
}

TEST_F(Listeners, AQueueThatIsNotDeliveredStaysBoundedAndDisposalDropsIt) {
  Heard heard;
  AUEventListenerRef l = nullptr;
  ASSERT_EQ(AUEventListenerCreate(Hear, &heard, nullptr, nullptr, 0.01f, 0.0f, &l), noErr);
  for (UInt32 p = 0; p < UInt32(kMaxQueuedUnitEvents) + 100; ++p) Send(kAUEventParameterValueChange, p);
  clock.now += 20'000'000;
  NSRunLoop::currentRunLoop()->runOnce(NSDefaultRunLoopMode, clock.now.load());
  EXPECT_EQ(int64_t(heard.events.size()), kMaxQueuedUnitEvents);

  heard.events.clear();
  Send(kAUEventParameterValueChange, 1);
  EXPECT_EQ(AUListenerDispose(l), noErr);
  clock.now += 20'000'000;
  NSRunLoop::currentRunLoop()->runOnce(NSDefaultRunLoopMode, clock.now.load());
  EXPECT_TRUE(heard.events.empty());
  EXPECT_EQ(AUListenerDispose(l), -50);
  EXPECT_EQ(AUEventListenerCreate(Hear, &heard, nullptr, nullptr, -1.0f, 0.0f, &l), -50);
}

// A callback may dispose its own listener, at once or on a run loop; the
// events still waiting for it are dropped.
struct SelfDisposing {
  AUEventListenerRef listener = nullptr;
  int calls = 0;
};
void DisposeSelf(void* user, void*, const AudioUnitEvent*) {
  auto* s = static_cast<SelfDisposing*>(user);
  ++s->calls;
  EXPECT_EQ(AUListenerDispose(s->listener), noErr);
}

TEST_F(Listeners, ACallbackDisposesItsOwnListener) {
  for (Float32 interval : {0.0f, 0.01f}) {
    SelfDisposing s;
    ASSERT_EQ(AUEventListenerCreate(DisposeSelf, &s, nullptr, nullptr, interval, 0.0f, &s.listener), noErr);
    Send(kAUEventParameterValueChange, 1);
    Send(kAUEventParameterValueChange, 2);
    clock.now += 20'000'000;
    NSRunLoop::currentRunLoop()->runOnce(NSDefaultRunLoopMode, clock.now.load());
    EXPECT_EQ(s.calls, 1) << interval;
  }
}

// Disposing a listener while another thread runs its callbacks: once
// AUListenerDispose returns, none of its callbacks runs, so the host may
// free what the listener points at.
struct Probe {
  std::atomic<int> inside{0};
  std::atomic<int> calls{0};
  std::atomic<bool> disposed{false};
  std::atomic<int> afterDisposal{0};
};
void Busy(void* user, void*, const AudioUnitEvent*) {
  auto* p = static_cast<Probe*>(user);
  p->inside.fetch_add(1);
  if (p->disposed.load()) p->afterDisposal.fetch_add(1);
  p->calls.fetch_add(1);
  for (int i = 0; i < 50; ++i) std::this_thread::yield();
  p->inside.fetch_sub(1);
}

TEST(ListenerDisposal, NoCallbackRunsOnceDisposeHasReturned) {
  int insideAtReturn = 0, afterDisposal = 0;
  for (int round = 0; round < 300; ++round) {
    auto probe = std::make_unique<Probe>();
    AUEventListenerRef l = nullptr;
    ASSERT_EQ(AUEventListenerCreate(Busy, probe.get(), nullptr, nullptr, 0.0f, 0.0f, &l), noErr);
    std::atomic<bool> stop{false};
    std::thread sender([&stop] {
      const AudioUnitEvent e = Event(kAUEventParameterValueChange, 3);
      while (!stop.load()) AUEventListenerNotify(nullptr, nullptr, &e);
    });
    while (probe->calls.load() == 0) std::this_thread::yield();
    ASSERT_EQ(AUListenerDispose(l), noErr);
    probe->disposed.store(true);
    insideAtReturn += probe->inside.load() != 0;
    stop.store(true);
    sender.join();
    afterDisposal += probe->afterDisposal.load();
  }
  EXPECT_EQ(insideAtReturn, 0);
  EXPECT_EQ(afterDisposal, 0);
}

// Two listeners, each called on its own thread, each disposing the other
// while both run: a disposal made inside a callback waits for no other
// callback (the other may be in a disposal that waits for this one); the
// listener disposed is called no more.
struct CrossDisposer {
  UInt32 acts = 0;  // the parameter of the events it acts on
  AUEventListenerRef* other = nullptr;
  std::atomic<int>* inside = nullptr;
  std::atomic<int> calls{0};
  std::atomic<OSStatus> disposed{1};
};
void DisposeOther(void* user, void*, const AudioUnitEvent* e) {
  auto* d = static_cast<CrossDisposer*>(user);
  d->calls.fetch_add(1);
  if (e->mParameter.mParameterID != d->acts) return;
  d->inside->fetch_add(1);
  if (!WaitUntil([&] { return d->inside->load() == 2; })) return;
  d->disposed.store(AUListenerDispose(*d->other));
}

TEST(ListenerDisposal, TwoCallbacksDisposingEachOthersListenerWaitForNeither) {
  std::atomic<int> inside{0};
  AUEventListenerRef first = nullptr, second = nullptr;
  CrossDisposer a, b;
  a.acts = 1;
  a.other = &second;
  a.inside = &inside;
  b.acts = 2;
  b.other = &first;
  b.inside = &inside;
  ASSERT_EQ(AUEventListenerCreate(DisposeOther, &a, nullptr, nullptr, 0.0f, 0.0f, &first), noErr);
  ASSERT_EQ(AUEventListenerCreate(DisposeOther, &b, nullptr, nullptr, 0.0f, 0.0f, &second), noErr);
  std::atomic<int> sent{0};
  auto send = [&sent](UInt32 param) {
    const AudioUnitEvent e = Event(kAUEventParameterValueChange, param);
    AUEventListenerNotify(nullptr, nullptr, &e);
    sent.fetch_add(1);
  };
  std::thread one(send, 1), two(send, 2);
  if (!WaitUntil([&] { return sent.load() == 2; })) {
    // Two disposals waiting for each other: the program cannot go on.
    std::fprintf(stderr, "hung: two callbacks disposing each other's listener\n");
    std::_Exit(1);
  }
  one.join();
  two.join();
  EXPECT_EQ(a.disposed.load(), noErr);
  EXPECT_EQ(b.disposed.load(), noErr);
  const int calls = a.calls.load() + b.calls.load();
  send(1);
  EXPECT_EQ(a.calls.load() + b.calls.load(), calls) << "a disposed listener was called";
}

}  // namespace
