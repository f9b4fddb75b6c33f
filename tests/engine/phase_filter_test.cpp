// The phase filter's stage count, feedback and output gain, and its peaks
// at every rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/phase_filter.h"

namespace {

using fxtest::Signal;

TEST(PhaseFilterTest, StagesFeedbackAndGain) {
  EngineContext ctx;
  PhaseFilter fx(ctx, false);
  EXPECT_EQ(fx.Stages(), 5);
  for (auto [v, n] : {std::pair{0.0, 3}, {0.25, 4}, {0.5, 5}, {0.75, 6}, {1.0, 7}, {-2.0, 1}, {40.0, 7}}) {
    fx.SetParam(3, v);
    fxtest::Render(fx, Signal(32, 0.0));  // taken at the next block
    EXPECT_EQ(fx.Stages(), n) << v;
  }
  fx.SetParam(3, -2.0);
  fx.SetParam(0, 0.3);
  fx.SetParam(1, 1.0);
  Signal y = fxtest::Render(fx, fxtest::Sine(500.0, 44100.0, 44100));
  EXPECT_EQ(fx.Feedback(), 0.8);
  EXPECT_NEAR(fx.OutputGain(), 0.48, 1e-15);
  for (double v : y) ASSERT_TRUE(std::isfinite(v));
  // The coefficient target at both ends of the frequency control (the
  // knob's glide there ended): at the bottom it stops short of 1 - 1e-16,
  // where a stage's pole sat on z = 1.
  fx.SetParam(0, 0.0);
  fxtest::Render(fx, Signal(22048, 0.0));
  EXPECT_EQ(fx.CoefficientTarget(), 1.0 - 3e-4);
  fx.SetParam(0, 1.0);
  fxtest::Render(fx, Signal(22048, 0.0));
  EXPECT_EQ(fx.CoefficientTarget(), 0.0);
}

// The coefficient is set for 44.1 kHz; at other rates the resonant peaks of
// a settled phase filter stay within 2 % of their hertz there.
TEST(PhaseFilterTest, PeaksAtEveryRate) {
  for (double frequency : {0.4, 0.5, 0.6}) {
    SCOPED_TRACE(frequency);
    fxtest::ExpectExtremaKeepTheirHertz(
        [&](double rate) {
          EngineContext ctx;
          ctx.ApplyRate(rate);
          PhaseFilter fx(ctx, false);
          for (auto [k, v] : {std::pair{0, frequency}, {1, 0.8}, {3, 0.5}}) fx.SetParam(k, v);
          return fxtest::SettledExtremaHz(fx, rate, 20.0, 16000.0, true, 6.0);
        },
        1, 0.02);
  }
}

}  // namespace

// The offset moved from one end to the other while a tone plays, in either
// direction (an inverted instance takes the offset's sign turned): the
// frequency glides within its range, so the resonances sweep no faster
// than a move of the frequency knob makes them. The knob and offset's sum
// glided past the range's ends crossed it in half the time and stopped at
// its end at full speed: the tone peaked 1.13 (44.1 kHz) to 1.87 (192 kHz)
// times above its level at either end; gliding within the range it stays
// below that and within the knob's own move between the same frequencies.
// (A move to the range's bottom itself peaks some 1.5 times the tone: the
// held bottom, whose stages once kept what their start left for good,
// stood that high too.)
TEST(PhaseFilterTest, AnOffsetMovedAcrossTheRangeKeepsTheTonesLevel) {
  for (bool inverted : {false, true}) {
    for (double rate : {44100.0, 96000.0, 192000.0}) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      // The knob and the offset set, and moved halfway through.
      auto peakAfter = [&](double knobFrom, double knobTo, double from, double to) {
        PhaseFilter fx(ctx, inverted);
        fx.FollowRate();
        fx.SetParam(0, knobFrom);
        fx.SetParam(1, 0.0);  // no feedback
        fx.SetParam(3, 0.0);  // 3 stages
        fx.SetParam(4, 1.0);  // wet only
        fx.SetParam(2, from);
        const int64_t half = int64_t(0.25 * rate) / 32 * 32;
        const Signal tone = fxtest::Sine(220.0, rate, 2 * half, 0.25);
        fxtest::Render(fx, Signal(tone.begin(), tone.begin() + half));
        fx.SetParam(0, knobTo);
        fx.SetParam(2, to);
        double peak = 0.0;
        for (double v : fxtest::Render(fx, Signal(tone.begin() + half, tone.end()))) peak = std::max(peak, std::fabs(v));
        return peak;
      };
      const double still = std::max(peakAfter(0.5, 0.5, -1.0, -1.0), peakAfter(0.5, 0.5, 1.0, 1.0));
      // The frequency the knob at 0.5 and the offset give.
      auto frequency = [&](double offset) { return std::clamp(0.5 + (inverted ? -offset : offset), 0.0, 1.0); };
      for (const auto& [from, to] : {std::pair{-1.0, 1.0}, std::pair{1.0, -1.0}}) {
        const double knob = peakAfter(frequency(from), frequency(to), 0.0, 0.0);
        EXPECT_LT(peakAfter(0.5, 0.5, from, to), 1.1 * std::max(still, knob))
            << from << " to " << to << (inverted ? " inverted" : "") << " at " << rate << " (knob " << knob << ")";
      }
    }
  }
}

// The frequency knob, and its modulation's depth, moved between its ends
// while a tone plays at 8 kHz (the chain's resonances then lie closest to
// the tone): above a quarter of the rate the move stays within 10 dB of the
// renders left at either end, or below -70 dBFS. With the coefficient's
// target stepped at each block's start while it glided, the smoothed
// coefficient bent at every block: -61 to -66 dBFS against -102 left.
TEST(PhaseFilterTest, FrequencyMovesWithoutAZipper) {
  constexpr double kRate = 8000.0;
  alignas(64) static const double kOne[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  for (bool depthMoves : {false, true}) {
    // The knob set to `from` and at the half moved to `to`; or the knob at 0
    // and a constant source's depth moved, a step a block as its glide
    // moves it.
    auto render = [&](double from, double to) {
      EngineContext ctx;
      ctx.ApplyRate(kRate);
      PhaseFilter fx(ctx, false);
      fx.FollowRate();
      for (auto [k, v] : {std::pair{1, 0.5}, {3, 0.5}, {4, 1.0}}) fx.SetParam(k, v);
      double depth = from;
      fx.SetParam(0, depthMoves ? 0.0 : from);
      if (depthMoves) fx.SetModSource(0, kOne), fx.SetModDepth(0, &depth);
      const int64_t half = 4096;
      const Signal tone = fxtest::Sine(220.0, kRate, 2 * half, 0.25);
      Signal y = fxtest::Render(fx, Signal(tone.begin(), tone.begin() + half));
      if (!depthMoves) fx.SetParam(0, to);
      for (int64_t at = half; at < 2 * half; at += 32) {
        if (depthMoves) depth += (to - depth) * 0.2;
        const Signal piece = fxtest::Render(fx, Signal(tone.begin() + at, tone.begin() + at + 32));
        y.insert(y.end(), piece.begin(), piece.end());
      }
      return fxtest::PeakAboveDb(Signal(y.begin() + half - 1024, y.end()), kRate, kRate / 4.0, 512);
    };
    const double still = std::max(render(0.0, 0.0), render(1.0, 1.0));
    for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}})
      EXPECT_LT(render(from, to), std::max(still + 10.0, -70.0))
          << (depthMoves ? "depth " : "knob ") << from << " to " << to << " (still " << still << ")";
  }
}

// A frequency carried to the range's bottom (the knob and the offset's sum
// at its lowest, the offset moved from 1 to -1 while a tone plays) leaves
// the stages at their lowest corner, where what the move left in the chain
// dies away, with the feedback too, at every rate. With the coefficient at
// 1 - 1e-16 each stage's pole sat on z = 1 in double precision: the chain
// kept what the move left as a steady offset for good.
TEST(PhaseFilterTest, LowestFrequencyLeavesNoOffset) {
  for (double rate : {8000.0, 44100.0, 192000.0}) {
    // 3 stages without feedback; 4 stages with half of it.
    for (auto [stages, feedback] : {std::pair{0.0, 0.0}, {0.25, 0.5}}) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      PhaseFilter fx(ctx, false);
      fx.FollowRate();
      for (auto [k, v] : {std::pair{0, 0.5}, {1, feedback}, {3, stages}, {4, 1.0}, {2, 1.0}}) fx.SetParam(k, v);
      const int64_t quarter = int64_t(0.25 * rate) / 32 * 32;
      const Signal tone = fxtest::Sine(220.0, rate, quarter, 0.25);
      fxtest::Render(fx, tone);
      fx.SetParam(2, -1.0);
      fxtest::Render(fx, tone);
      // Four seconds of silence: what the chain plays in its first and its
      // last quarter second.
      const Signal after = fxtest::Render(fx, Signal(16 * quarter, 0.0));
      auto peak = [&](int64_t from) {
        double p = 0.0;
        for (int64_t i = from; i < from + quarter; ++i) p = std::max(p, std::fabs(after[size_t(i)]));
        return p;
      };
      EXPECT_LT(peak(15 * quarter), 1e-3 * peak(0)) << stages << " " << feedback << " at " << rate;
    }
  }
}

// Below 44.1 kHz the coefficient stops at a quarter of the rate short of
// the frequency's top. The frequency jumped from its bottom to its top with
// full feedback and 7 stages: above a quarter of the rate the move stays
// within 10 dB of the renders left at either end, or below -70 dBFS. With
// the glide running on to the top, the coefficient reached its stop at full
// speed (halfway through the glide at 8 kHz) and the chain rang: -45 dBFS
// at 8 kHz, against -98 left and -76 for the same move at 44.1 kHz.
TEST(PhaseFilterTest, FrequencyJumpedPastTheStopOfALowRate) {
  for (double rate : {8000.0, 22050.0, 32000.0}) {
    auto render = [&](double from, double to) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      PhaseFilter fx(ctx, false);
      fx.FollowRate();
      for (auto [k, v] : {std::pair{0, from}, {1, 1.0}, {3, 1.0}, {4, 1.0}}) fx.SetParam(k, v);
      const int64_t half = int64_t(0.3 * rate) / 32 * 32;
      const Signal tone = fxtest::Sine(220.0, rate, 2 * half, 0.25);
      Signal y = fxtest::Render(fx, Signal(tone.begin(), tone.begin() + half));
      fx.SetParam(0, to);
      const Signal moved = fxtest::Render(fx, Signal(tone.begin() + half, tone.end()));
      y.insert(y.end(), moved.begin(), moved.end());
      return fxtest::PeakAboveDb(Signal(y.begin() + half / 2, y.end()), rate, rate / 4.0, 256);
    };
    const double still = std::max(render(0.0, 0.0), render(1.0, 1.0));
    EXPECT_LT(render(0.0, 1.0), std::max(still + 10.0, -70.0)) << rate << " (still " << still << ")";
  }
}
