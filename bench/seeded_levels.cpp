// Every vector kernel that starts from a reciprocal or a reciprocal square
// root, timed at each processor level the machine has: the math kernels in
// each accuracy mode through their level's function table (n = 1024), the
// signal kernels that divide or take roots through their public entry or
// their per-level copy (n = 4096). Rows are named Kernel/L<level> and the
// inputs are fixed, so that runs of two builds compare row by row. A kernel
// with no copy at a level has no row there.
#include <benchmark/benchmark.h>

#include <immintrin.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vector/frame/dispatch.h"
#include "vector/math/vm_records.h"
#include "vector/signal/arith.h"
#include "vector/signal/other_types.h"
#include "vector/signal/scalar_math.h"

namespace {

constexpr int kMathN = 1024, kSignalN = 4096;

template <class T>
std::vector<T> uniform(size_t n, double lo, double hi, uint64_t seed) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<T> v(n);
  for (auto& x : v) x = static_cast<T>(d(g));
  return v;
}

// Runs `body` with the dispatcher set to `level` (public entries follow it)
// and the given floating-point mode: the math kernels in the default mode,
// the signal kernels with denormals-are-zero and flush-to-zero, as the
// plug-in runs its audio. Both are put back afterwards.
template <class Body>
void timeAt(benchmark::State& st, int32_t level, bool audioMode, int n, Body body) {
  const int32_t savedLevel = vp::gProcessorLevel.load();
  const unsigned savedCsr = _mm_getcsr();
  vp::gProcessorLevel.store(level);
  _mm_setcsr(audioMode ? savedCsr | 0x8040u : savedCsr & ~0x8040u);
  for (auto _ : st) {
    body();
    benchmark::ClobberMemory();
  }
  _mm_setcsr(savedCsr);
  vp::gProcessorLevel.store(savedLevel);
  st.SetItemsProcessed(st.iterations() * n);
}

std::string rowName(const std::string& kernel, int level) { return kernel + "/L" + std::to_string(level); }

// ---------------------------------------------------------------------------
// Math kernels.

using K = vp::VmFunctionKind;
using vp::VmAccuracy;

struct MathKernel {
  const char* name;
  K kind;
  double lo, hi;
};
constexpr MathKernel kMath[] = {
    {"Recip", K::Recip, 0.1, 10},
    {"Sqrt", K::Sqrt, 1e-3, 1e3},
    {"RecipSqrt", K::RecipSqrt, 1e-3, 1e3},
    {"PowThreeHalves", K::PowThreeHalves, 1e-3, 1e3},
    {"Cbrt", K::Cbrt, -1e3, 1e3},
    {"RecipCbrt", K::RecipCbrt, 1e-3, 1e3},
    {"PowTwoThirds", K::PowTwoThirds, 1e-3, 1e3},
    {"Ln", K::Ln, 1e-3, 1e3},
    {"Pow", K::PowConst, 1e-3, 1e3},
};
constexpr struct {
  const char* name;
  VmAccuracy mode;
} kModes[] = {{"High", VmAccuracy::High}, {"Medium", VmAccuracy::Medium}, {"Fast", VmAccuracy::Fast}};
constexpr double kPowExponent = 0.37;

void registerMath(int level) {
  static constexpr const vp::VmFunctionTable* tables[5] = VP_LEVELS(kVmFunctionTable);
  for (const MathKernel& k : kMath) {
    for (const auto& m : kModes) {
      const vp::VmFunctionRecord& record = (*tables[level])[k.kind];
      const std::string name = rowName(std::string(k.name) + m.name, level);
      if (k.kind == K::PowConst) {
        auto fn = record.kernelAs<vp::VmPowConstKernel>(m.mode);
        if (!fn) continue;
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
          auto src = uniform<double>(kMathN, k.lo, k.hi, 1);
          std::vector<double> dst(kMathN);
          timeAt(st, level, false, kMathN, [&] {
            benchmark::DoNotOptimize(fn(src.data(), kPowExponent, dst.data(), kMathN));
            benchmark::DoNotOptimize(dst.data());
          });
        });
      } else {
        auto fn = record.kernelAs<vp::VmUnaryKernel>(m.mode);
        if (!fn) continue;
        benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& st) {
          auto src = uniform<double>(kMathN, k.lo, k.hi, 1);
          std::vector<double> dst(kMathN);
          timeAt(st, level, false, kMathN, [&] {
            benchmark::DoNotOptimize(fn(src.data(), dst.data(), kMathN));
            benchmark::DoNotOptimize(dst.data());
          });
        });
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Signal kernels. One set of inputs serves them all: divisors away from
// zero, complex samples of which about a third lie beyond the clip level.

struct Data {
  Data()
      : f(uniform<float>(2 * kSignalN, 0.1, 10, 2)),
        g(uniform<float>(2 * kSignalN, -10, 10, 3)),
        d(uniform<double>(kSignalN, 1e-3, 1e3, 4)),
        fOut(2 * kSignalN),
        i16a(2 * kSignalN),
        i16b(2 * kSignalN),
        i16p(kSignalN),
        i16Out(2 * kSignalN),
        u16(kSignalN),
        u16Out(kSignalN),
        u8a(kSignalN),
        u8b(kSignalN),
        u8Out(kSignalN),
        i32(kSignalN),
        swell(2 * kSignalN) {
    for (int i = 0; i < 2 * kSignalN; ++i) {
      i16a[i] = static_cast<int16_t>(1 + (i * 37) % 200);
      i16b[i] = static_cast<int16_t>((i * 7919) % 30000 - 15000);
    }
    for (int i = 0; i < kSignalN; ++i) {
      i16p[i] = static_cast<int16_t>((i * 7919) % 32768);
      u16[i] = static_cast<uint16_t>(1 + (i * 40503u) % 65535u);
      u8a[i] = static_cast<uint8_t>(1 + (i * 37) % 255);
      u8b[i] = static_cast<uint8_t>((i * 101) % 256);
      i32[i] = static_cast<int32_t>((i * 2654435761u) % (1u << 30));
      const double mag = 0.2 + 1.3 * __builtin_fabs(__builtin_sin(0.05 * i)), phase = 0.3 * i;
      swell[2 * i] = static_cast<float>(mag * __builtin_cos(phase));
      swell[2 * i + 1] = static_cast<float>(mag * __builtin_sin(phase));
    }
  }
  std::vector<float> f, g;  // positive divisors; signed dividends
  std::vector<double> d;    // positive doubles
  std::vector<float> fOut;
  std::vector<int16_t> i16a, i16b, i16p, i16Out;  // i16a: positive divisors; i16p: not negative
  std::vector<uint16_t> u16, u16Out;
  std::vector<uint8_t> u8a, u8b, u8Out;  // u8a: positive divisors
  std::vector<int32_t> i32;
  std::vector<float> swell;
};

template <class Call>
void signalRow(const char* kernel, int level, Call call) {
  benchmark::RegisterBenchmark(rowName(kernel, level).c_str(), [=](benchmark::State& st) {
    Data x;
    timeAt(st, level, true, kSignalN, [&] { call(x); });
  });
}

// A per-level copy, where the level has one.
#define VT_SIGNAL_COPY(lo, hi, name, kernel, ...)                                  \
  do {                                                                             \
    static constexpr auto table = VP_LEVEL_TABLE(lo, hi, kernel);                  \
    if (auto* fn = table[level])                                                   \
      signalRow(name, level, [fn](Data& x) { benchmark::DoNotOptimize(fn(__VA_ARGS__)); }); \
  } while (0)
// A copy returning nothing: its output is kept instead.
#define VT_SIGNAL_COPY_VOID(lo, hi, name, kernel, out, ...)                       \
  do {                                                                             \
    static constexpr auto table = VP_LEVEL_TABLE(lo, hi, kernel);                  \
    if (auto* fn = table[level])                                                   \
      signalRow(name, level, [fn](Data& x) {                                       \
        fn(__VA_ARGS__);                                                           \
        benchmark::DoNotOptimize(out);                                             \
      });                                                                          \
  } while (0)

constexpr float kClipLevel = 1.0f;

void registerSignal(int level) {
  constexpr int n = kSignalN;
  signalRow("ConstDivF32", level,
            [](Data& x) { benchmark::DoNotOptimize(vpConstDivF32(x.f.data(), x.fOut.data(), n, 3.0f)); });
  VT_SIGNAL_COPY(0, 1, "DivF32", vpDivF32Kernel, x.f.data(), x.g.data(), x.fOut.data(), n);
  VT_SIGNAL_COPY(0, 4, "DivComplexF32", vpDivComplexF32Kernel, x.f.data(), x.g.data(), x.fOut.data(), n);
  VT_SIGNAL_COPY(0, 4, "DivI16Scaled", vpDivI16ScaledKernel, x.i16a.data(), x.i16b.data(), x.i16Out.data(), n, 0);
  VT_SIGNAL_COPY(0, 4, "DivU8Scaled", vpDivU8ScaledKernel, x.u8a.data(), x.u8b.data(), x.u8Out.data(), n, 0);
  VT_SIGNAL_COPY(0, 4, "ConstDivU16", vpConstDivU16Kernel, x.u16.data(), 1000, x.u16Out.data(), n);
  // In place: the values settle towards 1 over the first runs, the same in
  // every build.
  signalRow("SqrtInPlaceF64", level, [](Data& x) { benchmark::DoNotOptimize(vpSqrtInPlaceF64(x.d.data(), n)); });
  VT_SIGNAL_COPY(1, 1, "SqrtF32", vpSqrtF32Kernel, x.f.data(), x.fOut.data(), n);
  VT_SIGNAL_COPY_VOID(1, 4, "SqrtComplexF32", vpSqrtComplexF32Kernel, x.fOut.data(), x.g.data(), x.fOut.data(), n);
  VT_SIGNAL_COPY_VOID(0, 4, "ClipComplexF32", vpClipComplexF32Kernel, x.fOut.data(), &kClipLevel, x.swell.data(),
                      x.fOut.data(), n, vp::relation::kOneTestAbove);
  VT_SIGNAL_COPY(1, 3, "SqrtI16Scaled", vpSqrtI16ScaledKernel, x.i16p.data(), x.i16Out.data(), n, 0);
  VT_SIGNAL_COPY_VOID(1, 3, "SqrtU16Scaled", vpSqrtU16ScaledKernel, x.u16Out.data(), x.u16.data(), x.u16Out.data(),
                      n, 0);
  VT_SIGNAL_COPY(1, 3, "SqrtI32ToI16Scaled", vpSqrtI32ToI16ScaledKernel, x.i32.data(), x.i16Out.data(), n, 0);
  VT_SIGNAL_COPY_VOID(1, 3, "SqrtComplexI16", vpSqrtComplexI16Kernel, x.i16Out.data(), x.i16b.data(),
                      x.i16Out.data(), n);
  VT_SIGNAL_COPY_VOID(1, 3, "SqrtComplexI16Scaled", vpSqrtComplexI16ScaledKernel, x.i16Out.data(), x.i16b.data(),
                      x.i16Out.data(), n, 0);
  VT_SIGNAL_COPY_VOID(1, 3, "SqrtComplexI16ScaledQuotient", vpSqrtComplexI16ScaledQuotientKernel, x.i16Out.data(),
                      x.i16b.data(), x.i16Out.data(), n, 0);
}

const bool kRegistered = [] {
  const int top = vp::currentLevel();
  for (int level = 0; level <= top; ++level) registerMath(level);
  for (int level = 0; level <= top; ++level) registerSignal(level);
  return true;
}();

}  // namespace
