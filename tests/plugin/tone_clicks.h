#pragma once
// What the switch tests measure of a 220 Hz tone's render: the energy above
// 4 kHz, where a step in the signal shows and the tone does not.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

// Above 4 kHz (or `edge`): an 8th-order Butterworth high-pass (four
// sections), which leaves the 220 Hz tone 200 dB down.
// The sections run side by side, each sample through all four in turn: the
// same arithmetic as one section after the other over the whole signal, but
// the four recurrences overlap in the processor instead of waiting on each
// other (the walks spend much of their time here).
inline std::vector<double> SwitchAbove4k(const std::vector<float>& x, double rate, double edge = 4000.0) {
  struct Section {
    double b0, b1, b2, a1, a2;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  };
  std::array<Section, 4> sections;
  const double w = 2.0 * 3.141592653589793 * edge / rate;
  const std::array<double, 4> qs{0.5098, 0.6013, 0.9000, 2.5629};
  for (size_t k = 0; k < qs.size(); ++k) {
    const double alpha = std::sin(w) / (2.0 * qs[k]), c = std::cos(w), a0 = 1.0 + alpha;
    const double b0 = (1.0 + c) / 2.0 / a0;
    sections[k] = {b0, -(1.0 + c) / a0, b0, -2.0 * c / a0, (1.0 - alpha) / a0};
  }
  std::vector<double> y(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    double v = x[i];
    for (Section& s : sections) {
      const double out = s.b0 * v + s.b1 * s.x1 + s.b2 * s.x2 - s.a1 * s.y1 - s.a2 * s.y2;
      s.x2 = s.x1, s.x1 = v, s.y2 = s.y1, s.y1 = out;
      v = out;
    }
    y[i] = v;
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
