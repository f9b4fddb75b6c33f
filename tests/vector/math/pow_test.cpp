/*
 * Checks raising an array to one constant exponent, at each supported level and in the three
 * accuracy modes. The kernel is taken from a level's table and looks at the exponent first: some
 * values are handled by simple loops or multiplication chains, some are handed to another
 * function's kernel, and the rest take a general path that sends difficult lanes to a scalar
 * routine. The tests follow that split, comparing results by bits wherever a route fixes them and
 * by error bounds elsewhere. A HookRecorder must exist before the call whose reports are counted,
 * and it is made anew for each counted call.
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
using vp::VmPowConstKernel;
constexpr double kInf = std::numeric_limits<double>::infinity();
// The quiet NaN with its sign bit set that x86 produces for an invalid operation. Comparing with
// it tells a NaN made by the power from one passed through from an argument.
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000u;
constexpr VmAccuracy kModes[] = {VmAccuracy::Medium, VmAccuracy::High, VmAccuracy::Fast};

// Takes the kernel straight from the given level's table, so the caller must make sure that the
// processor supports the level.
VmPowConstKernel powKernel(int level, VmAccuracy a) {
  return tableOf(level)[VmFunctionKind::PowConst].kernelAs<VmPowConstKernel>(a);
}

using Routine = int32_t (*)(const double*, const double*, double*);
// Indexed by level, so the order of the entries matters.
const Routine kRoutines[5] = {vp::l0::vmPowConstSpecialCase, vp::l1::vmPowConstSpecialCase,
                              vp::l2::vmPowConstSpecialCase, vp::l3::vmPowConstSpecialCase,
                              vp::l4::vmPowConstSpecialCase};

// Cases that every mode sends to the scalar routine (or whose vector result
// is exact), so every mode and level gives these bits.
TEST(PowConstTest, SpecialValuesInEveryMode) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Status 19 marks a zero base with a negative exponent and a negative base with a non-integer
  // one; overflow such as 2^1024.5 is expected with status 0. Several exponents lie just off an
  // integer: -3 + 2^-50 is not odd, so -0 gives +infinity. Subnormal results must be rounded
  // properly: 0.5^1070.5 is 2^3.5 = 11.3 times 2^-1074, so 11 units, 5.4e-323.
  struct Case {
    double x, b;
    uint64_t want;
    int32_t status;
  } cases[] = {
      {1.0, nan, toBits(1.0), 0},          {nan, 0.25, 0, 0},  // want: any NaN
      {-0.0, -3.0 + 0x1p-50, toBits(kInf), 19},
      {-0.0, 2.5, toBits(0.0), 0},         {0.0, -2.5, toBits(kInf), 19},
      {-1.0, kInf, toBits(1.0), 0},        {-1.0, -kInf, toBits(1.0), 0},
      {-1.0, 0.5 + 0x1p-20, kDefaultNaN, 19},
      {-kInf, -3.5, toBits(0.0), 0},       {-kInf, 0.25, toBits(kInf), 0},
      {0.3, kInf, toBits(0.0), 0},         {0.3, -kInf, toBits(kInf), 0},
      {3.0, kInf, toBits(kInf), 0},        {3.0, -kInf, toBits(0.0), 0},
      {-2.0, 0x1p60, toBits(kInf), 0},     {-2.0, -0x1p60, toBits(0.0), 0},
      {7.0, 1e-300, toBits(1.0), 0},       {-7.0, 1e-300, kDefaultNaN, 19},
      {2.0, -1030.25 + 0.25, toBits(0x1p-1030), 0},
      {2.0, -1074.0 + 0x1p-40, toBits(0x1p-1074), 0},
      {2.0, -1080.0 + 0x1p-40, toBits(0.0), 0},
      {2.0, 1024.5, toBits(kInf), 0},      {0x1p-1060, 0.25, toBits(0x1p-265), 0},
      {0.5, 1070.5, toBits(5.4e-323), 0},  {2.0, 1023.5, toBits(1.2711610061536464e+308), 0},
      {-1.5, 0.3, kDefaultNaN, 19},        {1e307, 1e307, toBits(kInf), 0},
      {0.5, 1e307, toBits(0.0), 0},        {1.0, 1e307, toBits(1.0), 0},
  };
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      for (const auto& c : cases) {
        double y;
        HookRecorder rec(&c.x, &y);
        EXPECT_EQ(powKernel(level, a)(&c.x, c.b, &y, 1), c.status)
            << level << " mode " << int(a) << " x=" << c.x << " b=" << c.b;
        // A want of 0 is also the bit pattern of +0.0, which several rows really expect, so the
        // test of x is needed to single out the NaN row.
        if (c.want == 0 && std::isnan(c.x)) EXPECT_TRUE(std::isnan(y));
        else EXPECT_EQ(toBits(y), c.want) << level << " mode " << int(a) << " x=" << c.x << " b=" << c.b;
        // A nonzero status and a report go together: one lane gives exactly one report or none.
        ASSERT_EQ(rec.reports.size(), c.status ? 1u : 0u);
      }
    }
  });
}

TEST(PowConstTest, RoutineCasesDirectly) {
  // Calls the scalar routine without the kernel in front of it. The rows pair odd, even and
  // fractional exponents on the same base, since only an odd integer keeps the base's sign:
  // (-0)^-3 is -infinity, (-0)^-2 is +infinity.
  struct Case {
    double x, b;
    uint64_t want;
    int32_t status;
  } cases[] = {
      {-0.0, -3.0, toBits(-kInf), 19}, {-0.0, -2.0, toBits(kInf), 19}, {-0.0, 3.0, toBits(-0.0), 0},
      {-0.0, 0.5, toBits(0.0), 0},     {-1.0, 3.0, toBits(-1.0), 0},   {-1.0, 4.0, toBits(1.0), 0},
      {-1.0, 0.5, kDefaultNaN, 19},    {-kInf, 3.0, toBits(-kInf), 0}, {-kInf, -3.0, toBits(-0.0), 0},
      {-kInf, 0.5, toBits(kInf), 0},   {-kInf, -0.5, toBits(0.0), 0},  {-2.0, 3.0, toBits(-8.0), 0},
      {-2.0, 4.0, toBits(16.0), 0},    {-8.0, 1.0 / 3, kDefaultNaN, 19}, {2.0, -1074.0, toBits(0x1p-1074), 0},
      {fromBits(0x7FF8000000000000u), -0.0, toBits(1.0), 0},
  };
  for (int level = 0; level < 5; ++level) {
    // A routine of a level the processor lacks may use its instructions.
    if (!vpkit::levelSupported(level)) continue;
    for (const auto& c : cases) {
      double r;
      EXPECT_EQ(kRoutines[level](&c.x, &c.b, &r), c.status) << level << " " << c.x << "^" << c.b;
      EXPECT_EQ(toBits(r), c.want) << level << " " << c.x << "^" << c.b;
    }
    // e^256 from the low parts of the logarithm, not 1.
    double x = 1 + 0x1p-52, b = 0x1p60, r;
    // ln(1 + 2^-52) is about 2^-52, and times 2^60 that is 2^8 = 256. The multiplication magnifies
    // errors too: to hold the result to 1e-12, the logarithm must be right to about 1e-30.
    kRoutines[level](&x, &b, &r);
    EXPECT_NEAR(r / 1.5114276650041035e+111, 1.0, 1e-12);
  }
}

TEST(PowConstTest, ExponentCases) {
  const double sNaN = fromBits(0x7FF4000000000001u);
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = powKernel(level, a);
      // One signalling NaN, an infinity, a negative number and a negative zero: x^0 must be 1 for
      // each of them, whichever sign the zero exponent has.
      const double src[4] = {sNaN, kInf, -5.0, -0.0};
      double dst[4];
      for (double zero : {0.0, -0.0}) {
        EXPECT_EQ(k(src, zero, dst, 4), 0);
        for (double v : dst) EXPECT_EQ(v, 1.0);
      }
      EXPECT_EQ(k(src, 1.0, dst, 4), 0);
      // An exponent of 1 is a plain copy. The bits must match even for the signalling NaN, which
      // arithmetic would have made quiet.
      for (int i = 0; i < 4; ++i) EXPECT_TRUE(vpkit::bitEqual(dst[i], src[i])) << i;
      {
        // The exponent-case loops keep the caller's control bits too.
        vpkit::MxcsrGuard keep;
        vpkit::writeMxcsr(0x9FC0);
        double x = 0x1p-530, sq;
        EXPECT_EQ(k(&x, 2.0, &sq, 1), 0);
        EXPECT_EQ(sq, 0x1p-1060);  // subnormal: flush-to-zero is off inside
        // The mask leaves out the six exception flags in the low bits, so only the control bits
        // are compared.
        EXPECT_EQ(vpkit::readMxcsr() & 0xFFC0u, 0x9FC0u);
      }
      const double big = 1e200;
      double y;
      HookRecorder rec(&big, &y);
      // The square overflows (1e400), yet it comes from a plain multiplication: infinity, status 0
      // and no report.
      EXPECT_EQ(k(&big, 2.0, &y, 1), 0);
      EXPECT_EQ(y, kInf);
      EXPECT_TRUE(rec.reports.empty());
      // Checks run first on the paths that have their own; n = 0 on a
      // handed-on exponent is the called kernel's -6.
      for (double b : {0.0, 1.0, 2.0, 0.3, -1.0, 0.5, -0.5, 1.5}) {
        EXPECT_EQ(k(src, b, dst, 0), -6) << b;
        EXPECT_EQ(k(src, b, nullptr, 1), -8) << b;
      }
      EXPECT_EQ(k(nullptr, 0.0, dst, 1), -8);
      // Handed-on exponents give exactly the other record's results.
      struct HandOn {
        double b;
        VmFunctionKind kind;
      } hands[] = {{-1.0, VmFunctionKind::Recip}, {0.5, VmFunctionKind::Sqrt},
                   {-0.5, VmFunctionKind::RecipSqrt}, {1.5, VmFunctionKind::PowThreeHalves}};
      std::vector<double> xs = spread(37, -600, 600, false, 21);
      // A zero and a negative number are planted so that the two calls are also compared on
      // special lanes and on the status these cause.
      xs[5] = 0.0;
      xs[9] = -3.0;
      std::vector<double> viaPow(xs.size()), direct(xs.size());
      for (const HandOn& h : hands) {
        int32_t n = static_cast<int32_t>(xs.size());
        // Both calls use the same array and length, so each value meets the same lane position in
        // both and the results can be compared by bits.
        VectorStatus s1 = k(xs.data(), h.b, viaPow.data(), n);
        VectorStatus s2 = unaryKernel(level, h.kind, a)(xs.data(), direct.data(), n);
        EXPECT_EQ(s1, s2) << h.b;
        for (size_t i = 0; i < xs.size(); ++i)
          EXPECT_TRUE(vpkit::bitEqual(viaPow[i], direct[i])) << level << " b=" << h.b << " i=" << i;
      }
    }
  });
}

TEST(PowConstTest, FastHandsThirdsToTheCubeRootRecords) {
  vpkit::forEachLevel([&](int level) {
    // The exponents are given as bits because they are recognised by exact value: the doubles
    // nearest to 1/3, -1/3 and 2/3.
    struct HandOn {
      uint64_t b;
      VmFunctionKind kind;
    } hands[] = {{0x3FD5555555555555u, VmFunctionKind::Cbrt},
                 {0xBFD5555555555555u, VmFunctionKind::RecipCbrt},
                 {0x3FE5555555555555u, VmFunctionKind::PowTwoThirds}};
    const double src[4] = {-8.0, 3.0, 0.0, 1e-310};
    for (const HandOn& h : hands) {
      double viaPow[4], direct[4];
      for (VmAccuracy a : kModes) {
        VectorStatus s1 = powKernel(level, a)(src, fromBits(h.b), viaPow, 4);
        // Only Fast hands these on. The other modes take the exponent as the non-integer it is, so
        // the base -8 is invalid and gives a NaN instead of a real root.
        if (a != VmAccuracy::Fast) {
          EXPECT_EQ(toBits(viaPow[0]), kDefaultNaN);  // general path: negative base
          EXPECT_EQ(s1, 19);
          continue;
        }
        VectorStatus s2 = unaryKernel(level, h.kind, a)(src, direct, 4);
        EXPECT_EQ(s1, s2);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(vpkit::bitEqual(viaPow[i], direct[i])) << level << " " << i;
      }
    }
    // One unit above 1/3 is no exponent case: the routine's NaN and 19.
    double x = -8.0, y;
    EXPECT_EQ(powKernel(level, VmAccuracy::Fast)(&x, fromBits(0x3FD5555555555556u), &y, 1), 19);
    EXPECT_EQ(toBits(y), kDefaultNaN);
  });
}

TEST(PowConstTest, ChainsAndTheirDifferencesByMode) {
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = powKernel(level, a);
      // Medium and Fast multiply small integer powers out; High sends them down the general path,
      // which changes both the rounding and the status codes below.
      bool chains = a != VmAccuracy::High;
      double x = -2.0, y;
      EXPECT_EQ(k(&x, 3.0, &y, 1), 0);
      EXPECT_EQ(y, -8.0);
      x = -0.0;
      EXPECT_EQ(k(&x, 3.0, &y, 1), 0);
      EXPECT_TRUE(vpkit::bitEqual(y, -0.0));
      x = 1.1;
      // Each product rounds, so the pinned bits hold for this order of multiplications only;
      // regrouping it as (x*x)*(x*x) may change the last bits. High is not held to them.
      k(&x, 4.0, &y, 1);
      if (chains) {
        EXPECT_EQ(toBits(y), 0x3FF76CF41F212D7Au) << level;  // ((x*x)*x)*x
      }
      // 1e309 is beyond the largest double, and the infinity comes with status 0 in each mode.
      x = 1e103;
      EXPECT_EQ(k(&x, 3.0, &y, 1), 0);
      EXPECT_EQ(y, kInf);
      // b = -2: the reciprocal of x*x reports the zero with 18; High takes
      // the general path and its routine reports 19.
      // (The Avx512 Fast reciprocal reports nothing.)
      const int32_t zeroWarning = !chains ? 19 : (a == VmAccuracy::Fast && level == 4 ? 0 : 18);
      x = 0.0;
      EXPECT_EQ(k(&x, -2.0, &y, 1), zeroWarning) << level << " mode " << int(a);
      EXPECT_EQ(y, kInf);
      // x*x underflows to zero: the chains' reciprocal sees the zero, High
      // reports its infinity as an overflow (12).
      x = 1e-200;
      EXPECT_EQ(k(&x, -2.0, &y, 1), chains ? zeroWarning : 12);
      x = -0.0;
      EXPECT_EQ(k(&x, -3.0, &y, 1), zeroWarning);
      // The odd power keeps the sign: (-0)^3 is -0, whose reciprocal is -infinity.
      EXPECT_TRUE(vpkit::bitEqual(y, -kInf));
      x = 2.0;
      EXPECT_EQ(k(&x, 9.0, &y, 1), 0);
      EXPECT_EQ(y, 512.0);
    }
  });
}

TEST(PowConstTest, GeneralPathValuesAndReports) {
  vpkit::forEachLevel([&](int level) {
    for (VmAccuracy a : kModes) {
      auto k = powKernel(level, a);
      double x = 2.0, y;
      EXPECT_EQ(k(&x, 10.0, &y, 1), 0);
      EXPECT_EQ(y, 1024.0) << level << " mode " << int(a);
      x = 1.0;
      for (double b : {0.3, -7.25, 1e300}) {
        EXPECT_EQ(k(&x, b, &y, 1), 0);
        EXPECT_EQ(y, 1.0);
      }
      x = 2.0;
      k(&x, 1021.5, &y, 1);
      // The tolerance is set by Fast, the coarsest mode, since one check serves all three; the
      // exact power 2^1022 below must still come out to the bit.
      EXPECT_NEAR(y / 0x1.6a09e667f3bcdp+1021, 1.0, 2e-8);
      EXPECT_EQ(k(&x, 1022.0, &y, 1), 0);
      EXPECT_EQ(y, 0x1p1022);
      const double v[3] = {-1.5, 4.0, -2.5};
      double out[3];
      HookRecorder rec(v, out);
      // The two invalid lanes surround a valid one. They must be reported in index order, and lane
      // 1 must keep its ordinary result.
      EXPECT_EQ(k(v, 0.3, out, 3), 19);
      ASSERT_EQ(rec.reports.size(), 2u);
      EXPECT_EQ(rec.reports[0].index, 0);
      EXPECT_EQ(rec.reports[1].index, 2);
      EXPECT_TRUE(rec.reports[1].argsMatch);
      EXPECT_EQ(toBits(out[0]), kDefaultNaN);
      EXPECT_NEAR(out[1], std::pow(4.0, 0.3), 2e-8);
    }
  });
}

TEST(PowConstTest, FastPrintedValues) {
  struct Case {
    double x, b, want;
  } cases[] = {{2.0, 0.25, 1.1892071064873804},
               {0.5, -3.5, 11.313708417972727}, {2.0, 3.5, 11.313708417972727},
               {2.0, 1021.0, 0x1p1021}};
  vpkit::forEachLevel([&](int level) {
    auto k = powKernel(level, VmAccuracy::Fast);
    for (const auto& c : cases) {
      double y;
      EXPECT_EQ(k(&c.x, c.b, &y, 1), 0);
      // Equality pins the approximation itself, not the true power: 2^0.25 is 1.18920711500, while
      // Fast gives 1.18920710649, a relative error of about 7e-9. A change to the Fast arithmetic
      // shows up here even when it stays within the accuracy bound.
      EXPECT_EQ(y, c.want) << level << " " << c.x << "^" << c.b;
    }
    // x = 2, b = -7 on the general path (b = -7 is no exponent case).
    double x = 2.0, y;
    k(&x, -7.0, &y, 1);
    EXPECT_EQ(y, 0.007812500000000005) << level;
  });
}

TEST(PowConstTest, AccuracyPerModeAndLevelAgreement) {
  std::vector<double> xs = spread(2051, -30, 30, false, 31);
  const double bs[] = {0.3, -1.7, 2.5, 10.25, -19.5};
  std::vector<double> out(xs.size()), ref0(xs.size());
  for (VmAccuracy a : kModes) {
    for (double b : bs) {
      // Reset for each mode and exponent, so that ref0 holds the first unfused level's output for
      // the same inputs the later levels are compared on.
      bool first = true;
      vpkit::forEachLevel([&](int level) {
        // The status must be 0, so the bases have to be free of special lanes. A failed ASSERT
        // returns from this lambda only, not from the whole test.
        ASSERT_EQ(powKernel(level, a)(xs.data(), b, out.data(), static_cast<int32_t>(xs.size())), 0);
        double worstUlp = 0, worstRel = 0;
        for (size_t i = 0; i < xs.size(); ++i) {
          // The reference is computed in long double from the same stored x and b, so only the
          // kernel's own error is measured.
          long double r = std::pow(static_cast<long double>(xs[i]), static_cast<long double>(b));
          worstUlp = std::max(worstUlp, ulpError(out[i], r));
          worstRel = std::max(worstRel, double(std::fabs((out[i] - r) / r)));
        }
        if (a == VmAccuracy::High) EXPECT_LE(worstUlp, 0.52) << level << " b=" << b;
        else if (a == VmAccuracy::Medium) EXPECT_LE(worstUlp, 1.1) << level << " b=" << b;
        else EXPECT_LT(worstRel, 1.5e-8) << level << " b=" << b;
        // The unfused levels compute the same operations in the same order.
        if (level <= 2 && a != VmAccuracy::Fast) {
          if (first) ref0 = out;
          else EXPECT_EQ(out, ref0) << level << " b=" << b;
          first = false;
        }
      });
    }
  }
}

TEST(PowConstTest, LevelEntryAsTheFilterDesignsCallIt) {
  using Entry = VectorStatus (*)(const double*, double, double*, int32_t);
  // Indexed by level, and called directly without going through the current level.
  const Entry entries[5] = {vp::l0::vpPowConstHighF64, vp::l1::vpPowConstHighF64,
                            vp::l2::vpPowConstHighF64, vp::l3::vpPowConstHighF64,
                            vp::l4::vpPowConstHighF64};
  vpkit::forEachLevel([&](int level) {
    for (double r : {15.0, 3.0, 0.5, 1.0}) {
      double v = 10.0;
      // Source and destination are the same variable, so the entry must work in place. The
      // reference uses the product 0.1 * r as rounded (0.30000000000000004 for r = 3), which keeps
      // that rounding out of the error.
      EXPECT_EQ(entries[level](&v, 0.1 * r, &v, 1), 0);
      EXPECT_LE(ulpError(v, std::pow(10.0L, static_cast<long double>(0.1 * r))), 1.0) << r;
    }
    double v = 10.0;
    entries[level](&v, 1.5, &v, 1);
    EXPECT_EQ(v, 31.622776601683793);
    vpkit::MxcsrGuard keep;
    vpkit::writeMxcsr(0x9FC0);  // flush-to-zero and denormals-are-zero on
    double sub = 0x1p-1060;
    // With denormals read as zero the answer would be 0; the expected 2^-265, a normal number,
    // shows that the entry turns this mode off while it works.
    entries[level](&sub, 0.25, &sub, 1);
    EXPECT_EQ(sub, 0x1p-265);
    EXPECT_EQ(vpkit::readMxcsr() & 0xFFC0u, 0x9FC0u);
  });
}

}  // namespace
