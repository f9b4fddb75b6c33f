// The divisions and complex roots that check their operands' edges, at
// every level that carries them, beside a plain scalar loop compiled without
// vectorisation that computes the same quotients and roots, measured in the
// same run: the float constant-by-vector division, the float vector division
// (levels 0-1), the complex float division and root (the root at levels
// 1-4), the double division by a vector and by a constant, and the complex
// double division and root. Ordinary operands, so the main loops' speed
// shows. n = 32 is the engine's block, 4096 a long vector.
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/bench_kit.h"
#include "vector/signal/arith_levels.h"
#include "vector/signal/other_types.h"

namespace {

// The plain loops each kernel is measured beside, one per type.
template <class T>
VT_SCALAR void constDivScalar(const T* x, T* y, int n, T k) {
  // A zero divisor is not tested; IEEE division then gives an infinity, or NaN if k is 0 too.
  for (int i = 0; i < n; ++i) y[i] = k / x[i];
}
template <class T>
VT_SCALAR void divScalar(const T* a, const T* b, T* y, int n) {
  // The divisor comes first: a = 2 and b = 6 give 3. The kernels' benchmarks below pass a and b in
  // the same order.
  for (int i = 0; i < n; ++i) y[i] = b[i] / a[i];
}
template <class T>
VT_SCALAR void divConstScalar(T* y, int n, T k) {
  for (int i = 0; i < n; ++i) y[i] = y[i] / k;
}
template <class T>
VT_SCALAR void divComplexScalar(const T* a, const T* b, T* y, int n) {
  for (int i = 0; i < n; ++i) {
    // Complex values are interleaved as real, imaginary, so n counts pairs and each array needs 2
    // * n elements.
    const T ar = a[2 * i], ai = a[2 * i + 1], br = b[2 * i], bi = b[2 * i + 1];
    // Computes b / a as b times the conjugate of a, over |a| squared. For a = 1 + 2i and b = 3 +
    // 4i, m is 5 and the result is (3 + 8) / 5 = 2.2 and (4 - 6) / 5 = -0.4. Nothing is scaled, so
    // the squares must stay within the range of T.
    const T m = ar * ar + ai * ai;
    y[2 * i] = (ar * br + bi * ai) / m;
    y[2 * i + 1] = (ar * bi - ai * br) / m;
  }
}
template <class T>
VT_SCALAR void sqrtComplexScalar(const T* x, T* y, int n) {
  for (int i = 0; i < n; ++i) {
    // Halving first makes t the root of (|re| + |z|) / 2, the larger part of the result. For 3 +
    // 4i, a = 1.5 and b = 2, the inner root is 2.5, t = sqrt(4) = 2 and u = 2 / 2 = 1, giving 2 +
    // 1i.
    const T a = x[2 * i] * T(0.5), b = x[2 * i + 1] * T(0.5);
    const T t = std::sqrt(std::fabs(a) + std::sqrt(a * a + b * b));
    // For a zero input t is 0; dividing by 1 instead makes u 0 rather than the NaN of 0 / 0.
    const T u = std::fabs(b) / (t == T(0) ? T(1) : t);
    // Taking |a| above avoids cancellation when the real part is negative; the two parts then swap
    // places, so -3 + 4i gives 1 + 2i.
    const bool negative = a < T(0);
    y[2 * i] = negative ? u : t;
    // The imaginary part takes the sign of b while the real part is never negative, which selects
    // the principal root. copysign also honours a signed zero: -4 + 0i gives 2i and -4 - 0i gives
    // -2i.
    y[2 * i + 1] = std::copysign(negative ? t : u, b);
  }
}

// Values of both signs over a few binades, never zero.
std::vector<float> values(int count, float scale) {
  std::vector<float> v(static_cast<size_t>(count));
  // Magnitudes run from 0.75 to about 2.07 times scale, and every third value is negative. Read as
  // interleaved pairs, one pair in three has a negative real part, one a negative imaginary part
  // and one neither, so the complex roots meet both signs of the real part.
  for (int i = 0; i < count; ++i) v[i] = scale * (0.75f + 0.0137f * (i % 97)) * (i % 3 == 0 ? -1.0f : 1.0f);
  return v;
}

// Tells whether this processor can run the code of a level. Values outside 0 to 3 fall to the
// level 4 test, so the -1 of the plain loops must not be passed here.
bool hasLevel(int level) {
  __builtin_cpu_init();
  switch (level) {
    case 0: return true;
    case 1: return __builtin_cpu_supports("sse4.2");
    case 2: return __builtin_cpu_supports("avx");
    // AVX2 and FMA are separate feature bits, so both are tested.
    case 3: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    default: return HasLevel4();
  }
}

// Runs body(n) per iteration at the level (the plain loop: level -1).
template <class Body>
void run(benchmark::State& state, int level, Body body) {
  // The benchmarks call a level's kernel directly, with no dispatcher to fall back to a lower one,
  // so an unsupported level has to return before the loop. Level -1 short-circuits past the check.
  if (level >= 0 && !RequireLevel(state, hasLevel(level))) return;
  UseAudioFloatMode();
  // For the complex kernels n is the number of pairs, so the item rate below counts complex
  // elements there and plain elements elsewhere.
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    body(n);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Twice 4096 elements, because the complex kernels read and write 2 * n; a larger Arg needs larger
// arrays here. b repeats the pattern of a at three times the scale, so the quotients b / a come
// out at 3 up to rounding.
struct Data {
  std::vector<float> a = values(2 * 4096, 1.0f), b = values(2 * 4096, 3.0f), y = std::vector<float>(2 * 4096);
};
// Built on the first call and then shared by the float benchmarks, each of which fetches it before
// its timed loop. a and b act as inputs only, while y keeps whatever the last benchmark wrote.
Data& data() {
  static Data d;
  return d;
}

// L is pasted into the names and also passed to run, so the level checked is the one whose kernel
// is called. It has to be a literal digit.
#define VT_CONST_DIV(L)                                                                                        \
  void ConstDivF32_Level##L(benchmark::State& s) {                                                            \
    Data& d = data();                                                                                          \
    run(s, L, [&](int n) { benchmark::DoNotOptimize(vp::l##L::ConstDivF32(d.a.data(), d.y.data(), n, 3.0f)); }); \
  }                                                                                                            \
  BENCHMARK(ConstDivF32_Level##L)->Arg(32)->Arg(4096);
VT_CONST_DIV(0)
VT_CONST_DIV(1)
VT_CONST_DIV(2)
VT_CONST_DIV(3)
VT_CONST_DIV(4)
void ConstDivF32_Scalar(benchmark::State& s) {
  Data& d = data();
  // Uses the same arrays and the same 3.0f as the kernels above, with -1 to skip the processor
  // check.
  run(s, -1, [&](int n) { constDivScalar(d.a.data(), d.y.data(), n, 3.0f); });
}
BENCHMARK(ConstDivF32_Scalar)->Arg(32)->Arg(4096);

#define VT_DIV(L)                                                                                           \
  void DivF32_Level##L(benchmark::State& s) {                                                              \
    Data& d = data();                                                                                       \
    run(s, L, [&](int n) { benchmark::DoNotOptimize(vp::l##L::vpDivF32Kernel(d.a.data(), d.b.data(), d.y.data(), n)); }); \
  }                                                                                                         \
  BENCHMARK(DivF32_Level##L)->Arg(32)->Arg(4096);
VT_DIV(0)
VT_DIV(1)
void DivF32_Scalar(benchmark::State& s) {
  Data& d = data();
  run(s, -1, [&](int n) { divScalar(d.a.data(), d.b.data(), d.y.data(), n); });
}
BENCHMARK(DivF32_Scalar)->Arg(32)->Arg(4096);

#define VT_DIV_COMPLEX(L)                                                                                   \
  void DivComplexF32_Level##L(benchmark::State& s) {                                                       \
    Data& d = data();                                                                                       \
    run(s, L, [&](int n) {                                                                                  \
      benchmark::DoNotOptimize(vp::l##L::vpDivComplexF32Kernel(d.a.data(), d.b.data(), d.y.data(), n));    \
    });                                                                                                     \
  }                                                                                                         \
  BENCHMARK(DivComplexF32_Level##L)->Arg(32)->Arg(4096);
VT_DIV_COMPLEX(0)
VT_DIV_COMPLEX(1)
VT_DIV_COMPLEX(2)
VT_DIV_COMPLEX(3)
VT_DIV_COMPLEX(4)
void DivComplexF32_Scalar(benchmark::State& s) {
  Data& d = data();
  run(s, -1, [&](int n) { divComplexScalar(d.a.data(), d.b.data(), d.y.data(), n); });
}
BENCHMARK(DivComplexF32_Scalar)->Arg(32)->Arg(4096);

// No result is passed to DoNotOptimize here; the ClobberMemory in run keeps the writes to y.
#define VT_SQRT_COMPLEX(L)                                                                     \
  void SqrtComplexF32_Level##L(benchmark::State& s) {                                         \
    Data& d = data();                                                                          \
    run(s, L, [&](int n) { vp::l##L::vpSqrtComplexF32Kernel(d.a.data(), d.y.data(), n); });    \
  }                                                                                            \
  BENCHMARK(SqrtComplexF32_Level##L)->Arg(32)->Arg(4096);
VT_SQRT_COMPLEX(1)
VT_SQRT_COMPLEX(2)
VT_SQRT_COMPLEX(3)
VT_SQRT_COMPLEX(4)
void SqrtComplexF32_Scalar(benchmark::State& s) {
  Data& d = data();
  run(s, -1, [&](int n) { sqrtComplexScalar(d.a.data(), d.y.data(), n); });
}
BENCHMARK(SqrtComplexF32_Scalar)->Arg(32)->Arg(4096);

// ---- doubles ----

std::vector<double> doubles(int count, double scale) {
  std::vector<double> v(static_cast<size_t>(count));
  // The same pattern as values, in double: i = 0 gives -0.75 * scale and i = 1 gives 0.7637 *
  // scale.
  for (int i = 0; i < count; ++i) v[i] = scale * (0.75 + 0.0137 * (i % 97)) * (i % 3 == 0 ? -1.0 : 1.0);
  return v;
}
struct DataD {
  std::vector<double> a = doubles(2 * 4096, 1.0), b = doubles(2 * 4096, 3.0), y = std::vector<double>(2 * 4096);
};
// Separate from data(), so the float and double benchmarks do not share buffers, and a run
// filtered to one type never builds the other's.
DataD& dataD() {
  static DataD d;
  return d;
}

// Defines and registers four benchmarks for one level. They share the arrays of dataD();
// DivConstF64 works in place on y, the others read a, or a and b, and write y.
#define VT_DOUBLES(L)                                                                                          \
  void DivF64_Level##L(benchmark::State& s) {                                                                 \
    DataD& d = dataD();                                                                                        \
    run(s, L, [&](int n) { benchmark::DoNotOptimize(vp::l##L::DivF64(d.a.data(), d.b.data(), d.y.data(), n)); }); \
  }                                                                                                            \
  BENCHMARK(DivF64_Level##L)->Arg(32)->Arg(4096);                                                              \
  void DivConstF64_Level##L(benchmark::State& s) {                                                            \
    DataD& d = dataD();                                                                                        \
    run(s, L, [&](int n) { benchmark::DoNotOptimize(vp::l##L::DivConstInPlaceF64(d.y.data(), n, 3.0)); });    \
  }                                                                                                            \
  BENCHMARK(DivConstF64_Level##L)->Arg(32)->Arg(4096);                                                         \
  void DivComplexF64_Level##L(benchmark::State& s) {                                                          \
    DataD& d = dataD();                                                                                        \
    run(s, L, [&](int n) {                                                                                     \
      benchmark::DoNotOptimize(vp::l##L::vpDivComplexF64Kernel(d.a.data(), d.b.data(), d.y.data(), n));       \
    });                                                                                                        \
  }                                                                                                            \
  BENCHMARK(DivComplexF64_Level##L)->Arg(32)->Arg(4096);                                                       \
  void SqrtComplexF64_Level##L(benchmark::State& s) {                                                         \
    DataD& d = dataD();                                                                                        \
    run(s, L, [&](int n) { vp::l##L::vpSqrtComplexF64Kernel(d.a.data(), d.y.data(), n); });                   \
  }                                                                                                            \
  BENCHMARK(SqrtComplexF64_Level##L)->Arg(32)->Arg(4096);
VT_DOUBLES(0)
VT_DOUBLES(1)
VT_DOUBLES(2)
VT_DOUBLES(3)
VT_DOUBLES(4)
void DivF64_Scalar(benchmark::State& s) {
  DataD& d = dataD();
  // The element type is deduced from the pointers, so the templates used for float are
  // instantiated here for double.
  run(s, -1, [&](int n) { divScalar(d.a.data(), d.b.data(), d.y.data(), n); });
}
BENCHMARK(DivF64_Scalar)->Arg(32)->Arg(4096);
void DivConstF64_Scalar(benchmark::State& s) {
  DataD& d = dataD();
  run(s, -1, [&](int n) { divConstScalar(d.y.data(), n, 3.0); });
}
BENCHMARK(DivConstF64_Scalar)->Arg(32)->Arg(4096);
void DivComplexF64_Scalar(benchmark::State& s) {
  DataD& d = dataD();
  run(s, -1, [&](int n) { divComplexScalar(d.a.data(), d.b.data(), d.y.data(), n); });
}
BENCHMARK(DivComplexF64_Scalar)->Arg(32)->Arg(4096);
void SqrtComplexF64_Scalar(benchmark::State& s) {
  DataD& d = dataD();
  run(s, -1, [&](int n) { sqrtComplexScalar(d.a.data(), d.y.data(), n); });
}
BENCHMARK(SqrtComplexF64_Scalar)->Arg(32)->Arg(4096);

}  // namespace
