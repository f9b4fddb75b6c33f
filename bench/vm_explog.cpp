// Reciprocal, logarithm, exponential, square-root, cube-root, power,
// truncation and split kernels against a scalar libm loop over the same
// data, at n = 32 and 1024 (compare the ratios within a run). Everything
// runs the variant of the processor level chosen at start-up (shown as the
// label): entries where they exist, the other modes through the level's
// function table. Where the open vector-math library is present its 512-bit
// functions of matching accuracy (1.0 ulp for High/Medium, 3.5 ulp for Fast
// where it has one) run over the same arrays as a second reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "bench/open_vm.h"
#include "vector/frame/dispatch.h"
#include "vector/math/vm_exp_log.h"
#include "vector/math/vm_level_entries.h"
#include "vector/math/vm_recip.h"
#include "vector/math/vm_records.h"

namespace {
using vp::VmAccuracy;
using K = vp::VmFunctionKind;

// The generator is seeded with 1 on each call, so two benchmarks given the same n, lo and hi get
// identical values. A kernel and its libm row therefore work on the same input.
std::vector<double> data(size_t n, double lo, double hi) {
  std::mt19937_64 g(1);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(n);
  for (auto& x : v) x = d(g);
  return v;
}

// Calls f as f(source, destination, count) once per iteration, from one array into another, and
// ignores what it returns. The input is drawn and the output allocated before the loop, so neither
// is timed.
template <class F>
void run(benchmark::State& st, double lo, double hi, F f) {
  auto src = data(st.range(0), lo, hi);
  std::vector<double> dst(src.size());
  for (auto _ : st) {
    f(src.data(), dst.data(), static_cast<int32_t>(src.size()));
    // Letting the pointer escape and then clobbering memory makes the stores to dst count as
    // observed. Without the pair the compiler could drop the libm loops, whose results nothing
    // reads.
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  // Counts elements rather than calls, so the rates at 32 and 1024 can be compared directly.
  st.SetItemsProcessed(st.iterations() * st.range(0));
}

// Our kernels are labelled with the level they ran at.
template <class F>
void ours(benchmark::State& st, double lo, double hi, F f) {
  st.SetLabel("level " + std::to_string(vp::currentLevel()));
  run(st, lo, hi, f);
}

// Picks the table by the level in force at the moment of the call, which has to be 0 to 4 to stay
// inside the array.
const vp::VmFunctionRecord& record(K kind) {
  static constexpr const vp::VmFunctionTable* tables[5] = VP_LEVELS(kVmFunctionTable);
  return (*tables[vp::currentLevel()])[kind];
}
// Fits only kinds whose kernel takes source, destination and count. PowConst also takes an
// exponent and goes through powMode instead.
vp::VmUnaryKernel unary(K kind, VmAccuracy a) {
  return record(kind).kernelAs<vp::VmUnaryKernel>(a);
}

// The expression is pasted into the loop body, so it must be written in terms of a and i. The
// lambda captures nothing, so anything else it names has to be a constant at namespace scope, such
// as kExponent.
#define LIBM_LOOP(expr) \
  [](const double* a, double* b, int32_t n) { for (int32_t i = 0; i < n; ++i) b[i] = (expr); }

// Strictly positive, so the logarithm, and the square root and power that share the range, stay
// finite and real. The draw is uniform, not logarithmic: only about one value in a thousand falls
// below 1.
constexpr double kLnLo = 1e-3, kLnHi = 1e3;
void LnLibm(benchmark::State& s) { run(s, kLnLo, kLnHi, LIBM_LOOP(std::log(a[i]))); }
void LnHigh(benchmark::State& s) { ours(s, kLnLo, kLnHi, vpLnHighF64); }
// The table lookup is an argument of ours, so it is done before the timed loop starts.
void LnMedium(benchmark::State& s) { ours(s, kLnLo, kLnHi, unary(K::Ln, VmAccuracy::Medium)); }
void LnFast(benchmark::State& s) { ours(s, kLnLo, kLnHi, unary(K::Ln, VmAccuracy::Fast)); }

// The results run from about 2e-22 to 5e21, far from overflow and from subnormal numbers, so the
// rows measure the ordinary path.
constexpr double kExpLo = -50, kExpHi = 50;
void ExpLibm(benchmark::State& s) { run(s, kExpLo, kExpHi, LIBM_LOOP(std::exp(a[i]))); }
void ExpHigh(benchmark::State& s) { ours(s, kExpLo, kExpHi, unary(K::Exp, VmAccuracy::High)); }
void ExpMedium(benchmark::State& s) { ours(s, kExpLo, kExpHi, unary(K::Exp, VmAccuracy::Medium)); }
void ExpFast(benchmark::State& s) { ours(s, kExpLo, kExpHi, vpExpFastF64); }

// The range keeps away from zero, and its reciprocals fall between 0.1 and 10 again.
void RecipScalar(benchmark::State& s) { run(s, 0.1, 10, LIBM_LOOP(1.0 / a[i])); }
void RecipHigh(benchmark::State& s) { ours(s, 0.1, 10, vpRecipHighF64); }
void RecipFast(benchmark::State& s) { ours(s, 0.1, 10, vpRecipFastF64); }

void SqrtLibm(benchmark::State& s) { run(s, kLnLo, kLnHi, LIBM_LOOP(std::sqrt(a[i]))); }
void SqrtHigh(benchmark::State& s) {
  ours(s, kLnLo, kLnHi,
       [](const double* a, double* b, int32_t n) { return VP_CALL(vpSqrtHighF64, a, b, n); });
}
void SqrtMedium(benchmark::State& s) { ours(s, kLnLo, kLnHi, unary(K::Sqrt, VmAccuracy::Medium)); }
void SqrtFast(benchmark::State& s) { ours(s, kLnLo, kLnHi, unary(K::Sqrt, VmAccuracy::Fast)); }

// Symmetric about zero, so about half the inputs are negative, which a cube root accepts; the
// results lie between -10 and 10.
constexpr double kCbrtLo = -1e3, kCbrtHi = 1e3;
void CbrtLibm(benchmark::State& s) { run(s, kCbrtLo, kCbrtHi, LIBM_LOOP(std::cbrt(a[i]))); }
void CbrtHigh(benchmark::State& s) { ours(s, kCbrtLo, kCbrtHi, unary(K::Cbrt, VmAccuracy::High)); }
void CbrtMedium(benchmark::State& s) {
  ours(s, kCbrtLo, kCbrtHi, unary(K::Cbrt, VmAccuracy::Medium));
}
void CbrtFast(benchmark::State& s) { ours(s, kCbrtLo, kCbrtHi, unary(K::Cbrt, VmAccuracy::Fast)); }

// Not a whole number, so the base has to be positive: std::pow returns NaN for a negative one.
// Over the logarithm's range the results go from about 0.08 to 12.9.
constexpr double kExponent = 0.37;
void PowLibm(benchmark::State& s) { run(s, kLnLo, kLnHi, LIBM_LOOP(std::pow(a[i], kExponent))); }
void PowHigh(benchmark::State& s) {
  ours(s, kLnLo, kLnHi, [](const double* a, double* b, int32_t n) {
    return VP_CALL(vpPowConstHighF64, a, kExponent, b, n);
  });
}
template <VmAccuracy A>
void powMode(benchmark::State& s) {
  // Fetched once, ahead of the timing. The kernel takes the exponent between source and
  // destination, so the lambda below adapts it to the three arguments that run passes.
  auto k = record(K::PowConst).kernelAs<vp::VmPowConstKernel>(A);
  ours(s, kLnLo, kLnHi,
       [k](const double* a, double* b, int32_t n) { return k(a, kExponent, b, n); });
}
void PowMedium(benchmark::State& s) { powMode<VmAccuracy::Medium>(s); }
void PowFast(benchmark::State& s) { powMode<VmAccuracy::Fast>(s); }

// Small enough for doubles to keep many fraction bits, so there is nearly always something to cut
// off. Both signs occur, and truncation goes towards zero: -2.5 becomes -2, not -3.
constexpr double kTruncLo = -1e6, kTruncHi = 1e6;
void TruncLibm(benchmark::State& s) { run(s, kTruncLo, kTruncHi, LIBM_LOOP(std::trunc(a[i]))); }
void Trunc(benchmark::State& s) { ours(s, kTruncLo, kTruncHi, vpTruncF64); }

// Whole parts and fractions go to separate arrays.
void SplitLibm(benchmark::State& s) {
  // Two outputs do not fit the one destination that run provides, so the loop is written out here
  // and in Split.
  auto src = data(s.range(0), kTruncLo, kTruncHi);
  std::vector<double> whole(src.size()), frac(src.size());
  for (auto _ : s) {
    // std::modf returns the fraction and stores the whole part, both with the sign of the input:
    // -2.75 gives -2 and -0.75.
    for (size_t i = 0; i < src.size(); ++i) frac[i] = std::modf(src[i], &whole[i]);
    benchmark::DoNotOptimize(frac.data());
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations() * s.range(0));
}
// Bypasses ours as well, so it sets the level label itself.
void Split(benchmark::State& s) {
  s.SetLabel("level " + std::to_string(vp::currentLevel()));
  auto src = data(s.range(0), kTruncLo, kTruncHi);
  std::vector<double> whole(src.size()), frac(src.size());
  for (auto _ : s) {
    // The whole parts come before the fractions. Both are plain double pointers, so swapping them
    // would still compile.
    vpSplitIntFracF64(src.data(), whole.data(), frac.data(), static_cast<int32_t>(src.size()));
    benchmark::DoNotOptimize(frac.data());
    benchmark::ClobberMemory();
  }
  s.SetItemsProcessed(s.iterations() * s.range(0));
}
}  // namespace

// The argument reaches the function as state.range(0) and ends up in the row's name, as in
// LnLibm/32. At 32 elements the fixed cost of a call weighs far more than at 1024.
BENCHMARK(LnLibm)->Arg(32)->Arg(1024);
BENCHMARK(LnHigh)->Arg(32)->Arg(1024);
BENCHMARK(LnMedium)->Arg(32)->Arg(1024);
BENCHMARK(LnFast)->Arg(32)->Arg(1024);
BENCHMARK(ExpLibm)->Arg(32)->Arg(1024);
BENCHMARK(ExpHigh)->Arg(32)->Arg(1024);
BENCHMARK(ExpMedium)->Arg(32)->Arg(1024);
BENCHMARK(ExpFast)->Arg(32)->Arg(1024);
BENCHMARK(RecipScalar)->Arg(32)->Arg(1024);
BENCHMARK(RecipHigh)->Arg(32)->Arg(1024);
BENCHMARK(RecipFast)->Arg(32)->Arg(1024);
BENCHMARK(SqrtLibm)->Arg(32)->Arg(1024);
BENCHMARK(SqrtHigh)->Arg(32)->Arg(1024);
BENCHMARK(SqrtMedium)->Arg(32)->Arg(1024);
BENCHMARK(SqrtFast)->Arg(32)->Arg(1024);
BENCHMARK(CbrtLibm)->Arg(32)->Arg(1024);
BENCHMARK(CbrtHigh)->Arg(32)->Arg(1024);
BENCHMARK(CbrtMedium)->Arg(32)->Arg(1024);
BENCHMARK(CbrtFast)->Arg(32)->Arg(1024);
BENCHMARK(PowLibm)->Arg(32)->Arg(1024);
BENCHMARK(PowHigh)->Arg(32)->Arg(1024);
BENCHMARK(PowMedium)->Arg(32)->Arg(1024);
BENCHMARK(PowFast)->Arg(32)->Arg(1024);
BENCHMARK(TruncLibm)->Arg(32)->Arg(1024);
BENCHMARK(Trunc)->Arg(32)->Arg(1024);
BENCHMARK(SplitLibm)->Arg(32)->Arg(1024);
BENCHMARK(Split)->Arg(32)->Arg(1024);

#if VT_HAVE_SLEEF
// Built for 512-bit vectors so that the library loops inline here. The
// library has no 3.5-ulp exponential or power: their Fast rows use the
// 1.0-ulp functions. Its square root comes as 0.5 and 3.5 ulp.
#pragma GCC push_options
#pragma GCC target("avx512f")
namespace {
// Spreads the exponent over all eight lanes and gives the two-argument power the one-argument
// shape that SLEEF_BENCH needs. It is a named function because it is passed as a template
// argument.
__m512d powU10(__m512d x) { return Sleef_powd8_u10avx512f(x, _mm512_set1_pd(kExponent)); }

// Defines the benchmark and registers it in one go. It draws its input through the same data
// function, so with equal bounds and size it sees the same values as the rows above.
#define SLEEF_BENCH(name, F, lo, hi) \
  void name(benchmark::State& st) { open_vm::run<F>(st, data(st.range(0), lo, hi)); } \
  BENCHMARK(name)->Arg(32)->Arg(1024);
// The same for functions that yield two results per input, through run2.
#define SLEEF2_BENCH(name, F, lo, hi) \
  void name(benchmark::State& st) { open_vm::run2<F>(st, data(st.range(0), lo, hi)); } \
  BENCHMARK(name)->Arg(32)->Arg(1024);

// Each row needs the bounds of the kernel it is read against: LnHighSleef/1024 compares with
// LnHigh/1024 only because both use kLnLo and kLnHi.
SLEEF_BENCH(LnHighSleef, Sleef_logd8_u10avx512f, kLnLo, kLnHi)
SLEEF_BENCH(LnFastSleef, Sleef_logd8_u35avx512f, kLnLo, kLnHi)
SLEEF_BENCH(ExpHighSleef, Sleef_expd8_u10avx512f, kExpLo, kExpHi)
SLEEF_BENCH(SqrtHighSleef, Sleef_sqrtd8_u05avx512f, kLnLo, kLnHi)
SLEEF_BENCH(SqrtFastSleef, Sleef_sqrtd8_u35avx512f, kLnLo, kLnHi)
SLEEF_BENCH(CbrtHighSleef, Sleef_cbrtd8_u10avx512f, kCbrtLo, kCbrtHi)
SLEEF_BENCH(CbrtFastSleef, Sleef_cbrtd8_u35avx512f, kCbrtLo, kCbrtHi)
SLEEF_BENCH(PowHighSleef, powU10, kLnLo, kLnHi)
SLEEF_BENCH(TruncSleef, Sleef_truncd8_avx512f, kTruncLo, kTruncHi)
SLEEF2_BENCH(SplitSleef, Sleef_modfd8_avx512f, kTruncLo, kTruncHi)
}  // namespace
#pragma GCC pop_options
#endif
