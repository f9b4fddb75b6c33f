#include "shared/tap_target_window.h"

#include <chrono>
#include <utility>

int64_t SteadyClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TapHintTiming& SharedTapHintTiming() {
  static TapHintTiming timing;
  return timing;
}

TapTargetWindow::TapTargetWindow(SteadyClock clock, TapHintTiming* shared)
    : mClock(std::move(clock)), mTiming(shared ? *shared : mOwn) {
  if (shared) return;
  mOwn.targetStampNs.store(mClock());
  mOwn.blinkStampNs.store(mClock());
}

void TapTargetWindow::Stamp() { mTiming.targetStampNs.store(mClock()); }

void TapTargetWindow::PageChanged() { mTiming.valid.store(0); }

float TapTargetWindow::SecondsSince(int64_t stampNs) const { return float(mClock() - stampNs) / 1e9f; }

TapWindowTick TapTargetWindow::Tick() {
  const float elapsed = SecondsSince(mTiming.targetStampNs.load());
  // A stamp ahead of this editor's clock (another editor's clock wrote it)
  // counts as long ago.
  if (double(elapsed) > mTiming.valid.load() * 5.0 || elapsed < 0.0f) {
    mTiming.valid.store(1);
    return {true, false};
  }
  const float blink = SecondsSince(mTiming.blinkStampNs.load());
  // A fresh reading restarts the cycle; this tick keeps the phase it measured.
  if (blink > 1.0f || blink < 0.0f) mTiming.blinkStampNs.store(mClock());
  return {false, blink > 0.5f};
}
