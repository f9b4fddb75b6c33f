// The reciprocals settled from the processor's estimates
// (vector/frame/seeds.h) are functions of their input alone: fed any
// estimate within the bound the estimate instructions promise (the two
// extremes and the machine's own), they give the one exact answer, with
// denormals flushed and read as zero and without. The helpers are compiled
// here for level 4 (the one copy a test file can hold).
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "vector/kit/kit.h"

#pragma GCC push_options
#pragma GCC target("avx2,fma,avx512f,avx512dq,avx512vl")
// GCC 12's 512-bit intrinsics leave a placeholder register uninitialised on
// purpose and warn in every caller, and it notes that a 512-bit return type
// has its own calling convention: neither says anything about this test.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#define VP_LEVEL 4
#include "vector/frame/seeds.h"
#undef VP_LEVEL

namespace {

// 1/m rounded to the nearest multiple of 2^-Bits, exactly (quad precision
// is far finer than the distance of 1/m from any midpoint).
double nearestOnGrid(double m, int bits) {
  const __float128 q = static_cast<__float128>(1.0) / static_cast<__float128>(m);
  const __float128 scaled = q * static_cast<__float128>(std::ldexp(1.0, bits));
  double n = std::nearbyint(static_cast<double>(scaled));  // the double may round onto a midpoint
  const __float128 half = 0.5;
  if (scaled - n > half) n += 1.0;
  if (scaled - n < -half) n -= 1.0;
  return std::ldexp(n, -bits);
}

template <int Bits>
void checkNearestRecip(double lo, double hi) {
  // Random arguments, and the doubles around each midpoint's reciprocal,
  // where an estimate off by its bound would pick the other neighbour.
  std::vector<double> ms;
  std::mt19937_64 g(71);
  std::uniform_real_distribution<double> d(lo, hi);
  for (int i = 0; i < 40000; ++i) ms.push_back(d(g));
  const double step = std::ldexp(1.0, -Bits);
  for (double mid = std::floor(1.0 / hi / step) * step + step / 2; mid < 1.0 / lo; mid += step) {
    double m = 1.0 / mid;
    for (int k = 0; k < 4; ++k) m = std::nextafter(m, 0.0);
    for (int k = 0; k < 8; ++k, m = std::nextafter(m, 4.0))
      if (m >= lo && m < hi) ms.push_back(m);
  }
  const size_t plain = ms.size();
  for (size_t i = 0; i < plain; ++i) ms.push_back(-ms[i]);
  while (ms.size() % 8) ms.push_back(lo);

  const double bound = 0x1p-14 * 0.999;
  for (double scale : {0.0, 1.0 - bound, 1.0 + bound}) {
    int64_t bad = 0;
    for (size_t i = 0; i < ms.size(); i += 8) {
      const __m512d m = _mm512_loadu_pd(&ms[i]);
      __m512d r;
      if (scale == 0.0) {
        r = vp::l4::seed::nearestRecip<Bits>(m);
      } else {
        r = vp::l4::seed::nearestRecipWith<Bits>(m, [scale](__m512d x) {
          return _mm512_div_pd(_mm512_set1_pd(scale), x);
        });
      }
      double out[8];
      _mm512_storeu_pd(out, r);
      for (int k = 0; k < 8; ++k) bad += out[k] != nearestOnGrid(ms[i + k], Bits);
    }
    EXPECT_EQ(bad, 0) << "grid 2^-" << Bits << " scale " << scale;
  }
}

// The form for one binade of m, |m| in [2^-Top, 2^(1-Top)): the same
// reciprocal for every estimate within the bound, also at the binade's ends,
// where the estimate may fall outside 1/m's binade.
template <int Bits, int Top>
void checkNearestRecipInBinade() {
  const double lo = std::ldexp(1.0, -Top), hi = 2 * lo;
  std::vector<double> ms;
  for (double m = lo, k = 0; k < 64; ++k, m = std::nextafter(m, hi)) ms.push_back(m);
  for (double m = std::nextafter(hi, 0.0), k = 0; k < 64; ++k, m = std::nextafter(m, 0.0)) ms.push_back(m);
  for (double m = lo * (1 + 0x1p-14), k = 0; k < 64; ++k, m = std::nextafter(m, 0.0)) ms.push_back(m);
  for (double m = hi * (1 - 0x1p-14), k = 0; k < 64; ++k, m = std::nextafter(m, hi)) ms.push_back(m);
  std::mt19937_64 g(72);
  std::uniform_real_distribution<double> d(lo, hi);
  for (int i = 0; i < 40000; ++i) ms.push_back(d(g));
  const double step = std::ldexp(1.0, -Bits);
  for (double mid = std::floor(1.0 / hi / step) * step + step / 2; mid < 1.0 / lo; mid += step) {
    double m = 1.0 / mid;
    for (int k = 0; k < 4; ++k) m = std::nextafter(m, 0.0);
    for (int k = 0; k < 8; ++k, m = std::nextafter(m, 4.0))
      if (m >= lo && m < hi) ms.push_back(m);
  }
  const size_t plain = ms.size();
  for (size_t i = 0; i < plain; ++i) ms.push_back(-ms[i]);
  while (ms.size() % 8) ms.push_back(lo);

  const double bound = 0x1p-14 * 0.999;
  for (double scale : {0.0, 1.0 - bound, 1.0 + bound}) {
    int64_t bad = 0;
    for (size_t i = 0; i < ms.size(); i += 8) {
      const __m512d m = _mm512_loadu_pd(&ms[i]);
      __m512d got;
      if (scale == 0.0) {
        got = vp::l4::seed::nearestRecipInBinade<Bits, Top>(m);
      } else {
        got = vp::l4::seed::nearestRecipInBinadeWith<Bits, Top>(m, [scale](__m512d x) {
          return _mm512_div_pd(_mm512_set1_pd(scale), x);
        });
      }
      double r[8];
      _mm512_storeu_pd(r, got);
      for (int k = 0; k < 8; ++k) bad += r[k] != nearestOnGrid(ms[i + k], Bits);
    }
    EXPECT_EQ(bad, 0) << "grid 2^-" << Bits << " binade 2^-" << Top << " scale " << scale;
  }
}

TEST(SettledSeeds, NearestReciprocalIsTheSameForEveryEstimateWithinTheBound) {
  if (!vpkit::levelSupported(4)) GTEST_SKIP() << "the processor lacks level 4";
  vpkit::MxcsrGuard keep;
  for (uint32_t mode : {0x1F80u, 0x9FC0u}) {
    vpkit::writeMxcsr(mode);
    checkNearestRecip<5>(1.0, 2.0);         // the logarithm's reduction
    checkNearestRecip<4>(1.0, 2.0);         // the cube roots'
    checkNearestRecip<0>(0x1p-10, 0x1p-9);  // the power's integer reciprocal
  }
}

TEST(SettledSeeds, NearestReciprocalInOneBinadeIsTheSameForEveryEstimateWithinTheBound) {
  if (!vpkit::levelSupported(4)) GTEST_SKIP() << "the processor lacks level 4";
  vpkit::MxcsrGuard keep;
  for (uint32_t mode : {0x1F80u, 0x9FC0u}) {
    vpkit::writeMxcsr(mode);
    checkNearestRecipInBinade<5, 0>();   // the logarithm's reduction
    checkNearestRecipInBinade<4, 0>();   // the cube roots'
    checkNearestRecipInBinade<0, 10>();  // the power's integer reciprocal
  }
}

}  // namespace
#pragma GCC diagnostic pop
#pragma GCC pop_options
