// The state-variable filter: its integrator gain, notch, mode changes and
// stability at the lowest rate.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/state_variable_filter.h"
#include "engine/vp_biquad.h"

namespace {

using fxtest::Signal;

TEST(SvfTest, IntegratorGainAtTheLowEnd) {
  for (auto [rate, u] : {std::pair{44100.0, float(100.0 / 44100.0)}, {96000.0, 0.002f}}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    KVQSVF fx(ctx, false);
    fxtest::Render(fx, Signal(64, 0.0));
    EXPECT_NEAR(fx.U(), u, 1e-9) << rate;
  }
}

TEST(SvfTest, NotchAtTheCutoff) {
  EngineContext ctx;
  KVQSVF fx(ctx, false);
  fx.SetParam(0, 0.5);
  fx.SetParam(3, 9.0);
  const double hz = CutoffKnobToHz(0.5f);  // about 1 kHz
  Signal y = fxtest::Render(fx, fxtest::Sine(hz, 44100.0, 44100));
  double peak = 0.0;
  for (size_t i = y.size() - 4410; i < y.size(); ++i) peak = std::max(peak, std::fabs(y[i]));
  EXPECT_LT(20.0 * std::log10(peak), -20.0);
}

TEST(SvfTest, ModeChangeClearsOnce) {
  EngineContext ctx;
  KVQSVF fx(ctx, true);
  fx.SetParam(0, 0.4);
  fx.SetParam(1, 0.6);
  Signal tone = fxtest::Sine(300.0, 44100.0, 3200);
  fxtest::Render(fx, tone);
  fx.SetParam(3, 3.0);
  EXPECT_EQ(fx.Mode(), 3);
  Signal y = fxtest::Render(fx, Signal(64, 0.0));
  for (double v : y) EXPECT_EQ(v, 0.0);
  fxtest::Render(fx, tone);
  fx.SetParam(3, 3.0);  // the same mode: the stages ring on
  y = fxtest::Render(fx, Signal(64, 0.0));
  EXPECT_NE(y[0], 0.0);
}

TEST(SvfTest, BoundedAtTheTopOfTheLowestRate) {
  for (int mode = 0; mode <= 12; ++mode) {
    EngineContext ctx;
    ctx.ApplyRate(32000.0);
    KVQSVF fx(ctx, false);
    fx.SetParam(0, 1.0);
    fx.SetParam(1, 1.0);
    fx.SetParam(3, mode);
    EXPECT_LE(fx.U(), KVQSVF::kMaxU);
    Signal y = fxtest::Render(fx, fxtest::Sine(12000.0, 32000.0, 32000, 1.0));
    for (double v : y) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 1e3) << mode;
  }
}

}  // namespace
