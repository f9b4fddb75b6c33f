// Scalar sine, cosine and tangent at every level: printed values, special
// arguments, symmetry, level agreement and error sweeps against long double.
#include <cmath>
#include <limits>
#include <random>

#include "scalar_test_util.h"

using namespace scalartest;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ScalarTrig, ZerosTinyAndSpecials) {
  const double sub = 4.9e-324, belowPlain = 0x1.fffffffffffffp-253, belowFma = 0x1.fffffffffffffp-33;
  for (const LevelFns& f : runnableLevels()) {
    SCOPED_TRACE(f.level);
    EXPECT_EQ(bitsOf(f.sin(0.0)), 0u);
    EXPECT_EQ(bitsOf(f.sin(-0.0)), bitsOf(-0.0));
    EXPECT_EQ(f.cos(0.0), 1.0);
    EXPECT_EQ(f.cos(-0.0), 1.0);
    EXPECT_EQ(bitsOf(f.tan(0.0)), 0u);
    EXPECT_EQ(bitsOf(f.tan(-0.0)), bitsOf(-0.0));
    for (double x : {sub, -sub, belowPlain, belowFma, -belowFma}) {
      EXPECT_EQ(bitsOf(f.sin(x)), bitsOf(x)) << x;
      EXPECT_EQ(f.cos(x), 1.0) << x;
      EXPECT_EQ(bitsOf(f.tan(x)), bitsOf(x)) << x;
    }
    for (double x : {0x1p-125, 0x1p-30, 0x1p-29, -0x1p-30})
      EXPECT_EQ(bitsOf(f.tan(x)), bitsOf(x)) << x;
    for (double x : {kInf, -kInf, kNaN}) {
      EXPECT_TRUE(std::isnan(f.sin(x)));
      EXPECT_TRUE(std::isnan(f.cos(x)));
      EXPECT_TRUE(std::isnan(f.tan(x)));
    }
  }
}

TEST(ScalarTrig, PrintedValuesAtEveryLevel) {
  const double halfPi = fromBits(0x3ff921fb54442d18), pi = fromBits(0x400921fb54442d18);
  const double quarterPi = fromBits(0x3fe921fb54442d18);
  for (const LevelFns& f : runnableLevels()) {
    SCOPED_TRACE(f.level);
    EXPECT_EQ(f.cos(halfPi), 6.123233995736766e-17);
    EXPECT_EQ(f.sin(halfPi), 1.0);
    EXPECT_EQ(f.sin(pi), 1.2246467991473532e-16);
    EXPECT_EQ(f.cos(pi), -1.0);
    EXPECT_EQ(bitsOf(f.tan(quarterPi)), 0x3fefffffffffffffu);
    EXPECT_EQ(bitsOf(f.tan(halfPi)), 0x434d02967c31cdb5u);
    EXPECT_EQ(bitsOf(f.tan(pi)), 0xbca1a62633145c07u);
    EXPECT_EQ(bitsOf(f.tan(fromBits(0x40c8ffffffffffff))), 0x4001f31577f0d5f5u);
    for (int k = 0; k <= 12; ++k) EXPECT_EQ(std::fabs(f.cos(k * pi)), 1.0) << k;
  }
}

TEST(ScalarTrig, LargeArgumentsThroughEntries) {
  SCALARTEST_NEED_EXTENDED();
  for (const LevelFns& f : runnableLevels()) {
    SCOPED_TRACE(f.level);
    // The entries hand these over to the extended path.
    EXPECT_EQ(f.sin(90112.0), -0.9919310313346132);
    EXPECT_EQ(f.cos(90112.0), 0.1267786617512996);
    EXPECT_EQ(f.cos(-90112.0), 0.1267786617512996);
    EXPECT_EQ(f.tan(12800.0), 2.2436932917105983);
    EXPECT_EQ(f.sin(1e5), 0.03574879797201566);
    EXPECT_EQ(f.cos(1e5), -0.9993608074382124);
    EXPECT_EQ(f.sin(1e300), -0.8178819121159085);
    EXPECT_EQ(f.cos(1e300), -0.5753861119575491);
    EXPECT_EQ(f.sin(std::numeric_limits<double>::max()), 0.004961954789184062);
    EXPECT_EQ(f.sin(-std::numeric_limits<double>::max()), -0.004961954789184062);
    // Just below the switch the table kernels answer, within half an ulp.
    const double below = fromBits(0x40f5ffffffffffff);
    EXPECT_LT(ulpError(f.sin(below), sinl(below)), 0.52);
    EXPECT_LT(ulpError(f.cos(below), cosl(below)), 0.52);
  }
}

// Sweeps of odd/even symmetry and of the error against long double.
struct SweepResult {
  double worstSin = 0, worstCos = 0, worstTan = 0;
};

SweepResult sweep(const LevelFns& f, double lo, double hi, int n, uint32_t seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> dist(lo, hi);
  SweepResult r;
  for (int i = 0; i < n; ++i) {
    const double x = dist(rng);
    r.worstSin = std::max(r.worstSin, ulpError(f.sin(x), sinl(x)));
    r.worstCos = std::max(r.worstCos, ulpError(f.cos(x), cosl(x)));
    if (x < 12800.0) r.worstTan = std::max(r.worstTan, ulpError(f.tan(x), tanl(x)));
  }
  return r;
}

TEST(ScalarTrig, ErrorWithinHalfUlp) {
  SCALARTEST_NEED_EXTENDED();
  struct Range { double lo, hi; };
  const Range ranges[] = {{0.0, 1.6}, {1e-6, 1e-3}, {1.5, 12.6}, {10.0, 12800.0}, {12800.0, 90112.0}};
  for (const LevelFns& f : runnableLevels()) {
    for (const Range& rg : ranges) {
      const SweepResult r = sweep(f, rg.lo, rg.hi, 20000, 7 + f.level);
      // The plain tangent's fixed operation order (the rounded slope rest
      // times r is not compensated) reaches about 0.53 units.
      EXPECT_LT(r.worstSin, 0.52) << "level " << f.level << " from " << rg.lo;
      EXPECT_LT(r.worstCos, 0.52) << "level " << f.level << " from " << rg.lo;
      EXPECT_LT(r.worstTan, 0.54) << "level " << f.level << " from " << rg.lo;
    }
  }
}

TEST(ScalarTrig, SymmetryAndLevelAgreement) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> dist(0.0, 90000.0);
  const std::vector<LevelFns> levels = runnableLevels();
  for (int i = 0; i < 20000; ++i) {
    const double x = i % 2 ? dist(rng) : dist(rng) * 1e-4;
    for (const LevelFns& f : levels) {
      ASSERT_EQ(bitsOf(f.tan(-x)), bitsOf(-f.tan(x))) << f.level << " " << x;
      if (f.level <= 2) {
        ASSERT_EQ(bitsOf(f.sin(-x)), bitsOf(-f.sin(x))) << f.level << " " << x;
        ASSERT_EQ(bitsOf(f.cos(-x)), bitsOf(f.cos(x))) << f.level << " " << x;
      }
    }
    // Levels 1 and 2 share the plain kernels, 3 and 4 the fused ones; the
    // plain tangent is also level 0's.
    for (const LevelFns& f : levels) {
      const LevelFns& same = levels[f.level == 2 ? 1 : f.level == 4 ? 3 : f.level];
      ASSERT_EQ(bitsOf(f.sin(x)), bitsOf(same.sin(x))) << f.level << " " << x;
      ASSERT_EQ(bitsOf(f.cos(x)), bitsOf(same.cos(x))) << f.level << " " << x;
      if (f.level <= 2) ASSERT_EQ(bitsOf(f.tan(x)), bitsOf(levels[0].tan(x))) << x;
      else ASSERT_EQ(bitsOf(f.tan(x)), bitsOf(same.tan(x))) << x;
    }
  }
}

TEST(ScalarTrig, LevelZeroRoundsHalfwayAwayFromZero) {
  // t = x*32/pi lies within a rounding of k + 0.5: level 0 takes the
  // neighbour away from zero, the others the even one; both are accurate.
  SCALARTEST_NEED_EXTENDED();
  const double x = 2.5 * fromBits(0x3fb921fb54442d18);  // about 2.5 * pi/32
  EXPECT_LT(ulpError(vp::l0::vpScalarSinKernel(x), sinl(x)), 0.515);
  EXPECT_LT(ulpError(vp::l1::vpScalarSinKernel(x), sinl(x)), 0.515);
  EXPECT_LT(ulpError(vp::l0::vpScalarCosKernel(-x), cosl(x)), 0.515);
}

}  // namespace
