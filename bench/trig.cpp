// Sine, cosine, sine-cosine, tanh, cosh and sinh entries at the current
// processor level beside a scalar libm loop over the same data, n = 32 and
// 1024. The High sine-cosine and sinh have no dispatcher: the current
// level's own is called. Where the open vector-math library is present its
// 512-bit functions of matching accuracy (1.0 ulp for High/Medium, 3.5 ulp
// for Fast) run over the same arrays as a second reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/open_vm.h"
#include "vector/frame/dispatch.h"
#include "vector/math/vm_trig.h"

namespace {

// Builds n inputs from lo upwards in a scattered order that is the same on each call, so rows
// given the same n and range read identical data. For the sizes used here hi itself is not
// reached.
std::vector<double> phases(size_t n, double lo, double hi) {
  std::vector<double> v(n);
  // 7919 is odd, so for a power-of-two n the products modulo n visit each grid index once. With n
  // = 32 the step is 7919 % 32 = 15: the indices run 0, 15, 30, 13 and so on, and i = 1 gives lo +
  // (hi - lo) * 15 / 32.
  for (size_t i = 0; i < n; ++i) v[i] = lo + (hi - lo) * static_cast<double>(i * 7919 % n) / n;
  return v;
}

// F is a template argument rather than a runtime pointer, so each kernel gets its own
// instantiation. The arrays are filled before the timed loop, which leaves only the call and the
// barrier inside it.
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
    // The loop above is plain visible code; without this use of the output the compiler could drop
    // it as dead.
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

template <VectorStatus (*F)(const double*, double*, double*, int32_t)>
void vec2(benchmark::State& st, double lo, double hi) {
  size_t n = static_cast<size_t>(st.range(0));
  auto in = phases(n, lo, hi);
  std::vector<double> s(n), c(n);
  for (auto _ : st) {
    F(in.data(), s.data(), c.data(), static_cast<int32_t>(n));
    benchmark::DoNotOptimize(c.data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(n));
}

// Takes its angles from the same interval as sinCosHigh, not the full turn of sinCosFast, so its
// row pairs with the former.
void sinCosLibm(benchmark::State& st) {
  size_t n = static_cast<size_t>(st.range(0));
  auto in = phases(n, 1.5707963267948966, 4.71238898038469);
  std::vector<double> s(n), c(n);
  for (auto _ : st) {
    for (size_t i = 0; i < n; ++i) {
      s[i] = std::sin(in[i]);
      c[i] = std::cos(in[i]);
    }
    benchmark::DoNotOptimize(c.data());
  }
  st.SetItemsProcessed(st.iterations() * static_cast<int64_t>(n));
}

// The level is read and the table indexed on each call, so that small cost is part of the timing.
// currentLevel() must lie in 0 to 4, the table's five entries.
VectorStatus sinCosHighLevel(const double* src, double* s, double* c, int32_t n) {
  static constexpr decltype(&vp::l0::vpSinCosHighF64) table[5] = VP_LEVELS(vpSinCosHighF64);
  return table[vp::currentLevel()](src, s, c, n);
}
VectorStatus sinhHighLevel(const double* src, double* dst, int32_t n) {
  static constexpr decltype(&vp::l0::vpSinhHighF64) table[5] = VP_LEVELS(vpSinhHighF64);
  return table[vp::currentLevel()](src, dst, n);
}

// These wrappers give the overloaded std functions one plain double signature, which libm can take
// as its template argument.
double sinD(double x) { return std::sin(x); }
double cosD(double x) { return std::cos(x); }
double tanhD(double x) { return std::tanh(x); }
double coshD(double x) { return std::cosh(x); }
double sinhD(double x) { return std::sinh(x); }

constexpr double kTwoPi = 6.283185307179586;
// Defines the function and registers it; the two Arg values arrive as st.range(0), the element
// count.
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
// The grid over [-5, 5) includes both signs and exactly 0: with n = 32 the index 16 gives -5 + 10
// * 16 / 32.
LIBM_BENCH(tanhLibm, tanhD, -5.0, 5.0)
VEC_BENCH(tanhFast, vpTanhFastF64, -5.0, 5.0)
LIBM_BENCH(coshLibm, coshD, -5.0, 5.0)
VEC_BENCH(coshHigh, vpCoshHighF64, -5.0, 5.0)
LIBM_BENCH(sinhLibm, sinhD, -5.0, 5.0)
VEC_BENCH(sinhHigh, sinhHighLevel, -5.0, 5.0)
// The IIR designs' angles lie in (pi/2, 3pi/2).
BENCHMARK(sinCosLibm)->Arg(32)->Arg(1024);
void sinCosHigh(benchmark::State& st) { vec2<sinCosHighLevel>(st, 1.5707963267948966, 4.71238898038469); }
BENCHMARK(sinCosHigh)->Arg(32)->Arg(1024);

#if VT_HAVE_SLEEF
// Built for 512-bit vectors so that the library loops inline here.
#pragma GCC push_options
#pragma GCC target("avx512f")

#define SLEEF_BENCH(name, F, lo, hi) \
  void name(benchmark::State& st) { open_vm::run<F>(st, phases(st.range(0), lo, hi)); } \
  BENCHMARK(name)->Arg(32)->Arg(1024);
#define SLEEF2_BENCH(name, F, lo, hi) \
  void name(benchmark::State& st) { open_vm::run2<F>(st, phases(st.range(0), lo, hi)); } \
  BENCHMARK(name)->Arg(32)->Arg(1024);

// Each row repeats the interval of the row it is compared with, so both see the same inputs.
SLEEF_BENCH(sinMediumSleef, Sleef_sind8_u10avx512f, 0.0, kTwoPi)
SLEEF_BENCH(sinFastSleef, Sleef_sind8_u35avx512f, 0.0, kTwoPi)
SLEEF_BENCH(cosFastSleef, Sleef_cosd8_u35avx512f, 0.0, kTwoPi)
SLEEF2_BENCH(sinCosFastSleef, Sleef_sincosd8_u35avx512f, 0.0, kTwoPi)
SLEEF_BENCH(tanhFastSleef, Sleef_tanhd8_u35avx512f, -5.0, 5.0)
SLEEF_BENCH(coshHighSleef, Sleef_coshd8_u10avx512f, -5.0, 5.0)
SLEEF_BENCH(sinhHighSleef, Sleef_sinhd8_u10avx512f, -5.0, 5.0)
SLEEF2_BENCH(sinCosHighSleef, Sleef_sincosd8_u10avx512f, 1.5707963267948966, 4.71238898038469)

#pragma GCC pop_options
#endif

}  // namespace
