// The ring modulator: the carrier, its range and the pair's phase lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/ring_mod.h"
#include "vector/math/vm_trig.h"

namespace {

using fxtest::Signal;

TEST(RingModTest, SineCarrierAndRange) {
  EngineContext ctx;
  RingMod fx(ctx, false, nullptr);
  fx.SetParam(0, 0.5);
  Signal in = fxtest::Sine(1000.0, 44100.0, 32);
  double x[32], y[32], s[32];
  for (int b = 0; b < 10; ++b) {
    for (int i = 0; i < 32; ++i) x[i] = in[i];
    fx.SetChannels(x, y, ctx.Zero(), ctx.Discard());
    fx.RunBlock();
    vpSinFastF64(fx.Arguments(), s, 32);
    for (int i = 0; i < 32; ++i) ASSERT_EQ(y[i], x[i] * s[i]) << i;
  }
  fx.SetParam(0, 0.0);
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_NEAR(fx.CarrierIncrement(), 2.0 * 0.1 / 44100.0, 1e-18);
  EXPECT_EQ(RingMod::CarrierHz(1.0), 312.59375);
  EXPECT_EQ(RingMod::CarrierHz(-3.0), 0.1);
}

TEST(RingModTest, SidebandsAtFullControl) {
  EngineContext ctx;
  RingMod fx(ctx, false, nullptr);
  fx.SetParam(0, 1.0);
  fx.SetParam(2, 0.0);
  const int64_t n = 65536;
  Signal y = fxtest::Render(fx, fxtest::Sine(1000.0, 44100.0, 44096 + n));
  fxtest::Spectrum s = fxtest::Analyse(Signal(y.end() - n, y.end()), 44100.0);
  double lo = 1000.0 - 312.59375, hi = 1000.0 + 312.59375;
  EXPECT_NEAR(s.PeakHz(100.0, 1000.0), lo, s.binHz);
  EXPECT_NEAR(s.PeakHz(1000.0, 3000.0), hi, s.binHz);
  EXPECT_NEAR(s.LevelDb(lo, 2 * s.binHz), s.LevelDb(hi, 2 * s.binHz), 0.5);
  EXPECT_LT(s.LevelDb(1000.0, 2 * s.binHz), s.LevelDb(hi, 2 * s.binHz) - 40.0);
}

TEST(RingModTest, RightInstanceCatchesUpWithTheLeft) {
  EngineContext ctx;
  auto left = std::make_shared<RingMod>(ctx, false, nullptr);
  RingMod right(ctx, true, left);
  EXPECT_FALSE(left->Synced());
  EXPECT_TRUE(right.Synced());
  for (RingMod* r : {left.get(), &right}) r->SetParam(0, 0.6);
  right.SetParam(3, 0.05);  // detuned a little: the right one drifts apart
  Signal block(32, 0.0);
  auto wrapped = [](double x) { return std::remainder(x, 2.0); };
  for (int b = 0; b < 20 || (b < 20000 && std::fabs(wrapped(left->Phase() - right.Phase())) < 0.7); ++b) {
    fxtest::Render(*left, block);
    fxtest::Render(right, block);
  }
  EXPECT_TRUE(right.ResyncPending());
  EXPECT_FALSE(left->ResyncPending());
  right.SetParam(3, 0.0);
  // The right one takes the shorter way to the left one's phase a share a
  // block, never more than a small part of a cycle beyond its own increment
  // (all at once, a gap of most of a cycle would go in one block).
  double firstGap = 0.0, largestExtra = 0.0;
  int blocks = 0;
  for (; blocks < 400; ++blocks) {
    const double before = right.Phase();
    fxtest::Render(*left, block);
    if (blocks == 0) firstGap = wrapped(left->PublishedPhase() - before - 32.0 * right.CarrierIncrement());
    fxtest::Render(right, block);
    largestExtra = std::max(largestExtra, std::fabs(wrapped(right.Phase() - before - 32.0 * right.CarrierIncrement())));
    if (!right.ResyncPending()) break;
  }
  EXPECT_GT(std::fabs(firstGap), 0.5);
  EXPECT_LT(largestExtra, 0.08 * std::fabs(firstGap));
  EXPECT_LT(blocks, 400);
  EXPECT_NEAR(wrapped(right.Phase() - left->PublishedPhase()), 0.0, 1e-12);
  // In step, the two stay together.
  for (int b = 0; b < 10; ++b) {
    fxtest::Render(*left, block);
    fxtest::Render(right, block);
  }
  EXPECT_NEAR(wrapped(right.Phase() - left->PublishedPhase()), 0.0, 1e-9);
  EXPECT_FALSE(right.ResyncPending());
}

}  // namespace
