// The state-variable filter: its integrator gain, notch, mode changes,
// stability at the lowest rate and its resonance's glide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/state_variable_filter.h"
#include "engine/vp_biquad.h"
#include "tone_moves.h"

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
  Signal y = fxtest::Render(fx, Signal(64, 0.0));
  EXPECT_EQ(fx.Mode(), 3);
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

// The resonance jumped from 0 to 90 % at 0.5 s, or ramped there over
// 0.3 s in host calls, at 7500 Hz in the low-pass and the band-pass: above
// the tone it adds no more than 10 dB to the louder of the renders left at
// either end, or stays 58 dB below the tone. Set at once, the jump rang at
// -46 to -50 dBFS (-100 to -136 left unmoved).
TEST(SvfTest, ResonanceMovesGlide) {
  const double knob = std::log2(7500.0 / 50.0) / 8.643856;
  for (double rate : {44100.0, 96000.0}) {
    for (const char* mode : {"line1.pre.p4=0", "line1.pre.p4=6"}) {
      auto render = [&](auto resonance) {
        return MovedToneAbove4k(rate, [&](EngineRig& rig, double t) {
          if (t == 0.0)
            for (const std::string& s : {std::string("line1.pre.effect=29"), std::string(mode),
                                        "line1.pre.p1=" + std::to_string(knob), std::string("line1.pre.on=1")})
              rig.Set(s);
          rig.Set("line1.pre.p2=" + std::to_string(resonance(t)));
        });
      };
      const double still = std::max(render([](double) { return 0.0; }), render([](double) { return 0.9; }));
      const double jump = render([](double t) { return t < 0.5 ? 0.0 : 0.9; });
      const double ramp = render([](double t) { return 0.9 * std::clamp((t - 0.5) / 0.3, 0.0, 1.0); });
      EXPECT_LT(jump, std::max(still + 10.0, -70.0)) << mode << " at " << rate << " (still " << still << ")";
      EXPECT_LT(ramp, std::max(still + 10.0, -70.0)) << mode << " at " << rate << " (still " << still << ")";
    }
  }
}

// At 8 kHz the knob's top lies at the integrator gain's clamp near half the
// rate (g about 32: the stages' poles near z = -1). The cut-off jumped there
// from the bottom glides up in a few blocks, g growing by up to four times
// a block; what it adds above 2 kHz stays 78 dB below the tone (left at
// either end: below -145 dBFS). With g moved on a straight line across each
// block, it ran ahead of the design's pitch early in the block and the
// stages rang at half the rate: -82 to -89 dBFS.
TEST(SvfTest, CutoffJumpedToTheTopOfTheLowestRate) {
  const double rate = 8000.0;
  const int64_t before = 4000, after = 1600;
  const Signal tone = fxtest::Sine(220.0, rate, before + after, 0.25);
  for (int32_t mode : {0, 1, 3, 6}) {
    for (double resonance : {0.0, 0.5}) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      KVQSVF fx(ctx, false);
      fx.SetParam(1, resonance);
      fx.SetParam(3, mode);
      fx.SetParam(0, 0.0);
      Signal y = fxtest::Render(fx, Signal(tone.begin(), tone.begin() + before));
      fx.SetParam(0, 1.0);
      const Signal moved = fxtest::Render(fx, Signal(tone.begin() + before, tone.end()));
      y.insert(y.end(), moved.begin(), moved.end());
      EXPECT_LT(fxtest::PeakAboveDb(Signal(y.begin() + 3000, y.end()), rate, 2000.0, 800), -90.0)
          << "mode " << mode << ", resonance " << resonance;
    }
  }
}

}  // namespace

namespace {

// The resonance at 90 % and the cut-off jumped from the knob's bottom to
// its top while a tone plays: what the move adds above 2 kHz.
double RiseAbove2k(double rate, int32_t mode) {
  EngineContext ctx;
  ctx.ApplyRate(rate);
  KVQSVF fx(ctx, false);
  fx.SetParam(1, 0.9);
  fx.SetParam(3, mode);
  fx.SetParam(0, 0.0);
  const int64_t half = int64_t(rate / 2) / 32 * 32;
  const Signal tone = fxtest::Sine(220.0, rate, 2 * half, 0.25);
  Signal y = fxtest::Render(fx, Signal(tone.begin(), tone.begin() + half));
  fx.SetParam(0, 1.0);
  const Signal moved = fxtest::Render(fx, Signal(tone.begin() + half, tone.end()));
  y.insert(y.end(), moved.begin(), moved.end());
  return fxtest::PeakAboveDb(Signal(y.begin() + half * 3 / 4, y.end()), rate, 2000.0, 800);
}

}  // namespace

// At 8 kHz the knob's top lies above the stages' highest cut-off. The
// resonant filter's cut-off jumped there rings above 2 kHz no more than the
// same move at 44.1 kHz (a sweep through a tone rings at its resonance as
// it rises: -34 dBFS above 2 kHz at 44.1 kHz). Gliding on to the knob's
// top, the design reached its stop at full speed, the integrator gain grew
// fourfold in a block, and the resonance, a few hertz wide so near half the
// rate, rang on: -25 dBFS.
TEST(SvfTest, ResonantCutoffRisesAtTheLowestRateAsAt441) {
  for (int32_t mode : {0, 6}) {
    const double at441 = RiseAbove2k(44100.0, mode);
    EXPECT_LT(RiseAbove2k(8000.0, mode), at441 + 3.0) << "mode " << mode << " (44.1 kHz: " << at441 << ")";
  }
}

// At 8 kHz the highest cut-off the stages reach lies at 0.728 of the knob.
// A cut-off modulated by LFO 1 whose depth jumps from -1 to +1 at 0.5 s (or
// ramps there over 0.3 s of host calls), at a resonance of 50 and 90 %:
// above 2 kHz within 10 dB of the louder of the renders left at either end,
// or 82 dB below the tone. Followed at once, the modulated cut-off ran into
// that stop at a tenth of a knob a block and stopped there dead, and the
// resonance rang on (jumps at -66 and -19 dBFS); followed on a glide paced
// in seconds, at 90 % it still came into the stop fast enough to ring
// (-47; now about -96, held about -102).
//
// The line is 400.5 samples long. At a whole number of samples its
// fractional read is an allpass whose coefficient lies within 2e-4 of 1:
// it holds what reaches it at half the rate for about a second (the
// filter's own harmonics of the tone, which a move shifts there), and the
// held renders and the moves then read that hold, -78 to -92 dBFS, not the
// filter.
TEST(SvfTest, DepthMoveAtTheLowestRateSlowsIntoTheStop) {
  const double rate = 8000.0, line = 0.05 + 0.5 / rate;
  for (const char* resonance : {"0.5", "0.9"}) {
    for (const char* param : {"1", "3"}) {
      const std::string mod = std::string("line1.pre.param") + param + ".mod";
      const std::vector<std::string> setup = {
          "lfo1.on=1",          "lfo1.wave=sine", "lfo1.rate=0.5",          "line1.pre.effect=29", "line1.pre.p1=0.5",
          "line1.pre.p2=" + std::string(resonance), "line1.pre.p4=0", mod + ".source=lfo1", "line1.pre.on=1"};
      const DepthMoveFigures f = MovedDepthEndToEnd(rate, setup, mod, 2000.0, line);
      const double bar = std::max(f.still + 10.0, -82.0);
      EXPECT_LT(f.jump, bar) << "P" << param << " depth jump at resonance " << resonance << " (still " << f.still << ")";
      EXPECT_LT(f.ramp, bar) << "P" << param << " depth ramp at resonance " << resonance << " (still " << f.still << ")";
    }
  }
}

namespace {

// A resonant band-pass (resonance 90 %) at `rate`, its cut-off at `from`
// and jumped to `to` at 0.5 s while a 220 Hz tone plays: what the output
// holds above a quarter of the rate from 0.4 s on.
double BandPassAboveAQuarter(double rate, double from, double to) {
  EngineContext ctx;
  ctx.ApplyRate(rate);
  KVQSVF fx(ctx, false);
  fx.SetParam(1, 0.9);
  fx.SetParam(3, 6);
  fx.SetParam(0, from);
  const int64_t half = int64_t(rate / 2) / 32 * 32;
  const Signal tone = fxtest::Sine(220.0, rate, 2 * half, 0.25);
  Signal y = fxtest::Render(fx, Signal(tone.begin(), tone.begin() + half));
  fx.SetParam(0, to);
  const Signal moved = fxtest::Render(fx, Signal(tone.begin() + half, tone.end()));
  y.insert(y.end(), moved.begin(), moved.end());
  return fxtest::PeakAboveDb(Signal(y.begin() + half * 4 / 5, y.end()), rate, rate / 4.0, int64_t(0.02 * rate));
}

}  // namespace

// The cut-off jumped end to end at 8 kHz rings within 10 dB of the renders
// held between its ends (every twentieth; the loudest -100.9 dBFS). With
// its glide paced in seconds, the design moved 5.5 times as far a sample
// as at 44.1 kHz: up -49.5 dBFS, down -74.1 (now -91.8 and -97.5).
TEST(SvfTest, ResonantJumpAtTheLowestRateRingsNoMoreThanItsSettings) {
  const double rate = 8000.0;
  double held = -600.0;
  for (int32_t k = 0; k <= 20; ++k) held = std::max(held, BandPassAboveAQuarter(rate, k / 20.0, k / 20.0));
  for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}})
    EXPECT_LT(BandPassAboveAQuarter(rate, from, to), held + 10.0) << from << " to " << to << " (held " << held << ")";
}

namespace {

// The output's level (RMS) over each 5 ms of a 220 Hz tone at 0.25 through
// the filter at 44.1 kHz (cut-off 0.5, low-pass), its resonance at `from`
// for 0.5 s and then at `to` for 0.5 s.
std::vector<double> ResonanceLevels(double from, double to) {
  const double rate = 44100.0;
  EngineContext ctx;
  ctx.ApplyRate(rate);
  KVQSVF fx(ctx, false);
  fx.SetParam(0, 0.5);
  fx.SetParam(1, from);
  const int64_t half = 22048;
  const Signal tone = fxtest::Sine(220.0, rate, 2 * half, 0.25);
  Signal y = fxtest::Render(fx, Signal(tone.begin(), tone.begin() + half));
  fx.SetParam(1, to);
  const Signal moved = fxtest::Render(fx, Signal(tone.begin() + half, tone.end()));
  y.insert(y.end(), moved.begin(), moved.end());
  std::vector<double> levels;
  const size_t window = size_t(0.005 * rate);
  for (size_t at = size_t(half); at + window <= y.size(); at += window) {
    double sum = 0.0;
    for (size_t i = at; i < at + window; ++i) sum += y[i] * y[i];
    levels.push_back(std::sqrt(sum / double(window)));
  }
  return levels;
}

}  // namespace

// The resonance raised from 0 to the top (zero damping lies at 92 % of the
// knob, the oscillation grows as fast as the damping lies below it): the
// self-oscillation comes within 10 % of the level it holds set from the
// start within 50 ms of the move, the knobs' smoother time (now 45 ms).
// Glided on the knob itself to its end it took 160 ms, 50 of them to reach
// zero damping (75 with the design taking the end once below zero, 110
// with the glide on the damping's log alone).
TEST(SvfTest, ResonanceRaisedIntoSelfOscillationSoundsWithinTheSmoother) {
  const std::vector<double> held = ResonanceLevels(1.0, 1.0);
  double level = 0.0;
  for (size_t k = held.size() / 2; k < held.size(); ++k) level += held[k] / double(held.size() - held.size() / 2);
  const std::vector<double> moved = ResonanceLevels(0.0, 1.0);
  size_t k = 0;
  while (k < moved.size() && moved[k] < 0.9 * level) ++k;
  const double ms = 5.0 * double(k + 1);
  EXPECT_LE(ms, 50.0) << "held level " << level;
}
