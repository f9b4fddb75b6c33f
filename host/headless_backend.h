#pragma once
// The headless backend: no screen, a virtual clock. A tick advances the
// clock by one timer interval and runs one run-loop pass, so timers fire
// and windows are drawn exactly as scripted. Prompts without a queued
// answer are dismissed and logged.
#include <cstdint>

#include "host/scripted_backend.h"

namespace vhost {

class HeadlessBackend : public ScriptedBackend {
 public:
  using ScriptedBackend::ScriptedBackend;

  int64_t ClockNanoseconds() override { return mNow; }
  // Nothing arrives while waiting: virtual time moves on to the deadline.
  void WaitForEvents(int64_t deadlineNs, const char*) override {
    if (deadlineNs > mNow && deadlineNs < INT64_MAX) mNow = deadlineNs;
  }
  void Advance(int64_t ns) { mNow += ns; }

 private:
  int64_t mNow = 1'000'000'000;
};

}  // namespace vhost
