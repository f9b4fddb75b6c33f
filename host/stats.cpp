/*
 * Measures an Audio channel by channel, taking level and onset in a single loop and then passing
 * the same samples to SampleCounts::Add, whose counters add up over the channels.
 */
#include "host/stats.h"

#include <algorithm>
#include <cmath>

namespace vhost {

void SampleCounts::Add(const float* samples, int64_t count) {
  for (int64_t i = 0; i < count; ++i) {
    switch (std::fpclassify(samples[i])) {
      case FP_NAN: ++nan; break;
      case FP_INFINITE: ++inf; break;
      case FP_SUBNORMAL: ++subnormal; break;
      default: break;
    }
  }
}

Stats Measure(const Audio& audio) {
  Stats st;
  st.frames = audio.Frames();
  for (const auto& ch : audio.channels) {
    double peak = 0.0, sum = 0.0;
    int64_t finite = 0, onset = -1;
    for (size_t i = 0; i < ch.size(); ++i) {
      const float s = ch[i];
      if (onset < 0 && std::fabs(s) >= kOnsetLevel) onset = static_cast<int64_t>(i);
      // An infinite sample can still set the onset above, but neither it nor a NaN reaches the
      // peak or the sum.
      if (!std::isfinite(s)) continue;
      peak = std::max(peak, std::fabs(static_cast<double>(s)));
      sum += static_cast<double>(s) * s;
      ++finite;
    }
    st.peak.push_back(peak);
    st.rms.push_back(finite ? std::sqrt(sum / static_cast<double>(finite)) : 0.0);
    st.onset.push_back(onset);
    st.counts.Add(ch.data(), static_cast<int64_t>(ch.size()));
  }
  return st;
}

}  // namespace vhost
