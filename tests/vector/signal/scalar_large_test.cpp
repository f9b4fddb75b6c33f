// Extended-precision large-argument sine, cosine, tangent and the pi/4
// reduction: printed values, output selection, identical levels and the
// x87 control word.
#include <cmath>
#include <limits>

#include "scalar_test_util.h"
#include "vector/signal/x87_control.h"

using namespace scalartest;

namespace {

const double kMax = std::numeric_limits<double>::max();
// The scaling is exact because 6381956970095103 is below 2^53. The resulting double, about
// 5.3e255, lies so near an odd multiple of pi/2 that only about 4.7e-19 is left after reduction,
// so a reduction that carries too few bits of pi loses the whole result.
const double kTiny = std::ldexp(6381956970095103.0, 797);

TEST(ScalarLarge, ReductionPrintedValues) {
  SCALARTEST_NEED_EXTENDED();
  // out0 and out1 are the leading and trailing parts of the remainder, and result counts steps of
  // pi/4. For X = 1 with flag 0 the count is 1, which is odd, so the remainder is taken from the
  // next even multiple: 1 - pi/2 = -0.5708. Flag 1 gives 1 - pi/4 = 0.2146 and count 2. Where
  // checkOut1 is false, the zero in out1 is only a filler.
  struct Case { long double X; int32_t flag; double out0, out1; uint32_t result; bool checkOut1; };
  const Case cases[] = {
      {0x1p30L, 0, -0.6653397029163253, -4.9244479864883085e-17, 1367130551, true},
      {0x1p30L - 0x1p-22L, 0, -0.6653399413349044, 0, 1367130551, false},
      {0x1p17L, 0, 0.04210325344140148, 0, 166886, false},
      {100000.0L, 0, -0.035756416708573505, 0, 127323, false},
      {1.0L, 0, -0.5707963267948966, 0, 1, false},
      {1.0L, 1, 0.21460183660255172, 0, 2, false},
      {1e22L, 0, 0.5506189342358097, -8.011206151628538e-18, 548056006, true},
      {kTiny, 0, 4.687165924254627e-19, 9.191357447001035e-35, 1839111017, true},
      {kMax, 0, -0.004961975150787274, 5.017937753917495e-19, 0, true},
  };
  for (const LevelFns& f : runnableLevels()) {
    for (const Case& c : cases) {
      double out[2] = {0, 0};
      const uint32_t got = f.reduce(c.flag, out, c.X);
      SCOPED_TRACE(testing::Message() << "level " << f.level << " X " << static_cast<double>(c.X));
      EXPECT_EQ(out[0], c.out0);
      if (c.checkOut1) {
        EXPECT_EQ(out[1], c.out1);
      }
      // The 0 in the kMax row is a filler, not an expected count.
      if (c.X != kMax) {
        EXPECT_EQ(got, c.result);
      }
    }
  }
}

TEST(ScalarLarge, PrintedValues) {
  SCALARTEST_NEED_EXTENDED();
  struct Case { double x, sin, cos, tan, cot; };
  // Zero can stand for "not compared" because no result listed below is zero.
  const double none = 0;
  const Case cases[] = {
      {1073741823.9999999, -0.6173265088735332, 0.7867070493150645, -0.784696806023284, none},
      {0x1p30, -0.6173264150460421, 0.7867071229411882, -0.7846966133192005, -1.2743778716848086},
      {1e22, -0.8522008497671888, 0.523214785395139, -1.6287782256068988, -0.6139571270529418},
      {-1e22, 0.8522008497671888, 0.523214785395139, 1.6287782256068988, 0.6139571270529418},
      {kTiny, 1.0, -4.687165924254628e-19, -2.133485385753704e18, -4.687165924254628e-19},
      {kMax, 0.004961954789184062, -0.9999876894265599, -0.004962015874444895, none},
      {1e8, 0.9316390271097941, none, none, none},
  };
  for (const LevelFns& f : runnableLevels()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "level " << f.level << " x " << c.x);
      // Slot order differs between the two: sinCosLarge puts the cosine in slot 0 and the sine in
      // slot 1, tanLarge the tangent in slot 0 and the cotangent in slot 1.
      double sc[2], tc[2];
      f.sinCosLarge(c.x, sc, 3);
      f.tanLarge(c.x, tc, 3);
      EXPECT_EQ(sc[1], c.sin);
      if (c.cos != none) {
        EXPECT_EQ(sc[0], c.cos);
      }
      if (c.tan != none) {
        EXPECT_EQ(tc[0], c.tan);
      }
      if (c.cot != none) {
        EXPECT_EQ(tc[1], c.cot);
      }
      // One result asked for alone is the same as both together.
      double one[2];
      f.sinCosLarge(c.x, one, 2);
      EXPECT_EQ(bitsOf(one[1]), bitsOf(sc[1]));
      f.sinCosLarge(c.x, one, 1);
      EXPECT_EQ(bitsOf(one[0]), bitsOf(sc[0]));
      // Selector 2 fills slot 1 for the sine but slot 0 for the tangent. The array starts
      // uninitialised, so only the slot just asked for may be read.
      f.tanLarge(c.x, one, 2);
      EXPECT_EQ(bitsOf(one[0]), bitsOf(tc[0]));
    }
  }
}

TEST(ScalarLarge, WritesOnlyWhatIsAsked) {
  // No sine or cosine can equal 123.5, nor do the tangent and cotangent of 1e6, so an unchanged
  // slot means it was not written. With which = 1, for example, only sc[0] and tc[1] may change.
  const double marker = 123.5;
  for (const LevelFns& f : runnableLevels()) {
    for (int32_t which = 0; which <= 3; ++which) {
      double sc[2] = {marker, marker}, tc[2] = {marker, marker};
      f.sinCosLarge(1e6, sc, which);
      f.tanLarge(1e6, tc, which);
      EXPECT_EQ(sc[0] == marker, !(which & 1)) << which;
      EXPECT_EQ(sc[1] == marker, !(which & 2)) << which;
      EXPECT_EQ(tc[0] == marker, !(which & 2)) << which;
      EXPECT_EQ(tc[1] == marker, !(which & 1)) << which;
    }
  }
}

TEST(ScalarLarge, ForcesAndRestoresControlWord) {
  SCALARTEST_NEED_EXTENDED();
  const int32_t saved = vp::vpGetX87ControlWord();
  double ref[2];
  vp::l0::vpScalarSinCosLargeArg(1e22, ref, 3);
  // Double precision control, rounding to nearest, zero-divide unmasked.
  const int32_t words[] = {0x027F, 0x007B, 0x037F};
  // Bits 8 and 9 of the x87 control word choose the precision: double for 0x027F, single for
  // 0x007B, extended for 0x037F. The results can match the reference under the first two only if
  // the kernel sets its own precision.
  for (int32_t cw : words) {
    for (const LevelFns& f : runnableLevels()) {
      vp::vpSetX87ControlWord(static_cast<uint32_t>(cw), 0xFFFF);
      double out[2] = {0, 0};
      f.sinCosLarge(1e22, out, 3);
      const double viaEntry = f.sin(0x1p40);
      double none[2];
      // With selector 0 nothing is stored, so the array is never read; the call is here for its
      // effect on the control word.
      f.tanLarge(5e5, none, 0);
      const int32_t after = vp::vpGetX87ControlWord();
      // The old word goes back before the expectations, so that they and the level 0 sine computed
      // in the last one run under the normal setting.
      vp::vpSetX87ControlWord(static_cast<uint32_t>(saved), 0xFFFF);
      EXPECT_EQ(after & 0xFFFF, cw) << f.level;
      EXPECT_EQ(bitsOf(out[0]), bitsOf(ref[0])) << f.level << " cw " << cw;
      EXPECT_EQ(bitsOf(out[1]), bitsOf(ref[1])) << f.level << " cw " << cw;
      EXPECT_EQ(bitsOf(viaEntry), bitsOf(vp::l0::vpScalarSin(0x1p40)));
    }
  }
}

}  // namespace
