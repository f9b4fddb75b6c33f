// Sums of 16-bit integers and complex samples, and the scaled conversion to
// 32-bit integers. The integer sums must be exact; the floating ones follow
// the addition order of the SSE levels (the same at levels 0 and 1), which a
// model reproduces lane by lane for every count and source alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "vector/signal/arith_support.h"
#include "vector/signal/kernel_sweep.h"
#include "vector/signal/other_types.h"

namespace {

constexpr auto kSumI16 = VP_LEVEL_TABLE(0, 1, vpSumI16Kernel);
constexpr auto kSumComplexI16 = VP_LEVEL_TABLE(0, 1, vpSumComplexI16Kernel);
constexpr auto kSumComplexF32 = VP_LEVEL_TABLE(0, 1, vpSumComplexF32Kernel);
constexpr auto kSumComplexF32Blocked = VP_LEVEL_TABLE(0, 1, vpSumComplexF32BlockedKernel);
constexpr auto kSumComplexF64 = VP_LEVEL_TABLE(0, 1, vpSumComplexF64Kernel);
constexpr auto kScale = VP_LEVEL_TABLE(0, 1, vpScaleToI32Sat);
constexpr auto kScaleComplex = VP_LEVEL_TABLE(0, 1, vpScaleToComplexI32Sat);

int16_t randomI16(std::mt19937_64& rng) {
  static const int16_t edges[] = {-32768, 32767, 0, -1, 1, 255};
  return rng() % 4 == 0 ? edges[rng() % 6] : static_cast<int16_t>(rng());
}

// ---- models; lanes are plain arrays, every += one IEEE addition ----

using Pair = std::pair<double, double>;

void add(double* lanes, double re, double im) {
  lanes[0] += re;
  lanes[1] += im;
}

// Four double pairs, one complex element each per turn of four.
Pair sumComplexF32Model(const float* x, int n) {
  double acc[4][2] = {};
  int i = 0;
  if (n >= 4) {
    for (; n - i >= 4; i += 4)
      for (int r = 0; r < 4; ++r) add(acc[r], x[2 * (i + r)], x[2 * (i + r) + 1]);
    add(acc[0], acc[2][0], acc[2][1]);
    add(acc[1], acc[3][0], acc[3][1]);
  }
  if (n - i >= 2) {
    add(acc[0], x[2 * i], x[2 * i + 1]);
    add(acc[1], x[2 * i + 2], x[2 * i + 3]);
    i += 2;
  }
  if (i < n) add(acc[0], x[2 * i], x[2 * i + 1]);
  return {acc[0][0] + acc[1][0], acc[0][1] + acc[1][1]};
}

// Float sum of one block: four float registers per turn of sixteen, folded
// (A + C) + (B + E), then fours, a pair and a single; even and odd lanes.
Pair floatBlockModel(const float* x, int64_t m) {
  float a[4][4] = {};
  int64_t j = 0;
  if (m >= 16) {
    for (; m - j >= 16; j += 16)
      for (int r = 0; r < 4; ++r)
        for (int l = 0; l < 4; ++l) a[r][l] += x[j + 4 * r + l];
    for (int l = 0; l < 4; ++l) a[0][l] = (a[0][l] + a[2][l]) + (a[1][l] + a[3][l]);
  }
  for (; m - j >= 4; j += 4)
    for (int l = 0; l < 4; ++l) a[0][l] += x[j + l];
  if (m - j >= 2) a[0][0] += x[j], a[0][1] += x[j + 1], j += 2;
  if (m - j >= 1) a[0][0] += x[j];
  return {a[0][0] + a[0][2], a[0][1] + a[0][3]};
}

// Floats before the 16-byte boundary into lane 0, the lanes swapped after
// each; blocks of 32768 floats; a last swap when an odd number went first.
Pair sumComplexF32BlockedModel(const float* x, int n, uintptr_t at) {
  const int64_t m = 2 * static_cast<int64_t>(n);
  double d[2] = {0.0, 0.0};
  bool odd = false;
  int64_t i = 0;
  for (; i < m && ((at + 4 * i) & 12); ++i) {
    d[0] += x[i];
    std::swap(d[0], d[1]);
    odd = !odd;
  }
  if (i < m) {
    for (; m - i >= 32768; i += 32768) {
      const Pair f = floatBlockModel(x + i, 32768);
      add(d, f.first, f.second);
    }
    const Pair f = floatBlockModel(x + i, m - i);
    add(d, f.first, f.second);
  }
  if (odd) std::swap(d[0], d[1]);
  return {d[0], d[1]};
}

// 8 bytes past a 16-byte boundary: the first real part placed in lane 1,
// the body over shifted pairs, the last imaginary part added to lane 0.
Pair sumComplexF64Model(const double* x, int n, uintptr_t at) {
  const int64_t m = 2 * static_cast<int64_t>(n);
  const bool shifted = at & 8;
  double acc[4][2] = {};
  int64_t i = shifted ? 1 : 0;
  if (shifted) acc[0][1] = x[0];
  const int64_t pairs = (m - i) / 2;
  int64_t k = 0;
  if (((at + 8 * i) & 15) == 0) {
    for (; pairs - k >= 4; k += 4)
      for (int r = 0; r < 4; ++r) add(acc[r], x[i + 2 * (k + r)], x[i + 2 * (k + r) + 1]);
    add(acc[0], acc[2][0], acc[2][1]);
    add(acc[1], acc[3][0], acc[3][1]);
    add(acc[0], acc[1][0], acc[1][1]);
  }
  for (; k < pairs; ++k) add(acc[0], x[i + 2 * k], x[i + 2 * k + 1]);
  if (shifted) {
    acc[0][0] += x[m - 1];
    return {acc[0][1], acc[0][0]};
  }
  return {acc[0][0], acc[0][1]};
}

// ---- integer sums: exact ----

TEST(OtherSum, SixteenBitSumsAreExact) {
  sweep::Reduce<int16_t, double> s;
  s.nMax = 100;
  s.align = 1;
  s.levels = sweep::levelsOf(kSumI16);
  s.gen = randomI16;
  s.call = [](int l, const int16_t* x, int n, double* out) { kSumI16[l](x, n, out); };
  s.model = [](int, const std::vector<int16_t>& in, int, uintptr_t, double* out) {
    __int128 t = 0;
    for (int16_t v : in) t += v;
    out[0] = static_cast<double>(t);
  };
  s.run(11);
}

TEST(OtherSum, ComplexSixteenBitSumsAreExact) {
  sweep::Reduce<int16_t, double> s;
  s.nMax = 48;
  s.per = 2;
  s.outs = 2;
  s.align = 1;
  s.levels = sweep::levelsOf(kSumComplexI16);
  s.gen = randomI16;
  s.call = [](int l, const int16_t* x, int n, double* out) { kSumComplexI16[l](x, n, out); };
  s.model = [](int, const std::vector<int16_t>& in, int, uintptr_t, double* out) {
    __int128 t[2] = {0, 0};
    for (size_t i = 0; i < in.size(); ++i) t[i & 1] += in[i];
    out[0] = static_cast<double>(t[0]);
    out[1] = static_cast<double>(t[1]);
  };
  s.run(12);
}

// Chunks of 65536 keep every 32-bit lane far from overflow.
TEST(OtherSum, LongSixteenBitSums) {
  for (int level : sweep::levelsOf(kSumI16)) {
    SCOPED_TRACE(level);
    for (int n : {70000, 131072, 200003}) {
      for (size_t off : {0, 2, 7}) {
        sweep::Vec<int16_t> x(n, off, vpkit::GuardSide::Back);
        x.set(std::vector<int16_t>(n, 32767));
        double sum = 0;
        kSumI16[level](x.data(), n, &sum);
        EXPECT_EQ(sum, 32767.0 * n) << n << " at " << off;
        x.set(std::vector<int16_t>(n, -32768));
        kSumI16[level](x.data(), n, &sum);
        EXPECT_EQ(sum, -32768.0 * n) << n << " at " << off;
        std::vector<int16_t> pairs(2 * static_cast<size_t>(n / 2));
        for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = i & 1 ? -32768 : 32767;
        sweep::Vec<int16_t> c(pairs.size(), off, vpkit::GuardSide::Back);
        c.set(pairs);
        double both[2];
        kSumComplexI16[level](c.data(), n / 2, both);
        EXPECT_EQ(both[0], 32767.0 * (n / 2));
        EXPECT_EQ(both[1], -32768.0 * (n / 2));
      }
    }
    const int16_t one = -32768;
    double sum = 0;
    kSumI16[level](&one, 1, &sum);
    EXPECT_EQ(sum, -32768.0);
  }
}

// ---- floating sums: fixed orders ----

TEST(OtherSum, ComplexFloatSumsInDouble) {
  sweep::Reduce<float, double> s;
  s.per = 2;
  s.outs = 2;
  s.levels = sweep::levelsOf(kSumComplexF32);
  s.gen = [](std::mt19937_64& rng) { return arithtest::randomFloat(rng); };
  s.call = [](int l, const float* x, int n, double* out) { kSumComplexF32[l](x, n, out); };
  s.model = [](int, const std::vector<float>& in, int n, uintptr_t, double* out) {
    const Pair p = sumComplexF32Model(in.data(), n);
    out[0] = p.first, out[1] = p.second;
  };
  s.run(13);
}

TEST(OtherSum, ComplexFloatSumsInFloatBlocks) {
  sweep::Reduce<float, double> s;
  s.per = 2;
  s.outs = 2;
  s.levels = sweep::levelsOf(kSumComplexF32Blocked);
  s.gen = [](std::mt19937_64& rng) { return arithtest::randomFloat(rng); };
  s.call = [](int l, const float* x, int n, double* out) { kSumComplexF32Blocked[l](x, n, out); };
  s.model = [](int, const std::vector<float>& in, int n, uintptr_t at, double* out) {
    const Pair p = sumComplexF32BlockedModel(in.data(), n, at);
    out[0] = p.first, out[1] = p.second;
  };
  s.run(14);
}

TEST(OtherSum, ComplexDoubleSums) {
  sweep::Reduce<double, double> s;
  s.per = 2;
  s.outs = 2;
  s.levels = sweep::levelsOf(kSumComplexF64);
  s.gen = [](std::mt19937_64& rng) { return arithtest::randomDouble(rng); };
  s.call = [](int l, const double* x, int n, double* out) { kSumComplexF64[l](x, n, out); };
  s.model = [](int, const std::vector<double>& in, int n, uintptr_t at, double* out) {
    const Pair p = sumComplexF64Model(in.data(), n, at);
    out[0] = p.first, out[1] = p.second;
  };
  s.run(15);
}

// Past one float block of 32768 floats, at both parities of the head.
TEST(OtherSum, BlockedComplexFloatSumCrossesBlocks) {
  std::mt19937_64 rng(16);
  for (int level : sweep::levelsOf(kSumComplexF32Blocked)) {
    for (int n : {16384, 16385, 40000}) {
      for (size_t off : {0, 4, 8, 12}) {
        std::vector<float> in(2 * static_cast<size_t>(n));
        for (float& v : in) v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng);
        sweep::Vec<float> x(in.size(), off, vpkit::GuardSide::Back);
        x.set(in);
        double got[2];
        kSumComplexF32Blocked[level](x.data(), n, got);
        const Pair want = sumComplexF32BlockedModel(in.data(), n, x.addr());
        EXPECT_EQ(arithtest::bits(got[0]), arithtest::bits(want.first)) << level << ' ' << n << ' ' << off;
        EXPECT_EQ(arithtest::bits(got[1]), arithtest::bits(want.second)) << level << ' ' << n << ' ' << off;
      }
    }
  }
}

TEST(OtherSum, ComplexDoubleSumIndependentOfTheShift) {
  for (int level : sweep::levelsOf(kSumComplexF64)) {
    alignas(16) double v[5] = {0, 1, 2, 3, 4};
    double a[2], b[2];
    kSumComplexF64[level](v, 2, a);      // {0, 1}, {2, 3}
    kSumComplexF64[level](v + 1, 2, b);  // {1, 2}, {3, 4} from 8 past a boundary
    EXPECT_EQ(a[0], 2.0);
    EXPECT_EQ(a[1], 4.0);
    EXPECT_EQ(b[0], 4.0);
    EXPECT_EQ(b[1], 6.0);
  }
}

// ---- scaled conversion ----

TEST(OtherSum, ScaleToI32Examples) {
  struct Case {
    double v;
    int32_t s, want;
  };
  const Case cases[] = {
      {5.0, 1, 2},                  // 2.5 rounds to even
      {7.0, 1, 4},                  // 3.5 rounds to even
      {10.5, 0, 10},
      {1e10, 0, INT32_MAX},
      {-1e10, 0, INT32_MIN},
      {3e9, 0, INT32_MAX},
      {3e9, 1, 1500000000},
      {123.0, 2000, 0},             // factor +0.0
      {-5.0, 1023, 0},
      {0.0, -2000, INT32_MIN},      // factor +infinity, product NaN
      {NAN, 0, INT32_MIN},
      {1.0, -30, 1073741824},
      {1.0, -31, INT32_MAX},
      {-1.0, -31, INT32_MIN},
      {3.0, INT32_MIN, INT32_MAX},  // exponent field limited at both ends
      {3.0, INT32_MAX, 0},
  };
  for (int level : sweep::levelsOf(kScale)) {
    for (const Case& c : cases) EXPECT_EQ(kScale[level](&c.v, c.s), c.want) << level << ' ' << c.v << ' ' << c.s;
    const double pair[2] = {5.0, -1e300};
    int32_t out[2];
    kScaleComplex[level](pair, out, 1);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], INT32_MIN);
  }
}

TEST(OtherSum, ScaleToI32FollowsTheRoundingMode) {
  for (int level : sweep::levelsOf(kScale)) {
    vpkit::MxcsrGuard keep;
    vpkit::writeMxcsr(0x7F80);  // round toward zero
    const double v = -7.0, w = 5.0;
    EXPECT_EQ(kScale[level](&v, 1), -3);
    EXPECT_EQ(kScale[level](&w, 1), 2);
    vpkit::writeMxcsr(0x3F80);  // round down
    EXPECT_EQ(kScale[level](&v, 1), -4);
    EXPECT_EQ(kScale[level](&w, 2), 1);
  }
}

}  // namespace
