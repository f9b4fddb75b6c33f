// The bit and rate reducer: drive, quantiser, hold, noise and the
// instance's own random generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/lofi.h"
#include "slot_arrival.h"

namespace {

using fxtest::Signal;

Signal Ramp(int n, double from, double to) {
  Signal s(n);
  for (int i = 0; i < n; ++i) s[i] = from + (to - from) * i / (n - 1);
  return s;
}

TEST(LofiTest, DriveQuantiserAndHold) {
  EngineContext ctx;
  Lofi fx(ctx);
  Signal in = Ramp(320, -2.0, 2.0);
  Signal y = fxtest::Render(fx, in);
  // (The vector tanh is the fast one.)
  for (int i = 0; i < 320; ++i) EXPECT_NEAR(y[i], std::tanh(in[i]), 1e-8) << i;

  fx.SetParam(3, 1.0);  // 4 levels
  y = fxtest::Render(fx, in);
  for (int i = 0; i < 320; ++i) {
    // Multiples of 0.25, truncated towards zero.
    double t = std::tanh(in[i]);
    EXPECT_EQ(y[i] * 4.0, std::trunc(y[i] * 4.0)) << i;
    EXPECT_LE(std::fabs(y[i]), std::fabs(t) + 1e-8) << i;
    EXPECT_GT(std::fabs(y[i]), std::fabs(t) - 0.25) << i;
    EXPECT_GE(y[i] * t, 0.0) << i;
  }
  fx.SetParam(3, 0.0);

  fx.SetParam(2, 1.0);  // hold 100 samples, across blocks
  Signal ramp = Ramp(32 * 50, 0.0, 0.5);
  y = fxtest::Render(fx, ramp);
  EXPECT_GE(fxtest::HoldChanges(y, 100), 14);
}

// A hold that resumes after the rate passed every sample starts from the
// newest sample, not from one held before the pass; a moved drive bends the
// gain with no step at a block's start.
TEST(LofiTest, ResumedHoldAndMovedDrive) {
  EngineContext ctx;
  Lofi fx(ctx);
  fx.SetParam(2, 1.0);  // hold 100 samples
  fxtest::Render(fx, Signal(320, 0.4));
  fx.SetParam(2, 0.0);  // every sample passes
  fxtest::Render(fx, Signal(320, -0.3));
  fx.SetParam(2, 1.0);
  Signal y = fxtest::Render(fx, Signal(64, -0.3));
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(y[i], std::tanh(-0.3), 1e-8) << i;

  fx.SetParam(2, 0.0);
  const Signal one(32 * 1000, 0.05);
  fxtest::Render(fx, one);
  fx.SetParam(0, 1.0);  // drive 1 -> 8
  y = fxtest::Render(fx, one);
  double largest = 0.0;
  for (size_t i = 1; i < y.size(); ++i) largest = std::max(largest, std::fabs(y[i] - y[i - 1]));
  // The drive arrives within its 10 ms: the output's steepest change on
  // that way is the move (tanh 0.4 - tanh 0.05) times the second pole's
  // steepest share, (1 - a) / e with each pole's a = exp(-2 pi / (0.6 x
  // 441)), about 0.0029. Stepped at each block's start, the first block's
  // step alone is 0.005.
  EXPECT_LT(largest, 0.0035);
  EXPECT_NEAR(y.back(), std::tanh(0.4), 1e-6);
}

TEST(LofiTest, NoiseFollowsTheLevel) {
  EngineContext ctx;
  Lofi fx(ctx);
  fx.SetParam(1, 1.0);
  Signal y = fxtest::Render(fx, fxtest::Sine(200.0, 44100.0, 4410, 0.8));
  double loud = 0.0;
  for (double v : y) loud = std::max(loud, std::fabs(v));
  EXPECT_GT(loud, 0.01);
  y = fxtest::Render(fx, Signal(44100, 0.0));
  for (size_t i = y.size() - 320; i < y.size(); ++i) EXPECT_LT(std::fabs(y[i]), 1e-12) << i;
}

// The noise's share moves as a glide, not a step at a block's start: on a
// steady input the first sample after the share is raised is still the
// signal's, a share lowered to 0 still carries noise in its first block,
// and once arrived the output is the steady setting's exactly.
TEST(LofiTest, MovedNoiseShareGlides) {
  EngineContext ctx, ctxSteady;
  Lofi fx(ctx), steady(ctxSteady);
  const Signal one(32 * 400, 0.05);
  const double c = fxtest::Render(fx, one).back();  // the fast tanh of 0.05
  fxtest::Render(steady, one);
  fxtest::Render(steady, one);
  const Signal held = fxtest::Render(steady, one);  // never noised
  fx.SetParam(1, 1.0);
  Signal y = fxtest::Render(fx, one);
  // Stepped, the first sample is noise times the level: c away or more.
  EXPECT_LT(std::fabs(y[0] - c), 0.01 * c);
  EXPECT_LT(std::fabs(y.back() - c), 2.0 * c);  // noise within the level, not the signal

  fx.SetParam(1, 0.0);
  y = fxtest::Render(fx, one);
  int noisy = 0;
  for (int i = 0; i < 32; ++i) noisy += y[i] != held[i];
  EXPECT_EQ(noisy, 32);
  for (size_t i = y.size() - 320; i < y.size(); ++i) EXPECT_EQ(y[i], held[i]) << i;
}

TEST(LofiTest, NoiseDrawsOnlyItsInstancesGenerator) {
  EngineContext a, b, reference;
  int32_t expected[50];
  for (int i = 0; i < 50; ++i) expected[i] = reference.Rand();
  std::srand(7);
  int processWide = std::rand();
  std::srand(7);
  Lofi fx(a);
  fx.SetParam(1, 1.0);
  fxtest::Render(fx, fxtest::Sine(200.0, 44100.0, 3200, 0.8));
  // Neither the other instance's sequence nor the process-wide one moved.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(b.Rand(), expected[i]) << i;
  EXPECT_EQ(std::rand(), processWide);
}

}  // namespace

// LOFI II's drive moved between host calls arrives within its 10 ms
// smoother: 90 % of the change within 20 ms after the line's 50 ms (the 5 ms
// window included), noise, hold and bits at 0. Its smoother timed per
// sample and stepped once a block: 97 and 143 ms.
TEST(LofiTest, DriveArrivesWithinItsSmoother) {
  for (const auto& [from, to] : {std::pair{0.2, 0.8}, std::pair{0.8, 0.2}}) {
    std::vector<std::string> setup = {"line1.pre.effect=22", "line1.pre.on=1"};
    for (int32_t k = 0; k < 5; ++k) setup.push_back(SlotKnob("line1.pre", 22, k, k == 0 ? from : k == 4 ? 1.0 : 0.0));
    const double ms = ArrivalMs(44100.0, setup, SlotKnob("line1.pre", 22, 0, to));
    EXPECT_GE(ms, 0.0);
    EXPECT_LT(ms, 20.0) << from << " to " << to;
  }
}
