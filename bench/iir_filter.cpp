// IIR run on engine-sized blocks (32 samples) at the highest level the
// machine has, beside a plain biquad loop measured in the same run: compare
// the figures as ratios against BM_PlainBiquadPair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vector/frame/dispatch.h"
#include "vector/signal/iir.h"

namespace {

constexpr int kBlock = 32;

std::vector<double> input() {
  std::vector<double> x(kBlock);
  for (int i = 0; i < kBlock; ++i) x[i] = std::sin(0.1 * i);
  return x;
}

// Two sections of six values, b0 b1 b2 a0 a1 a2. Both a0 are 1.0, and the plain loop relies on
// that: it skips t[3] and never divides by it.
const double kSections[12] = {0.2, 0.4, 0.2, 1.0, -0.5, 0.25, 0.3, -0.1, 0.3, 1.0, 0.2, 0.1};

// Two transposed-form biquads written out by hand: the baseline.
void BM_PlainBiquadPair(benchmark::State& state) {
  auto x = input();
  std::vector<double> y(kBlock);
  // Two delays per section, carried from block to block and not cleared, so the filter runs on as
  // in a stream.
  double d[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) {
      double v = x[i];
      for (int s = 0; s < 2; ++s) {
        const double* t = kSections + 6 * s;
        const double out = t[0] * v + d[2 * s];
        // Takes the second delay's old value, so this has to come before the next line overwrites
        // it.
        d[2 * s] = t[1] * v - t[4] * out + d[2 * s + 1];
        d[2 * s + 1] = t[2] * v - t[5] * out;
        v = out;
      }
      y[i] = v;
    }
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_PlainBiquadPair);

void BM_Cascade2(benchmark::State& state) {
  int32_t size = 0;
  vpIirCascadeStateSize(2, &size);
  // The benchmark supplies the memory for the state, so buf has to outlive the last use of s.
  std::vector<uint8_t> buf(size);
  IirState* s = nullptr;
  vpIirInitCascadeF64(&s, kSections, 2, nullptr, buf.data());
  auto x = input();
  std::vector<double> y(kBlock);
  for (auto _ : state) {
    vpIirFilterF64(x.data(), y.data(), kBlock, s);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetLabel("level " + std::to_string(vp::currentLevel()));
}
BENCHMARK(BM_Cascade2);

void BM_Direct12InPlace(benchmark::State& state) {
  std::vector<uint8_t> buf(16800);
  // Order 12 has 13 numerator and 13 denominator values, 26 in all.
  std::vector<double> taps(26);
  vpIirDesignLowpassF64(12, taps.data(), 0, buf.data(), 15000.0 / 44100.0, 0.0);
  IirState* s = nullptr;
  vpIirInitDirectF64(&s, taps.data(), 12, nullptr, buf.data());
  auto x = input();
  for (auto _ : state) {
    // In place, each pass filters the output of the pass before, not the sine again.
    vpIirFilterInPlaceF64(x.data(), kBlock, s);
    benchmark::DoNotOptimize(x.data());
  }
  state.SetLabel("level " + std::to_string(vp::currentLevel()));
}
BENCHMARK(BM_Direct12InPlace);

}  // namespace
