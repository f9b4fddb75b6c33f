/*
 * Drives a DSP block through long signals 32 samples at a time and measures the output by level
 * and frequency. Render and Settle both go through RenderStereo, so whatever state the block holds
 * carries over from one call to the next. Filter responses come from settling the block, rendering
 * an impulse and summing its output at the wanted frequencies; other signals are analysed with
 * FFTW. SlotValue and MasterValue turn a knob position into the value a setter takes.
 */
#include "effect_test_util.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace fxtest {

Signal Sine(double hz, double rate, int64_t n, double amplitude) {
  Signal s(n);
  for (int64_t i = 0; i < n; ++i) s[i] = amplitude * std::sin(2.0 * std::numbers::pi * hz * double(i) / rate);
  return s;
}

Signal Impulse(int64_t n, int64_t at) {
  Signal s(n, 0.0);
  s[at] = 1.0;
  return s;
}

void RenderStereo(DSPShell& block, const Signal& in1, const Signal& in2, Signal* out1, Signal* out2) {
  // A tail shorter than a block is dropped: 100 input samples give 96 out. The outputs are cleared
  // before the inputs are read, so neither may be the same vector as an input, and a non-empty in2
  // must hold at least n samples.
  const int64_t n = int64_t(in1.size()) / 32 * 32;
  out1->assign(n, 0.0);
  if (out2) out2->assign(n, 0.0);
  double a[32], b[32], y1[32] = {}, y2[32] = {};
  for (int64_t at = 0; at < n; at += 32) {
    for (int32_t i = 0; i < 32; ++i) {
      a[i] = in1[at + i];
      b[i] = in2.empty() ? 0.0 : in2[at + i];
    }
    block.SetChannels(a, y1, b, y2);
    block.RunBlock();
    for (int32_t i = 0; i < 32; ++i) {
      (*out1)[at + i] = y1[i];
      if (out2) (*out2)[at + i] = y2[i];
    }
  }
}

Signal Render(DSPShell& block, const Signal& in) {
  Signal out;
  RenderStereo(block, in, {}, &out, nullptr);
  return out;
}

// Gives smoothed parameters time to reach their targets, so that an impulse rendered next sees one
// fixed setting. The outputs are thrown away; 44100 samples run as 1378 blocks.
void Settle(DSPShell& block, int64_t n) {
  Signal silence(n, 0.0), a, b;
  RenderStereo(block, silence, silence, &a, &b);
}

int HoldChanges(const Signal& y, int period) {
  int last = -1, changes = 0;
  for (size_t i = 1; i < y.size(); ++i) {
    if (y[i] == y[i - 1]) continue;
    // The first change only sets the reference, since the signal may begin in the middle of a
    // hold. Changes at 5, 13 and 21 with period 8 give two checks and a return value of 3.
    if (last >= 0) {
      EXPECT_EQ(int(i) - last, period) << i;
    }
    last = int(i);
    ++changes;
  }
  return changes;
}

Spectrum Analyse(const Signal& x, double rate) {
  const int n = int(x.size());
  std::vector<double> in(n);
  // With this window and FFTW's unnormalised transform, a sine of amplitude A centred on a bin
  // reads A * n / 4. Levels therefore depend on the length and compare only between signals of
  // equal size.
  for (int i = 0; i < n; ++i) in[i] = x[i] * (0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n));
  std::vector<std::complex<double>> out(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  Spectrum s;
  s.binHz = rate / n;
  s.magnitude.resize(out.size());
  for (size_t k = 0; k < out.size(); ++k) s.magnitude[k] = std::abs(out[k]);
  return s;
}

double PeakAboveDb(const Signal& x, double rate, double hz, int64_t taper) {
  const int n = int(x.size());
  std::vector<double> t(x.begin(), x.end());
  for (int64_t i = 0; i < taper && i < n; ++i) {
    // Both ends fade to zero, because an abrupt edge would spread over the spectrum and leak above
    // hz.
    const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(taper));
    t[size_t(i)] *= w;
    t[size_t(n - 1 - i)] *= w;
  }
  std::vector<std::complex<double>> spectrum(size_t(n / 2 + 1));
  fftw_plan forward = fftw_plan_dft_r2c_1d(n, t.data(), reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
  fftw_execute(forward);
  fftw_destroy_plan(forward);
  for (size_t k = 0; k < spectrum.size() && double(k) * rate / n < hz; ++k) spectrum[k] = 0.0;
  fftw_plan back = fftw_plan_dft_c2r_1d(n, reinterpret_cast<fftw_complex*>(spectrum.data()), t.data(), FFTW_ESTIMATE);
  fftw_execute(back);
  fftw_destroy_plan(back);
  double peak = 0.0;
  // Dividing by n undoes the gain of the forward and inverse pair. The signal must be longer than
  // two tapers; otherwise nothing is read and the 1e-30 floor gives -600 dB.
  for (int64_t i = taper; i < n - taper; ++i) peak = std::max(peak, std::fabs(t[size_t(i)]) / n);
  return 20.0 * std::log10(std::max(peak, 1e-30));
}

double Spectrum::PeakHz(double lo, double hi) const {
  size_t a = size_t(std::max(0.0, lo / binHz));
  size_t b = std::min(magnitude.size() - 1, size_t(hi / binHz));
  size_t best = a;
  for (size_t k = a; k <= b; ++k)
    if (magnitude[k] > magnitude[best]) best = k;
  return double(best) * binHz;
}

double Spectrum::LevelDb(double hz, double halfWidth) const {
  size_t a = size_t(std::max(0.0, (hz - halfWidth) / binHz));
  size_t b = std::min(magnitude.size() - 1, size_t((hz + halfWidth) / binHz));
  double m = 0.0;
  for (size_t k = a; k <= b; ++k) m = std::max(m, magnitude[k]);
  return 20.0 * std::log10(m + 1e-300);
}

double ResponseDb(const Signal& h, double rate, double hz) {
  std::complex<double> sum = 0.0;
  // Sums the transform directly at hz, so the frequency need not fall on an FFT bin, at the cost
  // of a full pass over h per call.
  for (size_t i = 0; i < h.size(); ++i) sum += h[i] * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(i) / rate);
  return 20.0 * std::log10(std::abs(sum));
}

std::vector<double> ResponseExtremaHz(const Signal& h, double rate, double lo, double hi, bool peaks,
                                      double depthDb) {
  // The response on the grid, as a dip (a peak counts as a dip of its
  // negative).
  const double sign = peaks ? -1.0 : 1.0;
  auto dip = [&](double hz) { return sign * ResponseDb(h, rate, hz); };
  const double step = hi / 1000.0;
  std::vector<double> grid;
  for (double hz = lo; hz <= hi; hz += step) grid.push_back(dip(hz));
  std::vector<double> found;
  for (size_t i = 1; i + 1 < grid.size(); ++i) {
    // Strict on the left and loose on the right, so two equal lowest points count once. The ends
    // of the grid lack a neighbour and are not candidates.
    if (!(grid[i] < grid[i - 1] && grid[i] <= grid[i + 1])) continue;
    // It stands out from the highest point within ten grid steps each side.
    double around = grid[i];
    for (size_t j = (i > 10 ? i - 10 : 0); j < std::min(grid.size(), i + 11); ++j) around = std::max(around, grid[j]);
    if (around - grid[i] < depthDb) continue;
    // Golden-section search between the neighbours.
    double a = lo + (i - 1) * step, b = lo + (i + 1) * step;
    // Each pass keeps 0.618 of the bracket, so 30 leave about 5e-7 of it: with hi = 20000, 40 Hz
    // shrinks to about 0.00002 Hz.
    for (int k = 0; k < 30; ++k) {
      const double c = b - 0.618 * (b - a), d = a + 0.618 * (b - a);
      if (dip(c) < dip(d)) {
        b = d;
      } else {
        a = c;
      }
    }
    found.push_back(0.5 * (a + b));
  }
  return found;
}

// The engine value of slot parameter k of effect `id` for a normalised x,
// as the parameter mapping delivers it.
std::vector<double> SettledExtremaHz(DSPShell& block, double rate, double lo, double hi, bool peaks, double depthDb) {
  Settle(block, int64_t(rate) / 32 * 32);
  const Signal h = Render(block, Impulse(int64_t(rate * 0.1) / 32 * 32));
  return ResponseExtremaHz(h, rate, lo, hi, peaks, depthDb);
}

void ExpectExtremaKeepTheirHertz(const std::function<std::vector<double>(double rate)>& extremaAt, size_t fewest,
                                 double tolerance) {
  const std::vector<double> at44 = extremaAt(44100.0);
  ASSERT_GE(at44.size(), fewest);
  for (double rate : {48000.0, 88200.0, 96000.0, 192000.0}) {
    const std::vector<double> at = extremaAt(rate);
    // Entries are paired by position, so the counts must match before at44 is indexed. A failed
    // ASSERT leaves this function, not the calling test.
    ASSERT_EQ(at.size(), at44.size()) << rate;
    for (size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(at[i] / at44[i], 1.0, tolerance) << rate << " " << at44[i];
  }
}

double SlotValue(int32_t id, int32_t k, double x) {
  // x must lie in 0..1, as several cases index a table with it; b is the same position spread over
  // -1..1. An id or k without a rule of its own gets x back.
  const double b = 2.0 * x - 1.0;
  switch (id) {
    // For k = 1, x below 0.5 gives 10, from 0.5 on 100, and only x = 1 gives 1000.
    case 1: return k == 1 ? std::pow(10.0, std::trunc(2.0 * x) + 1.0) : k == 3 ? b : x;
    case 2: return k == 3 ? b : k == 4 ? x * x : x;
    case 3: return k == 2 ? std::round(7.0 * x) + 1.0 : k == 3 ? b : x;
    case 4: return k == 0 || k == 1 || k == 3 ? b : k == 2 ? 99.0 * x * x + 1.0 : x;
    case 5: return k <= 1 ? b : k == 2 ? 99.0 * x * x + 1.0 : x;
    case 6: {
      static const double kCurves[8] = {14, 7, 16, 9, 10, 11, 12, 13};
      return k == 0 ? kCurves[int(std::round(7.0 * x))] : k == 4 ? b : x;
    }
    case 15: case 17: case 19: case 21: case 24: {
      static const double kFilters[5] = {26, 0, 3, 6, 20};
      return k == 2 ? kFilters[int(std::round(4.0 * x))] : k == 3 ? b : x;
    }
    case 14: case 16: case 18: case 20: case 23: return k == 3 ? b : x;
    case 29: {
      static const double kModes[4] = {0, 3, 6, 7};
      return k == 2 ? b : k == 3 ? kModes[int(std::round(3.0 * x))] : x;
    }
    case 30: return k == 2 ? b : k == 3 ? (std::round(x) == 0.0 ? 16.0 : 19.0) : x;
    case 31: case 32: {
      static const double kTypes[4] = {0, 3, 6, 20};
      return k == 2 ? b : k == 3 ? kTypes[int(std::round(3.0 * x))] : x;
    }
    case 33: case 34: case 36: return k == 2 ? b : x;
    case 35: return k == 4 ? b : x;
    case 37:
      switch (k) {
        case 0: return std::exp(-50.0 * x * x * 0.1151292546497);
        case 1: return 9.0 * x * x * x + 1.0;
        case 2: return 199.0 * x * x + 1.0;
        case 3: return 980.0 * x + 20.0;
        default: return x;
      }
    case 56: return k == 3 ? std::round(5.0 * x) : x;
    case 57: return k == 1 || k == 3 ? std::round(3.0 * x) : x;
    default: return x;
  }
}

// The engine value of master parameter k of master choice c (1..7).
double MasterValue(int32_t c, int32_t k, double x, double rate) {
  // At x = 0, 0.5 and 1, g is -18, 0 and 18 and shelf about 0.355, 1 and 2.82.
  const double v = 100.0 * x, g = (v - 50.0) * 0.36, shelf = std::exp(g * 0.5 * 0.1151292546497);
  switch (c) {
    case 1: return k == 0 ? (x + 0.3) * 4.0 : k == 1 ? std::sqrt(v * 0.00999) + 0.0005 : k == 2 ? x : 1.0 - 0.768621786840241 * x;
    // Parameter 1 scales with the rate: x = 1 at 44100 gives 22050 here and 8820 for choice 3.
    case 2: return k == 0 ? 1.0 + 29.0 * x * x : k == 1 ? 5.0 * v * 0.001 * rate : k == 2 ? v * 0.0061568910657988 : std::pow(x, 0.1);
    case 3: return k == 0 ? 1.0 + 3.0 * x * x : k == 1 ? 2.0 * v * 0.001 * rate : k == 2 ? v * 0.0061568910657988 : 0.9 * std::pow(x, 0.1);
    case 4: return k == 0 || k == 3 ? shelf : k == 1 ? 500.0 + 4500.0 * x : x;
    case 5: return k == 1 || k == 3 ? 50.0 + 19950.0 * x : x;
    case 6: return k == 0 || k == 2 ? shelf : k == 1 ? 50.0 + 950.0 * x : 250.0 + 7250.0 * x;
    default: return k == 3 ? std::round(5.0 * x) : x;
  }
}

}  // namespace fxtest
