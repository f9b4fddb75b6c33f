/*
 * Checks the double logarithm and exponential at each level the machine can run: exact results,
 * statuses, error reports and accuracy. Most tests force a level, take its kernel for one accuracy
 * mode from the function table and call it directly; two go through the public entries instead. A
 * HookRecorder built on the same source and destination arrays must be alive before a call whose
 * reports are examined. References for the accuracy tests come from the long double library
 * functions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "error_hook_recorder.h"
#include "explog_common.h"
#include "vector/kit/kit.h"
#include "vector/math/vm_exp_log.h"

namespace {
using vp::VmAccuracy;
using vp::VmFunctionKind;
constexpr double kInf = std::numeric_limits<double>::infinity();
// The quiet NaN with its sign bit set, which x86 yields for an invalid operation. Tests compare
// its bits, since a NaN never equals itself.
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000u;
constexpr VmAccuracy kModes[] = {VmAccuracy::Medium, VmAccuracy::High, VmAccuracy::Fast};

TEST(LnTest, PrintedValuesHigh) {
  struct Case {
    double x, want;
  } cases[] = {
      {1.0, 0.0}, {2.0, 0.69314718055994529}, {0.5, -0.69314718055994529},
      {1 - 0x1p-53, -1.1102230246251565e-16}, {1 + 0x1p-52, 2.2204460492503128e-16},
      {2.2250738585072014e-308, -708.39641853226408}, {0x1p-1074, -744.44007192138122},
      {1.7976931348623157e+308, 709.78271289338397}, {kInf, kInf},
  };
  // The entry takes no level, so forcing one is what makes each implementation run. The comparison
  // is of bits: ln(1) must be +0, and -0 would fail.
  vpkit::forEachLevel([&](int level) {
    for (const Case& c : cases) {
      double y;
      HookRecorder rec(&c.x, &y);
      EXPECT_EQ(vpLnHighF64(&c.x, &y, 1), 0);
      EXPECT_TRUE(vpkit::bitEqual(y, c.want)) << "level " << level << " x=" << c.x << " got " << y;
      EXPECT_TRUE(rec.reports.empty());
    }
  });
}

// Both zeros report 18 and give -inf; negative arguments, including -inf and the smallest negative
// subnormal, report 19 and give the default NaN. The 3.0 at index 2 makes no report, so the
// reported indices skip from 1 to 3.
TEST(LnTest, SpecialArgumentsAndStatusOfLastReport) {
  vpkit::forEachLevel([](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::Ln, a);
      const double src[6] = {-1.0, 0.0, 3.0, -0.0, -kInf, -0x1p-1074};
      double dst[6];
      HookRecorder rec(src, dst);
      EXPECT_EQ(k(src, dst, 6), 19) << level << " " << int(a);
      EXPECT_EQ(toBits(dst[0]), kDefaultNaN);
      EXPECT_TRUE(vpkit::bitEqual(dst[1], -kInf));
      EXPECT_TRUE(vpkit::bitEqual(dst[3], -kInf));
      EXPECT_EQ(toBits(dst[4]), kDefaultNaN);
      EXPECT_EQ(toBits(dst[5]), kDefaultNaN);
      ASSERT_EQ(rec.reports.size(), 5u);
      const int32_t idx[5] = {0, 1, 3, 4, 5}, st[5] = {19, 18, 18, 19, 19};
      bool fastSse = a == VmAccuracy::Fast && level <= 1;
      for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rec.reports[i].index, idx[i]);
        EXPECT_EQ(rec.reports[i].status, st[i]);
        EXPECT_TRUE(rec.reports[i].argsMatch);
        EXPECT_EQ(rec.reports[i].name, fastSse ? "vmLn" : "");
      }
      // The return value is the status of the last report, not the first or the largest: zero then
      // negative returns 19, negative then zero returns 18. The recorder is still alive and
      // collects these reports too, so its count has to be checked before this point.
      const double zeroFirst[2] = {0.0, -1.0}, negFirst[2] = {-1.0, 0.0};
      double out[2];
      EXPECT_EQ(k(zeroFirst, out, 2), 19);
      EXPECT_EQ(k(negFirst, out, 2), 18);
      // A signalling NaN (quiet bit clear) must pass through as a NaN with status 0.
      double nan = fromBits(0x7FF0000000000009u), y;
      EXPECT_EQ(k(&nan, &y, 1), 0);
      EXPECT_TRUE(std::isnan(y));
    }
  });
}

TEST(LnTest, AccuracyPerMode) {
  // Exponents from -1074 bring in subnormals, and the odd length 4099 leaves a remainder for any
  // even vector width.
  std::vector<double> src = spread(4099, -1074, 1023, false, 11);
  for (int i = 0; i < 200; ++i) src[i] = 1.0 + (i - 100) * 0x1p-12;  // around 1
  // Just below 64/63, where a reduction that left 1 too early would cancel.
  for (int i = 0; i < 64; ++i) src[200 + i] = 1.015625 + i * 0x1p-18;
  std::vector<double> dst(src.size());
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::Ln, a);
      ASSERT_EQ(k(src.data(), dst.data(), static_cast<int32_t>(src.size())), 0);
      double worstUlp = 0, worstAbs = 0;
      for (size_t i = 0; i < src.size(); ++i) {
        // On x86 long double carries 11 more significand bits than double, so the reference's own
        // rounding is small beside a bound of one ulp.
        long double ref = std::log(static_cast<long double>(src[i]));
        worstUlp = std::max(worstUlp, ulpError(dst[i], ref));
        worstAbs = std::max(worstAbs, double(std::fabs(dst[i] - ref)));
      }
      // Fast mode is held to an absolute error: ln(x) goes to 0 near x = 1, where a small absolute
      // error can be a large relative one.
      if (a == VmAccuracy::High) EXPECT_LE(worstUlp, 1.0) << level;
      else if (a == VmAccuracy::Medium) EXPECT_LE(worstUlp, level <= 1 ? 1.0 : 2.0) << level;
      else EXPECT_LT(worstAbs, level <= 1 ? 0x1p-20 : 0x1p-29) << level;
    }
  });
}

TEST(LnTest, FastSseKeepsCallerModesAndHandlesGroups) {
  for (int level : {0, 1}) {
    VPKIT_SKIP_UNLESS_LEVEL(level);
    auto k = unaryKernel(level, VmFunctionKind::Ln, VmAccuracy::Fast);
    // One zero in the last lane of a group must be reported alone, at index 3, without disturbing
    // its neighbours.
    const double ones[4] = {1.0, 1.0, 1.0, 0.0};
    double out[4];
    HookRecorder rec(ones, out);
    EXPECT_EQ(k(ones, out, 4), 18);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].index, 3);
    EXPECT_EQ(out[0], 0.0);
    const double two = 2.0;
    double y;
    EXPECT_EQ(k(&two, &y, 1), 0);
    // An exact pin of the fast result, which lies about 5.5e-14 below ln 2; a change to the fast
    // algorithm can break it while staying accurate enough.
    EXPECT_EQ(y, 0.69314718055989033);
    // Every positive subnormal keeps its own logarithm, also with DAZ on.
    vpkit::MxcsrGuard keep;
    // Turns on DAZ and flush-to-zero with exceptions masked; the guard above must already exist to
    // save the old value. The long double reference below runs on the x87 unit, which ignores
    // MXCSR, so it still sees the subnormals.
    vpkit::writeMxcsr(0x9FC0);
    const double subs[4] = {0x1p-1074, 0x1p-1060, 0x1p-1040, 0x1.8p-1030};
    EXPECT_EQ(k(subs, out, 4), 0);
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(out[i], std::log(static_cast<long double>(subs[i])), 1e-10) << i;
  }
}

// The pairs of close arguments straddle the limits. 709.782712893384 is still finite and its
// neighbour overflows with 12. Status 17 starts once the result drops below the smallest normal
// double, so -708.4 reports it although its result is a non-zero subnormal. Infinite arguments
// give exact results and report nothing.
TEST(ExpTest, PrintedValuesAndStatuses) {
  struct Case {
    double x, want;
    int32_t status;
  } cases[] = {
      {0.0, 1.0, 0}, {-0.0, 1.0, 0},
      {709.782712893384, 1.7976931348622732e+308, 0}, {709.7827128933841, kInf, 12},
      {-708.3964185322641, 2.2250738585072626e-308, 0}, {-708.4, 2.217119081664265e-308, 17},
      {-745.1332191019411, 4.9406564584124654e-324, 17}, {-745.1332191019412, 0.0, 17},
      {-746.0, 0.0, 17}, {kInf, kInf, 0}, {-kInf, 0.0, 0},
      {708.39599609375, std::exp(708.39599609375), 0}, {707.7032713517042, std::exp(707.7032713517042), 0},
  };
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::Exp, a);
      for (const Case& c : cases) {
        double y;
        HookRecorder rec(&c.x, &y);
        EXPECT_EQ(k(&c.x, &y, 1), c.status) << level << " " << int(a) << " x=" << c.x;
        // These cases must match bit for bit in every mode; the rest only to 1e-8 relative. For
        // example, 709.782712893384 has status 0 but is compared exactly because its result
        // exceeds 1e308, while -708.3964185322641 gets the tolerance.
        bool exactCase = c.status != 0 || c.x == 0 || std::isinf(c.x) || c.want > 1e308;
        if (exactCase)
          EXPECT_TRUE(vpkit::bitEqual(y, c.want)) << level << " " << int(a) << " x=" << c.x << " got " << y;
        else
          EXPECT_NEAR(y / c.want, 1.0, 1e-8) << level << " x=" << c.x;
        ASSERT_EQ(rec.reports.size(), c.status ? 1u : 0u);
      }
      // As with the logarithm, the last report decides: overflow then underflow returns 17, the
      // reverse 12.
      const double pair[2] = {800, -800}, rev[2] = {-800, 800};
      double out[2];
      EXPECT_EQ(k(pair, out, 2), 17);
      EXPECT_EQ(k(rev, out, 2), 12);
      double nan = fromBits(0x7FF0000000000009u), y;
      EXPECT_EQ(k(&nan, &y, 1), 0);
      EXPECT_TRUE(std::isnan(y));
    }
  });
}

TEST(ExpTest, AccuracyPerMode) {
  std::vector<double> src(4099);
  std::mt19937_64 g(5);
  // The top 53 random bits scale to arguments from -708 to 708, where exp stays finite and normal,
  // so the kernels must return 0. The next line replaces the first hundred with values within 0.1
  // of zero.
  for (auto& x : src) x = -708.0 + 1416.0 * (g() >> 11) * 0x1p-53;
  for (int i = 0; i < 100; ++i) src[i] = (i - 50) * 0x1p-9;
  std::vector<double> dst(src.size());
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::Exp, a);
      ASSERT_EQ(k(src.data(), dst.data(), static_cast<int32_t>(src.size())), 0);
      double worstUlp = 0, worstRel = 0;
      for (size_t i = 0; i < src.size(); ++i) {
        long double ref = std::exp(static_cast<long double>(src[i]));
        worstUlp = std::max(worstUlp, ulpError(dst[i], ref));
        worstRel = std::max(worstRel, double(std::fabs((dst[i] - ref) / ref)));
      }
      if (a == VmAccuracy::High) EXPECT_LE(worstUlp, 1.0) << level;
      else if (a == VmAccuracy::Medium) EXPECT_LE(worstUlp, 3.0) << level;
      else EXPECT_LT(worstRel, 1e-8) << level;
    }
  });
}

TEST(ExpTest, EntryRunsFastSlotWithTails) {
  vpkit::forEachLevel([](int level) {
    for (int32_t n : {1, 3, 5, 33}) {
      // The offset of 8 bytes starts both arrays one double past a 64-byte boundary. A stray store
      // lands either in the canaries or on the guard page.
      vpkit::GuardedBuffer<double> src(n, 8), dst(n, 8);
      for (int32_t i = 0; i < n; ++i) src[i] = 0.25 * i - 3.0;
      // The overflow sits in the last element, so the tail must report the right index. With n = 1
      // it is the only element, and the accuracy loop below runs zero times.
      src[n - 1] = 800.0;
      HookRecorder rec(src.data(), dst.data());
      EXPECT_EQ(vpExpFastF64(src.data(), dst.data(), n), 12);
      ASSERT_EQ(rec.reports.size(), 1u);
      EXPECT_EQ(rec.reports[0].index, n - 1);
      for (int32_t i = 0; i + 1 < n; ++i)
        EXPECT_NEAR(dst[i] / std::exp(src[i]), 1.0, 1e-8) << level << " " << i;
      EXPECT_TRUE(dst.canariesIntact());
    }
  });
}

}  // namespace
