// Sine, cosine, sine-cosine, tanh and cosh entries at the current processor
// level beside a scalar libm loop over the same data, n = 32 and 1024.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "vector/math/vm_trig.h"

namespace {

std::vector<double> phases(size_t n, double lo, double hi) {
  std::vector<double> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = lo + (hi - lo) * static_cast<double>(i * 7919 % n) / n;
  return v;
}

template <VectorStatus (*F)(const double*, double*, int32_t)>
void vec(benchmark::State& st, double lo, double hi) {
  size_t n = static_cast<size_t>(st.range(0));
  auto in = phases(n, lo, hi);
  std::vector<double> out(n);
  for (auto _ : st) {
    F(in.data(), out.data(), static_cast<int32_t>(n));
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(n));
}

template <double (*F)(double)>
void libm(benchmark::State& st, double lo, double hi) {
  size_t n = static_cast<size_t>(st.range(0));
  auto in = phases(n, lo, hi);
  std::vector<double> out(n);
  for (auto _ : st) {
    for (size_t i = 0; i < n; ++i) out[i] = F(in[i]);
    benchmark::DoNotOptimize(out.data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(n));
}

void sinCosFast(benchmark::State& st) {
  size_t n = static_cast<size_t>(st.range(0));
  auto in = phases(n, 0, 6.283185307179586);
  std::vector<double> s(n), c(n);
  for (auto _ : st) {
    vpSinCosFastF64(in.data(), s.data(), c.data(), static_cast<int32_t>(n));
    benchmark::DoNotOptimize(c.data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(n));
}

double sinD(double x) { return std::sin(x); }
double cosD(double x) { return std::cos(x); }
double tanhD(double x) { return std::tanh(x); }
double coshD(double x) { return std::cosh(x); }

constexpr double kTwoPi = 6.283185307179586;
#define VEC_BENCH(name, F, lo, hi) \
  void name(benchmark::State& st) { vec<F>(st, lo, hi); } \
  BENCHMARK(name)->Arg(32)->Arg(1024);
#define LIBM_BENCH(name, F, lo, hi) \
  void name(benchmark::State& st) { libm<F>(st, lo, hi); } \
  BENCHMARK(name)->Arg(32)->Arg(1024);

LIBM_BENCH(sinLibm, sinD, 0.0, kTwoPi)
VEC_BENCH(sinMedium, vpSinMediumF64, 0.0, kTwoPi)
VEC_BENCH(sinFast, vpSinFastF64, 0.0, kTwoPi)
LIBM_BENCH(cosLibm, cosD, 0.0, kTwoPi)
VEC_BENCH(cosFast, vpCosFastF64, 0.0, kTwoPi)
BENCHMARK(sinCosFast)->Arg(32)->Arg(1024);
LIBM_BENCH(tanhLibm, tanhD, -5.0, 5.0)
VEC_BENCH(tanhFast, vpTanhFastF64, -5.0, 5.0)
LIBM_BENCH(coshLibm, coshD, -5.0, 5.0)
VEC_BENCH(coshHigh, vpCoshHighF64, -5.0, 5.0)

}  // namespace
