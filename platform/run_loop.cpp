/*
 * Keeps a list of timers for each thread and runs passes over it: a pass fires what is due,
 * delivers listener events, draws windows, drains the autorelease pool and then waits in the
 * backend until the nearest deadline. The loop retains a timer once for each mode it was added
 * for, and the timer retains its target until it is invalidated. The timer lists have no lock, so
 * a timer is added, fired and invalidated on the thread whose loop holds it.
 */
#include "platform/run_loop.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>

#include "platform/listener_delivery.h"
#include "platform/ns_view.h"
#include "platform/ui_backend.h"

const NSRunLoopMode NSDefaultRunLoopMode = "kCFRunLoopDefaultMode";
const NSRunLoopMode NSRunLoopCommonModes = "kCFRunLoopCommonModes";
const NSRunLoopMode NSModalPanelRunLoopMode = "NSModalPanelRunLoopMode";
const NSRunLoopMode NSEventTrackingRunLoopMode = "NSEventTrackingRunLoopMode";

const CFStringRef kCFRunLoopDefaultMode = CFStringMakeConstantString(NSDefaultRunLoopMode);
const CFStringRef kCFRunLoopCommonModes = CFStringMakeConstantString(NSRunLoopCommonModes);

namespace {

// Compares the text when the pointers differ, as equal mode names need not share one address.
bool sameMode(NSRunLoopMode a, NSRunLoopMode b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

// Works one way only: a timer of the common modes fires while a modal panel runs, but one added
// for the default mode waits until that panel's loop ends.
bool firesIn(NSRunLoopMode timerMode, NSRunLoopMode running) {
  if (sameMode(timerMode, running)) return true;
  return sameMode(timerMode, NSRunLoopCommonModes) &&
         (sameMode(running, NSDefaultRunLoopMode) || sameMode(running, NSModalPanelRunLoopMode) ||
          sameMode(running, NSEventTrackingRunLoopMode));
}

// The thread that loaded this library is the process's main thread: a host
// links it, so its loader runs it before main().
const std::thread::id gMainThread = std::this_thread::get_id();

}  // namespace

bool PlatformRunsInMode(const char* item, const char* running) { return firesIn(item, running); }

NSTimer* NSTimer::timerWithTimeInterval(double seconds, NSObject* target, Action action, void* userInfo,
                                        bool repeats) {
  auto* t = new NSTimer;
  // Cocoa raises intervals below 0.1 ms to 0.1 ms.
  t->mIntervalNs = std::max<int64_t>(int64_t(seconds * 1e9), 100'000);
  t->mFireNs = PlatformClockNanoseconds() + t->mIntervalNs;
  t->mTarget = target ? target->retain() : nullptr;
  t->mAction = action;
  t->mUserInfo = userInfo;
  t->mRepeats = repeats;
  // The caller must add the timer to a loop or retain it before the pool drains.
  t->autorelease();
  return t;
}

void NSTimer::invalidate() {
  if (!mValid) return;
  // Cleared before anything is released, so a nested call returns at once and the target is
  // released only once.
  mValid = false;
  NSObject* target = mTarget;
  mTarget = nullptr;
  retain();  // the run loop may hold the last reference
  NSRunLoop::currentRunLoop()->remove(this);
  if (target) target->release();
  release();
}

void NSTimer::fire() {
  if (mValid && mAction) mAction(mTarget, this);
}

NSRunLoop* NSRunLoop::mainRunLoop() {
  // Never destroyed: other threads may name it in a listener at any time.
  static NSRunLoop* loop = new NSRunLoop;
  return loop;
}

NSRunLoop* NSRunLoop::currentRunLoop() {
  if (std::this_thread::get_id() == gMainThread) return mainRunLoop();
  thread_local NSRunLoop loop;
  return &loop;
}

NSRunLoop::~NSRunLoop() {
  PlatformForgetRunLoop(this);
  // The list is emptied first and each timer marked invalid, so a target's destructor that
  // invalidates its timer changes nothing here. A timer listed under two modes releases its target
  // at the first entry and its second reference at the next.
  std::vector<Entry> timers;
  timers.swap(mTimers);
  for (Entry& e : timers) {
    NSTimer* t = e.timer;
    t->mValid = false;
    if (t->mTarget) t->mTarget->release();
    t->mTarget = nullptr;
    t->release();
  }
}

void NSRunLoop::addTimer(NSTimer* timer, NSRunLoopMode mode) {
  if (!timer || !timer->mValid) return;
  for (const Entry& e : mTimers)
    if (e.timer == timer && sameMode(e.mode, mode)) return;
  mTimers.push_back({static_cast<NSTimer*>(timer->retain()), mode});
}

void NSRunLoop::remove(NSTimer* timer) {
  // Drops the entries of all modes, each with its own reference; the index stays put after an
  // erase because the next entry has moved into its place.
  for (size_t i = 0; i < mTimers.size();) {
    if (mTimers[i].timer == timer) {
      mTimers.erase(mTimers.begin() + int64_t(i));
      timer->release();
    } else {
      ++i;
    }
  }
}

int64_t NSRunLoop::fireDueTimers(NSRunLoopMode mode) {
  const int64_t now = PlatformClockNanoseconds();
  // Actions may add or remove timers, so the due ones are gathered and retained before any runs.
  // One that an earlier action invalidated is still a live object and is skipped by the mValid
  // test.
  std::vector<NSTimer*> due;
  for (const Entry& e : mTimers)
    if (firesIn(e.mode, mode) && e.timer->mFireNs <= now &&
        std::find(due.begin(), due.end(), e.timer) == due.end())
      due.push_back(static_cast<NSTimer*>(e.timer->retain()));
  for (NSTimer* t : due) {
    if (t->mValid) {
      if (t->mRepeats) {
        // Stays on the timer's original grid. With interval 100, due at 1000 and now 1250, late is
        // 250 and the step 3 x 100, so the next time is 1300. It is set before the action runs, so
        // a nested loop inside the action doesn't find the timer still due.
        const int64_t late = now - t->mFireNs;
        t->mFireNs += (late / t->mIntervalNs + 1) * t->mIntervalNs;
        t->fire();
      } else {
        t->fire();
        t->invalidate();
      }
    }
    t->release();
  }
  // Read from the list again, as the actions may have changed it.
  int64_t next = INT64_MAX;
  for (const Entry& e : mTimers)
    if (firesIn(e.mode, mode)) next = std::min(next, e.timer->mFireNs);
  return next;
}

void NSRunLoop::runOnce(NSRunLoopMode mode, int64_t deadlineNs) {
  const int64_t next = std::min(fireDueTimers(mode), PlatformDeliverListenerEvents(this, mode));
  NSWindow::displayWindowsNeedingDisplay();
  NSDrainImplicitAutoreleasePool();
  const int64_t until = std::min(next, deadlineNs);
  if (until > PlatformClockNanoseconds()) PlatformCurrentBackend().WaitForEvents(until, mode);
}

void NSRunLoop::runUntil(NSRunLoopMode mode, int64_t deadlineNs) {
  // A stop() made before the loop starts is dropped, and the flag is cleared on leaving, so a stop
  // inside a nested run ends that run and not the outer one.
  mStopped = false;
  while (!mStopped && PlatformClockNanoseconds() < deadlineNs) runOnce(mode, deadlineNs);
  mStopped = false;
}

extern "C" {

CFRunLoopRef CFRunLoopGetCurrent(void) { return NSRunLoop::currentRunLoop()->getCFRunLoop(); }

CFRunLoopRef CFRunLoopGetMain(void) { return NSRunLoop::mainRunLoop()->getCFRunLoop(); }
}
