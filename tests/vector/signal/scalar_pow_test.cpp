// Scalar power at every level: special values and their flags, the
// classification of y, the range paths, level agreement and an error
// sweep against long double.
#include <cfenv>
#include <cmath>
#include <limits>
#include <random>

#include "scalar_test_util.h"

using namespace scalartest;

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Any NaN matches any other, whatever its payload. All else is compared by bits, because the
// tables below tell 0.0 from -0.0 and == would not.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

TEST(ScalarPow, SpecialValues) {
  // From 2^51 to 2^52 doubles are 0.5 apart, so p51 + 0.5 is the last kind of non-integer and p51
  // + 1 is an odd integer. From 2^52 the spacing is 1 and odd values still exist; from 2^53 it is
  // 2 and every value is even. The sign of a power of a negative base depends on getting this
  // right.
  const double p51 = 0x1p51;
  struct Case { double x, y, want; };
  // The subnormal rows follow rounding to nearest, ties to even, in units of 2^-1074. 2^-1075 is
  // exactly half a unit and goes to 0, 2^-1074.5 is 0.71 units and goes up to one, and 2^-1073.5
  // is 1.41 units and goes down to one.
  const Case cases[] = {
      {kNaN, 0.0, 1.0}, {kNaN, -0.0, 1.0}, {-kInf, 0.0, 1.0}, {1.0, kNaN, 1.0},
      {1.0, kInf, 1.0}, {1.0, -kInf, 1.0}, {-1.0, kInf, 1.0}, {-1.0, -kInf, 1.0},
      {-1.0, kNaN, kNaN}, {kNaN, 2.0, kNaN}, {2.0, kNaN, kNaN},
      {3.0, kInf, kInf}, {3.0, -kInf, 0.0}, {0.5, kInf, 0.0}, {-0.5, -kInf, kInf},
      {4.9e-324, kInf, 0.0}, {kInf, 2.0, kInf}, {kInf, -2.0, 0.0},
      {-kInf, 3.0, -kInf}, {-kInf, -3.0, -0.0}, {-kInf, 2.0, kInf}, {-kInf, -2.0, 0.0},
      {-kInf, kInf, kInf}, {-kInf, -kInf, 0.0},
      {-0.0, 3.0, -0.0}, {-0.0, -3.0, -kInf}, {-0.0, 2.0, 0.0}, {0.0, -2.0, kInf},
      {0.0, -kInf, kInf}, {-0.0, -kInf, kInf}, {0.0, kInf, 0.0}, {-0.0, kInf, 0.0},
      {-2.0, 3.0, -8.0}, {-2.0, -1.0, -0.5}, {-2.0, 0.5, kNaN}, {10.0, -1.0, 0.1},
      // Binade edges of the classification of y.
      {-0.0, p51 + 1, -0.0}, {-0.0, -(p51 + 1), -kInf}, {-kInf, p51 + 1, -kInf},
      {-kInf, -(p51 + 1), -0.0}, {-kInf, p51 + 0.5, kInf}, {-0.0, -(p51 + 0.5), kInf},
      {-3.0, p51 + 0.5, kNaN}, {-1.0, 0x1p52 + 1, -1.0}, {-1.0, 0x1p53, 1.0},
      {-1.0, p51 + 2, 1.0}, {-1.0, -(p51 + 1), -1.0},
      // Powers of two, exact.
      {2.0, 100.0, 0x1p100}, {4.9e-324, 0.5, 0x1p-537}, {4.9e-324, 1.0, 4.9e-324},
      {-4.9e-324, 1.0, -4.9e-324}, {0x1p-1022, 0.5, 0x1p-511},
      // Range edges for x = 2.
      {2.0, 0x1p-60, 1.0}, {2.0, 0x1p-40, 1.0000000000006304},
      {4.0, 0x1p15, kInf}, {4.0, -0x1p15, 0.0}, {0.5, 0x1p15, 0.0},
      {-4.0, -(0x1p15 + 1), -0.0}, {-4.0, 0x1p15 + 1, -kInf},
      // Medium range, subnormal results, near one.
      {2.0, 1000.0, 0x1p1000}, {2.0, 1023.0, 0x1p1023}, {2.0, 1151.0, kInf}, {2.0, 1152.0, kInf},
      {2.0, -1022.0, 0x1p-1022}, {2.0, -1023.0, 0x1p-1023}, {2.0, -1074.0, 0x1p-1074},
      {2.0, -1075.0, 0.0}, {2.0, -1074.5, 0x1p-1074}, {2.0, -1073.5, 0x1p-1074},
      {0.5, 1074.0, 0x1p-1074}, {0.5, 1075.0, 0.0},
      {1.0, 4096.0, 1.0}, {1.0, -0x1p70, 1.0}, {-1.0, 4097.0, -1.0}, {-1.0, 0x1p60, 1.0},
      {0.96875, 4096.0, 3.3356981711846775e-57}, {1.0625, 4096.0, 6.97160875695444e+107},
      {1.0000000000000002, 0x1p60, 1.5114276650040605e+111},
      {1.0000000000000002, 0x1p66, kInf}, {1.0000000000000002, -0x1p66, 0.0},
      {0.9999999999999999, 0x1p60, 2.5722093726423967e-56}, {0.9999999999999999, 0x1p64, 0.0},
      {0.99, -70000.0, 3.4385723885447473e+305}, {0.99, -71000.0, kInf},
      {1.01, 71000.0, 6.5695945532392e+306}, {1.01, -75000.0, 0.0},
  };
  for (const LevelFns& f : runnableLevels())
    for (const Case& c : cases)
      EXPECT_TRUE(same(f.pow(c.x, c.y), c.want))
          << "level " << f.level << ": " << c.x << "^" << c.y << " gave " << f.pow(c.x, c.y);
}

TEST(ScalarPow, NanPayloadAndIdentity) {
  const double payload = fromBits(0x7ff8000000012345);
  std::mt19937_64 rng(3);
  for (const LevelFns& f : runnableLevels()) {
    // The payload has to come back bit for bit, so same(), which accepts any NaN, would be too
    // weak here.
    EXPECT_EQ(bitsOf(f.pow(payload, 3.0)), bitsOf(payload));
    EXPECT_EQ(bitsOf(f.pow(2.0, payload)), bitsOf(payload));
    for (int i = 0; i < 4000; ++i) {
      // The mask clears the sign and the lowest exponent bit, so the exponent field can never be
      // all ones, which would mean infinity or NaN. Subnormals stay possible.
      const double x = fromBits(rng() & 0x7fefffffffffffff);  // finite, positive
      ASSERT_EQ(bitsOf(f.pow(x, 1.0)), bitsOf(x)) << f.level << " " << x;
      ASSERT_EQ(bitsOf(f.pow(-x, 1.0)), bitsOf(-x)) << f.level << " " << x;
      ASSERT_EQ(f.pow(x, 0.0), 1.0);
      // Negative bases: even powers equal, odd powers negated, bit for bit
      // (levels 3-4 send only positive bases through the fused kernel).
      if (f.level > 2) continue;
      // The remainder is cast to int before 20 is taken off; in unsigned arithmetic a small
      // remainder would wrap. The exponents run from -20 to 20.
      const double y = static_cast<double>(static_cast<int>(rng() % 41) - 20);
      const double p = f.pow(x, y), n = f.pow(-x, y);
      // In C++ an odd negative int gives -1 for % 2, which still counts as true, so y = -3 is
      // treated as odd. Negating p also covers results that overflowed to infinity or fell to
      // zero.
      ASSERT_EQ(bitsOf(n), bitsOf(static_cast<int>(y) % 2 ? -p : p)) << x << "^" << y;
    }
  }
}

// Inexact is judged apart from the other flags: if listed it must be raised, if not listed it is
// tolerated. The exception is a flags value of 0, which demands that nothing at all was raised.
struct FlagCase { double x, y; int flags; };

TEST(ScalarPow, Flags) {
  const int kAll = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW | FE_INEXACT;
  const FlagCase cases[] = {
      {-2.0, 0.5, FE_INVALID}, {0.0, -3.0, FE_DIVBYZERO}, {-0.0, -kInf, FE_DIVBYZERO},
      {4.0, 0x1p15, FE_OVERFLOW | FE_INEXACT}, {4.0, -0x1p15, FE_UNDERFLOW | FE_INEXACT},
      {2.0, 1151.0, FE_OVERFLOW | FE_INEXACT}, {kNaN, 0.0, 0}, {1.0, kInf, 0},
      {4.9e-324, 1.0, 0}, {-4.9e-324, 1.0, 0},
  };
  for (const LevelFns& f : runnableLevels())
    for (const FlagCase& c : cases) {
      // Exception flags are sticky, so without this a case would inherit those of the case before
      // it.
      std::feclearexcept(FE_ALL_EXCEPT);
      volatile double r = f.pow(c.x, c.y);
      (void)r;
      const int raised = std::fetestexcept(kAll);
      EXPECT_EQ(raised & ~FE_INEXACT & kAll, c.flags & ~FE_INEXACT)
          << "level " << f.level << ": " << c.x << "^" << c.y;
      if (c.flags & FE_INEXACT) {
        EXPECT_TRUE(raised & FE_INEXACT);
      }
      if (c.flags == 0) {
        EXPECT_EQ(raised, 0) << "level " << f.level << ": " << c.x << "^" << c.y;
      }
    }
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(ScalarPow, LevelAgreementAndEnvironment) {
  const std::vector<LevelFns> levels = runnableLevels();
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> ux(0.01, 100.0), uy(-150.0, 150.0);
  vpkit::MxcsrGuard guard;
  for (int i = 0; i < 20000; ++i) {
    // Every third y is rounded to a multiple of a quarter, for example 7.3 to 29.2, then 29, then
    // 7.25, so that integers and short fractions occur as well as arbitrary values.
    const double x = ux(rng), y = i % 3 ? uy(rng) : std::round(uy(rng) * 4) * 0.25;
    const double plain = levels[0].pow(x, y);
    for (const LevelFns& f : levels) {
      // The low six bits of MXCSR are the sticky exception flags, which a call may change. What
      // remains, the masks, rounding mode and subnormal handling, must be left as found.
      const uint32_t before = vpkit::readMxcsr() & ~0x3Fu;
      const double got = f.pow(x, y);
      ASSERT_EQ(vpkit::readMxcsr() & ~0x3Fu, before);
      if (f.level <= 2) {
        ASSERT_EQ(bitsOf(got), bitsOf(plain)) << x << "^" << y;
      }
      if (f.level == 4) {
        // Index 3 is level 3 only as long as levels 0 to 2 are runnable too, since
        // runnableLevels() leaves out the unsupported ones. Level 3 itself is not held to level 0
        // bit for bit here.
        ASSERT_EQ(bitsOf(got), bitsOf(levels[3].pow(x, y))) << x << "^" << y;
      }
    }
  }
  // The fused kernel hands these to the plain one unchanged.
  if (vpkit::levelSupported(3)) {
    // 2.225073858507201e-308 is the largest subnormal, just under 2^-1022.
    const double handed[][2] = {{-3.0, 3.0}, {0.0, 2.0}, {2.225073858507201e-308, 2.0},
                                {kInf, 2.0}, {2.0, 992.0}, {0.5, 992.0}, {1.0, kNaN}};
    for (const auto& c : handed)
      EXPECT_TRUE(same(vp::l3::vpScalarPow(c[0], c[1]), vp::l0::vpScalarPow(c[0], c[1])));
    // These lie one step away from the list above: the smallest normal base, and exponent 991
    // instead of 992. Being powers of two, the results have to be exact.
    EXPECT_EQ(vp::l3::vpScalarPow(0x1p-1022, 0.5), 0x1p-511);
    EXPECT_EQ(vp::l3::vpScalarPow(2.0, 991.0), 0x1p991);
    EXPECT_EQ(vp::l3::vpScalarPow(2.0, -991.0), 0x1p-991);
  }
}

TEST(ScalarPow, ErrorWithinBound) {
  SCALARTEST_NEED_EXTENDED();
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> lx(-20.0, 20.0), uy(-60.0, 60.0), near(0.96, 1.07);
  std::uniform_real_distribution<double> big(-30000.0, 30000.0);
  for (const LevelFns& f : runnableLevels()) {
    double worst = 0;
    for (int i = 0; i < 30000; ++i) {
      double x, y;
      switch (i % 3) {
        case 0: x = std::exp2(lx(rng)); y = uy(rng); break;
        case 1: x = near(rng); y = big(rng); break;
        default: x = std::exp2(lx(rng) * 0.05); y = uy(rng) * 20; break;
      }
      const long double ref = powl(x, y);
      // The first test is written as a negation so that a NaN reference is skipped as well as an
      // infinite one. The lower limit keeps results well away from the subnormals, where a double
      // has fewer bits.
      if (!(std::fabs(ref) < 1e308L) || std::fabs(ref) < 1e-300L) continue;
      worst = std::max(worst, ulpError(f.pow(x, y), ref));
    }
    // A correctly rounded result can be off by 0.5 units, so this leaves the kernels 0.03 for
    // their own error. Such a margin can only be measured against a reference with more bits than
    // a double.
    EXPECT_LT(worst, 0.53) << "level " << f.level;
  }
}

TEST(ScalarPow, Subnormal) {
  for (const LevelFns& f : runnableLevels()) {
    EXPECT_EQ(f.pow(0x1p-1074, 0.5), 0x1p-537);
    EXPECT_EQ(f.pow(0x1.8p-1070, 1.0), 0x1.8p-1070);
    // 1.074 has no exact double, so the true power is only close to 2^-1074 and must round to that
    // smallest subnormal.
    EXPECT_EQ(f.pow(0x1p-1000, 1.074), std::ldexp(1.0, -1074));
    EXPECT_EQ(f.pow(-0x1p-1073, 2.0), 0.0);
    EXPECT_EQ(f.pow(4.9e-324, kInf), 0.0);
  }
}

}  // namespace
