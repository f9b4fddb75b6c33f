/*
 * Checks reciprocal, truncation and the split into integer and fraction at each supported level,
 * and through them the behaviour that surrounds a kernel call. Values are compared by bits where
 * the sign of a zero or the payload of a NaN counts, and by error bounds where a mode is
 * approximate. The FrameTest cases use the same functions to check argument order, the caller's
 * floating-point state, lengths, alignment, in-place calls and the error hook. The public entries
 * take no level, so their tests run them under the level that is current, while table kernels are
 * fetched by level. At level 4 the Fast reciprocal returns infinities without any status, an
 * exception that recurs in many expectations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "error_hook_recorder.h"
#include "explog_common.h"
#include "vector/kit/kit.h"
#include "vector/math/vm_recip.h"

namespace {
using vp::VmAccuracy;
using vp::VmFunctionKind;
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RecipTest, ZerosGiveSignedInfinityAndReports) {
  vpkit::forEachLevel([](int level) {
    const double src[4] = {+0.0, -0.0, 4.0, -0.5};
    for (bool fast : {false, true}) {
      // Made anew for each pass, so the count below belongs to one call.
      double dst[4];
      HookRecorder rec(src, dst);
      VectorStatus st = fast ? vpRecipFastF64(src, dst, 4) : vpRecipHighF64(src, dst, 4);
      EXPECT_TRUE(vpkit::bitEqual(dst[0], kInf));
      EXPECT_TRUE(vpkit::bitEqual(dst[1], -kInf));
      // Fast results are within 2^-27 relative; High ones exact here.
      EXPECT_NEAR(dst[2], 0.25, fast ? 0.25 * 0x1p-27 : 0.0);
      EXPECT_NEAR(dst[3], -2.0, fast ? 2.0 * 0x1p-27 : 0.0);
      bool silent = fast && level == 4;  // the Avx512 Fast kernel reports nothing
      EXPECT_EQ(st, silent ? 0 : 18) << "level " << level << " fast " << fast;
      ASSERT_EQ(rec.reports.size(), silent ? 0u : 2u);
      for (size_t i = 0; i < rec.reports.size(); ++i) {
        EXPECT_EQ(rec.reports[i].status, 18);
        // The zeros stand in lanes 0 and 1, so a report's position in the list equals its lane
        // index.
        EXPECT_EQ(rec.reports[i].index, static_cast<int32_t>(i));
        EXPECT_TRUE(rec.reports[i].argsMatch);
        // The infinity is already the lane's result when the hook runs.
        EXPECT_TRUE(std::isinf(rec.reports[i].seenResult));
        // Only High at levels 0 and 1 passes a function name to the hook; elsewhere the name is
        // empty.
        EXPECT_EQ(rec.reports[i].name, !fast && level <= 1 ? "vmInv" : "");
      }
    }
  });
}

TEST(RecipTest, SpecialArgumentsInEveryMode) {
  const uint64_t sNaN = 0x7FF4000000000123u;
  // The rows lie on both sides of the overflow limit: 1 / 2^-1024 is 2^1024, too large, while one
  // subnormal step (2^-1074) higher the reciprocal is 0x1.ffffffffffff8p+1023 and no status is
  // due. At the other end, the largest double has a subnormal reciprocal, which must not be
  // flushed to zero.
  struct Case {
    double x, want;
    int32_t status;  // the overflow of a tiny subnormal is reported
  } cases[] = {
      {kInf, 0.0, 0}, {-kInf, -0.0, 0}, {0x1p1022, 0x1p-1022, 0}, {-0x1p1022, -0x1p-1022, 0},
      {0x1p-1022, 0x1p1022, 0}, {0x1p-1023, 0x1p1023, 0}, {0x1p1023, 0x1p-1023, 0},
      {0x1p-1074, kInf, 12}, {-0x1p-1024, -kInf, 12}, {0x1.0000000000004p-1024, 0x1.ffffffffffff8p+1023, 0},
      {std::numeric_limits<double>::max(), 5.562684646268003e-309, 0},
  };
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : {VmAccuracy::Medium, VmAccuracy::High, VmAccuracy::Fast}) {
      auto k = unaryKernel(level, VmFunctionKind::Recip, a);
      // The Avx512 Fast kernel reports nothing.
      const bool silent = level == 4 && a == VmAccuracy::Fast;
      for (const Case& c : cases) {
        double y;
        const int32_t status = silent ? 0 : c.status;
        EXPECT_EQ(k(&c.x, &y, 1), status) << level << " " << int(a) << " x=" << c.x;
        EXPECT_TRUE(vpkit::bitEqual(y, c.want)) << level << " " << int(a) << " x=" << c.x;
        // The single call above fills just one lane; repeating the value at other positions also
        // reaches the code for full vectors and tails.
        atEveryPosition(k, c.x, status, [&](double r) {
          EXPECT_TRUE(vpkit::bitEqual(r, c.want)) << level << " " << int(a) << " x=" << c.x;
        });
      }
      // Zeros at every position too: reported, except by the Avx512 Fast kernel.
      const int32_t zeroStatus = level == 4 && a == VmAccuracy::Fast ? 0 : 18;
      for (double z : {0.0, -0.0})
        atEveryPosition(k, z, zeroStatus, [&](double r) { EXPECT_TRUE(vpkit::bitEqual(r, 1.0 / z)); });
      double nan = fromBits(sNaN), y;
      EXPECT_EQ(k(&nan, &y, 1), 0);
      // Setting bit 51 makes the NaN quiet; its payload 0x123 must survive.
      EXPECT_EQ(toBits(y), sNaN | 0x0008000000000000u);
    }
  });
}

TEST(RecipTest, AccuracyPerMode) {
  std::vector<double> src = spread(4099, -1020, 1020, true, 7);
  std::vector<double> dst(src.size());
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : {VmAccuracy::Medium, VmAccuracy::High, VmAccuracy::Fast}) {
      auto k = unaryKernel(level, VmFunctionKind::Recip, a);
      ASSERT_EQ(k(src.data(), dst.data(), static_cast<int32_t>(src.size())), 0);
      double worstUlp = 0, worstRel = 0;
      for (size_t i = 0; i < src.size(); ++i) {
        long double ref = 1.0L / src[i];
        worstUlp = std::max(worstUlp, ulpError(dst[i], ref));
        worstRel = std::max(worstRel, double(std::fabs((dst[i] - ref) / ref)));
        if (a == VmAccuracy::High && level <= 3) {
          // Below level 4, High must equal the correctly rounded division exactly; at level 4 it
          // only has to meet the bound of 1.5 units.
          ASSERT_EQ(dst[i], 1.0 / src[i]);
        }
      }
      // The level 4 Fast kernel is allowed 2^-27 (7.5e-9), 64 times the 2^-33 of the other levels.
      if (a == VmAccuracy::Fast) EXPECT_LT(worstRel, level == 4 ? 0x1p-27 : 0x1p-33) << level;
      else EXPECT_LE(worstUlp, 1.5) << level << " mode " << int(a);
    }
  });
}

TEST(TruncTest, ValuesAtEveryLevel) {
  // Fractions between -1 and 0 must give -0, keeping the sign. 2^52 - 0.5 is the last double below
  // 2^52 and still has a fraction; from 2^52 on doubles are integers and must pass unchanged.
  // 2.9999999999999996 catches rounding up to 3.
  struct Case {
    double x, want;
  } cases[] = {
      {-0.0, -0.0}, {-0.3, -0.0}, {0.5, 0.0}, {-1.5, -1.0}, {2.7, 2.0}, {-7.5, -7.0},
      {2.9999999999999996, 2.0}, {0x1p52 - 0.5, 0x1p52 - 1}, {0x1p52, 0x1p52},
      {0x1p52 + 1, 0x1p52 + 1}, {-0x1p60, -0x1p60}, {1e300, 1e300}, {kInf, kInf},
      {-kInf, -kInf}, {0x1p-1074, 0.0}, {-0x1p-1074, -0.0},
  };
  const uint64_t sNaN = 0xFFF4000000000077u;
  vpkit::forEachLevel([&](int level) {
    for (const Case& c : cases) {
      double y;
      EXPECT_EQ(vpTruncF64(&c.x, &y, 1), 0);
      EXPECT_TRUE(vpkit::bitEqual(y, c.want)) << "level " << level << " x=" << c.x;
    }
    double nan = fromBits(sNaN), y;
    EXPECT_EQ(vpTruncF64(&nan, &y, 1), 0);
    EXPECT_EQ(toBits(y), sNaN | 0x0008000000000000u);
  });
}

TEST(SplitTest, ValuesAndAliasing) {
  // The fraction takes the sign of x even when it is zero, so -7 gives -0. An infinity has a zero
  // fraction, where a plain x - trunc(x) would compute infinity minus infinity, a NaN.
  struct Case {
    double x, i, f;
  } cases[] = {
      {7.25, 7.0, 0.25}, {-7.25, -7.0, -0.25}, {-7.0, -7.0, -0.0}, {7.0, 7.0, 0.0},
      {-0.0, -0.0, -0.0}, {-1e-310, -0.0, -1e-310}, {0x1p53 + 2, 0x1p53 + 2, 0.0},
      {-1e300, -1e300, -0.0}, {kInf, kInf, 0.0}, {-kInf, -kInf, -0.0},
      {0.9999999999999999, 0.0, 0.9999999999999999}, {0x1p52 - 0.5, 0x1p52 - 1, 0.5},
  };
  const size_t n = std::size(cases);
  vpkit::forEachLevel([&](int level) {
    // The table at several positions so head, body and tail lanes all meet
    // infinities; once with fracDst == src as the shaper calls it.
    for (size_t shift : {0u, 3u, 5u}) {
      // The 0.75 in front of the table is only filler that moves the cases to other lanes.
      std::vector<double> src(n + shift, 0.75), ip(n + shift), fp(n + shift);
      for (size_t c = 0; c < n; ++c) src[shift + c] = cases[c].x;
      for (bool inPlace : {false, true}) {
        // A fresh copy for each pass, because the in-place call overwrites its source with the
        // fractions.
        std::vector<double> s = src;
        double* frac = inPlace ? s.data() : fp.data();
        ASSERT_EQ(vpSplitIntFracF64(s.data(), ip.data(), frac, static_cast<int32_t>(s.size())), 0);
        for (size_t c = 0; c < n; ++c) {
          EXPECT_TRUE(vpkit::bitEqual(ip[shift + c], cases[c].i)) << level << " x=" << cases[c].x;
          EXPECT_TRUE(vpkit::bitEqual(frac[shift + c], cases[c].f)) << level << " x=" << cases[c].x;
        }
      }
    }
    // A signalling NaN goes to both outputs, made quiet and with its payload 0x42 kept.
    double nan = fromBits(0x7FF0000000000042u), a, b;
    EXPECT_EQ(vpSplitIntFracF64(&nan, &a, &b, 1), 0);
    EXPECT_EQ(toBits(a), 0x7FF8000000000042u);
    EXPECT_EQ(toBits(b), 0x7FF8000000000042u);
    // Both outputs one array: it ends up holding the fractions.
    double x = -2.5, same;
    EXPECT_EQ(vpSplitIntFracF64(&x, &same, &same, 1), 0);
    EXPECT_EQ(same, -0.5);
  });
}

TEST(FrameTest, ArgumentChecksComeFirst) {
  double d = 1.0;
  // The count is checked before the pointers: with both wrong, the answer is -6 and not -8. A
  // negative count is treated like zero.
  for (int32_t n : {0, -5}) {
    EXPECT_EQ(vpRecipHighF64(nullptr, nullptr, n), -6);
    EXPECT_EQ(vpTruncF64(nullptr, nullptr, n), -6);
    EXPECT_EQ(vpSplitIntFracF64(nullptr, nullptr, nullptr, n), -6);
  }
  EXPECT_EQ(vpRecipFastF64(nullptr, &d, 1), -8);
  EXPECT_EQ(vpRecipFastF64(&d, nullptr, 1), -8);
  EXPECT_EQ(vpSplitIntFracF64(&d, &d, nullptr, 1), -8);
}

TEST(FrameTest, CallerModesSurviveAndFlagsFollowTheRule) {
  vpkit::forEachLevel([](int level) {
    vpkit::MxcsrGuard keep;
    // FTZ and DAZ on, as the audio thread runs: the work runs with both off
    // and the caller gets its word back with its flags.
    vpkit::writeMxcsr(0x9FC0 | 0x04);
    const double sub = 0x1p-1060;
    double y;
    vpTruncF64(&sub, &y, 1);
    EXPECT_EQ(vpkit::readMxcsr(), 0x9FC0u | 0x04) << level;
    const double x = 0x1p-1023;
    vpRecipHighF64(&x, &y, 1);
    EXPECT_EQ(y, 0x1p1023) << level;  // the subnormal was not read as zero
    // Standard control word: error flags cleared, the precision flag kept.
    vpkit::writeMxcsr(0x1F80 | 0x04);
    const double half = 2.5;
    vpTruncF64(&half, &y, 1);
    uint32_t after = vpkit::readMxcsr();
    // 0x1F covers the five flags other than precision, among them the 0x04 set above, which must
    // be gone.
    EXPECT_EQ(after & 0x1F, 0u) << level;
    EXPECT_EQ(after & 0xFFC0, 0x1F80u);
    // Truncating 2.5 is inexact, so the precision flag 0x20 is raised.
    EXPECT_TRUE(after & 0x20) << level;
  });
}

// At AVX-512 the lanes past the end of a short tail are zero, so truncating
// integral values raises no precision flag whatever the count.
TEST(TruncTest, IntegralTailLeavesPrecisionFlagClearAtAvx512) {
  VPKIT_SKIP_UNLESS_LEVEL(4);
  vpkit::ScopedLevel level(4);
  vpkit::MxcsrGuard keep;
  const double x[11] = {1, -2, 3, 4, 5, 6, 7, 8, 9, 10, -11};
  double y[11];
  // With eight doubles to a vector, 1, 3 and 7 are tails alone and 11 is one full vector plus a
  // tail of three.
  for (int n : {1, 3, 7, 11}) {
    // Flags stay set until they are cleared, so each count needs a fresh word.
    vpkit::writeMxcsr(0x1F80);
    EXPECT_EQ(vpTruncF64(x, y, n), 0);
    EXPECT_EQ(vpkit::readMxcsr() & 0x20, 0u) << "n=" << n;
  }
}

// x87 flags the caller left pending are clear after a call, whether or not
// the call met a special lane.
TEST(FrameTest, PendingX87FlagsAreCleared) {
  auto raiseX87Invalid = [] {  // 0/0 on the x87 stack
    // Dividing zero by zero sets the invalid flag; the last instruction pops the quotient so that
    // the x87 stack is left as it was found.
    __asm__ volatile("fldz\n\tfldz\n\tfdivp\n\tfstp %%st(0)" : : : "memory");
  };
  auto x87Flags = [] {
    uint16_t sw;
    // The no-wait form reads the status word without first acting on a pending exception; the mask
    // 0x3F keeps the six exception flags.
    __asm__ volatile("fnstsw %0" : "=m"(sw));
    return sw & 0x3F;
  };
  vpkit::forEachLevel([&](int level) {
    const double src[3] = {2.5, 0.0, -1.5};
    double dst[3];
    raiseX87Invalid();
    // Makes sure that a flag really is pending; otherwise the check after the call would prove
    // nothing.
    ASSERT_NE(x87Flags(), 0);
    EXPECT_EQ(vpTruncF64(src, dst, 3), 0);
    EXPECT_EQ(x87Flags(), 0) << level;
    raiseX87Invalid();
    // The zero in lane 1 takes this second call through error reporting, while the truncation
    // above had nothing to report.
    HookRecorder rec(src, dst);
    EXPECT_EQ(vpRecipHighF64(src, dst, 3), 18);
    EXPECT_EQ(x87Flags(), 0) << level;
  });
}

TEST(FrameTest, EveryLengthAndAlignmentMatchesElementwise) {
  vpkit::forEachLevel([](int level) {
    for (int32_t n : {1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 32, 33, 65}) {
      for (size_t offset : {0u, 8u, 24u}) {
        // The canaries around the buffers reveal writes outside the n elements, the main risk when
        // a short tail is handled with wide vectors.
        vpkit::GuardedBuffer<double> src(n, offset), dst(n, offset);
        std::vector<double> v = spread(n, -30, 30, true, 100 + n);
        v[n / 2] = 0.0;
        std::vector<double> one(n);
        for (int32_t i = 0; i < n; ++i) {
          src[i] = v[i];
          // One-element calls give the reference. They come before the recorder is made, so their
          // reports for the zero are not counted.
          vpRecipFastF64(&v[i], &one[i], 1);
        }
        HookRecorder rec(src.data(), dst.data());
        ASSERT_EQ(vpRecipFastF64(src.data(), dst.data(), n), level == 4 ? 0 : 18);
        for (int32_t i = 0; i < n; ++i)
          ASSERT_TRUE(vpkit::bitEqual(dst[i], one[i])) << level << " n=" << n << " i=" << i;
        ASSERT_EQ(rec.reports.size(), level == 4 ? 0u : 1u);
        if (!rec.reports.empty()) {
          EXPECT_EQ(rec.reports[0].index, n / 2);
        }
        // In place gives the same.
        ASSERT_EQ(vpRecipFastF64(src.data(), src.data(), n), level == 4 ? 0 : 18);
        for (int32_t i = 0; i < n; ++i) ASSERT_TRUE(vpkit::bitEqual(src[i], dst[i]));
        EXPECT_TRUE(src.canariesIntact() && dst.canariesIntact());
      }
    }
  });
}

TEST(FrameTest, HookDecidesReportedResult) {
  vpkit::forEachLevel([](int) {
    const double src[3] = {1.0, 0.0, 2.0};
    double dst[3] = {};
    HookRecorder rec(src, dst);
    // The recorder writes 42 in place of the infinity it is shown. That value must reach dst[1],
    // so the kernel may not store its own result over it afterwards, and the neighbouring lane
    // must stay untouched. High is used because it reports zeros at each level.
    rec.overwrite = true;
    rec.overwriteWith = 42.0;
    EXPECT_EQ(vpRecipHighF64(src, dst, 3), 18);
    EXPECT_EQ(dst[1], 42.0);
    EXPECT_EQ(dst[2], 0.5);
  });
}

}  // namespace
