// IIR kernels for other sample types, each beside a plain scalar loop that
// computes the same filter, compiled without vectorisation and measured in
// the same run: compare each kernel's row with its "Scalar" row as a ratio.
// Block kernels run at the highest level the machine has, the per-sample
// steps at the highest level that carries them (1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "bench/bench_kit.h"
#include "vector/frame/dispatch.h"
#include "vector/signal/iir_other_builders.h"
#include "vector/signal/iir_other_types.h"

namespace {

namespace build = vp::iirbuild;
using Cplx = std::complex<double>;

int blockLevel() { return vp::currentLevel(); }
// The per-sample table is built for levels 0 and 1 only, so the index is capped: a level-4 machine
// gets 1.
int stepLevel() { return std::min(vp::currentLevel(), 1); }

// An array of n elements whose first one, p, sits on a 64-byte boundary. p points into this
// object's own store, so a member-wise copy would still point at the original's memory.
template <class T>
struct Aligned {
  std::vector<T> store;
  T* p;
  // The spare elements cover the largest shift, 63 bytes: for double, 64 / 8 + 1 = 9 of them give
  // 72 bytes. When T is larger than 64 bytes, the one extra element is enough.
  explicit Aligned(size_t n) : store(n + 64 / sizeof(T) + 1) {
    uintptr_t a = reinterpret_cast<uintptr_t>(store.data());
    // Rounds up to the next multiple of 64: an address ending in 0x10 moves to 0x40, and one
    // already on the boundary stays.
    p = reinterpret_cast<T*>((a + 63) & ~uintptr_t{63});
  }
};

// Order-4 real filter: b0..b4, a0..a4.
const double kTaps4[10] = {0.05, 0.12, 0.18, 0.12, 0.05, 1.0, -1.2, 0.9, -0.35, 0.06};

// ---- float block pair -----------------------------------------------------------

// Direct form I over float samples, double arithmetic, float out.
VT_SCALAR void plainF32Filter(const float* x, float* y, int n, const double* b, const double* c,
                              double* xh, double* yh) {
  for (int i = 0; i < n; ++i) {
    const double xi = x[i];
    double s = b[0] * xi + b[1] * xh[0] + b[2] * xh[1] + b[3] * xh[2] + b[4] * xh[3];
    // Added, not subtracted, because the caller passes the feedback coefficients already negated.
    // c[0] is not read.
    s += c[1] * yh[0] + c[2] * yh[1] + c[3] * yh[2] + c[4] * yh[3];
    // Index 0 is the newest sample. The shift starts at the oldest, or one value would be copied
    // through the whole history.
    xh[3] = xh[2], xh[2] = xh[1], xh[1] = xh[0], xh[0] = xi;
    // The history keeps the double result; only the sample written to y is rounded to float.
    yh[3] = yh[2], yh[2] = yh[1], yh[1] = yh[0], yh[0] = s;
    y[i] = static_cast<float>(s);
  }
}

void BM_F32BlockPair(benchmark::State& state) {
  const int64_t n = state.range(0);
  const int N = 4;
  const auto in = VP_LEVEL_TABLE(0, 4, vpIirF32InKernel)[blockLevel()];
  const auto out = VP_LEVEL_TABLE(0, 4, vpIirF32OutKernel)[blockLevel()];
  // outs has N extra places in front for the previous block's last outputs, which the recursion
  // needs for its first samples.
  Aligned<double> pairs(2 * N + 2), table(4 * N + 12), work(n), outs(N + n);
  build::numeratorPairs(kTaps4, N, pairs.p);
  build::recursionTable(kTaps4, N, table.p);
  std::vector<float> x(N + n), y(N + n);
  for (int64_t i = 0; i < N + n; ++i) x[i] = static_cast<float>(std::sin(0.01 * i));
  std::fill(outs.p, outs.p + N + n, 0.0);
  for (auto _ : state) {
    // The filter takes two passes: this one puts the feed-forward sums in work, and the next runs
    // the feedback over them and writes the float output.
    in(x.data(), work.p, n, pairs.p, N);
    out(work.p, outs.p, n, table.p, N, y.data());
    std::copy(outs.p + n, outs.p + n + N, outs.p);  // the next block's history
    benchmark::DoNotOptimize(y.data());
  }
  state.SetLabel("level " + std::to_string(blockLevel()));
}
BENCHMARK(BM_F32BlockPair)->Arg(32)->Arg(4096);

void BM_F32BlockPairScalar(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  double b[5], c[5], xh[4] = {}, yh[4] = {};
  // Both coefficient sets are divided by a0, kTaps4[5], and the feedback ones also change sign: a1
  // = -1.2 becomes c[1] = 1.2, and a2 = 0.9 becomes c[2] = -0.9.
  for (int k = 0; k <= 4; ++k) b[k] = kTaps4[k] / kTaps4[5];
  for (int k = 1; k <= 4; ++k) c[k] = -kTaps4[5 + k] / kTaps4[5];
  std::vector<float> x(n), y(n);
  for (int i = 0; i < n; ++i) x[i] = static_cast<float>(std::sin(0.01 * i));
  for (auto _ : state) {
    plainF32Filter(x.data(), y.data(), n, b, c, xh, yh);
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_F32BlockPairScalar)->Arg(32)->Arg(4096);

// ---- complex F64 passes ----------------------------------------------------------

struct ComplexFilter4 {
  Aligned<ExpandedComplexTap> num{5};
  Aligned<FeedbackTapBlock> fb{4};
  Cplx c[5], a[4];
  ComplexFilter4() {
    for (int k = 0; k <= 4; ++k) c[k] = Cplx(0.1 * (k + 1), -0.05 * k);
    // All four poles lie inside the unit circle, the largest at a magnitude of about 0.63, so the
    // recursion stays bounded however many blocks are run.
    const Cplx poles[4] = {{0.5, 0.3}, {0.5, -0.3}, {-0.2, 0.6}, {0.4, 0.1}};
    // a_k from the product of (1 - p z^-1), negated: y[n] = t[n] + sum a_k y[n-k].
    Cplx poly[5] = {1.0, 0.0, 0.0, 0.0, 0.0};
    // Multiplies in one factor at a time. k runs downwards so that poly[k - 1] still holds its
    // value from before this factor. After the first two poles, poly[1] is -1.0 and poly[2] is
    // 0.34.
    for (const Cplx& p : poles)
      for (int k = 4; k >= 1; --k) poly[k] -= p * poly[k - 1];
    for (int k = 1; k <= 4; ++k) a[k - 1] = -poly[k];
    build::numeratorTaps(c, 4, num.p);
    build::feedbackBlocks(a, 4, fb.p);
  }
};

std::vector<ComplexF64> complexSignal(size_t n) {
  std::vector<ComplexF64> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = {std::sin(0.01 * i), std::cos(0.013 * i)};
  return x;
}

// x starts with four samples of history, so it must hold n + 4 values and t[i] belongs to x[i +
// 4]. For i = 0, the taps read x[4] back to x[0].
VT_SCALAR void plainComplexNumerator(const ComplexF64* x, ComplexF64* t, int64_t n, const Cplx* c) {
  for (int64_t i = 0; i < n; ++i) {
    double re = 0, im = 0;
    for (int k = 0; k <= 4; ++k) {
      const ComplexF64 v = x[i + 4 - k];
      re += c[k].real() * v.re - c[k].imag() * v.im;
      im += c[k].real() * v.im + c[k].imag() * v.re;
    }
    t[i] = {re, im};
  }
}

// y also starts with four history values: the first output goes to y[4] and is built from y[3]
// back to y[0]. Each output feeds the following ones, so the samples have to be computed in order.
VT_SCALAR void plainComplexRecursion(const ComplexF64* t, ComplexF64* y, int64_t n, const Cplx* a) {
  for (int64_t i = 0; i < n; ++i) {
    double re = t[i].re, im = t[i].im;
    for (int k = 1; k <= 4; ++k) {
      const ComplexF64 v = y[4 + i - k];
      re += a[k - 1].real() * v.re - a[k - 1].imag() * v.im;
      im += a[k - 1].real() * v.im + a[k - 1].imag() * v.re;
    }
    y[4 + i] = {re, im};
  }
}

void BM_ComplexNumerator(benchmark::State& state) {
  const int64_t n = state.range(0);
  const ComplexFilter4 f;
  const auto x = complexSignal(n + 4);
  Aligned<ComplexF64> t(n);
  const auto fn = VP_LEVEL_TABLE(0, 4, vpIirNumeratorComplexF64Kernel)[blockLevel()];
  for (auto _ : state) {
    fn(x.data(), t.p, n, f.num.p, 4);
    benchmark::DoNotOptimize(t.p);
  }
  state.SetLabel("level " + std::to_string(blockLevel()));
}
BENCHMARK(BM_ComplexNumerator)->Arg(32)->Arg(4096);

void BM_ComplexNumeratorScalar(benchmark::State& state) {
  const int64_t n = state.range(0);
  const ComplexFilter4 f;
  const auto x = complexSignal(n + 4);
  std::vector<ComplexF64> t(n);
  for (auto _ : state) {
    plainComplexNumerator(x.data(), t.data(), n, f.c);
    benchmark::DoNotOptimize(t.data());
  }
}
BENCHMARK(BM_ComplexNumeratorScalar)->Arg(32)->Arg(4096);

void BM_ComplexRecursion(benchmark::State& state) {
  const int64_t n = state.range(0);
  const ComplexFilter4 f;
  // Only the feedback pass is timed, so a ready-made signal stands in for the numerator's output.
  const auto tv = complexSignal(n);
  Aligned<ComplexF64> t(n), y(4 + n);
  std::copy(tv.begin(), tv.end(), t.p);
  std::fill(y.p, y.p + 4 + n, ComplexF64{0.0, 0.0});
  const auto fn = VP_LEVEL_TABLE(0, 4, vpIirRecursionComplexF64Kernel)[blockLevel()];
  for (auto _ : state) {
    fn(t.p, y.p, n, f.fb.p, 4);
    // The last four outputs become the next block's history. With n at least 32, the two ranges
    // cannot overlap.
    std::copy(y.p + n, y.p + n + 4, y.p);
    benchmark::DoNotOptimize(y.p);
  }
  state.SetLabel("level " + std::to_string(blockLevel()));
}
BENCHMARK(BM_ComplexRecursion)->Arg(32)->Arg(4096);

void BM_ComplexRecursionScalar(benchmark::State& state) {
  const int64_t n = state.range(0);
  const ComplexFilter4 f;
  const auto t = complexSignal(n);
  std::vector<ComplexF64> y(4 + n, ComplexF64{0.0, 0.0});
  for (auto _ : state) {
    plainComplexRecursion(t.data(), y.data(), n, f.a);
    std::copy(y.begin() + n, y.begin() + n + 4, y.begin());
    benchmark::DoNotOptimize(y.data());
  }
}
BENCHMARK(BM_ComplexRecursionScalar)->Arg(32)->Arg(4096);

// ---- single-precision cascade step, per sample ---------------------------------------

const double kSections4[24] = {0.2, 0.4, 0.2, 1.0, -0.5, 0.25,  0.3, -0.1, 0.3, 1.0, 0.2, 0.1,
                               0.5, 0.0, -0.5, 1.0, 0.1, 0.3,   0.25, 0.5, 0.25, 1.0, -0.9, 0.4};

// Each section has five coefficients, b0 b1 b2 a1 a2, with a0 taken as 1, and two delays. Both
// pointers move on together, and each section's output is the next one's input.
VT_SCALAR float plainCascadeF32(float x, const float* t, float* d) {
  for (int s = 0; s < 4; ++s, t += 5, d += 2) {
    const float y = t[0] * x + d[0];
    // Reads d[1] before the next line replaces it; the other order would lose one sample of delay.
    d[0] = t[1] * x - t[3] * y + d[1];
    d[1] = t[2] * x - t[4] * y;
    x = y;
  }
  return x;
}

void BM_CascadeStepF32(benchmark::State& state) {
  Aligned<IirStepSectionF32> sections(4);
  std::vector<float> delay(8);
  IirStateF32 st{};
  // Sets up st over the sections and the delay memory, two floats for each of the four sections;
  // both have to stay alive while the step runs.
  build::cascadeStateF32(&st, kSections4, 4, sections.p, delay.data());
  const auto fn = VP_LEVEL_TABLE(0, 1, vpIirCascadeStepF32Kernel)[stepLevel()];
  float x = 0.5f, y = 0;
  for (auto _ : state) {
    fn(&x, &y, &st);
    x = -x;
    benchmark::DoNotOptimize(y);
  }
  state.SetLabel("level " + std::to_string(stepLevel()) + ", one sample");
}
BENCHMARK(BM_CascadeStepF32);

void BM_CascadeStepF32Scalar(benchmark::State& state) {
  float t[20], d[8] = {};
  // Packs six values a section into five by leaving out a0, which is 1.0 in all four, so nothing
  // needs dividing. Indices 4 and 5 move down to 3 and 4: in section 1, kSections4[10] = 0.2 lands
  // in t[8].
  for (int s = 0; s < 4; ++s)
    for (int i : {0, 1, 2, 4, 5}) t[5 * s + (i < 3 ? i : i - 1)] = static_cast<float>(kSections4[6 * s + i]);
  float x = 0.5f, y = 0;
  for (auto _ : state) {
    y = plainCascadeF32(x, t, d);
    x = -x;
    benchmark::DoNotOptimize(y);
  }
  state.SetLabel("one sample");
}
BENCHMARK(BM_CascadeStepF32Scalar);

}  // namespace
