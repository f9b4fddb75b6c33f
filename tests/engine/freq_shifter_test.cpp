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
                                           ShiftCase{48000.0, 1.0, 1100.0, 900.0}, ShiftCase{88200.0, 0.0, 900.0, 1100.0},
                                           ShiftCase{96000.0, 1.0, 1100.0, 900.0}, ShiftCase{96000.0, 0.0, 900.0, 1100.0},
                                           ShiftCase{192000.0, 1.0, 1100.0, 900.0}, ShiftCase{192000.0, 0.0, 900.0, 1100.0}));

// The level of a 1 kHz tone through the effect set as the knobs give it
// (every knob at x, feedback at fb), in dB.
double ToneLevelDb(double rate, double x, double fb) {
  EngineContext ctx;
  ctx.ApplyRate(rate);
  HilbertShifter fx(ctx, false);
  for (int32_t k = 0; k < 5; ++k) fx.SetParam(k, fxtest::SlotValue(1, k, k == 2 ? fb : x));
  const int64_t warm = int64_t(3.0 * rate) / 32 * 32, n = int64_t(rate) / 32 * 32;
  Signal y = fxtest::Render(fx, fxtest::Sine(1000.0, rate, warm + n));
  double sum = 0.0;
  for (int64_t i = warm; i < warm + n; ++i) sum += y[size_t(i)] * y[size_t(i)];
  return 10.0 * std::log10(sum / double(n) / 0.5);
}

// With no shift, the dry and the wet tone add with a phase set by the
// branches and the feedback delay; at every rate that sum keeps the level
// it has at 44.1 kHz.
TEST(FreqShifterTest, LevelByRate) {
  const double rates[] = {48000.0, 88200.0, 96000.0, 192000.0};
  const double feedbacks[] = {0.0, 0.5, 1.0};
  for (double fb : feedbacks) {
    const double design = ToneLevelDb(44100.0, 0.5, fb);
    for (double rate : rates)
      EXPECT_NEAR(ToneLevelDb(rate, 0.5, fb), design, 1.0) << "rate " << rate << " feedback " << fb;
  }
}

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
