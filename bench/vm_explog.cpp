// Reciprocal, logarithm, exponential, square-root and power entries against
// a scalar libm loop over the same data, at n = 32 and 1024 (compare the
// ratios within a run). The square root and the power run the variant of
// the processor level chosen at start-up.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "vector/frame/dispatch.h"
#include "vector/math/vm_exp_log.h"
#include "vector/math/vm_level_entries.h"
#include "vector/math/vm_recip.h"

namespace {
std::vector<double> data(size_t n, double lo, double hi) {
  std::mt19937_64 g(1);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(n);
  for (auto& x : v) x = d(g);
  return v;
}

template <class F>
void run(benchmark::State& st, double lo, double hi, F f) {
  auto src = data(st.range(0), lo, hi);
  std::vector<double> dst(src.size());
  for (auto _ : st) {
    f(src.data(), dst.data(), static_cast<int32_t>(src.size()));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

void LnHigh(benchmark::State& s) { run(s, 1e-3, 1e3, vpLnHighF64); }
void LnLibm(benchmark::State& s) {
  run(s, 1e-3, 1e3, [](const double* a, double* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) b[i] = std::log(a[i]);
  });
}
void ExpFast(benchmark::State& s) { run(s, -50, 50, vpExpFastF64); }
void ExpLibm(benchmark::State& s) {
  run(s, -50, 50, [](const double* a, double* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) b[i] = std::exp(a[i]);
  });
}
void RecipHigh(benchmark::State& s) { run(s, 0.1, 10, vpRecipHighF64); }
void RecipFast(benchmark::State& s) { run(s, 0.1, 10, vpRecipFastF64); }
void RecipScalar(benchmark::State& s) {
  run(s, 0.1, 10, [](const double* a, double* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) b[i] = 1.0 / a[i];
  });
}
void SqrtHigh(benchmark::State& s) {
  run(s, 1e-3, 1e3, [](const double* a, double* b, int32_t n) { return VP_CALL(vpSqrtHighF64, a, b, n); });
}
void SqrtLibm(benchmark::State& s) {
  run(s, 1e-3, 1e3, [](const double* a, double* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) b[i] = std::sqrt(a[i]);
  });
}
constexpr double kExponent = 0.37;
void PowHigh(benchmark::State& s) {
  run(s, 1e-3, 1e3, [](const double* a, double* b, int32_t n) {
    return VP_CALL(vpPowConstHighF64, a, kExponent, b, n);
  });
}
void PowLibm(benchmark::State& s) {
  run(s, 1e-3, 1e3, [](const double* a, double* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i) b[i] = std::pow(a[i], kExponent);
  });
}
}  // namespace

BENCHMARK(LnLibm)->Arg(32)->Arg(1024);
BENCHMARK(LnHigh)->Arg(32)->Arg(1024);
BENCHMARK(ExpLibm)->Arg(32)->Arg(1024);
BENCHMARK(ExpFast)->Arg(32)->Arg(1024);
BENCHMARK(RecipScalar)->Arg(32)->Arg(1024);
BENCHMARK(RecipHigh)->Arg(32)->Arg(1024);
BENCHMARK(RecipFast)->Arg(32)->Arg(1024);
BENCHMARK(SqrtLibm)->Arg(32)->Arg(1024);
BENCHMARK(SqrtHigh)->Arg(32)->Arg(1024);
BENCHMARK(PowLibm)->Arg(32)->Arg(1024);
BENCHMARK(PowHigh)->Arg(32)->Arg(1024);
