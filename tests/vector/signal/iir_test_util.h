#pragma once
// Shared fixtures of the IIR tests: buffers at chosen alignments, stable
// coefficient sets and an extended-precision reference of the recurrence.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vector/signal/iir.h"
#include "vector/signal/iir_state.h"

namespace iirtest {

// A byte buffer whose usable start lies `offset` bytes past a 64-byte
// boundary.
struct Buffer {
  explicit Buffer(size_t bytes, size_t offset = 0) : raw(bytes + 128, 0xCD) {
    uintptr_t a = reinterpret_cast<uintptr_t>(raw.data());
    start = raw.data() + ((64 - a % 64) % 64) + offset;
  }
  uint8_t* data() { return start; }
  std::vector<uint8_t> raw;
  uint8_t* start;
};

// Biquad taps b0 b1 b2 a0 a1 a2 with poles at radius r, angle w and zeros on
// the unit circle at angle z, a0 deliberately not 1.
inline std::vector<double> biquad(double r, double w, double z, double a0) {
  return {a0 * 0.25, -a0 * 0.5 * std::cos(z), a0 * 0.25, a0, -a0 * 2 * r * std::cos(w),
          a0 * r * r};
}

// Direct taps (b0..bN, a0..aN) of order N with well separated poles inside
// radius 0.8, built as a product of sections.
inline std::vector<double> directTaps(int N, double a0 = 1.0) {
  std::vector<double> b{1.0}, a{1.0};
  auto mul = [](std::vector<double>& p, std::vector<double> q) {
    std::vector<double> r(p.size() + q.size() - 1, 0.0);
    for (size_t i = 0; i < p.size(); ++i)
      for (size_t j = 0; j < q.size(); ++j) r[i + j] += p[i] * q[j];
    p = r;
  };
  int k = 0;
  for (; k + 2 <= N; k += 2) {
    double r = 0.55 + 0.04 * k, w = 0.3 + 0.37 * k;
    mul(a, {1.0, -2 * r * std::cos(w), r * r});
    mul(b, {0.3, 0.1 * (k + 1), 0.2});
  }
  if (k < N) {
    mul(a, {1.0, -0.5});
    mul(b, {0.4, 0.25});
  }
  std::vector<double> taps;
  for (double v : b) taps.push_back(v * a0);
  for (double v : a) taps.push_back(v * a0);
  return taps;
}

inline std::vector<double> cascadeTaps(int S) {
  std::vector<double> taps;
  for (int s = 0; s < S; ++s) {
    auto q = biquad(0.5 + 0.06 * s, 0.4 + 0.37 * s, 2.0 + 0.15 * s, 1.0 + 0.5 * s);
    taps.insert(taps.end(), q.begin(), q.end());
  }
  return taps;
}

inline std::vector<double> signal(size_t n, uint32_t seed = 1) {
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] = (static_cast<double>(seed >> 8) / 16777216.0) * 2.0 - 1.0;
  }
  return x;
}

// Transposed direct form in long double; taps as the Direct init takes them.
inline std::vector<double> referenceDirect(const std::vector<double>& taps, int N,
                                           const std::vector<double>& x) {
  std::vector<long double> d(N + 1, 0.0L);
  const long double a0 = taps[N + 1];
  std::vector<double> y(x.size());
  for (size_t t = 0; t < x.size(); ++t) {
    long double out = taps[0] / a0 * x[t] + d[0];
    for (int k = 0; k < N; ++k)
      d[k] = taps[k + 1] / a0 * x[t] - taps[N + 2 + k] / a0 * out + d[k + 1];
    y[t] = static_cast<double>(out);
  }
  return y;
}

inline std::vector<double> referenceCascade(const std::vector<double>& taps, int S,
                                            std::vector<double> x) {
  for (int s = 0; s < S; ++s) {
    std::vector<double> t{taps[6 * s], taps[6 * s + 1], taps[6 * s + 2],
                          taps[6 * s + 3], taps[6 * s + 4], taps[6 * s + 5]};
    x = referenceDirect(t, 2, x);
  }
  return x;
}

inline bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * 8) == 0;
}

}  // namespace iirtest
