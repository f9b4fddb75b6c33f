// The comb: delay range, echo timing and the bounded feedback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine/comb.h"
#include "engine/context.h"
#include "tone_moves.h"

namespace {

using fxtest::Signal;

TEST(CombTest, DelayRangeAndEcho) {
  EngineContext ctx;
  ctx.ApplyRate(48000.0);
  Comb fx(ctx, false);
  fx.SetParam(0, 0.0);
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.DelayTime(), 24000.0);  // 1 Hz: half the rate
  fx.SetParam(0, 1.0);
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.DelayTime(), 2.4);  // 10 kHz
  fx.SetParam(0, 0.75);  // 1 kHz: 24 samples
  fx.SetParam(1, 0.0);
  fx.SetParam(2, 0.0);
  fx.SetParam(3, 1.0);
  fxtest::Settle(fx, 48000);
  Signal y = fxtest::Render(fx, fxtest::Impulse(256));
  EXPECT_NEAR(y[0], 1.0, 1e-12);  // the input itself
  size_t echo = 1;
  for (size_t i = 1; i < y.size(); ++i)
    if (std::fabs(y[i]) > std::fabs(y[echo])) echo = i;
  EXPECT_NEAR(double(echo), 24.0, 1.0);
  for (size_t i = 1; i + 2 < 24; ++i) EXPECT_NEAR(y[i], 0.0, 1e-6) << i;
}

// 1 Hz at 192 kHz: half a second, 96000 samples. The comb is built at
// 44.1 kHz, as the engine builds its slots, and the reset sizes its line.
TEST(CombTest, LowestFrequencyAtTheLargestRate) {
  EngineContext ctx;
  Comb fx(ctx, false);
  ctx.ApplyRate(192000.0);
  fx.SizeForRate();
  fx.ClearState();
  fx.SetParam(0, 0.0);
  fx.SetParam(1, 0.0);
  fx.SetParam(2, 0.0);
  fx.SetParam(3, 1.0);
  fxtest::Settle(fx, 48000);
  Signal y = fxtest::Render(fx, fxtest::Impulse(96256));
  size_t echo = 1;
  for (size_t i = 1; i < y.size(); ++i)
    if (std::fabs(y[i]) > std::fabs(y[echo])) echo = i;
  EXPECT_NEAR(double(echo), 96000.0, 3.0);  // the open low-pass (20 kHz) delays the peak
}

TEST(CombTest, ResonancesOfTheLoopAndTheTopFrequency) {
  // The feedback reaches the delay one block after the output, so the loop
  // is the delay plus 32 samples; with the negative feedback the resonances
  // are the odd multiples of rate / (2 loop): at 1 kHz (24 samples) and
  // 48 kHz, 1285.7, 2142.9 and 3857.1 Hz for the third, fifth and ninth.
  EngineContext ctx;
  ctx.ApplyRate(48000.0);
  Comb fx(ctx, false);
  fx.SetParam(0, 0.75);
  fx.SetParam(1, 1.0);
  fx.SetParam(2, 0.0);
  fx.SetParam(3, 1.0);
  fxtest::Settle(fx, 48000);
  Signal click = fxtest::Impulse(32768, 0);
  click[0] = 0.01;  // small enough for the feedback's saturation to stay linear
  const fxtest::Spectrum s = fxtest::Analyse(fxtest::Render(fx, click), 48000.0);
  const double step = 48000.0 / (2.0 * (24.0 + 32.0));
  // (The high-pass's phase moves the lowest one.)
  for (int k : {3, 5, 9}) EXPECT_NEAR(s.PeakHz(step * k - 200.0, step * k + 200.0), step * k, 15.0) << k;

  // The top setting (10 kHz: 2.4 samples) reads at the delay memory's
  // 0.1 ms floor: 4.8 samples, a comb of 5 kHz.
  Comb top(ctx, false);
  top.SetParam(0, 1.0);
  top.SetParam(3, 1.0);
  fxtest::Settle(top, 48000);
  const Signal y = fxtest::Render(top, fxtest::Impulse(64));
  size_t echo = 1;
  for (size_t i = 1; i < 20; ++i)
    if (std::fabs(y[i]) > std::fabs(y[echo])) echo = i;
  EXPECT_NEAR(double(echo), 4.8, 1.0);
}

TEST(CombTest, FullFeedbackStaysBounded) {
  EngineContext ctx;
  Comb fx(ctx, true);
  fx.SetParam(0, 0.4);
  fx.SetParam(1, 1.0);
  fx.SetParam(3, 1.0);
  fx.SetParam(4, 0.3);
  Signal in = fxtest::Sine(311.0, 44100.0, 44100, 4.0);
  Signal y = fxtest::Render(fx, in);
  EXPECT_EQ(fx.FeedbackCoefficient(), -0.5);
  for (int i = 0; i < 32; ++i) EXPECT_LE(std::fabs(fx.FeedbackBlock()[i]), 1.66);
  for (double v : y) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 20.0);
}

// The frequency's depth (and its spread's) moved while LFO 1 modulates the
// frequency: the delay moves by as much as a knob's move would, up to
// thousands of samples, and the read hands over to it as for a knob, where
// a glide swept the read through the line. From -1 to +1 as a jump and as a
// 0.3 s ramp of host calls at the rates where a host call spans the most
// blocks' sweep: above a quarter of the rate (4 kHz at most) within 10 dB
// of the louder of the renders left at either end, or below -70 dBFS. A
// gliding read gave -33 dBFS at 8 kHz (left: -71), -61 at 22.05 kHz.
TEST(CombTest, MovedFrequencyDepthHandsTheReadOver) {
  for (int32_t param : {1, 5}) {
    const std::string mod = "line1.pre.param" + std::to_string(param) + ".mod";
    const std::vector<std::string> setup = {
        "lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=0.5",  "line1.pre.effect=35", "line1.pre.p1=0",
        "line1.pre.p2=0", "line1.pre.p4=1", mod + ".source=lfo1", "line1.pre.on=1"};
    for (double rate : {8000.0, 22050.0, 32000.0}) {
      const DepthMoveFigures f = MovedDepthEndToEnd(rate, setup, mod, std::min(4000.0, rate / 4.0));
      const double bar = std::max(f.still + 10.0, -70.0);
      EXPECT_LT(f.jump, bar) << "P" << param << " depth, jump at " << rate << " (still " << f.still << ")";
      EXPECT_LT(f.ramp, bar) << "P" << param << " depth, ramp at " << rate << " (still " << f.still << ")";
    }
  }
}

// The feedback's depth moved under an LFO moves the loop's gain by as much
// as the feedback knob does: it glides as the knob does, where a jump
// stepped the gain inside the loop and clicked (30 dB over the still
// renders at 44.1 kHz, above -70 dBFS at 8 kHz).
TEST(CombTest, MovedFeedbackDepthGlides) {
  const std::string mod = "line1.pre.param2.mod";
  const std::vector<std::string> setup = {
      "lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=0.5", "line1.pre.effect=35", "line1.pre.p1=0.5",
      "line1.pre.p2=0.5", "line1.pre.p3=0.5", "line1.pre.p4=0.5", mod + ".source=lfo1", "line1.pre.on=1"};
  for (double rate : {8000.0, 44100.0, 96000.0}) {
    auto render = [&](auto depth) { return MovedDepthAbove(rate, setup, mod, depth, std::min(4000.0, rate / 4.0)); };
    const double still = std::max(render([](double) { return 0.0; }), render([](double) { return 1.0; }));
    for (double from : {0.0, 1.0}) {
      const double jump = render([from](double t) { return t < 0.5 ? from : 1.0 - from; });
      EXPECT_LT(jump, still + 10.0) << "from depth " << from << " at " << rate;
    }
  }
}

}  // namespace
