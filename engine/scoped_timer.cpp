/*
 * Takes a start time at construction and prints the elapsed milliseconds at destruction if
 * enabled.
 */
#include "engine/scoped_timer.h"

#include <chrono>
#include <cstdio>

ScopedTimer::ScopedTimer(const char* n, bool e) : start(Now()), name(n), enabled(e) {}

ScopedTimer::~ScopedTimer() { ReportElapsed(); }

int64_t ScopedTimer::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Subtracting as integers first keeps the precision a float of the raw clock would lose.
float ScopedTimer::ElapsedMs() const { return float(Now() - start) / 1e9f * 1000.0f; }

void ScopedTimer::ReportElapsed() const {
  if (!enabled) return;
  if (name) std::printf("%s  :  ", name);
  std::printf("Time in ms: %g\n", double(ElapsedMs()));
}
