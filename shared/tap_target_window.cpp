#include "shared/tap_target_window.h"

#include <chrono>
#include <utility>

int64_t SteadyClockNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TapTargetWindow::TapTargetWindow(SteadyClock clock)
    : mClock(std::move(clock)), mTargetStampNs(mClock()), mBlinkStampNs(mClock()) {}

void TapTargetWindow::Stamp() { mTargetStampNs.store(mClock()); }

void TapTargetWindow::Open() {
  Stamp();
  mValid.store(1);
}

void TapTargetWindow::PageChanged() { mValid.store(0); }

float TapTargetWindow::SecondsSince(int64_t stampNs) const { return float(mClock() - stampNs) / 1e9f; }

TapWindowTick TapTargetWindow::Tick() {
  const float elapsed = SecondsSince(mTargetStampNs.load());
  if (double(elapsed) > mValid.load() * 5.0) {
    mValid.store(1);
    return {true, false};
  }
  const float blink = SecondsSince(mBlinkStampNs.load());
  // A fresh reading restarts the cycle; this tick keeps the phase it measured.
  if (blink > 1.0f) mBlinkStampNs.store(mClock());
  return {false, blink > 0.5f};
}
