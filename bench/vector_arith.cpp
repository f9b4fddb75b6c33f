// Arithmetic, reductions and thresholds at processor level 4 beside two
// baselines measured in the same run: the plain scalar loop compiled without
// vectorisation ("Scalar") and the same loop left to the compiler's
// vectoriser for AVX2 ("AutoVec"). Compare the three rows of one function and
// size as ratios; n = 32 is the engine's block, 4096 a long vector.
#include <cmath>
#include <vector>

#include "bench/bench_kit.h"
#include "vector/frame/dispatch.h"
#include "vector/signal/arith.h"
#include "vector/signal/thresholds.h"

namespace {

// noinline keeps each loop a separate function, so these attributes apply to it and its caller's
// constants are not folded in. The resulting code needs a CPU with AVX2 and FMA.
#define VT_AUTOVEC __attribute__((noinline, optimize("O3", "tree-vectorize"), target("avx2,fma")))

// One scalar loop per function, instantiated twice with the two attributes.
#define VT_LOOPS(name, params, body)             \
  VT_SCALAR void name##Scalar params { body }   \
  VT_AUTOVEC void name##AutoVec params { body }

// The body is a macro argument, so a comma outside parentheses would split it. The pointers carry
// no restrict, so the vectorised form must stay correct for overlapping arrays. In the in-place
// loops the last array is both input and output: div computes y = y / x, with the divisor passed
// first. Comparisons decide the NaN cases: max keeps y when x is NaN, while clip replaces a NaN by
// the limit.
VT_LOOPS(add, (const double* a, const double* b, double* d, int n), for (int i = 0; i < n; ++i) d[i] = a[i] + b[i];)
VT_LOOPS(addConst, (const double* a, double* d, int n, double k), for (int i = 0; i < n; ++i) d[i] = a[i] + k;)
VT_LOOPS(mul, (const double* a, const double* b, double* d, int n), for (int i = 0; i < n; ++i) d[i] = a[i] * b[i];)
VT_LOOPS(mulF32, (const float* a, const float* b, float* d, int n), for (int i = 0; i < n; ++i) d[i] = a[i] * b[i];)
VT_LOOPS(mulConst, (const double* a, double* d, int n, double k), for (int i = 0; i < n; ++i) d[i] = a[i] * k;)
VT_LOOPS(mulAdd, (const double* a, const double* b, double* y, int n),
         for (int i = 0; i < n; ++i) y[i] = std::fma(a[i], b[i], y[i]);)
VT_LOOPS(abs, (const double* a, double* d, int n), for (int i = 0; i < n; ++i) d[i] = std::fabs(a[i]);)
VT_LOOPS(max, (const double* x, double* y, int n), for (int i = 0; i < n; ++i) y[i] = x[i] > y[i] ? x[i] : y[i];)
VT_LOOPS(div, (const double* x, double* y, int n), for (int i = 0; i < n; ++i) y[i] = y[i] / x[i];)
VT_LOOPS(constDiv, (const float* a, float* d, int n, float k), for (int i = 0; i < n; ++i) d[i] = k / a[i];)
VT_LOOPS(sqrt, (double* x, int n), for (int i = 0; i < n; ++i) x[i] = __builtin_sqrt(x[i]);)
VT_LOOPS(clip, (double* x, int n, double l), for (int i = 0; i < n; ++i) x[i] = x[i] < l ? x[i] : l;)

VT_SCALAR double meanScalar(const double* x, int n) {
  double s = 0;
  for (int i = 0; i < n; ++i) s += x[i];
  // An empty input would divide 0.0 by 0 and give NaN; the registered sizes are never empty.
  return s / n;
}
VT_AUTOVEC double meanAutoVec(const double* x, int n) {
  double s = 0;
  // Floating-point addition is not associative, so unless the build flags allow reassociation the
  // vectoriser has to keep this order of additions.
  for (int i = 0; i < n; ++i) s += x[i];
  return s / n;
}
VT_SCALAR double peakScalar(const double* x, int n) {
  double m = 0;
  // Starting from 0 makes the result 0 for an empty input. A NaN compares false and is skipped, so
  // -3, NaN, 2 gives 3.
  for (int i = 0; i < n; ++i) m = std::fabs(x[i]) > m ? std::fabs(x[i]) : m;
  return m;
}
VT_AUTOVEC double peakAutoVec(const double* x, int n) {
  double m = 0;
  for (int i = 0; i < n; ++i) m = std::fabs(x[i]) > m ? std::fabs(x[i]) : m;
  return m;
}

// Holds one set of arrays of n elements for a single benchmark run. a and fa start at 1 and grow,
// so they can serve as divisors without a zero check.
struct Data {
  explicit Data(int n) : a(n), b(n), y(n), fa(n), fb(n), fy(n) {
    for (int i = 0; i < n; ++i) {
      a[i] = 1.0 + 0.001 * i;
      b[i] = 2.0 - 0.0005 * i;
      y[i] = 0.5;
      fa[i] = 1.0f + 0.001f * i;
      fb[i] = 2.0f;
    }
  }
  std::vector<double> a, b, y;
  std::vector<float> fa, fb, fy;
};

enum Kind { kLevel4, kScalar, kAutoVec };

// Checks the processor before storing the level, so level 4 is never selected on a machine that
// lacks it. The store changes a global that is not restored afterwards. On false the caller must
// skip its timed loop.
bool useLevel4(benchmark::State& state) {
  if (!RequireLevel(state, HasLevel4())) return false;
  vp::gProcessorLevel.store(4);
  return true;
}

// Shared by the three rows of a function, so each gets freshly built data and the same float mode
// before timing starts. Fn is the lambda's own type, which lets the compiler inline the call.
template <class Fn>
void run(benchmark::State& state, Fn fn) {
  const int n = static_cast<int>(state.range(0));
  Data d(n);
  UseAudioFloatMode();
  // The arrays are not refilled between iterations, so an in-place kernel continues from its
  // previous result. Clip, for example, lowers y from 0.5 to 0.4 in the first iteration and finds
  // 0.4 from then on.
  for (auto _ : state) {
    fn(d, n);
    // Makes the compiler treat memory as read and written here, so the stores into the arrays are
    // kept and the inputs are loaded again in the next iteration.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// The three code arguments are pasted into the lambda bodies, so they must refer to the data as d
// and to the size as n. Commas in them must sit inside parentheses. Only the Level4 row goes
// through useLevel4.
#define VT_BENCH3(Name, lib, scalar, autovec)                                                   \
  void Name##_Level4(benchmark::State& s) {                                                     \
    if (useLevel4(s)) run(s, [](Data& d, int n) { lib; });                                      \
  }                                                                                             \
  void Name##_Scalar(benchmark::State& s) { run(s, [](Data& d, int n) { scalar; }); }           \
  void Name##_AutoVec(benchmark::State& s) { run(s, [](Data& d, int n) { autovec; }); }         \
  BENCHMARK(Name##_Level4)->Arg(32)->Arg(4096);                                                 \
  BENCHMARK(Name##_Scalar)->Arg(32)->Arg(4096);                                                 \
  BENCHMARK(Name##_AutoVec)->Arg(32)->Arg(4096);

// The three expressions of an entry must use the same arrays and constants for their ratio to mean
// anything. Entries that fill an array rely on the ClobberMemory in run; Mean and Peak return a
// single number and therefore pass it to DoNotOptimize.
VT_BENCH3(Add, vpAddF64(d.a.data(), d.b.data(), d.y.data(), n), addScalar(d.a.data(), d.b.data(), d.y.data(), n),
          addAutoVec(d.a.data(), d.b.data(), d.y.data(), n))
VT_BENCH3(AddConst, vpAddConstF64(d.a.data(), d.y.data(), n, 0.25), addConstScalar(d.a.data(), d.y.data(), n, 0.25),
          addConstAutoVec(d.a.data(), d.y.data(), n, 0.25))
VT_BENCH3(Mul, vpMulF64(d.a.data(), d.b.data(), d.y.data(), n), mulScalar(d.a.data(), d.b.data(), d.y.data(), n),
          mulAutoVec(d.a.data(), d.b.data(), d.y.data(), n))
VT_BENCH3(MulF32, vpMulF32(d.fa.data(), d.fb.data(), d.fy.data(), n),
          mulF32Scalar(d.fa.data(), d.fb.data(), d.fy.data(), n), mulF32AutoVec(d.fa.data(), d.fb.data(), d.fy.data(), n))
VT_BENCH3(MulConst, vpMulConstF64(d.a.data(), d.y.data(), n, 0.75), mulConstScalar(d.a.data(), d.y.data(), n, 0.75),
          mulConstAutoVec(d.a.data(), d.y.data(), n, 0.75))
VT_BENCH3(MulAdd, vpMulAddInPlaceF64(d.a.data(), d.b.data(), d.y.data(), n),
          mulAddScalar(d.a.data(), d.b.data(), d.y.data(), n), mulAddAutoVec(d.a.data(), d.b.data(), d.y.data(), n))
VT_BENCH3(Abs, vpAbsF64(d.a.data(), d.y.data(), n), absScalar(d.a.data(), d.y.data(), n),
          absAutoVec(d.a.data(), d.y.data(), n))
VT_BENCH3(Max, vpMaxInPlaceF64(d.a.data(), d.y.data(), n), maxScalar(d.a.data(), d.y.data(), n),
          maxAutoVec(d.a.data(), d.y.data(), n))
VT_BENCH3(Div, vpDivInPlaceF64(d.a.data(), d.y.data(), n), divScalar(d.a.data(), d.y.data(), n),
          divAutoVec(d.a.data(), d.y.data(), n))
VT_BENCH3(ConstDivF32, vpConstDivF32(d.fa.data(), d.fy.data(), n, 3.0f),
          constDivScalar(d.fa.data(), d.fy.data(), n, 3.0f), constDivAutoVec(d.fa.data(), d.fy.data(), n, 3.0f))
VT_BENCH3(Sqrt, vpSqrtInPlaceF64(d.b.data(), n), sqrtScalar(d.b.data(), n), sqrtAutoVec(d.b.data(), n))
VT_BENCH3(Clip, vpClipAboveInPlaceF64(d.y.data(), n, 0.4), clipScalar(d.y.data(), n, 0.4),
          clipAutoVec(d.y.data(), n, 0.4))
VT_BENCH3(Mean, double r; vpMeanF64(d.a.data(), n, &r); benchmark::DoNotOptimize(r),
          benchmark::DoNotOptimize(meanScalar(d.a.data(), n)), benchmark::DoNotOptimize(meanAutoVec(d.a.data(), n)))
VT_BENCH3(Peak, double r; vpPeakAbsF64(d.a.data(), n, &r); benchmark::DoNotOptimize(r),
          benchmark::DoNotOptimize(peakScalar(d.a.data(), n)), benchmark::DoNotOptimize(peakAutoVec(d.a.data(), n)))

}  // namespace
