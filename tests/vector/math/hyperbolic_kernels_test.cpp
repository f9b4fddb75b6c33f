// cosh and tanh kernels at every processor level: printed values, overflow
// reports, silent special lanes, accuracy and the fitted tanh tables.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "error_hook_recorder.h"
#include "trig_test_util.h"
#include "vector/math/hyperbolic_tables.h"
#include "vector/math/vm_trig.h"

using namespace trigtest;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The order High, Medium, Fast is relied on by the accuracy test, which uses the same index for
// its bounds and for comparing slots 1 and 2.
std::vector<Unary> coshKernels(int level) {
  return {kCoshHigh[level], kCoshMedium[level], kCoshFast[level]};
}
std::vector<Unary> tanhKernels(int level) {
  return {kTanhHigh[level], kTanhMedium[level], kTanhFast[level]};
}

TEST(CoshKernels, EdgesAndOverflowReports) {
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    for (Unary k : coshKernels(level)) {
      // cosh x is 1 + x²/2 + ..., so for 1e-300 the second term is far below half a unit of 1 and
      // the result must be exactly 1, as for either zero.
      for (double x : {0.0, -0.0, 5e-324, 1e-300}) EXPECT_EQ(one(k, x), 1.0) << x;
      // The two arguments are neighbouring doubles, 2^-43 (about 1.1e-13) apart. For large x, cosh
      // changes by about that same relative amount, so a tolerance of 1e-12 passes normal growth
      // and rounding but catches a jump between them.
      double below = one(k, 707.7001953124999), at = one(k, 707.7001953125);
      EXPECT_TRUE(std::isfinite(below) && std::isfinite(at));
      EXPECT_NEAR(at / below, 1.0, 1e-12);
      // Largest double whose cosh is finite: ln(2 * DBL_MAX) is about 710.47586007394393. The next
      // double up, src[1] below, overflows.
      EXPECT_TRUE(std::isfinite(one(k, 710.4758600739439)));
      std::vector<double> src = {1.0, 710.475860073944, std::nan(""), -kInf, -1000.0, 2.0};
      std::vector<double> dst(src.size());
      HookRecorder rec(src.data(), dst.data());
      // Only finite arguments that overflow are reported, here lanes 1 and 4. The infinite lane
      // yields infinity and the NaN lane a NaN without a report, although both sit between the
      // reported ones.
      EXPECT_EQ(k(src.data(), dst.data(), static_cast<int32_t>(src.size())), 12);
      ASSERT_EQ(rec.reports.size(), 2u);
      EXPECT_EQ(rec.reports[0].index, 1);
      EXPECT_EQ(rec.reports[1].index, 4);
      EXPECT_EQ(rec.reports[0].status, 12);
      EXPECT_TRUE(rec.reports[0].argsMatch);
      EXPECT_EQ(dst[1], kInf);
      EXPECT_TRUE(std::isnan(dst[2]));
      EXPECT_EQ(dst[3], kInf);
      EXPECT_EQ(dst[4], kInf);
      EXPECT_EQ(k(src.data(), dst.data(), 0), -6);
      EXPECT_EQ(k(src.data(), nullptr, 1), -8);
    }
  }
}

TEST(CoshKernels, AccuracySymmetryAndSharedSlots) {
  Rng rng{2024};
  const int n = 60000;
  std::vector<double> in(n), out(n), neg(n), other(n);
  // Even indexes cover nearly the whole finite range. Odd ones stay within 30, where e^-|x| still
  // matters: it drops below half a unit of e^|x| only past about 18.4.
  for (int i = 0; i < n; ++i) in[i] = i % 2 ? rng.uniform(-30, 30) : rng.uniform(-707, 707);
  for (int i = 0; i < n; ++i) neg[i] = -in[i];
  const double bound[3] = {1.0, 2.0, 2.5};  // High, Medium, Fast
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    std::vector<Unary> ks = coshKernels(level);
    for (int m = 0; m < 3; ++m) {
      ks[m](in.data(), out.data(), n);
      ks[m](neg.data(), other.data(), n);
      double worst = 0;
      for (int i = 0; i < n; ++i) {
        // One unit is 1.1e-16 to 2.2e-16 of the value, so a relative error of 1.4e-13 can count as
        // some 1260 units; this is why the level 4 Fast bound is in the thousands.
        worst = std::max(worst, ulpError(out[i], coshl(static_cast<long double>(in[i]))));
        ASSERT_TRUE(vpkit::bitEqual(out[i], other[i])) << in[i];
      }
      // Level 4's Fast polynomial stops at r^5: about 1.4e-13 relative.
      if (level == 4 && m == 2)
        EXPECT_LE(worst, 1400.0);
      else
        EXPECT_LE(worst, bound[m]) << "level " << level << " mode " << m;
    }
    // Below level 4 the Medium and Fast slots must agree bit for bit, so a change to one of them
    // alone fails here.
    if (level <= 3) {
      ks[1](in.data(), out.data(), n);
      ks[2](in.data(), other.data(), n);
      for (int i = 0; i < n; ++i) ASSERT_TRUE(vpkit::bitEqual(out[i], other[i]));
    }
  }
}

TEST(TanhKernels, PrintedValuesAndSpecialLanes) {
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    for (Unary k : tanhKernels(level)) {
      // Bits are compared because 0.0 == -0.0 would hide a lost sign.
      EXPECT_EQ(toBits(one(k, 0.0)), 0u);
      EXPECT_EQ(toBits(one(k, -0.0)), 0x8000000000000000ull);
      EXPECT_EQ(one(k, 5e-324), 5e-324);
      // tanh x is about x - x³/3. At 1e-8 the cubic term is 3.3e-25, under half a unit (8.3e-25),
      // so x comes back. At 2e-8 it is 2.7e-24, over half a unit (1.7e-24), so the result is one
      // step lower.
      EXPECT_EQ(one(k, 1e-8), 1e-8);
      EXPECT_EQ(one(k, 2e-8), 1.9999999999999997e-08);
      EXPECT_EQ(one(k, kInf), 1.0);
      EXPECT_EQ(one(k, -kInf), -1.0);
      EXPECT_EQ(one(k, 1.7976931348623157e308), 1.0);
      EXPECT_EQ(one(k, 0x1p1023), 1.0);
      EXPECT_EQ(one(k, -30.0), -1.0);
      // A signalling NaN comes back quiet: bit 51 turns FFF4 into FFFC, while the sign and the
      // payload ABC stay.
      EXPECT_EQ(toBits(one(k, fromBits(0xFFF4000000000ABCull))), 0xFFFC000000000ABCull);
      std::vector<double> src = {kInf, std::nan(""), 0.3, -0.0, 1e308, -2.0}, dst(src.size());
      HookRecorder rec(src.data(), dst.data());
      EXPECT_EQ(k(src.data(), dst.data(), static_cast<int32_t>(src.size())), 0);
      EXPECT_TRUE(rec.reports.empty());
    }
    if (level <= 3) {
      // The true value is 1 - 2.3e-17, which rounds to 1. The pinned result is one step below
      // that, within the 2.2 units allowed to this mode.
      EXPECT_EQ(one(kTanhFast[level], 19.5), 0.9999999999999999);
      EXPECT_EQ(one(kTanhFast[level], 20.0), 1.0);
    } else {
      for (Unary k : tanhKernels(level)) EXPECT_EQ(one(k, 24.0), 1.0);
    }
  }
}

TEST(TanhKernels, AccuracyAndOddSymmetry) {
  Rng rng{77};
  const int n = 100000;
  std::vector<double> in(n), neg(n), out(n), other(n);
  for (int i = 0; i < n; ++i) in[i] = i % 2 ? rng.uniform(-25, 25) : rng.logUniform(-30, 4);
  for (int i = 0; i < n; ++i) neg[i] = -in[i];
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    std::vector<Unary> ks = tanhKernels(level);
    // High, Medium, Fast.
    const double ulpBound[3] = {level <= 3 ? 0.8 : 0.7, level <= 3 ? 2.2 : 1.3, 2.2};
    for (int m = 0; m < 3; ++m) {
      ks[m](in.data(), out.data(), n);
      ks[m](neg.data(), other.data(), n);
      double worstUlp = 0, worstRel = 0;
      for (int i = 0; i < n; ++i) {
        long double ref = tanhl(static_cast<long double>(in[i]));
        worstUlp = std::max(worstUlp, ulpError(out[i], ref));
        worstRel = std::max(worstRel, static_cast<double>(std::fabs((out[i] - ref) / ref)));
        // Oddness is required to the bit: negating the argument may flip nothing but the sign bit.
        ASSERT_EQ(toBits(other[i]), toBits(out[i]) ^ 0x8000000000000000ull) << in[i];
      }
      if (level == 4 && m == 2)
        EXPECT_LE(worstRel, 6e-9);
      else
        EXPECT_LE(worstUlp, ulpBound[m]) << "level " << level << " mode " << m;
    }
  }
}

// The fitted rows keep the constraints their evaluation relies on.
TEST(TanhTables, FitConstraints) {
  using ::vp::mathtab::kTanhPolyColumns;
  using ::vp::mathtab::kTanhPolyRows;
  // Each row expands tanh around a centre c, stored negated in row[12]. row[2] and row[3] must
  // stay near the Taylor coefficients 1/cosh² c and -tanh c / cosh² c; for c = 1 these would be
  // 0.41997 and -0.31985.
  for (int k = 1; k <= 57; ++k) {
    const double* row = kTanhPolyRows[k];
    long double c = -static_cast<long double>(row[12]);
    long double ch = coshl(c), th = tanhl(c), d1 = 1 / (ch * ch), d2 = -th * d1;
    EXPECT_GE(row[0], 0.0) << k;
    // row[0] is a low part to row[1]: non-negative and smaller than one step of it.
    EXPECT_LT(row[0], std::nextafter(row[1], 2.0) - row[1]) << k;
    EXPECT_NEAR(static_cast<double>(row[2] / d1), 1.0, 3e-7) << k;
    EXPECT_NEAR(static_cast<double>(row[3] / d2), 1.0, 3e-7) << k;
    // In the first 32 rows the slope is not merely close but the exact value rounded to double.
    if (k <= 32) {
      EXPECT_EQ(row[2], static_cast<double>(d1)) << k;
    }
  }
  for (int q = 1; q <= 14; ++q) {
    // c0 and c0lo form a high and low pair. With the low part at most half a step, adding it to c0
    // does not move c0 beyond the midpoint to its neighbour.
    double c0 = kTanhPolyColumns[1][q], c0lo = kTanhPolyColumns[2][q];
    EXPECT_LE(std::fabs(c0lo), (std::nextafter(c0, 2.0) - c0) / 2) << q;
  }
}

TEST(HyperbolicEntries, ReachTheKernelOfTheCurrentLevel) {
  // 0.7 identifies the kernel by its result bits, while 800 overflows cosh (status 12) but not
  // tanh (status 0).
  double x[2] = {0.7, 800.0}, r[2];
  for (int level = 0; level < 5; ++level) {
    if (!vpkit::levelSupported(level)) continue;
    vpkit::ScopedLevel scoped(level);
    EXPECT_EQ(vpCoshHighF64(x, r, 2), 12);
    EXPECT_TRUE(vpkit::bitEqual(r[0], one(kCoshHigh[level], 0.7)));
    EXPECT_EQ(vpTanhFastF64(x, r, 2), 0);
    // At levels 0 and 1 the Fast entry leads to the Medium kernel, so the table's Fast slot is not
    // what it must match there.
    EXPECT_TRUE(vpkit::bitEqual(r[0], one(level <= 1 ? kTanhMedium[level] : kTanhFast[level], 0.7)));
    EXPECT_EQ(vpTanhFastF64(x, r, 0), -6);
  }
}

}  // namespace
