#pragma once
// The time window of a tap target. After the user picks a target, the tap
// marker blinks beside it until five seconds pass without a further pick or
// tap. The editors of a process share one timing (two open editors blink
// together, and a page change in one closes the window for all); each
// editor reads it through its own clock.
#include <atomic>
#include <climits>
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

// The time stamps and the window's length flag, each one atomic word, as
// editors on different threads read and write them.
struct TapHintTiming {
  // Stamps that mean long ago on any clock.
  static constexpr int64_t kLongAgoNs = INT64_MIN / 2;
  std::atomic<int64_t> targetStampNs{kLongAgoNs};
  std::atomic<int64_t> blinkStampNs{kLongAgoNs};
  // 0 makes the window zero seconds long, 1 five seconds.
  std::atomic<int32_t> valid{0};
};

// The process-wide timing every editor's window reads.
TapHintTiming& SharedTapHintTiming();

class TapTargetWindow {
 public:
  // A window of its own (both stamps start now), or one that reads and
  // writes the timing given; the window starts without its length, so the
  // first tick closes it.
  explicit TapTargetWindow(SteadyClock clock = SteadyClockNanoseconds, TapHintTiming* shared = nullptr);

  // A target was picked or a tap came: the five seconds start anew. Only a
  // tick gives the window its length, so a page change that came before
  // still closes it at the next tick.
  void Stamp();
  // A page change: the next tick closes the window whatever the stamp.
  void PageChanged();
  // The editor's timer tick.
  TapWindowTick Tick();

 private:
  // Seconds since a stamp, as a float like the stamps' other users read it.
  float SecondsSince(int64_t stampNs) const;

  SteadyClock mClock;
  TapHintTiming mOwn;
  TapHintTiming& mTiming;
};
