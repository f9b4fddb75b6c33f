#pragma once
// A stopwatch: steady-clock start, an optional name, and a report to
// standard output when it is enabled (on destruction or on request). The
// plug-in's one is never enabled; the tap-tempo action uses its start.
#include <cstdint>

class ScopedTimer {
 public:
  explicit ScopedTimer(const char* name = nullptr, bool enabled = false);
  ~ScopedTimer();
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

  static int64_t Now();
  // Milliseconds since the start.
  float ElapsedMs() const;
  void Restart() { start = Now(); }
  // When enabled: "<name>  :  Time in ms: <elapsed>\n".
  void ReportElapsed() const;

  int64_t start;
  const char* name;
  bool enabled;
};
