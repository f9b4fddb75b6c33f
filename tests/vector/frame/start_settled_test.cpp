// The reciprocals settled from the processor's estimates
// (vector/frame/start_recip.h, start_recip_sqrt.h) are functions of their input
// alone: fed any estimate within the bound the estimate instructions promise
// (the two extremes and the machine's own), they give the one exact answer,
// with denormals flushed and read as zero and without. The helpers are compiled
// here for level 4 (the one copy a test file can hold).
#include <gtest/gtest.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>

#include "vector/kit/kit.h"

#include "tests/vector/level4_begin.h"
#define VP_LEVEL 4
#include "vector/frame/start_recip.h"
#include "vector/frame/start_recip_sqrt.h"
#undef VP_LEVEL

namespace {
constexpr double kHuge = 0x1p1023;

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

// The reductions' grids, for m in one binade, |m| in [2^-Top, 2^(1-Top)),
// so that 1/m lies on the grid of 2^-Bits: the same reciprocal for every
// estimate within the bound, also at the binade's ends, where the estimate
// may fall outside 1/m's binade.
template <int Bits, int Top>
void checkRecipOnGrid() {
  constexpr int kFractionBits = Bits + Top - 1;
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
        got = vp::l4::start::recipOnGrid<kFractionBits>(m);
      } else {
        got = vp::l4::start::recipOnGridWith<kFractionBits>(m, [scale](__m512d x) {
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

TEST(SettledStarts, ReductionGridReciprocalIsTheSameForEveryEstimateWithinTheBound) {
  if (!vpkit::levelSupported(4)) GTEST_SKIP() << "the processor lacks level 4";
  vpkit::MxcsrGuard keep;
  for (uint32_t mode : {0x1F80u, 0x9FC0u}) {
    vpkit::writeMxcsr(mode);
    checkRecipOnGrid<5, 0>();   // the logarithm's reduction
    checkRecipOnGrid<4, 0>();   // the cube roots'
    checkRecipOnGrid<0, 10>();  // the power's integer reciprocal
  }
}

// The starts of the double kernels below level 4, over the floats their kernels
// can hand in ([1, 2) for the reciprocal, [1, 4) for the reciprocal square
// root, [1/2, 2) for its fused form), each with the machine's estimate and with
// the float at either end of the estimate's bound, in both floating-point
// modes. The answer is worked out in integers: m = M 2^-23 (or M 2^-22), and
// the grid point n is the nearest one when its two midpoints bracket 1/m.
using D4 = double __attribute__((vector_size(32)));
using F4 = float __attribute__((vector_size(16)));

// The float nearest to t (1 + b) that is still within the bound b.
float atBound(double t, double b) {
  const double edge = t * (1.0 + b);
  float f = static_cast<float>(edge);
  if (std::fabs(f - t) > std::fabs(edge - t)) f = std::nextafter(f, static_cast<float>(t));
  return f;
}

template <class Seed, class Machine, class Truth, class Exact>
int64_t settledMismatches(uint32_t firstBits, uint32_t endBits, Seed seed, Machine machine, Truth truth,
                          Exact exact) {
  constexpr double kBound = 1.5 * 0x1p-12 * 0.9999;
  int64_t bad = 0;
  // Every float when VT_EXHAUSTIVE is set (about 2.5 s, ten under the
  // sanitizers); otherwise four in every 52, a sample that still meets each
  // neighbourhood of the grid's midpoints.
  const uint32_t stride = std::getenv("VT_EXHAUSTIVE") ? 4 : 52;
  for (uint32_t b = firstBits; b < endBits; b += stride) {
    F4 m;
    for (int k = 0; k < 4; ++k) m[k] = std::bit_cast<float>(b + k);
    const F4 own = std::bit_cast<F4>(machine(std::bit_cast<__m128>(m)));
    double want[4];
    for (int k = 0; k < 4; ++k) want[k] = exact(b + k);
    const D4 md = __builtin_convertvector(m, D4);
    for (int which = 0; which < 3; ++which) {
      D4 r0;
      for (int k = 0; k < 4; ++k) {
        const double t = truth(md[k]);  // within 2^-52 of the true value
        r0[k] = which == 0 ? own[k] : atBound(t, which == 1 ? -kBound : kBound);
      }
      const D4 got = seed(md, r0);
      for (int k = 0; k < 4; ++k) bad += got[k] != want[k];
    }
  }
  return bad;
}

// Unfused (levels 0 to 2) and fused (level 3) Newton steps alike.
template <bool Fused>
void checkDoubleKernelStarts() {
  vpkit::MxcsrGuard keep;
  for (uint32_t mode : {0x1F80u, 0x9FC0u}) {
    vpkit::writeMxcsr(mode);
    // 1/m to the nearest 2^-21: n = round(2^44 / M) for m = M 2^-23.
    const int64_t recipBad = settledMismatches(
        0x3F800000u, 0x40000000u,
        [](D4 m, D4 r0) { return vp::l4::start::settledRecip<Fused>(m, r0); },
        [](__m128 v) { return _mm_rcp_ps(v); }, [](double m) { return 1.0 / m; },
        [](uint32_t b) {
          const uint64_t M = (b & 0x7FFFFFu) | 0x800000u;
          return std::ldexp(static_cast<double>(((uint64_t{1} << 45) + M) / (2 * M)), -21);
        });
    EXPECT_EQ(recipBad, 0) << "mode " << std::hex << mode << " fused " << Fused;
    // 1/sqrt(m) to the nearest 2^-S for m = M 2^-24 (M below 2^26): the
    // integer n with (2n - 1)^2 M < 2^(2S + 26) < (2n + 1)^2 M. Unfused, m
    // in [1, 4) and S = 13; fused, m in [1/2, 2) and S = 20 below m = 1,
    // where 1/sqrt(m) lies in (1, 2), and 21 from m = 1 on.
    const int64_t rootBad = settledMismatches(
        Fused ? 0x3F000000u : 0x3F800000u, Fused ? 0x40000000u : 0x40800000u,
        [](D4 m, D4 r0) { return vp::l4::start::settledRecipSqrt<Fused>(m, 0.5 * m, r0); },
        [](__m128 v) { return _mm_rsqrt_ps(v); }, [](double m) { return 1.0 / std::sqrt(m); },
        [](uint32_t b) {
          using U = unsigned __int128;
          const float m = std::bit_cast<float>(b);
          const int S = !Fused ? 13 : m < 1.0f ? 20 : 21;
          const U M = static_cast<uint64_t>(std::ldexp(m, 24));
          const U two = U{1} << (2 * S + 26);
          uint64_t n = static_cast<uint64_t>(std::llround(std::ldexp(1.0, S + 12) / std::sqrt(static_cast<double>(M))));
          while (U(2 * n + 1) * (2 * n + 1) * M < two) ++n;
          while (U(2 * n - 1) * (2 * n - 1) * M > two) --n;
          return std::ldexp(static_cast<double>(n), -S);
        });
    EXPECT_EQ(rootBad, 0) << "mode " << std::hex << mode << " fused " << Fused;
  }
}

TEST(SettledStarts, DoubleKernelStartsAreTheSameForEveryEstimateWithinTheBound) {
  // Compiled inside this file's level-4 part, so its code may use level-4
  // instructions whatever level's start it checks.
  if (!vpkit::levelSupported(4)) GTEST_SKIP() << "the processor lacks level 4";
  checkDoubleKernelStarts<false>();
  if (vpkit::levelSupported(3)) checkDoubleKernelStarts<true>();
}

// 1/x to 13 significant bits, exactly: the nearest multiple of 2^(e - 12)
// for 2^e <= |1/x| < 2^(e + 1), of 2^-1034 below the normal range (quad
// precision is far finer than the distance of 1/x from any midpoint).
double recipTo13BitsExactly(double x) {
  const __float128 q = static_cast<__float128>(1.0) / static_cast<__float128>(x);
  const double approx = static_cast<double>(q);
  const int e = std::fabs(approx) < 0x1p-1022 ? -1022 : std::ilogb(approx);
  return std::ldexp(nearestOnGrid(std::ldexp(x, e), 12), e);
}

// The level-4 starts settled onto a grid: for the machine's own estimate,
// estimates at either end of the bound and the correctly rounded value (scale 0
// for the machine's, else the exact value times scale), in the default
// floating-point mode and with flushing and denormals read as zero, every x
// gives the bits `exact` gives. The estimate differs under flushing where x or
// its result is subnormal, so the second mode checks only the x `normalInBoth`
// admits. At least `minChecked` inputs are checked in each case.
template <class Start, class Exact, class Admit>
void expectSameForEveryEstimate(const std::vector<double>& xs, Start start, Exact exact, Admit normalInBoth,
                                int64_t minChecked) {
  vpkit::MxcsrGuard keep;
  const double bound = 0x1p-14 * 0.999;
  for (uint32_t mode : {0x1F80u, 0x9FC0u}) {
    vpkit::writeMxcsr(mode);
    for (double scale : {0.0, 1.0 - bound, 1.0, 1.0 + bound}) {
      int64_t bad = 0, checked = 0;
      for (size_t i = 0; i + 8 <= xs.size(); i += 8) {
        double out[8];
        _mm512_storeu_pd(out, start(_mm512_loadu_pd(&xs[i]), scale));
        for (int k = 0; k < 8; ++k) {
          if (mode != 0x1F80u && !normalInBoth(xs[i + k])) continue;
          ++checked;
          bad += std::bit_cast<uint64_t>(out[k]) != std::bit_cast<uint64_t>(exact(xs[i + k]));
        }
      }
      EXPECT_EQ(bad, 0) << "mode " << std::hex << mode << " scale " << scale;
      EXPECT_GT(checked, minChecked);
    }
  }
}

// The level-4 start tests' arguments: 200000 random positive doubles
// (significands uniform in [1, 2), exponents uniform from lowestExponent to
// 1023), to which `addBinadeEnds` adds the significands at and beside the
// ends of a binade. The generator and distributions stay for the test's own
// draws.
struct RandomArguments {
  std::mt19937_64 g;
  std::uniform_real_distribution<double> sig{1.0, 2.0};
  std::uniform_int_distribution<int> ex;
  std::vector<double> xs;
  RandomArguments(uint64_t seed, int lowestExponent) : g(seed), ex(lowestExponent, 1023) {
    for (int i = 0; i < 200000; ++i) xs.push_back(std::ldexp(sig(g), ex(g)));
  }
  void addBinadeEnds(std::initializer_list<int> exponents) {
    for (int e : exponents) {
      for (double m : {2.0 - 0x1p-52, 2.0 - 0x1p-51, 1.0, 1.0 + 0x1p-52, 1.5, 1.0 + 0x1p-26})
        if (std::ldexp(m, e) > 0) xs.push_back(std::ldexp(m, e));
    }
  }
  // Every argument so far with its sign flipped as well, then 1.0 up to a
  // whole number of 512-bit registers.
  void addNegativesAndPad() {
    const size_t plain = xs.size();
    for (size_t i = 0; i < plain; ++i) xs.push_back(-xs[i]);
    while (xs.size() % 8) xs.push_back(1.0);
  }
};

// The level-4 reciprocal's start: random arguments over the whole range
// whose estimate is finite (subnormal reciprocals and subnormal arguments
// included), significands of all ones and next to one, and the doubles
// around the reciprocals of many midpoints of the grid, each with the
// machine's estimate and with estimates at either end of its bound. Flushing
// and reading denormals as zero changes the estimate there, so the second
// floating-point mode is checked where x and 1/x are normal.
TEST(SettledStarts, ThirteenBitReciprocalIsTheSameForEveryEstimateWithinTheBound) {
  if (!vpkit::levelSupported(4)) GTEST_SKIP() << "the processor lacks level 4";
  RandomArguments args(7102, -1023);
  args.addBinadeEnds({-1023, -1022, -1021, -1000, -1, 0, 1, 500, 1020, 1021, 1022, 1023});
  auto& [g, sig, ex, xs] = args;
  for (int i = 0; i < 20000; ++i) {
    // 1/x just beside a midpoint of the grid: x around 1/mid.
    const double mid = std::ldexp(std::floor(std::ldexp(sig(g), 12)) + 0.5, -12);
    double x = 1.0 / mid;
    for (int k = 0; k < 3; ++k) x = std::nextafter(x, 0.0);
    for (int k = 0; k < 6; ++k, x = std::nextafter(x, 4.0)) xs.push_back(std::ldexp(x, ex(g)));
  }
  args.addNegativesAndPad();
  expectSameForEveryEstimate(
      xs,
      [](__m512d x, double scale) {
        return scale == 0.0 ? vp::l4::start::recipOnGrid<12>(x)
                            : vp::l4::start::recipOnGridWith<12>(
                                  x, [scale](__m512d v) { return _mm512_div_pd(_mm512_set1_pd(scale), v); });
      },
      recipTo13BitsExactly, [](double x) { return std::fabs(x) >= 0x1p-1021 && std::fabs(x) < 0x1p1021; }, 400000);
}

// 1/sqrt(x) to 13 significant bits exactly, for x positive and finite: the
// binade 2^e <= 1/sqrt(x) < 2^(e + 1) and the grid point n 2^(e - 12) whose
// two midpoints bracket 1/sqrt(x), each decided by comparing x c^2 with 1
// in quad precision, where the product is exact (x has 53 significant bits,
// c at most 14).
double recipSqrtTo13BitsExactly(double x) {
  const auto xcc = [x](double c) {
    return static_cast<__float128>(x) * static_cast<__float128>(c) * static_cast<__float128>(c);
  };
  const long double approx = 1.0L / std::sqrt(static_cast<long double>(x));
  int e = std::ilogb(approx);
  while (xcc(std::ldexp(1.0, e)) > 1) --e;
  while (xcc(std::ldexp(1.0, e + 1)) <= 1) ++e;
  int64_t n = std::llround(std::ldexp(approx, 12 - e));
  while (xcc(std::ldexp(n + 0.5, e - 12)) < 1) ++n;
  while (xcc(std::ldexp(n - 0.5, e - 12)) > 1) --n;
  return std::ldexp(static_cast<double>(n), e - 12);
}

// The level-4 root kernels' start, over every binade of positive normal
// doubles (the smallest and the largest included; the kernels send
// subnormal arguments to their scalar routine): random arguments, both
// ends of binades of x of either exponent parity, the arguments around
// powers of four (where the estimate may fall outside the binade of
// 1/sqrt(x)) and around the arguments whose root lies on many midpoints of
// the grid, each with the machine's estimate and with estimates at either
// end of the bound. Flushing denormals to zero would lose the squared
// midpoint near the top of the range, so the second floating-point mode is
// checked where it is normal.
TEST(SettledStarts, ThirteenBitReciprocalRootIsTheSameForEveryEstimateWithinTheBound) {
  if (!vpkit::levelSupported(4)) GTEST_SKIP() << "the processor lacks level 4";
  RandomArguments args(7105, -1074);
  args.addBinadeEnds({-1074, -1073, -1060, -1030, -1025, -1024, -1023, -1022, -1021, -2, -1, 0, 1, 2, 1021, 1022, 1023});
  auto& [g, sig, ex, xs] = args;
  for (int e = -1074; e <= 1023; e += 2) {
    // 4^k and its neighbours: 1/sqrt(x) at and beside 2^-k.
    double x = std::ldexp(1.0, e);
    for (int k = 0; k < 4; ++k) x = std::nextafter(x, 0.0);
    for (int k = 0; k < 8; ++k, x = std::nextafter(x, kHuge)) if (x > 0) xs.push_back(x);
  }
  for (int i = 0; i < 20000; ++i) {
    // x around 1/mid^2: 1/sqrt(x) just beside a midpoint of the grid.
    const double mid = std::ldexp(std::floor(std::ldexp(sig(g), 12)) + 0.5, -12);
    const int k = std::uniform_int_distribution<int>(-536, 511)(g);
    double x = std::ldexp(1.0 / (mid * mid), 2 * k);
    for (int j = 0; j < 3; ++j) x = std::nextafter(x, 0.0);
    for (int j = 0; j < 6; ++j, x = std::nextafter(x, kHuge)) if (x > 0) xs.push_back(x);
  }
  std::erase_if(xs, [](double x) { return x < 0x1p-1022; });
  while (xs.size() % 8) xs.push_back(1.0);
  expectSameForEveryEstimate(
      xs,
      [](__m512d x, double scale) {
        return scale == 0.0 ? vp::l4::start::recipSqrtOnGrid(x)
                            : vp::l4::start::recipSqrtOnGridWith(x, [scale](__m512d v) {
                                return _mm512_div_pd(_mm512_set1_pd(scale), _mm512_sqrt_pd(v));
                              });
      },
      recipSqrtTo13BitsExactly, [](double x) { return x >= 0x1p-1021 && x < 0x1p1020; }, 200000);
}

// What the level-4 reciprocal gives, worked out independently of any
// estimate: the nearest double to 1/x (quad precision is far finer than
// the distance of 1/x from any midpoint), the lower, even neighbour for a
// significand of all ones (1/x lies 2^-107 above the midpoint, and the
// last step lands on it); where 1/x is subnormal, the last step taken from
// 1/x rounded toward zero, which is where the refined estimate lies for
// every estimate whenever the step's result could depend on it.
double recipNearestExactly(double x) {
  const __float128 q = static_cast<__float128>(1.0) / static_cast<__float128>(x);
  double r = static_cast<double>(q);
  if (std::fabs(r) >= 0x1p-1022) {
    const bool allOnes = std::fabs(x) >= 0x1p-1022 &&
                         (std::bit_cast<uint64_t>(x) & 0x000FFFFFFFFFFFFFu) == 0x000FFFFFFFFFFFFFu;
    return allOnes ? std::ldexp(std::copysign(1.0, x), std::ilogb(r)) : r;
  }
  if (x > 0 ? static_cast<__float128>(r) > q : static_cast<__float128>(r) < q) r = std::nextafter(r, 0.0);
  return std::fma(r, std::fma(-x, r, 1.0), r);
}

// The level-4 reciprocal (three Newton steps from the estimate): random
// arguments over the whole range whose estimate is finite, significands of
// all ones, the arguments whose reciprocal lies within j^2 2^-107 of a
// midpoint (significands 2 - j 2^-52 for odd j) or of a double (1 + j
// 2^-52), powers of two, and the ends of the range, each with the
// machine's estimate and with estimates at either end of its bound.
// Lanes whose second step is a NaN take the division, as in the kernel.
// Flushing and reading denormals as zero changes the estimate and
// the result where x or 1/x is subnormal, so the second mode checks the
// rest.
TEST(SettledStarts, NearestReciprocalIsTheSameForEveryEstimateWithinTheBound) {
  if (!vpkit::levelSupported(4)) GTEST_SKIP() << "the processor lacks level 4";
  RandomArguments args(7108, -1023);
  auto& [g, sig, ex, xs] = args;
  for (int i = 0; i < 4000; ++i) xs.push_back(std::ldexp(sig(g), std::uniform_int_distribution<int>(1018, 1023)(g)));
  for (int e : {-1024, -1023, -1022, -1021, -1, 0, 1, 2, 1020, 1021, 1022, 1023}) {
    for (int j = 1; j < 64; ++j) {
      xs.push_back(std::ldexp(2.0 - j * 0x1p-52, e));
      xs.push_back(std::ldexp(1.0 + j * 0x1p-52, e));
    }
    xs.push_back(std::ldexp(1.0, e));
    xs.push_back(std::ldexp(1.5, e));
  }
  for (int e = -1022; e <= 1023; e += 37) xs.push_back(std::ldexp(2.0 - 0x1p-52, e));
  for (double x = 0x1p-1024 * (1 + 0x1p-13), k = 0; k < 64; ++k, x = std::nextafter(x, 0.0)) xs.push_back(x);
  args.addNegativesAndPad();
  expectSameForEveryEstimate(
      xs,
      [](__m512d x, double scale) {
        __m512d second;
        const __m512d y =
            scale == 0.0
                ? vp::l4::start::recipNearestWith(x, [](__m512d v) { return _mm512_rcp14_pd(v); }, &second)
                : vp::l4::start::recipNearestWith(
                      x, [scale](__m512d v) { return _mm512_div_pd(_mm512_set1_pd(scale), v); }, &second);
        // A second step that is a NaN sends the lane to the division, as
        // in the kernel; every other lane keeps its result.
        return _mm512_mask_div_pd(y, _mm512_cmp_pd_mask(second, second, _CMP_UNORD_Q), _mm512_set1_pd(1.0), x);
      },
      recipNearestExactly, [](double x) { return std::fabs(x) >= 0x1p-1021 && std::fabs(x) < 0x1p1021; }, 400000);
}
}  // namespace
#include "tests/vector/level4_end.h"
