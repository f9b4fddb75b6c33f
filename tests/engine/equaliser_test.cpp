// The equalisers: band placement, gains, layouts and stability.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "slot_arrival.h"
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

// A band's gain or frequency jumped between host calls, up and back, with
// the tone through the line into the master equaliser: 90 % of the change
// the renders left at either end differ by arrives within a knob's 50 ms
// of the move; a frequency's fall within 80 ms, as the cut-off's own
// smoother runs on the frequency in hertz, not its pitch, and on its own
// takes 53 to 66 ms to bring these falls that far. At the glides' own pace
// (a 20 ms one-pole on the decibels or the pitch after that smoother) a
// shelf's 36 dB of gain took 78 ms to rise, and the falls 98 and 114 ms.
// 2 BAND EQ's boosted bell falls from 20 kHz to 50 Hz within 70 ms: its
// smoother alone takes 51 to 55 ms, and the glide at its own pace made it
// 74 to 78.
TEST(EqualiserTest, MovedBandsArriveOnTime) {
  const double cut = std::pow(10.0, -18.0 / 40.0), boost = std::pow(10.0, 18.0 / 40.0);
  struct Case {
    const char* layout;
    double knobs[4];
    int32_t moved;  // 0..3
    double low, high;
    bool frequency;
    double fallMs = 80.0;  // a frequency's fall
  };
  for (const Case& c : {Case{"fixeq", {1.0, 1000.0, 0.5, 1.0}, 0, cut, boost, false},
                        Case{"fixeq", {1.0, 500.0, 1.0, 1.0}, 1, 500.0, 5000.0, true},
                        Case{"shelf", {boost, 50.0, 1.0, 3000.0}, 1, 50.0, 1000.0, true},
                        Case{"shelf", {1.0, 500.0, 1.0, 500.0}, 2, cut, boost, false},
                        Case{"shelf", {1.0, 500.0, boost, 250.0}, 3, 250.0, 7500.0, true},
                        Case{"2band", {1.0, 50.0, 0.5, 3000.0}, 1, 50.0, 20000.0, true, 70.0}})
    for (double rate : {44100.0, 96000.0})
      for (const bool up : {true, false}) {
        std::vector<std::string> setup = {"line1.send.on=1", "line1.send=1", "master.level=1",
                                          std::string("master.effect=") + c.layout};
        for (int32_t k = 0; k < 4; ++k) {
          const double v = k != c.moved ? c.knobs[k] : up ? c.low : c.high;
          setup.push_back("master.p" + std::to_string(k + 1) + "=" + std::to_string(v));
        }
        const std::string move = "master.p" + std::to_string(c.moved + 1) + "=" + std::to_string(up ? c.high : c.low);
        const double ms = ArrivalMs(rate, setup, move, 0.9, 0.0);
        EXPECT_GE(ms, 0.0);
        EXPECT_LT(ms, c.frequency && !up ? c.fallMs : 50.0)
            << c.layout << " knob " << c.moved + 1 << (up ? " up" : " down") << " at " << rate;
      }
}

}  // namespace
