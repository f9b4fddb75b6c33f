// The LP/HP family: arrangement, modes and section counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <utility>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/engine.h"
#include "engine/lphp.h"
#include "engine/switch_fade.h"
#include "engine/vp_biquad.h"

namespace {

using fxtest::Render;
using fxtest::RenderStereo;
using fxtest::Signal;
using fxtest::Sine;

Signal MonoNoise(int n) {
  Signal s(n);
  uint32_t x = 12345;
  for (int i = 0; i < n; ++i) {
    x = x * 1664525u + 1013904223u;
    s[i] = double(x >> 8) / double(1 << 24) - 0.5;
  }
  return s;
}

TEST(LphpTest, ParallelWithoutDriveIsLowPassPlusHighPass) {
  EngineContext ctx;
  LPHP fx(ctx, false);
  fx.SetMode(3);
  fx.SetParam(0, 0.3);
  fx.SetParam(1, 0.6);
  VpBiquad lp(ctx, false, 0, 1, 24.0f), hp(ctx, false, 3, 1, 24.0f);
  lp.SetSlope(0.0), hp.SetSlope(0.0);  // 2 sections
  hp.SetParam(0, 0.3);
  lp.SetParam(0, 0.6);
  Signal in = MonoNoise(4096);
  Signal y = Render(fx, in), a = Render(lp, in), b = Render(hp, in);
  EXPECT_TRUE(fx.Parallel());
  EXPECT_EQ(fx.LowPass().Stages(), 2);
  for (int i = 0; i < 4096; ++i) ASSERT_NEAR(y[i], a[i] + b[i], 1e-12) << i;
}

TEST(LphpTest, ModesAndSectionCounts) {
  EngineContext ctx;
  LPHP fx(ctx, true);
  fx.SetParam(3, 4.7);  // mode 4: 4 sections, parallel
  Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.Mode(), 4);
  EXPECT_EQ(fx.HighPass().Stages(), 4);
  EXPECT_TRUE(fx.Parallel());
  // The same mode again does nothing, even after the counts moved.
  fx.LowPass().SetSlope(0.0);
  fx.SetMode(4);
  Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.LowPass().Stages(), 2);
  fx.SetMode(2);
  Render(fx, Signal(32, 0.0));
  EXPECT_EQ(fx.LowPass().Stages(), 6);
  EXPECT_FALSE(fx.Parallel());

  // The variable form's counts, each taken at the next block; the count
  // in force asked again changes nothing (the output is bit for bit the
  // one without the call).
  VARILPHP vari(ctx), twin(ctx);
  const Signal noise = MonoNoise(2048);
  for (VARILPHP* v : {&vari, &twin}) {
    v->SetParam(0, 0.5);
    v->SetParam(1, 3.0);
    Render(*v, noise);
  }
  EXPECT_EQ(vari.HighPass().Stages(), 4);
  vari.SetParam(1, 3.0);
  EXPECT_EQ(Render(vari, noise), Render(twin, noise));
  const std::pair<double, int32_t> counts[] = {{-7.0, 1}, {1e9, 12}, {1.5, 2}};
  for (auto [value, stages] : counts) {
    vari.SetParam(1, value);
    vari.SetParam(3, value);
    Render(vari, noise);
    EXPECT_EQ(vari.HighPass().Stages(), stages) << value;
    EXPECT_EQ(vari.LowPass().Stages(), stages) << value;
  }
}

// The level (dB) of the second half of y against a sine of amplitude a.
double LevelDb(const Signal& y, double a) {
  double sum = 0.0;
  const size_t from = y.size() / 2;
  for (size_t i = from; i < y.size(); ++i) sum += y[i] * y[i];
  return 20.0 * std::log10(std::sqrt(sum / double(y.size() - from)) / (a / std::sqrt(2.0)));
}

// The level (dB) at hz of `sections` identical second-order low-pass or
// high-pass sections designed at cut-off control x, as the filters' design
// reads: 50 x 2^(8.643856 x) Hz through the mapping's polynomial, Q 1.45
// (no resonance), low-pass b = ((1 - c) / 2, 1 - c, (1 - c) / 2), high-pass
// b = ((1 + c) / 2, -(1 + c), (1 + c) / 2), a = (1 + alpha, -2 c, 1 - alpha),
// c = cos(omega), alpha = sin(omega) / Q.
double DesignDb(bool highPass, double x, int sections, double hz, double rate) {
  const double v = x * 8.643856;
  const int n = int(v);
  const double t = v - n;
  const double p = 1.0 + t * (0.6929986 + t * (0.2415636 + t * (0.0517387 + t * 0.0136991)));
  const double omega = 2.0 * 3.141592653589793 * std::ldexp(p * 50.0, n) / rate;
  const double c = std::cos(omega), alpha = std::sin(omega) / 1.45;
  const double b0 = highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0, b1 = highPass ? -(1.0 + c) : 1.0 - c;
  const std::complex<double> z = std::polar(1.0, -2.0 * 3.141592653589793 * hz / rate);  // z^-1
  const std::complex<double> h = (b0 + b1 * z + b0 * z * z) / ((1.0 + alpha) - 2.0 * c * z + (1.0 - alpha) * z * z);
  return sections * 20.0 * std::log10(std::abs(h));
}

// A drive LP+HP (drive 0, 2 sections each in series), the same filters
// without the drive stage and the master's stereo form, per tone, against
// the filters' design: the drive stage only shapes, so the band is the two
// filters' alone. Cut-off x is 50 x 2^(8.643856 x) Hz.
TEST(LphpTest, DriveStageLeavesTheBandToTheFilters) {
  struct Case {
    double hp, lp, hz;
  };
  const Case cases[] = {
      {0.0, 1.0, 1000.0},  // both open: the tone passes
      {0.0, 1.0, 100.0},
      {0.5, 1.0, 125.0},   // high-pass at 1 kHz, three octaves above
      {0.5, 1.0, 1000.0},  // at its corner: Q 1.45 per section, twice
      {0.0, 0.5, 125.0},   // low-pass at 1 kHz
      {0.0, 0.5, 1000.0},
      {0.0, 0.5, 8000.0},
  };
  const double rate = 44100.0, amplitude = 0.1;  // -20 dBFS
  for (const Case& c : cases) {
    EngineContext ctx;
    LPHP drive(ctx, true), plain(ctx, false);
    LPHP_ST master(ctx);
    for (DSPShell* fx : {static_cast<DSPShell*>(&drive), static_cast<DSPShell*>(&plain), static_cast<DSPShell*>(&master)}) {
      fx->SetParam(3, 0.0);
      fx->SetParam(0, c.hp);
      fx->SetParam(1, c.lp);
      fx->SetParam(2, 0.0);
    }
    const double design = DesignDb(true, c.hp, 2, c.hz, rate) + DesignDb(false, c.lp, 2, c.hz, rate);
    const Signal in = Sine(c.hz, rate, 16384, amplitude);
    const double driven = LevelDb(Render(drive, in), amplitude), filtered = LevelDb(Render(plain, in), amplitude);
    Signal left, right;
    RenderStereo(master, in, in, &left, &right);
    EXPECT_NEAR(filtered, design, 0.05) << c.hp << " " << c.lp << " " << c.hz;
    // (The drive curve's half-sample average takes 1.5 dB at 8 kHz.)
    EXPECT_NEAR(driven, design, c.hz <= 1000.0 ? 0.1 : 2.0) << c.hp << " " << c.lp << " " << c.hz;
    EXPECT_NEAR(LevelDb(left, amplitude), driven, 1e-9) << c.hz;
    EXPECT_NEAR(LevelDb(right, amplitude), driven, 1e-9) << c.hz;
  }
}

// Where a mode stored for the master's DRIVE LP+HP lands in the block that
// takes it: the other thread stores it for the left half, then the right
// one, while the audio thread runs the pair through its bypass switch.
enum class Lands { BeforeTheSwitch, BetweenSwitchAndRun, LeftBeforeRightAfterRun };

// A tone through the master's DRIVE LP+HP in mode `from` and its bypass
// switch (on), as the engine runs it; mode `to` lands a quarter second in,
// as `lands` says. The left and right outputs.
std::pair<Signal, Signal> MasterDriveModeMoved(double rate, int32_t from, int32_t to, Lands lands) {
  EngineContext ctx;
  ctx.ApplyRate(rate);
  LPHP_ST fx(ctx);
  fx.FollowRate();
  fx.SetParam(0, 0.0);  // high-pass at 50 Hz
  fx.SetParam(1, 0.5);  // low-pass at 1 kHz
  fx.SetParam(2, 0.3);  // drive
  fx.SetParam(3, from);
  const int64_t half = int64_t(0.25 * rate) / 32 * 32;
  const Signal tone = Sine(220.0, rate, 2 * half, 0.5);
  Signal left(tone.size()), right(tone.size());
  SwitchFade bypass;
  for (int64_t b = 0; b < 2 * half; b += 32) {
    const bool now = b == half;
    if (now && lands == Lands::BeforeTheSwitch) fx.SetParam(3, to);
    if (now && lands == Lands::LeftBeforeRightAfterRun) fx.Left().SetParam(3, to);
    const double* in = tone.data() + b;
    EXPECT_TRUE(bypass.Begin(fx, true, in, in));
    if (now && lands == Lands::BetweenSwitchAndRun) fx.SetParam(3, to);
    fx.SetChannels(in, left.data() + b, in, right.data() + b);
    fx.RunBlock();
    bypass.End(left.data() + b, right.data() + b);
    if (now && lands == Lands::LeftBeforeRightAfterRun) fx.Right().SetParam(3, to);
  }
  return {left, right};
}

}  // namespace

// A section count moved while a tone plays: the filters of the new count
// run on the signal before the output hands over to them, so the ring of
// their start does not reach the output. Handed over as they started (a
// steady state of the first input sample), a high-pass at 50 Hz going from
// 1 to 4 sections peaked 1.3 times above either count's tone at 220 Hz.
TEST(LphpTest, SectionCountMoveStaysWithinTheCountsPeaks) {
  struct Move {
    int32_t index;
    double from, to;
  };
  for (const Move& m : {Move{1, 0.0, 3.0}, Move{1, 3.0, 0.0}, Move{3, 0.0, 3.0}, Move{3, 3.0, 0.0}}) {
    for (double rate : {44100.0, 96000.0}) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      auto peakAfter = [&](double from, double to) {
        VARILPHP fx(ctx);
        fx.FollowRate();
        fx.SetParam(0, 0.0);  // high-pass at 50 Hz
        fx.SetParam(2, 0.7);  // low-pass near 3.3 kHz
        fx.SetParam(m.index, from);
        const int64_t half = int64_t(0.25 * rate) / 32 * 32;
        const Signal tone = Sine(220.0, rate, 2 * half);
        // Run as its slot runs it: through the switch that hands a new
        // layout over.
        SwitchFade fade;
        Signal y(tone.size());
        for (int64_t b = 0; b < 2 * half; b += 32) {
          if (b == half) fx.SetParam(m.index, to);
          EXPECT_TRUE(fade.Run(fx, true, tone.data() + b, y.data() + b));
        }
        double peak = 0.0;
        for (int64_t i = half; i < 2 * half; ++i) peak = std::max(peak, std::fabs(y[size_t(i)]));
        return peak;
      };
      const double still = std::max(peakAfter(m.from, m.from), peakAfter(m.to, m.to));
      EXPECT_LT(peakAfter(m.from, m.to), 1.02 * still) << "index " << m.index << " " << m.from << " to " << m.to
                                                       << " at " << rate;
    }
  }
}

// A new section count is heard within the cross-fade: the new set of
// filters, warmed over the input the block kept as it ran, takes over at
// once. Warmed on the signal as it came, each new layout waited 40 ms
// before its share began to rise, and 15 ms after the move the output was
// still the old count's. Through the switch, as the slot runs it; both
// filters moved near a 2 kHz tone, so that the counts sound apart.
TEST(LphpTest, SectionCountArrivesWithinTheFade) {
  for (int32_t index : {1, 3})
    for (double rate : {44100.0, 96000.0}) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      const int64_t move = int64_t(0.25 * rate) / 32 * 32, n = move + int64_t(0.05 * rate) / 32 * 32;
      const Signal tone = Sine(2000.0, rate, n);
      auto render = [&](double from, double to) {
        VARILPHP fx(ctx);
        fx.FollowRate();
        fx.SetParam(0, 0.55);  // high-pass near 1.3 kHz
        fx.SetParam(2, 0.6);   // low-pass near 2.0 kHz
        fx.SetParam(index, from);
        SwitchFade fade;
        Signal y(tone.size());
        for (int64_t b = 0; b < n; b += 32) {
          if (b == move) fx.SetParam(index, to);
          EXPECT_TRUE(fade.Run(fx, true, tone.data() + b, y.data() + b));
        }
        return y;
      };
      const Signal from = render(0.0, 0.0), to = render(3.0, 3.0), moved = render(0.0, 3.0);
      // Over the 5 ms from 15 ms after the move: the moved render's
      // distance from the new count's, against the counts' own.
      double off = 0.0, apart = 0.0;
      for (int64_t i = move + int64_t(0.015 * rate); i < move + int64_t(0.02 * rate); ++i) {
        off += (moved[i] - to[i]) * (moved[i] - to[i]);
        apart += (from[i] - to[i]) * (from[i] - to[i]);
      }
      EXPECT_GT(apart, 1e-4 * double(rate) * 0.005) << "index " << index << " at " << rate;
      EXPECT_LT(std::sqrt(off / apart), 0.05) << "index " << index << " at " << rate;
    }
}

// A new mode of the master's DRIVE LP+HP is handed over beside the old one
// on both channels wherever in a block it lands: stored after the switch
// looked for a new form and before the run, both halves took it at once on
// the filters that played, their memory cleared (-26 dBFS above 4 kHz at
// 44.1 kHz against -87 unmoved); stored for the left half only when the
// switch looked, the right half (and the left at the hand-over the right's
// mode brought next) handed over from its other set of filters, which had
// not played since its last change (up to -7 dBFS).
TEST(LphpTest, MasterModeLandingMidBlockHandsOverOnBothChannels) {
  struct Case {
    const char* what;
    Lands lands;
  };
  const Case cases[] = {{"before the switch", Lands::BeforeTheSwitch},
                        {"between the switch and the run", Lands::BetweenSwitchAndRun},
                        {"left before, right after the run", Lands::LeftBeforeRightAfterRun}};
  for (double rate : {8000.0, 44100.0}) {
    // What lies above the tone's few harmonics the low-pass leaves, from
    // 0.1 s before the change to 0.25 s after it.
    const double edge = std::min(4000.0, 0.3 * rate);
    const int64_t half = int64_t(0.25 * rate) / 32 * 32;
    auto above = [&](const Signal& y) {
      return fxtest::PeakAboveDb(Signal(y.begin() + half - int64_t(0.1 * rate), y.end()), rate, edge,
                                 int64_t(0.02 * rate));
    };
    for (auto [from, to] : {std::pair{0, 4}, std::pair{1, 5}}) {
      double unmoved = -300.0;
      for (int32_t m : {from, to}) {
        const auto [l, r] = MasterDriveModeMoved(rate, m, m, Lands::BeforeTheSwitch);
        unmoved = std::max({unmoved, above(l), above(r)});
      }
      for (const Case& c : cases) {
        const auto [l, r] = MasterDriveModeMoved(rate, from, to, c.lands);
        for (const double db : {above(l), above(r)})
          EXPECT_TRUE(db <= unmoved + 10.0 || db < -70.0)
              << c.what << ", mode " << from << " to " << to << " at " << rate << ": " << db << " dBFS above "
              << edge << " Hz, unmoved " << unmoved;
      }
    }
  }
}

// The high-pass cut-off of DRIVE LP+HP and VARIABLE LPHP at its lowest
// knob setting, modulated by a slow source (0.36 over a block, where a
// slow LFO stands for the 0.1 s watched), its depth jumped from +1 to -1
// (the slot wires it as set: the filter glides it): the cut-off falls from about 430 Hz to
// the bottom of its range, and the tone it passes opens up. Where the
// range's bound stopped the falling cut-off dead half way through the
// depth's glide, the output peaked 1.5 to 1.7 times above any depth held
// (DRIVE LP+HP; VARIABLE LPHP up to 1.4 times); slowed into the bound,
// within 1.1 times.
TEST(LphpTest, CutoffDepthFallingToTheBoundStaysWithinTheHeldPeaks) {
  for (bool vari : {false, true}) {
    for (double rate : {8000.0, 44100.0}) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      auto peakAfter = [&](double from, double to) {
        std::unique_ptr<LPHP> fx;
        if (vari) {
          fx = std::make_unique<VARILPHP>(ctx);
          fx->SetParam(2, 0.7);  // low-pass near 3.3 kHz
        } else {
          fx = std::make_unique<LPHP>(ctx, true);
          fx->SetParam(1, 0.7);
          fx->SetParam(2, 0.0);  // no drive
          fx->SetParam(3, 0.0);  // 2 sections each, in series
        }
        fx->FollowRate();
        fx->SetParam(0, 0.0);  // high-pass at 50 Hz
        alignas(64) double source[32];
        std::fill_n(source, 32, 0.36);
        double depth = from;
        fx->SetModSource(0, source);
        fx->SetModDepth(0, &depth);
        fx->PassModSources();
        fx->PassModDepths();
        const int64_t half = int64_t(0.2 * rate) / 32 * 32, n = half + int64_t(0.1 * rate) / 32 * 32;
        const Signal tone = Sine(220.0, rate, n, 0.25);
        double peak = 0.0;
        for (int64_t at = 0; at < n; at += 32) {
          depth = at < half ? from : to;
          const Signal y = Render(*fx, Signal(tone.begin() + at, tone.begin() + at + 32));
          if (at >= half)
            for (double v : y) peak = std::max(peak, std::fabs(v));
        }
        return peak;
      };
      double held = 0.0;
      for (double d : {-1.0, -0.5, 0.0, 0.5, 1.0}) held = std::max(held, peakAfter(d, d));
      EXPECT_LT(peakAfter(1.0, -1.0), 1.1 * held) << (vari ? "VARIABLE LPHP" : "DRIVE LP+HP") << " at " << rate;
    }
  }
}

// The same depth moved under a fast modulation (a 40 Hz sine, a new value
// every block): while the depth moves the cut-off follows it through the
// glide, and once the depth stands the filter designs from the modulated
// value as it comes again, as one whose depth never moved (a glide left to
// chase the modulation would lag it for good).
TEST(LphpTest, CutoffDepthMovedUnderAFastModulationLetsItGo) {
  const double rate = 44100.0;
  EngineContext ctx;
  ctx.ApplyRate(rate);
  VARILPHP moved(ctx), still(ctx);
  alignas(64) double source[32];
  Engine::GlidingKnobDepth depths[2];
  VARILPHP* fx[2] = {&moved, &still};
  for (int32_t k = 0; k < 2; ++k) {
    fx[k]->FollowRate();
    fx[k]->SetParam(0, 0.5);
    depths[k].Next(k == 0 ? 1.0 : -1.0, rate);
    fx[k]->SetModSource(0, source);
    fx[k]->SetModDepth(0, depths[k].now.Address());
    fx[k]->PassModSources();
    fx[k]->PassModDepths();
  }
  const int64_t n = int64_t(0.6 * rate) / 32 * 32;
  const Signal tone = Sine(220.0, rate, n, 0.25);
  for (int64_t at = 0; at < n; at += 32) {
    std::fill_n(source, 32, 0.3 * std::sin(2.0 * std::numbers::pi * 40.0 * double(at) / rate));
    for (int32_t k = 0; k < 2; ++k) {
      depths[k].Next(at < int64_t(0.1 * rate) && k == 0 ? 1.0 : -1.0, rate);
      Render(*fx[k], Signal(tone.begin() + at, tone.begin() + at + 32));
    }
  }
  EXPECT_NEAR(moved.HighPass().smoothedCutoff, still.HighPass().smoothedCutoff, 1e-12);
}
