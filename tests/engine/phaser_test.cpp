// The phaser's mix, stage clamp and sweep floor, and its notches at every
// rate.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/phaser.h"

namespace {

using fxtest::Signal;

TEST(PhaserTest, MixStagesAndSweepFloor) {
  EngineContext ctx;
  PhaserC fx(ctx, false);
  fx.SetParam(0, 0.7);
  fx.SetParam(2, 4.0);
  fx.SetParam(1, 0.0);
  Signal in = fxtest::Sine(700.0, 44100.0, 4096);
  Signal y = fxtest::Render(fx, in);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(y[i], in[i]) << i;
  // Mix 1: wet and dry 0.5 each, times 1.5. The allpass chain passes DC
  // unchanged, so a settled DC input comes out 1.5 times as large.
  fx.SetParam(1, 1.0);
  EXPECT_EQ(fx.WetHalf(), 0.5);
  EXPECT_EQ(fx.DryGain(), 0.5);
  y = fxtest::Render(fx, Signal(44100, 0.25));
  EXPECT_NEAR(y.back(), 0.375, 1e-9);

  for (auto [v, n] : {std::pair{0.0, 1}, {-5.0, 1}, {9.0, 8}, {1e12, 8}, {3.9, 3}}) {
    fx.SetParam(2, v);
    EXPECT_EQ(fx.Stages(), n) << v;
  }
  fx.SetParam(0, 0.0);
  fx.SetParam(3, -1.0);  // far below: held at 0.6
  fxtest::Render(fx, Signal(22048, 0.0));  // once the knobs' glide has ended
  EXPECT_EQ(fx.SweepTarget(), 0.6);
  PhaserC fresh(ctx, true);
  EXPECT_EQ(fresh.SweepBase(), 0.6);
  fresh.SetParam(4, 1.0);
  EXPECT_NEAR(fresh.FeedbackAmount(), 0.95, 1e-15);
}

// The sections are placed for 44.1 kHz; at other rates the notches of a
// settled phaser (mix 1, no feedback) below 9 kHz stay within 4 % of their
// hertz there (the sections' phase curves are not quite the same shape in
// hertz at every rate).
TEST(PhaserTest, NotchesAtEveryRate) {
  for (auto [frequency, stages] : {std::pair{0.3, 4.0}, {0.6, 6.0}, {0.9, 8.0}}) {
    SCOPED_TRACE(frequency);
    fxtest::ExpectExtremaKeepTheirHertz(
        [&, frequency = frequency, stages = stages](double rate) {
          EngineContext ctx;
          ctx.ApplyRate(rate);
          PhaserC fx(ctx, false);
          for (auto [k, v] : {std::pair{0, frequency}, {1, 1.0}, {2, stages}}) fx.SetParam(k, v);
          return fxtest::SettledExtremaHz(fx, rate, 20.0, 9000.0, false, 12.0);
        },
        2, 0.04);
  }
}

}  // namespace
