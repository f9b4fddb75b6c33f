#include "effect_test_util.h"

#include <fftw3.h>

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

void Settle(DSPShell& block, int64_t n) {
  Signal silence(n, 0.0), a, b;
  RenderStereo(block, silence, silence, &a, &b);
}

Spectrum Analyse(const Signal& x, double rate) {
  const int n = int(x.size());
  std::vector<double> in(n);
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
  for (size_t i = 0; i < h.size(); ++i) sum += h[i] * std::polar(1.0, -2.0 * std::numbers::pi * hz * double(i) / rate);
  return 20.0 * std::log10(std::abs(sum));
}

}  // namespace fxtest
