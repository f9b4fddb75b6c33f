// Square root of doubles: a model of the head/group/tail split built on the
// reciprocal-root start (bit-exact on every processor), the warning, and
// the control register left as the caller had it.
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "vector/kit/start_table.h"
#include "vector/kit/kit.h"
#include "vector/signal/arith.h"
#include "vector/signal/arith_support.h"

namespace {

using arithtest::bits;
using arithtest::dbl;

double exactRoot(double x) { return _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(x))); }

// Exponent split, single-precision start and three Newton steps.
double fastRoot(double x) {
  const double m = dbl((bits(x) & 0x001FFFFFFFFFFFFFull) | 0x3FE0000000000000ull);
  const int32_t e = (static_cast<int32_t>(bits(x) >> 32) - static_cast<int32_t>(bits(m) >> 32)) >> 1;
  const float f = static_cast<float>(m);
  const float y0 = starttest::plainStarts().recipSqrt(f);
  const float y1 = ((y0 * y0) * f - 3.0f) * (y0 * -0.5f);
  const double y = y1;
  const double y2 = ((y * y) * m - 3.0) * (y * -0.5);
  const double s = m * y2;
  const double r = ((y2 * s) - 3.0) * (s * -0.5);
  return dbl(bits(r) + (static_cast<uint64_t>(static_cast<int64_t>(e)) << 32));
}

bool ordinary(double x) { return x > 0x1p-1022 && x != INFINITY; }

int model(const std::vector<double>& in, std::vector<double>& out, uintptr_t dst) {
  const int n = static_cast<int>(in.size());
  int flag = 0;
  for (double x : in) flag |= x < 0;
  int i = 0;
  if (dst & 8) out[0] = exactRoot(in[0]), i = 1;
  for (; i + 4 <= n; i += 4) {
    const bool fast = ordinary(in[i]) && ordinary(in[i + 1]) && ordinary(in[i + 2]) && ordinary(in[i + 3]);
    for (int k = i; k < i + 4; ++k) out[k] = fast ? fastRoot(in[k]) : exactRoot(in[k]);
  }
  for (; i < n; ++i) out[i] = exactRoot(in[i]);
  return flag;
}

double randomRadicand(std::mt19937_64& rng) {
  std::uniform_int_distribution<int> pick(0, 30);
  switch (pick(rng)) {
    case 0: return -1.0;
    case 1: return -0.0;
    case 2: return NAN;
    case 3: return INFINITY;
    case 4: return 1e-310;
    case 5: return 0x1p-1022;
    default: return std::fabs(arithtest::randomDouble(rng, false)) * 1e10;
  }
}

class SqrtAtLevel : public ::testing::TestWithParam<int> {};

TEST_P(SqrtAtLevel, MatchesTheModelAndStaysWithinTwoUlp) {
  const int level = GetParam();
  VPKIT_SKIP_UNLESS_LEVEL(level);
  vpkit::ScopedLevel forced(level);
  std::mt19937_64 rng(9);
  for (int n = 1; n <= 70; ++n) {
    for (size_t off = 0; off < 64; off += 8) {
      vpkit::GuardedBuffer<double> x(n, off);
      for (int round = 0; round < 3; ++round) {
        std::vector<double> in(n), want(n);
        for (double& v : in) v = round == 0 ? std::fabs(arithtest::randomDouble(rng, false)) : randomRadicand(rng);
        std::memcpy(x.data(), in.data(), n * 8);
        const int flag = model(in, want, reinterpret_cast<uintptr_t>(x.data()));
        ASSERT_EQ(vpSqrtInPlaceF64(x.data(), n), flag ? 3 : 0);
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(bits(x[i]), bits(want[i])) << "n " << n << " off " << off << " i " << i << " x " << in[i];
          if (std::isnormal(in[i]) && in[i] > 0) {
            const double exact = std::sqrt(in[i]);
            ASSERT_LE(std::fabs(x[i] - exact), 2 * (std::nextafter(exact, INFINITY) - exact)) << in[i];
          }
        }
        ASSERT_TRUE(x.canariesIntact());
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, SqrtAtLevel, ::testing::Values(0, 1, 2, 3, 4));

TEST(SqrtExamples, SpecialValuesAndStatus) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    SCOPED_TRACE(level);
    alignas(16) double v[6] = {-1.0, -0.0, INFINITY, 0x1p-1022, 1.7976931348623157e308, 0.0};
    ASSERT_EQ(vpSqrtInPlaceF64(v, 6), 3);
    EXPECT_EQ(bits(v[0]), 0xFFF8000000000000ull);
    EXPECT_EQ(bits(v[1]), bits(-0.0));
    EXPECT_EQ(v[2], INFINITY);
    EXPECT_EQ(v[3], 0x1p-511);
    EXPECT_EQ(v[4], 1.3407807929942596e154);
    // A NaN is not below zero, also as a head element 8 bytes past a 16-byte boundary.
    alignas(16) double w[3] = {0.0, NAN, 4.0};
    EXPECT_EQ(vpSqrtInPlaceF64(w + 1, 2), 0);
    EXPECT_TRUE(std::isnan(w[1]));
    EXPECT_EQ(w[2], 2.0);
    // One negative among a thousand positive values.
    std::vector<double> big(1000, 2.25);
    big[517] = -4.0;
    ASSERT_EQ(vpSqrtInPlaceF64(big.data(), 1000), 3);
    EXPECT_EQ(bits(big[517]), 0xFFF8000000000000ull);
    EXPECT_EQ(big[999], 1.5);
  }
}

// The fast path's start is the same on every processor, and so are these.
TEST(SqrtExamples, FastPathGroupOfSquares) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    alignas(16) double v[4] = {4, 9, 16, 25};
    ASSERT_EQ(vpSqrtInPlaceF64(v, 4), 0);
    EXPECT_EQ(v[0], 2.0);
    EXPECT_EQ(v[1], 3.0);
    EXPECT_EQ(v[2], 4.0);
    EXPECT_EQ(v[3], 5.0);
  }
}

// The invalid-operation flag is as it was before the call; every other bit of
// the control register (denormals-are-zero, flush-to-zero, rounding, masks)
// is left as the caller set it.
TEST(SqrtExamples, ControlRegisterIsLeftAsTheCallerHadIt) {
  for (int level : arithtest::runnableLevels()) {
    vpkit::ScopedLevel forced(level);
    vpkit::MxcsrGuard keep;
    for (uint32_t before : {0x1F80u, 0x1F81u, 0x9FC0u, 0x9FC1u}) {
      alignas(16) double v[7] = {4.0, -1.0, NAN, 9.0, 16.0, 25.0, 36.0};
      vpkit::writeMxcsr(before);
      const VectorStatus st = vpSqrtInPlaceF64(v, 7);
      const uint32_t after = vpkit::readMxcsr();
      vpkit::writeMxcsr(keep.saved());
      EXPECT_EQ(st, 3);
      EXPECT_EQ(after & 1u, before & 1u) << std::hex << before;
      EXPECT_EQ(after & ~0x3Fu, before & ~0x3Fu) << std::hex << before << " level " << level;
    }
  }
}

}  // namespace
