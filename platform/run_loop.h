#pragma once
// Run loop and timers. A timer belongs to the modes it was added for; a
// timer added for NSRunLoopCommonModes fires in every common mode (default,
// modal panel, event tracking), so it keeps firing while a menu, an alert
// or a panel runs its nested loop. The loop's clock is the backend's
// (PlatformClockNanoseconds): real time live, virtual time headless.
#include <cstdint>
#include <vector>

#include "platform/cf.h"
#include "platform/ns_object.h"

using NSRunLoopMode = const char*;
VT_PLATFORM_API extern const NSRunLoopMode NSDefaultRunLoopMode;
VT_PLATFORM_API extern const NSRunLoopMode NSRunLoopCommonModes;
VT_PLATFORM_API extern const NSRunLoopMode NSModalPanelRunLoopMode;
VT_PLATFORM_API extern const NSRunLoopMode NSEventTrackingRunLoopMode;

class VT_PLATFORM_API NSTimer : public NSObject {
 public:
  // The selector: called with the timer's target and the timer.
  using Action = void (*)(NSObject* target, NSTimer* timer);

  // An autoreleased timer, not yet scheduled; it retains the target until
  // it is invalidated. The first firing is one interval after creation.
  static NSTimer* timerWithTimeInterval(double seconds, NSObject* target, Action action, void* userInfo,
                                        bool repeats);

  // Removes the timer from its run loop and releases the target.
  void invalidate();
  bool isValid() const { return mValid; }
  double timeInterval() const { return mIntervalNs * 1e-9; }
  void* userInfo() const { return mUserInfo; }
  int64_t fireDateNanoseconds() const { return mFireNs; }
  // Runs the action now; the schedule is unchanged.
  void fire();

 private:
  friend class NSRunLoop;
  NSTimer() = default;
  ~NSTimer() override = default;

  NSObject* mTarget = nullptr;
  Action mAction = nullptr;
  void* mUserInfo = nullptr;
  int64_t mIntervalNs = 0;
  int64_t mFireNs = 0;
  bool mRepeats = false;
  bool mValid = true;
};

class VT_PLATFORM_API NSRunLoop {
 public:
  // The loop of the calling thread.
  static NSRunLoop* currentRunLoop();
  // The main thread's loop (the thread that loaded this library), from any
  // thread; it is never destroyed.
  static NSRunLoop* mainRunLoop();
  // The same loop as CoreFoundation's reference.
  CFRunLoopRef getCFRunLoop() { return reinterpret_cast<CFRunLoopRef>(this); }
  static NSRunLoop* fromCFRunLoop(CFRunLoopRef loop) { return reinterpret_cast<NSRunLoop*>(loop); }

  // Retains the timer until it is invalidated.
  void addTimer(NSTimer* timer, NSRunLoopMode mode);
  // Fires every timer of the mode whose time has come; a repeating timer
  // moves on to its next time after now (missed firings are skipped).
  // Returns the earliest next firing time (INT64_MAX for none).
  int64_t fireDueTimers(NSRunLoopMode mode);
  // One pass: due timers, the events of unit-event listeners that deliver
  // on this loop (created with a notification interval) once they have
  // waited it, then every window that needs display is drawn, the implicit
  // autorelease pool drained, and the backend waits for input until the
  // deadline, the next timer or the next listener events, whichever is
  // first.
  void runOnce(NSRunLoopMode mode, int64_t deadlineNs);
  // Passes until the deadline (or stop()).
  void runUntil(NSRunLoopMode mode, int64_t deadlineNs);
  void stop() { mStopped = true; }
  int64_t timerCount() const { return int64_t(mTimers.size()); }

  NSRunLoop() = default;
  ~NSRunLoop();

 private:
  friend class NSTimer;
  struct Entry {
    NSTimer* timer;
    NSRunLoopMode mode;
  };
  void remove(NSTimer* timer);

  std::vector<Entry> mTimers;
  bool mStopped = false;
};
