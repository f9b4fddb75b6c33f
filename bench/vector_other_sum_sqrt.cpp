// Two kernels of the other sample types at the highest level that carries
// each, beside a plain scalar loop compiled without vectorisation that
// computes the same results, measured in the same run: the exact 16-bit
// sum (levels 0-1, so level 1) and the complex-double square root (level
// 4). n = 32 is the engine's block, 4096 a long vector.
#include <cstdint>
#include <vector>

#include "bench/bench_kit.h"
#include "vector/signal/other_types.h"

namespace {

VT_SCALAR double sumI16Scalar(const int16_t* x, int n) {
  int64_t s = 0;
  for (int i = 0; i < n; ++i) s += x[i];
  return static_cast<double>(s);
}

// The principal root by the same half-argument formula, one division per
// element.
VT_SCALAR void sqrtComplexScalar(const double* x, double* y, int n) {
  for (int i = 0; i < n; ++i) {
    const double a = x[2 * i] * 0.5, b = x[2 * i + 1] * 0.5;
    const double m = __builtin_sqrt(a * a + b * b);
    const double t = __builtin_sqrt(__builtin_fabs(a) + m);
    const double u = __builtin_fabs(b) / (t == 0.0 ? 1.0 : t);
    const bool negative = a < 0.0;
    y[2 * i] = negative ? u : t;
    y[2 * i + 1] = __builtin_copysign(negative ? t : u, b);
  }
}

std::vector<int16_t> samples(int n) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<int16_t>(i * 7919 - 16000);
  return v;
}

std::vector<double> complexSamples(int n) {
  std::vector<double> v(2 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[2 * i] = -2.0 + 0.003 * i, v[2 * i + 1] = 1.5 - 0.002 * i;
  return v;
}

void SumI16_Level1(benchmark::State& state) {
  __builtin_cpu_init();
  if (!RequireLevel(state, __builtin_cpu_supports("sse4.2"))) return;
  UseAudioFloatMode();
  const int n = static_cast<int>(state.range(0));
  const auto x = samples(n);
  double r = 0;
  for (auto _ : state) {
    vp::l1::vpSumI16Kernel(x.data(), n, &r);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void SumI16_Scalar(benchmark::State& state) {
  UseAudioFloatMode();
  const int n = static_cast<int>(state.range(0));
  const auto x = samples(n);
  for (auto _ : state) benchmark::DoNotOptimize(sumI16Scalar(x.data(), n));
  state.SetItemsProcessed(state.iterations() * n);
}

void SqrtComplexF64_Level4(benchmark::State& state) {
  if (!RequireLevel(state, HasLevel4())) return;
  UseAudioFloatMode();
  const int n = static_cast<int>(state.range(0));
  const auto x = complexSamples(n);
  std::vector<double> y(x.size());
  for (auto _ : state) {
    vp::l4::vpSqrtComplexF64Kernel(x.data(), y.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void SqrtComplexF64_Scalar(benchmark::State& state) {
  UseAudioFloatMode();
  const int n = static_cast<int>(state.range(0));
  const auto x = complexSamples(n);
  std::vector<double> y(x.size());
  for (auto _ : state) {
    sqrtComplexScalar(x.data(), y.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(SumI16_Level1)->Arg(32)->Arg(4096);
BENCHMARK(SumI16_Scalar)->Arg(32)->Arg(4096);
BENCHMARK(SqrtComplexF64_Level4)->Arg(32)->Arg(4096);
BENCHMARK(SqrtComplexF64_Scalar)->Arg(32)->Arg(4096);

}  // namespace
