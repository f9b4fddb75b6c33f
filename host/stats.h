#pragma once
// Output statistics: peak, RMS and onset per channel, and the samples a
// healthy plug-in never produces (NaN, infinite, subnormal).
#include <cstdint>
#include <vector>

#include "host/audio.h"

namespace vhost {

struct SampleCounts {
  int64_t nan = 0;
  int64_t inf = 0;
  int64_t subnormal = 0;
  bool Clean() const { return nan == 0 && inf == 0 && subnormal == 0; }
  void Add(const float* samples, int64_t count);
};

struct Stats {
  int64_t frames = 0;
  std::vector<double> peak;  // per channel, finite samples only
  std::vector<double> rms;   // per channel, finite samples only
  // Per channel: the first frame whose magnitude reaches kOnsetLevel, -1 when none does.
  std::vector<int64_t> onset;
  SampleCounts counts;
};

constexpr double kOnsetLevel = 0.001;

Stats Measure(const Audio& audio);

}  // namespace vhost
