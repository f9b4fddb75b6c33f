// The frequency shifter: where the shifted tone lands, the carrier
// increment and the feedback coefficient.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/freq_shifter.h"

namespace {

using fxtest::Signal;

struct ShiftCase {
  double rate;
  double shift;  // parameter 0
  double expectHz;
  double mirrorHz;
};

class FreqShifterSpectrum : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(FreqShifterSpectrum, ToneMovesByTheShift) {
  const ShiftCase c = GetParam();
  EngineContext ctx;
  ctx.ApplyRate(c.rate);
  HilbertShifter fx(ctx, false);
  fx.SetParam(1, 100.0);
  fx.SetParam(0, c.shift);
  const int64_t warm = int64_t(2.0 * c.rate) / 32 * 32, n = 65536;
  Signal y = fxtest::Render(fx, fxtest::Sine(1000.0, c.rate, warm + n));
  fxtest::Spectrum s = fxtest::Analyse(Signal(y.end() - n, y.end()), c.rate);
  EXPECT_NEAR(s.PeakHz(100.0, 5000.0), c.expectHz, s.binHz * 1.01);
  EXPECT_LE(s.LevelDb(c.mirrorHz, 3 * s.binHz), s.LevelDb(c.expectHz, 3 * s.binHz) - 40.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, FreqShifterSpectrum,
                         ::testing::Values(ShiftCase{44100.0, 1.0, 1100.0, 900.0}, ShiftCase{44100.0, 0.0, 900.0, 1100.0},
                                           ShiftCase{48000.0, 1.0, 1100.0, 900.0}, ShiftCase{96000.0, 1.0, 1100.0, 900.0},
                                           ShiftCase{96000.0, 0.0, 900.0, 1100.0}));

TEST(FreqShifterTest, IncrementAndFeedback) {
  EngineContext ctx;
  HilbertShifter fx(ctx, false);
  fx.SetParam(1, 1000.0);
  fx.SetParam(0, 1.0);
  fx.SetParam(3, 1.0);
  fx.SetParam(2, 1.0);
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_NEAR(fx.CarrierIncrementTarget(), -2.0 * M_PI * 2000.0 / 44100.0, 1e-12);  // about -0.285
  EXPECT_EQ(fx.FeedbackCoefficient(), -0.7);
  // The right instance takes the opposite offset: 0 Hz here.
  HilbertShifter right(ctx, true);
  right.SetParam(1, 1000.0);
  right.SetParam(0, 1.0);
  right.SetParam(3, 1.0);
  fxtest::Render(right, Signal(32, 0.0));
  EXPECT_EQ(right.CarrierIncrementTarget(), 0.0);
  // Modulation pushing the feedback sum below 0 gives 0, above 1 gives -0.7.
  double depth = 1.0, src = -3.0;
  fx.SetModDepth(2, &depth);
  fx.SetModSource(2, &src);
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.FeedbackCoefficient(), 0.0);
  src = 3.0;
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.FeedbackCoefficient(), -0.7);
  fx.SetParam(2, std::nan(""));
  fx.SetModDepth(2, nullptr);
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.FeedbackCoefficient(), -0.7);
}

}  // namespace
