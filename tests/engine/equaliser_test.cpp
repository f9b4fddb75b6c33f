// The equalisers: band placement, gains, layouts and stability.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/equaliser.h"

namespace {

using fxtest::Signal;

// The settled impulse response of the left channel.
Signal ImpulseResponse(EQ_ST& eq) {
  fxtest::Settle(eq, 44100);
  return fxtest::Render(eq, fxtest::Impulse(8192));
}

double MaxResponseHz(const Signal& h, double rate) {
  double best = 0.0, bestDb = -1e9;
  for (double hz = 200.0; hz < 5000.0; hz += 1.0) {
    double db = fxtest::ResponseDb(h, rate, hz);
    if (db > bestDb) bestDb = db, best = hz;
  }
  return best;
}

TEST(EqualiserTest, FixedLayoutPeak) {
  EngineContext ctx;
  EQ_ST eq(ctx, 0);
  eq.SetParam(1, 1000.0);
  eq.SetParam(2, 1.0);  // +18 dB
  Signal h = ImpulseResponse(eq);
  EXPECT_NEAR(MaxResponseHz(h, 44100.0), 1000.0, 30.0);
  EXPECT_NEAR(fxtest::ResponseDb(h, 44100.0, 1000.0), 18.0, 0.05);
  // The shelves stay where they were, flat at their default gain of 1:
  // with the peak at 0 dB the whole response is flat.
  EXPECT_EQ(eq.Left().BandHz(0), 500.0);
  EXPECT_EQ(eq.Left().BandHz(3), 3000.0);
  eq.SetParam(2, 0.5);
  h = ImpulseResponse(eq);
  for (double hz : {60.0, 500.0, 1000.0, 3000.0, 15000.0}) EXPECT_NEAR(fxtest::ResponseDb(h, 44100.0, hz), 0.0, 0.01);
  // Index 4 is no band of any layout.
  eq.SetParam(4, 0.9);
  Signal again = ImpulseResponse(eq);
  for (size_t i = 0; i < h.size(); ++i) ASSERT_EQ(again[i], h[i]) << i;
}

TEST(EqualiserTest, ShelfLayoutGains) {
  EngineContext ctx;
  EQ_ST eq(ctx, 2);
  eq.SetParam(0, std::exp(12.0 * 0.5 * 0.1151292546497));  // +12 dB low shelf
  eq.SetParam(1, 200.0);
  eq.SetParam(2, std::exp(-12.0 * 0.5 * 0.1151292546497));  // -12 dB high shelf
  eq.SetParam(3, 5000.0);
  Signal h = ImpulseResponse(eq);
  EXPECT_NEAR(fxtest::ResponseDb(h, 44100.0, 20.0), 12.0, 0.3);
  EXPECT_NEAR(fxtest::ResponseDb(h, 44100.0, 20000.0), -12.0, 0.3);
}

TEST(EqualiserTest, TwoPeakLayout) {
  // Layout 1: band 1 (gain 0, frequency 1) and band 2 (gain 2, frequency 3),
  // two peaks of +-18 dB in series; the shelves take no part.
  EngineContext ctx;
  auto response = [&](double gain1, double gain2) {
    EQ_ST eq(ctx, 1);
    eq.SetParam(0, gain1);
    eq.SetParam(1, 300.0);
    eq.SetParam(2, gain2);
    eq.SetParam(3, 3000.0);
    return ImpulseResponse(eq);
  };
  const Signal first = response(1.0, 0.5), second = response(0.5, 0.25), both = response(1.0, 0.25);
  EXPECT_NEAR(MaxResponseHz(first, 44100.0), 300.0, 10.0);
  EXPECT_NEAR(fxtest::ResponseDb(first, 44100.0, 300.0), 18.0, 0.05);   // 1.0: +18 dB
  EXPECT_NEAR(fxtest::ResponseDb(second, 44100.0, 3000.0), -9.0, 0.05);  // 0.25: -9 dB
  for (double hz : {20.0, 300.0, 1000.0, 3000.0, 12000.0})
    EXPECT_NEAR(fxtest::ResponseDb(both, 44100.0, hz),
                fxtest::ResponseDb(first, 44100.0, hz) + fxtest::ResponseDb(second, 44100.0, hz), 0.01)
        << hz;
  // Far above both bands the response is flat.
  EXPECT_NEAR(fxtest::ResponseDb(both, 44100.0, 20000.0), 0.0, 0.1);
}

TEST(EqualiserTest, BandsAboveNyquistStayStable) {
  EngineContext ctx;
  ctx.ApplyRate(32000.0);
  EQ_ST eq(ctx, 1);
  eq.SetParam(0, 1.0);
  eq.SetParam(1, 20000.0);
  eq.SetParam(2, 1.0);
  eq.SetParam(3, 30000.0);
  Signal in = fxtest::Sine(9000.0, 32000.0, 32000 * 4);
  Signal y = fxtest::Render(eq, in);
  double peak = 0.0;
  for (double v : y) {
    ASSERT_TRUE(std::isfinite(v));
    peak = std::max(peak, std::fabs(v));
  }
  EXPECT_LT(peak, 100.0);
}

}  // namespace
