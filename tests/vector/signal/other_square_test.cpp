// Squares of floats, complex floats and complex doubles. Level 1 uses one
// form everywhere; level 0 squares complex floats in groups with another
// form than a single element, so its model tracks which elements are alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "vector/signal/arith_support.h"
#include "vector/signal/kernel_sweep.h"
#include "vector/signal/other_types.h"

namespace {

using arithtest::bits;

constexpr auto kSquareF32 = VP_LEVEL_TABLE(0, 1, vpSquareF32Kernel);
constexpr auto kSquareComplexF32 = VP_LEVEL_TABLE(0, 1, vpSquareComplexF32Kernel);
constexpr auto kSquareComplexF64 = VP_LEVEL_TABLE(1, 1, vpSquareComplexF64Kernel);

template <class T>
void squareLevel1(T re, T im, T* out) {
  const T p = re * im;
  out[0] = re * re - im * im;
  out[1] = p + p;
}

void squareGroupLevel0(float re, float im, float* out) {
  out[0] = (re - im) * (re + im);
  out[1] = re * (im + im);
}

void squareAloneLevel0(float re, float im, float* out) {
  const float p = re * im;
  out[0] = (re + im) * (re - im);
  out[1] = p + p;
}

// Level 0: a leading element alone when dst lies 8 bytes past a 16-byte
// boundary, then groups of eight, four and two, so that only the last of
// an odd number of remaining elements is alone.
void squareComplexF32Level0(const float* x, float* out, int n, uintptr_t dst) {
  int i = 0;
  if (dst & 8) squareAloneLevel0(x[0], x[1], out), i = 1;
  const int grouped = i + ((n - i) & ~1);
  for (; i < grouped; ++i) squareGroupLevel0(x[2 * i], x[2 * i + 1], out + 2 * i);
  if (i < n) squareAloneLevel0(x[2 * i], x[2 * i + 1], out + 2 * i);
}

TEST(OtherSquare, Floats) {
  sweep::Unary<float, float> s;
  s.levels = sweep::levelsOf(kSquareF32);
  s.gen = [](std::mt19937_64& rng) { return arithtest::randomFloat(rng); };
  s.call = [](int l, const float* x, float* d, int n) { return kSquareF32[l](x, d, n), 0; };
  s.model = [](int, const std::vector<float>& in, int, uintptr_t, uintptr_t, std::vector<float>& out) {
    for (size_t i = 0; i < in.size(); ++i) out[i] = in[i] * in[i];
    return 0;
  };
  s.run(31);
}

TEST(OtherSquare, ComplexFloats) {
  sweep::Unary<float, float> s;
  s.per = 2;
  s.levels = sweep::levelsOf(kSquareComplexF32);
  s.gen = [](std::mt19937_64& rng) { return arithtest::randomFloat(rng); };
  s.call = [](int l, const float* x, float* d, int n) { return kSquareComplexF32[l](x, d, n), 0; };
  s.model = [](int level, const std::vector<float>& in, int n, uintptr_t, uintptr_t dst, std::vector<float>& out) {
    if (level == 0) {
      squareComplexF32Level0(in.data(), out.data(), n, dst);
    } else {
      for (int i = 0; i < n; ++i) squareLevel1(in[2 * i], in[2 * i + 1], out.data() + 2 * i);
    }
    return 0;
  };
  s.run(32);
}

TEST(OtherSquare, ComplexDoubles) {
  sweep::Unary<double, double> s;
  s.per = 2;
  s.nMax = 12;
  s.levels = sweep::levelsOf(kSquareComplexF64);
  s.gen = [](std::mt19937_64& rng) { return arithtest::randomDouble(rng); };
  s.call = [](int l, const double* x, double* d, int n) { return kSquareComplexF64[l](x, d, n), 0; };
  s.model = [](int, const std::vector<double>& in, int n, uintptr_t, uintptr_t, std::vector<double>& out) {
    for (int i = 0; i < n; ++i) squareLevel1(in[2 * i], in[2 * i + 1], out.data() + 2 * i);
    return 0;
  };
  s.run(33);
}

TEST(OtherSquare, Examples) {
  struct Case {
    float re, im, wantRe, wantIm;
  };
  const Case cases[] = {{1, 1, 0, 2}, {0, 1, -1, 0}, {3, 4, -7, 24}};
  for (int level : sweep::levelsOf(kSquareComplexF32)) {
    SCOPED_TRACE(level);
    for (const Case& c : cases) {
      // Alone (n = 1) and inside a group of eight.
      for (int n : {1, 8}) {
        std::vector<float> x(2 * n), y(2 * n);
        for (int k = 0; k < n; ++k) x[2 * k] = c.re, x[2 * k + 1] = c.im;
        kSquareComplexF32[level](x.data(), y.data(), n);
        EXPECT_EQ(y[0], c.wantRe);
        EXPECT_EQ(y[1], c.wantIm);
      }
    }
    // Both squares overflow: the difference is NaN at level 1; level 0's
    // forms subtract before they multiply.
    float big[16], out[16];
    for (float& v : big) v = 1e20f;
    kSquareComplexF32[level](big, out, 8);
    EXPECT_EQ(out[3], INFINITY);
    if (level == 1) {
      EXPECT_TRUE(std::isnan(out[2]));
    } else {
      EXPECT_EQ(out[2], 0.0f);
    }
  }
  double d[2] = {-0.0, 0.0}, e[2];
  kSquareComplexF64[1](d, e, 1);
  EXPECT_EQ(bits(e[0]), bits(0.0));
  EXPECT_EQ(bits(e[1]), bits(-0.0));
  const float f[2] = {-0.0f, 0.0f};
  float g[2];
  kSquareComplexF32[1](f, g, 1);
  EXPECT_EQ(bits(g[0]), 0u);
  EXPECT_EQ(bits(g[1]), 0x80000000u);
  const double h[4] = {1e200, 1e200, 3, 4};
  double k[4];
  kSquareComplexF64[1](h, k, 2);
  EXPECT_TRUE(std::isnan(k[0]));
  EXPECT_EQ(k[1], INFINITY);
  EXPECT_EQ(k[2], -7.0);
  EXPECT_EQ(k[3], 24.0);
}

}  // namespace
