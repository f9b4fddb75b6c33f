/*
 * Checks how a parameter turns its definition into a decimal count, a printed text and a mapping
 * between 0..1 and real values. Tests define the same parameter again in place, so what survives
 * an earlier definition, such as its shape or type, affects later expectations. The helper prints
 * through a 32-byte buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/iparam.h"

namespace {

std::string format(const IParam& p, double v, bool texts = true) {
  char buf[32];
  p.FormatValue(buf, sizeof buf, texts, v);
  return buf;
}

TEST(IParam, DefineDoubleWidensAndCountsDecimals) {
  IParam p;
  // Minimum and maximum are both 0, so the maximum is raised to 0.5, one step above the minimum.
  p.DefineDouble("Gain", "dB", "Main", false, 0.0, 0.0, 0.0, 0.5, 1.0);
  EXPECT_EQ(p.mMax, 0.5);
  EXPECT_EQ(p.mType, IParam::kTypeDouble);
  struct {
    double step;
    // A step of 0.0000001 would need seven decimals, but the count stops at 6.
    int32_t precision;
  } cases[] = {{1.0, 0}, {0.5, 1}, {0.25, 2}, {0.001, 3}, {0.0000001, 6}};
  for (auto c : cases) {
    p.DefineDouble("x", "", "", false, 0.0, 0.0, 10.0, c.step, 0.0);
    EXPECT_EQ(p.mDisplayPrecision, c.precision) << c.step;
  }
  EXPECT_EQ(p.mShape, 1.0);  // shape 0 keeps the earlier shape
}

TEST(IParam, FormatValue) {
  IParam p;
  p.DefineDouble("x", "", "", false, 0.0, -10.0, 10.0, 0.01, 1.0);
  EXPECT_EQ(format(p, 3.14159), "3.14");
  p.DefineDouble("x", "", "", false, 0.0, -10.0, 10.0, 1.0, 1.0);
  EXPECT_EQ(format(p, 3.14159), "3");
  // Without decimals the value is cut toward zero; rounding would give -3.
  EXPECT_EQ(format(p, -2.9), "-2");
  p.mNegateDisplay = true;
  EXPECT_EQ(format(p, 4.0), "-4");
  // Huge values are cut to the buffer, never written past it.
  p.DefineDouble("x", "", "", false, 0.0, 0.0, 1.0, 0.000001, 1.0);
  p.mNegateDisplay = false;
  std::string s = format(p, 1e30);
  EXPECT_EQ(s.size(), 31u);
}

TEST(IParam, EnumTextsAndTruncation) {
  IParam p;
  p.DefineBool("On");
  EXPECT_EQ(p.mType, IParam::kTypeBool);
  EXPECT_EQ(format(p, 1.0), "on");
  p.DefineDouble("again", "", "", false, 0.0, 0.0, 3.0, 1.0, 1.0);
  EXPECT_EQ(p.mType, IParam::kTypeBool);  // the first type stays
  p.ClearDisplayTexts();
  for (int i = 0; i < 4; ++i) p.AddDisplayText(i, std::to_string(i * 10).c_str());
  // 2.9 is truncated to 2 before the text lookup.
  EXPECT_EQ(format(p, 2.9), "20");
  EXPECT_EQ(format(p, 2.9, false), "2");
  EXPECT_STREQ(p.DisplayTextFor(7.0), "");
  p.DefineDouble("a name that is certainly longer than thirty-one characters", "", "", true, 0.0, 0.0, 1.0, 1.0, 1.0);
  EXPECT_EQ(std::string(p.mName).size(), 31u);
  EXPECT_EQ(p.DisplayTextCount(), 0);  // keep value empties the texts
}

TEST(IParam, NormalisedMappingBothWays) {
  IParam p;
  p.DefineDouble("f", "Hz", "", false, 0.0, 20.0, 20020.0, 0.0001, 2.0);
  // The shape acts as an exponent: 0.5 squared is 0.25, which gives 5020.
  EXPECT_DOUBLE_EQ(p.FromNormalizedRaw(0.5), 20.0 + 20000.0 * 0.25);
  EXPECT_DOUBLE_EQ(p.ToNormalized(5020.0), 0.5);
  EXPECT_EQ(p.ToNormalized(1e9), 1.0);
  // The map replaces the shape's power and must handle both directions.
  p.mMapFn = [](double v, bool toReal) { return toReal ? v * v * v : std::cbrt(v); };
  EXPECT_DOUBLE_EQ(p.FromNormalizedRaw(0.5), 20.0 + 20000.0 * 0.125);
}

}  // namespace
