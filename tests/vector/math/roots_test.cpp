/*
 * Checks the square-root, cube-root and rational-power kernels at each level and in each accuracy
 * mode, fetching them with unaryKernel inside a forEachLevel callback. Fixed arguments are
 * compared bit for bit, together with the returned status and the reports a HookRecorder collects.
 * Spreads of arguments are measured against long double references, in units in the last place for
 * the precise modes and as relative error for the coarse ones. The scalar special-case routines
 * are also called directly. A kernel returns 0, or the status of its last report: 18 for a pole at
 * zero, 19 for a negative argument, 12 for overflow. The recorder has to be alive during the call
 * it observes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "error_hook_recorder.h"
#include "explog_common.h"
#include "vector/kit/kit.h"
#include "vector/math/vm_kernels.h"
#include "vector/math/vm_level_entries.h"

VP_DECLARE_LEVELS(VM_EXPLOG_KERNELS(VM_DECLARE_ONE))

namespace {
using vp::VmAccuracy;
using vp::VmFunctionKind;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
// The NaN that x86 arithmetic stores for an invalid operation: quiet, sign set, no payload.
// Negative arguments have to give exactly these bits, sign included.
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000u;
// The quiet bit 0x0008000000000000 is clear and the payload is 0x123. Quieting therefore shows as
// 0xFFFC000000000123, passing on as no change, and replacement by the default NaN as a lost
// payload.
constexpr uint64_t kSignallingNaN = 0xFFF4000000000123u;
constexpr VmAccuracy kModes[] = {VmAccuracy::Medium, VmAccuracy::High, VmAccuracy::Fast};

using Routine = int32_t (*)(const double*, double*);
// Each routine takes a pointer to one argument and one to its result and returns a status, so a
// test can judge it without a vector kernel around it.
struct Routines {
  Routine sqrt, rsqrt, pow32;
};
// The index is the level number, so the rows have to stay in the order l0 to l4.
const Routines kRoutines[5] = {
    {vp::l0::vmSqrtSpecialCase, vp::l0::vmRecipSqrtSpecialCase, vp::l0::vmPowThreeHalvesSpecialCase},
    {vp::l1::vmSqrtSpecialCase, vp::l1::vmRecipSqrtSpecialCase, vp::l1::vmPowThreeHalvesSpecialCase},
    {vp::l2::vmSqrtSpecialCase, vp::l2::vmRecipSqrtSpecialCase, vp::l2::vmPowThreeHalvesSpecialCase},
    {vp::l3::vmSqrtSpecialCase, vp::l3::vmRecipSqrtSpecialCase, vp::l3::vmPowThreeHalvesSpecialCase},
    {vp::l4::vmSqrtSpecialCase, vp::l4::vmRecipSqrtSpecialCase, vp::l4::vmPowThreeHalvesSpecialCase},
};

// A row with a non-zero status must leave vectorAt4 false, because the result seen by the report
// is compared by bits at every level.
struct Special {
  double x;
  uint64_t want;     // bit pattern
  // Zero also means that no report may arrive; a non-zero value means exactly one, carrying this
  // status.
  int32_t status;
  bool vectorAt4;    // computed by the Avx512 vector path (an approximation there)
};

// Runs each case inside a short vector of ordinary values (a tail) and at
// every position of a long one, checking result bits, status and the
// report.
void checkSpecials(VmFunctionKind kind, const Special* cases, size_t count) {
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, kind, a);
      for (size_t c = 0; c < count; ++c) {
        const Special& s = cases[c];
        // The seven fillers are positive, normal and far from overflow, so the planted argument is
        // the only element that can cause a report.
        double src[7] = {2.0, 3.0, 5.0, 6.0, 7.0, 0.5, 1.5}, dst[7];
        // The place moves with the case number, so the cases share out the lanes: case 9 lands in
        // element 2.
        src[c % 7] = s.x;
        HookRecorder rec(src, dst);
        EXPECT_EQ(k(src, dst, 7), s.status) << level << " mode " << int(a) << " x=" << s.x;
        // Medium and Fast at level 4 compute these arguments by approximation, so the quotient of
        // result and expected value is held to 1 within 1e-8. The expected value must be finite
        // and non-zero for that. High mode is still compared by bits.
        if (s.vectorAt4 && level == 4 && a != VmAccuracy::High)
          EXPECT_NEAR(dst[c % 7] / fromBits(s.want), 1.0, 1e-8) << level << " x=" << s.x;
        else
          EXPECT_EQ(toBits(dst[c % 7]), s.want) << level << " mode " << int(a) << " x=" << s.x;
        // This has to be an ASSERT, since reports[0] is read next and does not exist if nothing
        // was reported. A failure returns from the lambda only, so it cuts short this level's run.
        ASSERT_EQ(rec.reports.size(), s.status ? 1u : 0u);
        if (s.status) {
          EXPECT_EQ(rec.reports[0].index, static_cast<int32_t>(c % 7));
          EXPECT_EQ(rec.reports[0].status, s.status);
          EXPECT_TRUE(rec.reports[0].argsMatch);
          EXPECT_EQ(rec.reports[0].name, "");
          // The hook has to see the final special value, such as the default NaN for -1, as the
          // element's result.
          EXPECT_EQ(toBits(rec.reports[0].seenResult), s.want);
        }
        atEveryPosition(k, s.x, s.status, [&](double y) {
          if (s.vectorAt4 && level == 4 && a != VmAccuracy::High)
            EXPECT_NEAR(y / fromBits(s.want), 1.0, 1e-8) << level << " x=" << s.x;
          else
            EXPECT_EQ(toBits(y), s.want) << level << " mode " << int(a) << " x=" << s.x;
        });
      }
    }
  });
}

TEST(SqrtTest, SpecialArgumentsInEveryMode) {
  // The sign counts even for the smallest subnormal: -2^-1074 is a negative argument with status
  // 19, while -0 is its own root and gives no report. The powers of two have even exponents, so
  // their roots are exact: 2^-1074 gives 2^-537.
  const Special cases[] = {
      {-1.0, kDefaultNaN, 19, false},        {-kInf, kDefaultNaN, 19, false},
      {-0x1p-1074, kDefaultNaN, 19, false},  {0.0, 0, 0, false},
      {-0.0, toBits(-0.0), 0, false},        {kInf, toBits(kInf), 0, false},
      {fromBits(kSignallingNaN), kSignallingNaN | 0x0008000000000000u, 0, false},
      {0x1p-1074, toBits(0x1p-537), 0, true}, {0x1p1022, toBits(0x1p511), 0, true},
      {kMax, toBits(1.3407807929942596e+154), 0, true},
  };
  checkSpecials(VmFunctionKind::Sqrt, cases, std::size(cases));
}

TEST(SqrtTest, RoutineRoundsCorrectly) {
  // The range includes subnormals. std::sqrt is correctly rounded under IEEE 754, so plain
  // equality is the right test here and no tolerance is needed.
  std::vector<double> xs = spread(20000, -1074, 1023, false, 3);
  for (int level = 0; level < 5; ++level) {
    for (double x : xs) {
      double r;
      ASSERT_EQ(kRoutines[level].sqrt(&x, &r), 0);
      ASSERT_EQ(r, std::sqrt(x)) << level << " x=" << x;
    }
  }
}

TEST(SqrtTest, AccuracyPerModeAndExactSquares) {
  // Normal arguments only; the subnormal and largest ones are in the table of special cases. The
  // count 4099 is 4096 + 3, which leaves a tail after blocks of 2, 4, 8 or 16.
  std::vector<double> src = spread(4099, -1022, 1021, false, 5);
  std::vector<double> dst(src.size());
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::Sqrt, a);
      ASSERT_EQ(k(src.data(), dst.data(), static_cast<int32_t>(src.size())), 0);
      double worstUlp = 0, worstRel = 0;
      for (size_t i = 0; i < src.size(); ++i) {
        // The root is taken in long double so that, where that type is wider than double, the
        // reference's own rounding hardly counts in the error measured.
        long double ref = std::sqrt(static_cast<long double>(src[i]));
        worstUlp = std::max(worstUlp, ulpError(dst[i], ref));
        worstRel = std::max(worstRel, double(std::fabs((dst[i] - ref) / ref)));
      }
      // Fast mode is judged by relative error because its error is very many units: 5.6e-9
      // corresponds to about 27 correct bits, 3.1e-11 to nearly 35.
      if (a == VmAccuracy::High) EXPECT_LE(worstUlp, 1.1) << level;
      else if (a == VmAccuracy::Medium) EXPECT_LE(worstUlp, 2.5) << level;
      else EXPECT_LT(worstRel, level == 4 ? 5.6e-9 : 3.1e-11) << level;
    }
    // Roots that are doubles come out exact in High mode below Avx2.
    if (level <= 2) {
      // Five elements, so that with blocks of two or four doubles the last one falls in a tail and
      // exactness is checked there too.
      const double sq[5] = {1.0, 4.0, 9.0, 2.25, 0.25}, rt[5] = {1.0, 2.0, 3.0, 1.5, 0.5};
      double out[5];
      ASSERT_EQ(unaryKernel(level, VmFunctionKind::Sqrt, VmAccuracy::High)(sq, out, 5), 0);
      for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], rt[i]) << level;
    }
  });
}

TEST(SqrtTest, LevelEntryInPlaceWithTails) {
  using Entry = VectorStatus (*)(const double*, double*, int32_t);
  const Entry entries[5] = {vp::l0::vpSqrtHighF64, vp::l1::vpSqrtHighF64, vp::l2::vpSqrtHighF64,
                            vp::l3::vpSqrtHighF64, vp::l4::vpSqrtHighF64};
  vpkit::forEachLevel([&](int level) {
    for (int32_t n : {1, 2, 3, 15, 16, 17, 31, 32, 33}) {
      for (size_t offset : {0u, 8u, 16u, 24u}) {
        // Source and result share the same offset, so each alignment is tried with lengths around
        // 16 and 32 as well as the very short ones.
        vpkit::GuardedBuffer<double> buf(n, offset), sep(n, offset);
        for (int32_t i = 0; i < n; ++i) buf[i] = 0.5 + i;
        // The negative argument is the last element, so the report has to carry the index n - 1,
        // counted from the start of the array and not from the start of a block or tail. With n =
        // 1 it is the whole input.
        buf[n - 1] = -4.0;
        HookRecorder rec(buf.data(), sep.data());
        EXPECT_EQ(entries[level](buf.data(), sep.data(), n), 19);
        ASSERT_EQ(rec.reports.size(), 1u);
        EXPECT_EQ(rec.reports[0].index, n - 1);
        // The in-place run comes second because it overwrites the arguments that the separate run
        // needs. Both have to give the same bits, including the NaN at the end.
        HookRecorder again(buf.data(), buf.data());
        EXPECT_EQ(entries[level](buf.data(), buf.data(), n), 19);
        for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(vpkit::bitEqual(buf[i], sep[i])) << i;
        // The last element is left out because its result is NaN, which would fail any nearness
        // check.
        for (int32_t i = 0; i + 1 < n; ++i) EXPECT_NEAR(sep[i], std::sqrt(0.5 + i), 1e-15 * (1 + i));
        EXPECT_TRUE(buf.canariesIntact() && sep.canariesIntact());
      }
    }
    // Unusable arguments give negative codes, unlike the positive codes of reported elements: a
    // count of 0 gives -6 even with usable pointers, and a null source gives -8.
    double x = 1.0;
    EXPECT_EQ(entries[level](&x, &x, 0), -6);
    EXPECT_EQ(entries[level](nullptr, &x, 1), -8);
  });
}

TEST(RecipSqrtTest, SpecialArgumentsInEveryMode) {
  // The sign of zero passes on to the infinity, so -0 is a pole with result -infinity and status
  // 18, not a negative argument. Positive subnormals need no report, since even 2^-1074 gives the
  // finite 2^537.
  const Special cases[] = {
      {0.0, toBits(kInf), 18, false},
      {-0.0, toBits(-kInf), 18, false},
      {-1.0, kDefaultNaN, 19, false},
      {-kInf, kDefaultNaN, 19, false},
      {-0x1p-1060, kDefaultNaN, 19, false},
      {kInf, 0, 0, false},
      {fromBits(kSignallingNaN), kSignallingNaN | 0x0008000000000000u, 0, false},
      {0x1p-1074, toBits(0x1p537), 0, true},
      {0x1p-1022, toBits(0x1p511), 0, true},
      {0x1p1022, toBits(0x1p-511), 0, true},
      {kMax, toBits(7.458340731200207e-155), 0, true},
  };
  checkSpecials(VmFunctionKind::RecipSqrt, cases, std::size(cases));
}

TEST(RecipSqrtTest, LastReportDecidesAndExactValues) {
  vpkit::forEachLevel([](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::RecipSqrt, a);
      // Two different reports in one call show that the later one sets the return value: the zero
      // at 2 and -4 at 5 give 19, and after the swap the zero comes last and gives 18. Neither the
      // first report nor the larger code wins.
      double v[8] = {1, 1, 0.0, 1, 1, -4.0, 1, 1}, out[8];
      EXPECT_EQ(k(v, out, 8), 19);
      std::swap(v[2], v[5]);
      EXPECT_EQ(k(v, out, 8), 18);
    }
    const double x[4] = {1.0, 4.0, 0.25, 16.0}, want[4] = {1.0, 0.5, 2.0, 0.25};
    double out[4];
    ASSERT_EQ(unaryKernel(level, VmFunctionKind::RecipSqrt, VmAccuracy::High)(x, out, 4), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], want[i]) << level;
  });
}

TEST(RecipSqrtTest, AccuracyPerModeAndRoutine) {
  std::vector<double> src = spread(4099, -1074, 1023, false, 9);
  std::vector<double> dst(src.size());
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::RecipSqrt, a);
      ASSERT_EQ(k(src.data(), dst.data(), static_cast<int32_t>(src.size())), 0);
      double worstUlp = 0, worstRel = 0;
      for (size_t i = 0; i < src.size(); ++i) {
        long double ref = 1.0L / std::sqrt(static_cast<long double>(src[i]));
        worstUlp = std::max(worstUlp, ulpError(dst[i], ref));
        worstRel = std::max(worstRel, double(std::fabs((dst[i] - ref) / ref)));
      }
      // Below level 2 the Fast slot is held to the same 2-unit bound as Medium; only from level 2
      // on does the coarse relative bound apply.
      bool shortPoly = a == VmAccuracy::Fast && level >= 2;
      if (a == VmAccuracy::High) EXPECT_LE(worstUlp, 1.0) << level;
      else if (!shortPoly) EXPECT_LE(worstUlp, 2.0) << level << " mode " << int(a);
      else EXPECT_LT(worstRel, level == 4 ? 5.6e-9 : 3.1e-11) << level;
    }
  });
  // The routine is within 0.501 units of the exact value at every level.
  for (int level = 0; level < 5; ++level) {
    // Correct rounding alone costs up to half a unit. The remaining 0.001 of the bound covers the
    // routine's error before its final rounding and the two roundings in the reference.
    double worst = 0;
    for (double x : src) {
      double r;
      ASSERT_EQ(kRoutines[level].rsqrt(&x, &r), 0);
      worst = std::max(worst, ulpError(r, 1.0L / std::sqrt(static_cast<long double>(x))));
    }
    EXPECT_LE(worst, 0.501) << level;
  }
}

TEST(PowThreeHalvesTest, PrintedValues) {
  // These results are expected exactly in High mode. The smallest, 2^-680, gives 2^-1020, which is
  // still a normal number, so no bits are lost to underflow.
  struct Case {
    double x, want;
  } high[] = {{1, 1}, {4, 8}, {9, 27}, {16, 64}, {0.25, 0.125}, {2, 2.8284271247461903},
              {10, 31.622776601683793}, {0x1p-680, 0x1p-1020}};
  vpkit::forEachLevel([&](int level) {
    for (const Case& c : high) {
      double y;
      EXPECT_EQ(unaryKernel(level, VmFunctionKind::PowThreeHalves, VmAccuracy::High)(&c.x, &y, 1), 0);
      EXPECT_EQ(y, c.want) << level << " x=" << c.x;
    }
    for (double x : {1.0, 4.0}) {
      double y;
      EXPECT_EQ(unaryKernel(level, VmFunctionKind::PowThreeHalves, VmAccuracy::Medium)(&x, &y, 1), 0);
      EXPECT_EQ(y, x * std::sqrt(x)) << level;
    }
    if (level <= 2) {  // the table method
      // At these levels the result is expected to be the very double nearest 1e-300, a stricter
      // demand than the one-unit bound used for High mode elsewhere.
      double x = 1e-200, y;
      unaryKernel(level, VmFunctionKind::PowThreeHalves, VmAccuracy::High)(&x, &y, 1);
      EXPECT_EQ(y, 1e-300);
    }
  });
}

TEST(PowThreeHalvesTest, SpecialArgumentsInEveryMode) {
  // The last argument below 2^682, where the power is just under 2^1023. It is checked against a
  // computed reference after the table, in case a boundary at 2^682 hands over between two methods
  // with different rounding.
  const double below682 = std::nextafter(0x1p682, 0.0);
  // Unlike the square root, both zeros give +0 and NaNs come back unchanged, signalling ones too.
  // Near 2.895e-216 the power is about 0.997 * 2^-1074, which would round to 5e-324 on both sides.
  // The zero for the next lower double is therefore a cutoff fixed by the family, not a rounding
  // result. Above the cutoff subnormal results are kept, for instance 2^-690 gives 2^-1035, and
  // none of this is reported.
  const Special cases[] = {
      {0.0, 0, 0, false},
      {-0.0, 0, 0, false},
      {-1.0, kDefaultNaN, 19, false},
      {-kInf, kDefaultNaN, 19, false},
      {-5e-324, kDefaultNaN, 19, false},
      {fromBits(0xFFF8000000000042u), 0xFFF8000000000042u, 0, false},
      {fromBits(0x7FF0000000000042u), 0x7FF0000000000042u, 0, false},  // stays signalling
      {kInf, toBits(kInf), 0, false},
      {2.8951698254848321e-216, toBits(5e-324), 0, false},
      {std::nextafter(2.8951698254848321e-216, 0.0), 0, 0, false},
      {5e-324, 0, 0, false},
      {0x1p-690, toBits(0x1p-1035), 0, false},
      {0x1p-700, toBits(0x1p-1050), 0, false},
      // Finite results from 2^682 up to the largest double.
      {0x1p682, toBits(0x1p1023), 0, false},
      {0x1p683, toBits(kInf), 12, false},  // overflow, reported
  };
  checkSpecials(VmFunctionKind::PowThreeHalves, cases, std::size(cases));
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      double y;
      unaryKernel(level, VmFunctionKind::PowThreeHalves, a)(&below682, &y, 1);
      EXPECT_LE(ulpError(y, below682 * std::sqrt(static_cast<long double>(below682))), 2.0);
    }
  });
}

TEST(PowThreeHalvesTest, FiniteUpToTheLargestDouble) {
  // x^(3/2) reaches the largest double near x = 2^682.67: finite below,
  // infinity above; the routine serves the range in every mode.
  const long double limit = std::pow(static_cast<long double>(kMax), 2.0L / 3.0L);
  // A relative step of 1e-14 moves the power by about 1.5e-14, many times the spacing of doubles
  // there, so rounding to double cannot carry either argument across the limit.
  const double under = static_cast<double>(limit * (1 - 1e-14L));
  const double over = static_cast<double>(limit * (1 + 1e-14L));
  // 1.5 * 2^682 has the power 1.837 * 2^1023, in the top binade but finite, so an overflow test
  // set at 2^682 would fail here.
  const double mid = 0x1.8p682;
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::PowThreeHalves, a);
      const double src[3] = {under, over, mid};
      double dst[3];
      // Only the overflow, element 1, is reported.
      HookRecorder rec(src, dst);
      EXPECT_EQ(k(src, dst, 3), 12);
      ASSERT_EQ(rec.reports.size(), 1u);
      EXPECT_EQ(rec.reports[0].index, 1);
      EXPECT_TRUE(std::isfinite(dst[0])) << level;
      EXPECT_LE(ulpError(dst[0], under * std::sqrt(static_cast<long double>(under))), 1.0);
      EXPECT_EQ(dst[1], kInf) << level;
      EXPECT_LE(ulpError(dst[2], mid * std::sqrt(static_cast<long double>(mid))), 1.0);
    }
  });
}

TEST(PowThreeHalvesTest, AccuracyPerModeAndInPlace) {
  // At 2^-680 the power is 2^-1020, and just under 2^681 it stays below 2^1022. Nothing overflows
  // or becomes subnormal, so the status has to be 0 and the unit bounds mean full precision.
  std::vector<double> src = spread(4099, -680, 680, false, 13);
  std::vector<double> dst(src.size());
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::PowThreeHalves, a);
      ASSERT_EQ(k(src.data(), dst.data(), static_cast<int32_t>(src.size())), 0);
      double worstUlp = 0, worstRel = 0;
      for (size_t i = 0; i < src.size(); ++i) {
        long double x = src[i], ref = x * std::sqrt(x);
        worstUlp = std::max(worstUlp, ulpError(dst[i], ref));
        worstRel = std::max(worstRel, double(std::fabs((dst[i] - ref) / ref)));
      }
      if (a == VmAccuracy::High) EXPECT_LE(worstUlp, 1.0) << level;
      // Medium's bound is the one an estimate of relative error 1.5 * 2^-12
      // allows; from the correctly rounded seed the worst case measured here
      // is 1.68 ulp, on every processor alike.
      else if (a == VmAccuracy::Medium) EXPECT_LE(worstUlp, 2.1) << level;
      else EXPECT_LT(worstRel, level == 4 ? 5.6e-9 : 1.2e-10) << level;
      // A copy is needed because the in-place call destroys its input while src serves the next
      // mode and level. Equality of the vectors works because no result is NaN.
      std::vector<double> same = src;
      ASSERT_EQ(k(same.data(), same.data(), static_cast<int32_t>(same.size())), 0);
      EXPECT_EQ(same, dst) << level;
    }
  });
  // Routine results depend on the encoding only through fused steps.
  for (double x : spread(2000, -1074, 1023, false, 17)) {
    // The comparison is by bits and the range reaches both ends, so the zeros below the cutoff and
    // the infinities above 2^683 have to agree as well.
    double r0, r1, r2, r4;
    kRoutines[0].pow32(&x, &r0);
    kRoutines[1].pow32(&x, &r1);
    kRoutines[2].pow32(&x, &r2);
    kRoutines[4].pow32(&x, &r4);
    ASSERT_TRUE(vpkit::bitEqual(r0, r1) && vpkit::bitEqual(r0, r2) && vpkit::bitEqual(r0, r4)) << x;
  }
}

}  // namespace

namespace {
using vp::VmAccuracy;
using vp::VmFunctionKind;

// Which kernel fills a cube-root slot: the SSE levels' Fast slot holds the
// Medium kernel; Avx512 has its own method in every slot.
enum class CbrtMethod { High, TableMedium, TableFast, Avx512High, Avx512Medium, Avx512Fast };
// Tells the tests which expected value or bound fits a slot. For example Fast at level 1 gives
// TableMedium, while Fast at levels 2 and 3 gives TableFast.
CbrtMethod cbrtMethod(int level, VmAccuracy a) {
  if (level == 4)
    return a == VmAccuracy::High ? CbrtMethod::Avx512High
           : a == VmAccuracy::Medium ? CbrtMethod::Avx512Medium : CbrtMethod::Avx512Fast;
  if (a == VmAccuracy::High) return CbrtMethod::High;
  if (a == VmAccuracy::Medium || level <= 1) return CbrtMethod::TableMedium;
  return CbrtMethod::TableFast;
}

TEST(CbrtTest, PrintedValuesPerMethod) {
  // Zero can serve as the marker because no case has a zero argument, and a cube root is zero only
  // for zero.
  const uint64_t any = 0;  // not printed for this method
  struct Case {
    double x;
    // Indexed by the numeric value of CbrtMethod, so reordering the enumerators means reordering
    // every row. Several entries are deliberately not the exact root: TableMedium gives
    // 0x4007FFFFFFFFFFFF for 27, one double below 3. They pin down the method's own result, so a
    // change in its arithmetic shows up even when it stays within the accuracy bounds.
    uint64_t want[6];  // by CbrtMethod
  } cases[] = {
      {27.0, {toBits(3.0), 0x4007FFFFFFFFFFFFu, 0x40080000001E5903u, toBits(3.0), toBits(3.0),
              any}},
      {8.0, {toBits(2.0), toBits(2.0), 0x4000000000A1101Cu, toBits(2.0), toBits(2.0), toBits(2.0)}},
      {-8.0, {toBits(-2.0), toBits(-2.0), toBits(-2.000000004687548), toBits(-2.0), toBits(-2.0),
              toBits(-2.0)}},
      {1.0, {toBits(1.0), toBits(1.0), 0x3FF0000000A1101Cu, toBits(1.0), toBits(1.0), toBits(1.0)}},
      {2.0, {0x3FF428A2F98D728Bu, 0x3FF428A2F98D728Bu, toBits(1.2599210528478435), any, any, any}},
      {0.75, {0x3FED12ED0AF1A27Fu, 0x3FED12ED0AF1A27Eu, any, any, any, any}},
      {0x1p-1022, {0x2AA428A2F98D728Bu, 0x2AA428A2F98D728Bu, any, any, any, any}},
      {std::numeric_limits<double>::max(),
       {0x554428A2F98D728Bu, 0x554428A2F98D728Bu, toBits(5.643803095007713e+102), any,
        0x554428A2F98D728Bu, any}},
      // Through the scalar routine below Avx512.
      {0x1p-1074, {0x2990000000000000u, 0x2990000000000000u, 0x2990000000000000u, any, any, any}},
      {fromBits(0x000FFFFFFFFFFFFFu),
       {0x2AA428A2F98D728Au, 0x2AA428A2F98D728Au, 0x2AA428A2F98D728Au, any, any, any}},
      {-1e-310, {toBits(-4.641588833612774e-104), toBits(-4.641588833612774e-104),
                 toBits(-4.641588833612774e-104), any, any, any}},
  };
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::Cbrt, a);
      const int method = static_cast<int>(cbrtMethod(level, a));
      for (const Case& c : cases) {
        double y;
        ASSERT_EQ(k(&c.x, &y, 1), 0);
        if (c.want[method] != any) {
          EXPECT_EQ(toBits(y), c.want[method]) << level << " mode " << int(a) << " x=" << c.x;
        }
      }
    }
  });
}

TEST(CbrtTest, SpecialValuesSymmetryAndNoReports) {
  std::vector<double> src = spread(1030, -1074, 1023, false, 23);
  // Elements 1 to 3 are replaced by the special arguments and are checked one by one below, which
  // is why the symmetry loop starts at 4.
  src[1] = 0.0;
  src[2] = kInf;
  src[3] = fromBits(0x7FF4000000000123u);
  std::vector<double> neg(src.size()), pos(src.size()), negOut(src.size());
  for (size_t i = 0; i < src.size(); ++i) neg[i] = -src[i];
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::Cbrt, a);
      HookRecorder rec(src.data(), pos.data());
      const int32_t n = static_cast<int32_t>(src.size());
      ASSERT_EQ(k(src.data(), pos.data(), n), 0);
      ASSERT_EQ(k(neg.data(), negOut.data(), n), 0);
      // Checked after both calls: the cube root is defined for negative numbers, so neither sign,
      // nor zero, infinity or NaN, may cause a report.
      EXPECT_TRUE(rec.reports.empty());
      EXPECT_TRUE(vpkit::bitEqual(pos[1], 0.0) && vpkit::bitEqual(negOut[1], -0.0));
      EXPECT_EQ(pos[2], kInf);
      EXPECT_EQ(negOut[2], -kInf);
      EXPECT_TRUE(std::isnan(pos[3]));
      // Below level 4 the NaN keeps its sign and payload and only gains the quiet bit, 0x7FF4...
      // becoming 0x7FFC...; at level 4 just being a NaN is enough.
      if (level < 4) {
        EXPECT_EQ(toBits(pos[3]), 0x7FFC000000000123u);
      }
      // The cube root is odd, so negating the argument may change only the sign bit of the result.
      // A difference elsewhere would mean that the sign leaks into the reduction or the rounding.
      for (size_t i = 4; i < src.size(); ++i)
        ASSERT_TRUE(vpkit::bitEqual(negOut[i], -pos[i])) << level << " " << src[i];
    }
  });
}

TEST(CbrtTest, AccuracyPerMethodAndRoutine) {
  std::vector<double> src = spread(4099, -1074, 1023, true, 29);
  std::vector<double> dst(src.size());
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::Cbrt, a);
      ASSERT_EQ(k(src.data(), dst.data(), static_cast<int32_t>(src.size())), 0);
      double worstUlp = 0, worstRel = 0;
      for (size_t i = 0; i < src.size(); ++i) {
        long double ref = std::cbrt(static_cast<long double>(src[i]));
        worstUlp = std::max(worstUlp, ulpError(dst[i], ref));
        worstRel = std::max(worstRel, double(std::fabs((dst[i] - ref) / ref)));
      }
      // The bound follows the method and not the mode, so the Fast slots of levels 0 and 1 are
      // held to Medium's 1.6 units. The default branch takes the two Fast methods, which are
      // judged by relative error.
      switch (cbrtMethod(level, a)) {
        case CbrtMethod::High: EXPECT_LE(worstUlp, 0.52) << level; break;
        case CbrtMethod::Avx512High: EXPECT_LE(worstUlp, 0.55) << level; break;
        case CbrtMethod::TableMedium: EXPECT_LE(worstUlp, 1.6) << level; break;
        case CbrtMethod::Avx512Medium: EXPECT_LE(worstUlp, 1.9) << level; break;
        default: EXPECT_LT(worstRel, 2.5e-9) << level << " mode " << int(a);
      }
    }
  });
  for (int level : {0, 3}) {  // the plain and the fused routine
    double worst = 0;
    for (double x : src) {
      double r;
      ASSERT_EQ((level == 0 ? vp::l0::vmCbrtSpecialCase : vp::l3::vmCbrtSpecialCase)(&x, &r), 0);
      worst = std::max(worst, ulpError(r, std::cbrt(static_cast<long double>(x))));
    }
    EXPECT_LE(worst, 0.501) << level;
  }
}

}  // namespace

namespace {
using vp::VmAccuracy;
using vp::VmFunctionKind;

TEST(PowTwoThirdsTest, PrintedValuesAndSpecials) {
  struct Case {
    double x;
    double high, medium, fast;  // NaN: not printed for that mode
  };
  // NaN marks a value that is not checked for that mode. It cannot hide a real expectation, since
  // no case has a NaN argument.
  const double no = std::numeric_limits<double>::quiet_NaN();
  vpkit::forEachLevel([&](int level) {
    // The table is built anew for each level because many expectations depend on it. Below level 4
    // Fast gives 4.000000006589743 for 8 and 1.0000000016474357 for 1: the same relative error of
    // 1.65e-9, just inside the 1.7e-9 allowed in the accuracy test.
    const bool l4 = level == 4;
    const Case cases[] = {
        {8.0, 4.0, 4.0, l4 ? 4.0 : 4.000000006589743},
        {-8.0, 4.0, 4.0, l4 ? 4.0 : 4.000000006589743},
        {27.0, 9.0, 9.0, l4 ? 8.999999990570677 : (level == 2 ? 9.000000001859355 : no)},
        {1.0, 1.0, 1.0, l4 ? 1.0 : 1.0000000016474357},
        {0.125, 0.25, 0.25, no},
        {2.0, 1.5874010519681996, no, l4 ? 1.5874010519681996 : (level == 2 ? 1.5874010545833404 : no)},
        {std::numeric_limits<double>::max(), 3.1852513365225147e+205, no,
         l4 ? 3.1852513365225147e+205 : (level == 2 ? 3.185251336871556e+205 : no)},
        {0x1p-1022, 7.910967875272203e-206, no,
         l4 ? 7.910967875272203e-206 : (level == 2 ? 7.910967888305012e-206 : no)},
        {0x1p-1074, 0x1p-716, 0x1p-716, 0x1p-716},
        {-1e-310, l4 ? no : 2.1544346900318794e-207, l4 ? no : 2.1544346900318794e-207,
         l4 ? 2.1544346887971478e-207 : 2.1544346900318794e-207},
        {0.0, 0.0, 0.0, 0.0},
        {-0.0, 0.0, 0.0, 0.0},
        {-kInf, kInf, kInf, kInf},
    };
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::PowTwoThirds, a);
      for (const Case& c : cases) {
        double want = a == VmAccuracy::High ? c.high : a == VmAccuracy::Medium ? c.medium : c.fast;
        double y;
        HookRecorder rec(&c.x, &y);
        ASSERT_EQ(k(&c.x, &y, 1), 0);
        EXPECT_TRUE(rec.reports.empty());
        if (!std::isnan(want)) {
          EXPECT_TRUE(vpkit::bitEqual(y, want)) << level << " mode " << int(a) << " x=" << c.x;
        }
      }
      double nan = fromBits(0xFFF4000000000123u), y;
      ASSERT_EQ(k(&nan, &y, 1), 0);
      EXPECT_TRUE(std::isnan(y));
      // The function is even and drops the sign of a number, yet below level 4 a NaN keeps its
      // sign bit and payload and is only made quiet.
      if (level < 4) {
        EXPECT_EQ(toBits(y), 0xFFFC000000000123u);
      }
    }
  });
}

TEST(PowTwoThirdsTest, AccuracyAndEvenSymmetry) {
  std::vector<double> src = spread(4099, -1074, 1023, true, 37);
  std::vector<double> dst(src.size()), neg(src.size()), negOut(src.size());
  for (size_t i = 0; i < src.size(); ++i) neg[i] = -src[i];
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::PowTwoThirds, a);
      const int32_t n = static_cast<int32_t>(src.size());
      ASSERT_EQ(k(src.data(), dst.data(), n), 0);
      ASSERT_EQ(k(neg.data(), negOut.data(), n), 0);
      // Squaring removes the sign, so both runs have to give equal results throughout, in Fast
      // mode too.
      EXPECT_EQ(dst, negOut) << level;
      double worstUlp = 0, worstRel = 0;
      for (size_t i = 0; i < src.size(); ++i) {
        // The square is formed in long double because in double it would underflow or overflow for
        // much of this range: the square of 2^-1074 is 2^-2148.
        long double ax = std::fabs(static_cast<long double>(src[i]));
        long double ref = std::cbrt(ax * ax);
        worstUlp = std::max(worstUlp, ulpError(dst[i], ref));
        worstRel = std::max(worstRel, double(std::fabs((dst[i] - ref) / ref)));
      }
      if (a == VmAccuracy::High) EXPECT_LE(worstUlp, 1.0) << level;
      else if (a == VmAccuracy::Medium) EXPECT_LE(worstUlp, 2.0) << level;
      else EXPECT_LT(worstRel, level == 4 ? 1e-8 : 1.7e-9) << level;
    }
  });
}

}  // namespace

namespace {
using vp::VmAccuracy;
using vp::VmFunctionKind;

TEST(RecipCbrtTest, PrintedValuesZerosAndSymmetry) {
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::RecipCbrt, a);
      // Two poles in one call have to give two reports in element order. Both infinities give
      // zeros of their own sign without a report, and 2^-1074 gives exactly 2^358 in every mode
      // because 1074 is divisible by 3.
      const double src[5] = {0.0, -0.0, kInf, -kInf, 0x1p-1074};
      double dst[5];
      HookRecorder rec(src, dst);
      EXPECT_EQ(k(src, dst, 5), 18);
      ASSERT_EQ(rec.reports.size(), 2u);
      EXPECT_EQ(rec.reports[0].index, 0);
      EXPECT_EQ(rec.reports[1].index, 1);
      EXPECT_EQ(rec.reports[1].status, 18);
      EXPECT_TRUE(vpkit::bitEqual(dst[0], kInf) && vpkit::bitEqual(dst[1], -kInf));
      EXPECT_TRUE(vpkit::bitEqual(dst[2], 0.0) && vpkit::bitEqual(dst[3], -0.0));
      EXPECT_EQ(dst[4], 0x1p358) << level << " mode " << int(a);
      double nan = fromBits(0x7FF4000000000001u), y;
      EXPECT_EQ(k(&nan, &y, 1), 0);
      EXPECT_TRUE(std::isnan(y));
      // Exact at every level for powers of 8 in High mode, and at Avx512 in all.
      if (a == VmAccuracy::High || level == 4) {
        const double x[4] = {8.0, 0.125, -8.0, 1.0}, want[4] = {0.5, 2.0, -0.5, 1.0};
        double out[4];
        ASSERT_EQ(k(x, out, 4), 0);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], want[i]) << level << " mode " << int(a);
      }
    }
    // Table-method values.
    if (level < 4) {
      auto high = unaryKernel(level, VmFunctionKind::RecipCbrt, VmAccuracy::High);
      auto medium = unaryKernel(level, VmFunctionKind::RecipCbrt, VmAccuracy::Medium);
      auto fast = unaryKernel(level, VmFunctionKind::RecipCbrt, VmAccuracy::Fast);
      double x = 1000.0, y;
      high(&x, &y, 1);
      EXPECT_EQ(y, 0.1);
      x = std::numeric_limits<double>::max();
      high(&x, &y, 1);
      EXPECT_EQ(y, 1.7718548704178432e-103);
      // The Medium method does not return exact values here: 1 gives 0.9999999999999997, three
      // doubles below 1, and 8 gives exactly half of that, since a factor of 8 changes only the
      // exponent.
      if (level <= 1 || level == 3) {
        x = 1.0;
        medium(&x, &y, 1);
        EXPECT_EQ(y, 0.9999999999999997) << level;
        x = 8.0;
        medium(&x, &y, 1);
        EXPECT_EQ(y, 0.49999999999999983) << level;
      }
      if (level == 2) {
        x = 1.0;
        fast(&x, &y, 1);
        EXPECT_EQ(y, 0.9999999998914864);
        x = std::numeric_limits<double>::max();
        fast(&x, &y, 1);
        EXPECT_EQ(y, 1.7718548704245085e-103);
      }
    }
  });
}

TEST(RecipCbrtTest, AccuracyPerModeAndRoutine) {
  std::vector<double> src = spread(4099, -1074, 1023, true, 41);
  std::vector<double> dst(src.size()), neg(src.size()), negOut(src.size());
  for (size_t i = 0; i < src.size(); ++i) neg[i] = -src[i];
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = unaryKernel(level, VmFunctionKind::RecipCbrt, a);
      const int32_t n = static_cast<int32_t>(src.size());
      ASSERT_EQ(k(src.data(), dst.data(), n), 0);
      ASSERT_EQ(k(neg.data(), negOut.data(), n), 0);
      // An odd function: the two results may differ only in the sign bit, as for the cube root.
      for (size_t i = 0; i < src.size(); ++i) ASSERT_TRUE(vpkit::bitEqual(negOut[i], -dst[i]));
      double worstUlp = 0, worstRel = 0;
      for (size_t i = 0; i < src.size(); ++i) {
        long double ref = 1.0L / std::cbrt(static_cast<long double>(src[i]));
        worstUlp = std::max(worstUlp, ulpError(dst[i], ref));
        worstRel = std::max(worstRel, double(std::fabs((dst[i] - ref) / ref)));
      }
      // As with the reciprocal square root, Fast below level 2 has to meet Medium's bound in
      // units; the relative bound applies from level 2 on.
      bool fast = a == VmAccuracy::Fast && level >= 2;
      if (a == VmAccuracy::High) EXPECT_LE(worstUlp, level == 4 ? 0.55 : 0.51) << level;
      else if (!fast) EXPECT_LE(worstUlp, level == 4 ? 1.7 : 3.0) << level << " mode " << int(a);
      else EXPECT_LT(worstRel, level == 4 ? 4.2e-10 : 1.1e-10) << level;  // "about 1e-10"; 1 gives 1 - 1.09e-10
    }
  });
  for (int level : {0, 3}) {
    // Level 0 stands for the plain routine and level 3 for the fused one, as in the cube-root
    // test, with slightly more room above the half unit of the final rounding.
    double worst = 0;
    for (double x : src) {
      double r;
      ASSERT_EQ((level == 0 ? vp::l0::vmRecipCbrtSpecialCase : vp::l3::vmRecipCbrtSpecialCase)(&x, &r), 0);
      worst = std::max(worst, ulpError(r, 1.0L / std::cbrt(static_cast<long double>(x))));
    }
    EXPECT_LE(worst, 0.51) << level;
  }
}

}  // namespace
