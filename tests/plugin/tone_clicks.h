#pragma once
// What the switch tests measure of a 220 Hz tone's render: the energy above
// 4 kHz, where a step in the signal shows and the tone does not.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

// Above 4 kHz (or `edge`): an 8th-order Butterworth high-pass (four
// sections), which leaves the 220 Hz tone 200 dB down.
inline std::vector<double> SwitchAbove4k(const std::vector<float>& x, double rate, double edge = 4000.0) {
  std::vector<double> y(x.begin(), x.end());
  const double w = 2.0 * 3.141592653589793 * edge / rate;
  for (double q : {0.5098, 0.6013, 0.9000, 2.5629}) {
    const double alpha = std::sin(w) / (2.0 * q), c = std::cos(w), a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (double& v : y) {
      const double out = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
      x2 = x1, x1 = v, y2 = y1, y1 = out;
      v = out;
    }
  }
  return y;
}

// The peak of x within the windows [from, to), in dBFS.
inline double SwitchPeakDb(const std::vector<double>& x, const std::vector<std::pair<size_t, size_t>>& windows) {
  double peak = 1e-30;
  for (auto [from, to] : windows)
    for (size_t i = from; i < std::min(to, x.size()); ++i) peak = std::max(peak, std::fabs(x[i]));
  return 20.0 * std::log10(peak);
}
