#pragma once
// A run-loop backend whose clock moves only when a wait asks it to: the
// loop's timers fire at exact times, and a test reads or sets the time.
#include <atomic>
#include <cstdint>

#include "platform/ui_backend.h"

class VirtualClock : public PlatformBackend {
 public:
  int64_t ClockNanoseconds() override { return now.load(); }
  void WaitForEvents(int64_t deadline, const char*) override {
    if (deadline > now.load() && deadline < INT64_MAX) now.store(deadline);
  }
  // Atomic: listener tests read it from the sending threads too.
  std::atomic<int64_t> now{5'000'000'000};
};
