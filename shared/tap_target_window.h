#pragma once
// The time window of a tap target. After the user picks a target, the tap
// marker blinks beside it until five seconds pass without a further pick or
// tap. Each editor owns one window, so one instance's taps never close or
// blink another's marker.
#include <atomic>
#include <cstdint>
#include <functional>

// A monotonic clock in nanoseconds.
using SteadyClock = std::function<int64_t()>;
int64_t SteadyClockNanoseconds();

struct TapWindowTick {
  // The window closed on this tick: uncheck the target, clear it, hide the
  // marker. Once closed, only a new pick shows the marker again.
  bool closed;
  // While open: the marker's blink phase hides it on this tick.
  bool blinkHidden;
};

class TapTargetWindow {
 public:
  // Both time stamps start at construction; the window starts without its
  // length, so the first tick closes it.
  explicit TapTargetWindow(SteadyClock clock = SteadyClockNanoseconds);

  // A target was picked or a tap came: the five seconds start anew.
  void Stamp();
  // The same, and the window is open whatever closed it before: a page
  // change whose closing tick has not come yet no longer ends it.
  void Open();
  // A page change: the next tick closes the window whatever the stamp.
  void PageChanged();
  // The editor's timer tick.
  TapWindowTick Tick();

 private:
  // Seconds since a stamp, as a float like the stamps' other users read it.
  float SecondsSince(int64_t stampNs) const;

  SteadyClock mClock;
  std::atomic<int64_t> mTargetStampNs;
  std::atomic<int64_t> mBlinkStampNs;
  // 0 makes the window zero seconds long, 1 five seconds.
  std::atomic<int32_t> mValid{0};
};
