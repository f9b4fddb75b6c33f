// Two kernels of the other sample types at their highest level (4), each
// beside a plain scalar loop compiled without vectorisation that computes
// the same results, measured in the same run: the scaled 16-bit division on
// its float path (s = 0) and the complex-double magnitude clip (above form,
// runs of elements beyond the level between runs within it). n = 32 is the engine's block,
// 4096 a long vector.
#include <immintrin.h>

#include <cstdint>
#include <vector>

#include "bench/bench_kit.h"
#include "vector/signal/other_types.h"

namespace {

// saturate(round(b * 2^-s / a)), a zero divisor giving the largest value of
// the dividend's sign.
VT_SCALAR int divI16Scalar(const int16_t* a, const int16_t* b, int16_t* d, int n, int s) {
  int flag = 0;
  const double f = __builtin_ldexp(1.0, -s);
  for (int i = 0; i < n; ++i) {
    if (a[i] == 0) {
      flag = 1;
      d[i] = b[i] > 0 ? 32767 : b[i] < 0 ? -32768 : 0;
      continue;
    }
    const double q = b[i] * f / a[i];
    const int r = _mm_cvtsd_si32(_mm_set_sd(q > 32767.0 ? 32767.0 : q < -32768.0 ? -32768.0 : q));
    d[i] = static_cast<int16_t>(r);
  }
  return flag;
}

// Elements whose magnitude exceeds the level scaled onto it.
VT_SCALAR void clipComplexScalar(double level, const double* src, double* dst, int n) {
  const double l2 = level * level;
  for (int i = 0; i < n; ++i) {
    const double re = src[2 * i], im = src[2 * i + 1], m = re * re + im * im;
    double f = 1.0;
    if (l2 < m) f = __builtin_sqrt(l2 / m);
    dst[2 * i] = l2 < m ? re * f : re;
    dst[2 * i + 1] = l2 < m ? im * f : im;
  }
}

struct Data {
  explicit Data(int n) : a(n), b(n), d(n), src(2 * n), dst(2 * n) {
    for (int i = 0; i < n; ++i) {
      a[i] = static_cast<int16_t>(1 + (i * 37) % 200);
      b[i] = static_cast<int16_t>((i * 7919) % 30000 - 15000);
      // A slowly swelling signal: runs of elements beyond the level (about a
      // third of them) between runs within it.
      const double mag = 0.2 + 1.3 * __builtin_fabs(__builtin_sin(0.05 * i)), phase = 0.3 * i;
      src[2 * i] = mag * __builtin_cos(phase);
      src[2 * i + 1] = mag * __builtin_sin(phase);
    }
  }
  std::vector<int16_t> a, b, d;
  std::vector<double> src, dst;
};

template <class Fn>
void run(benchmark::State& state, Fn fn) {
  const int n = static_cast<int>(state.range(0));
  Data data(n);
  UseAudioFloatMode();
  for (auto _ : state) {
    fn(data, n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void DivI16Scaled_Level4(benchmark::State& s) {
  if (RequireLevel(s, HasLevel4()))
    run(s, [](Data& d, int n) {
      benchmark::DoNotOptimize(vp::l4::vpDivI16ScaledKernel(d.a.data(), d.b.data(), d.d.data(), n, 0));
    });
}
void DivI16Scaled_Scalar(benchmark::State& s) {
  run(s, [](Data& d, int n) { benchmark::DoNotOptimize(divI16Scalar(d.a.data(), d.b.data(), d.d.data(), n, 0)); });
}
void ClipComplexF64_Level4(benchmark::State& s) {
  if (RequireLevel(s, HasLevel4()))
    run(s, [](Data& d, int n) {
      const double level = 1.0;
      vp::l4::vpClipComplexF64Kernel(&level, d.src.data(), d.dst.data(), n, vp::relation::kZeroTestAbove);
    });
}
void ClipComplexF64_Scalar(benchmark::State& s) {
  run(s, [](Data& d, int n) { clipComplexScalar(1.0, d.src.data(), d.dst.data(), n); });
}

BENCHMARK(DivI16Scaled_Level4)->Arg(32)->Arg(4096);
BENCHMARK(DivI16Scaled_Scalar)->Arg(32)->Arg(4096);
BENCHMARK(ClipComplexF64_Level4)->Arg(32)->Arg(4096);
BENCHMARK(ClipComplexF64_Scalar)->Arg(32)->Arg(4096);

}  // namespace
