// The waveshaper's curves, drive preparation and pass-through cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "effect_test_util.h"
#include "engine/block_smoother.h"
#include "engine/context.h"
#include "engine/control_glide.h"
#include "engine/shaper.h"
#include "engine/switch_fade.h"
#include "slot_arrival.h"

namespace {

using fxtest::Render;
using fxtest::Signal;

// An odd type with its filter switched off, drive 0 and settled.
struct Unfiltered {
  explicit Unfiltered(int32_t type) : s(ctx, false, type) {
    s.SetParam(2, 26.0);
    s.SetParam(0, 0.0);
  }
  EngineContext ctx;
  Shaper s;
};

TEST(ShaperTest, SaturateRectifyAndDestroyAtDriveZero) {
  {
    Unfiltered u(15);
    Signal y = Render(u.s, Signal(64, 1.0));
    for (int i = 1; i < 64; ++i) EXPECT_NEAR(y[i], 1.0 / std::sqrt(2.0), 1e-15) << i;
  }
  {
    Unfiltered u(17);
    Signal y = Render(u.s, Signal(64, 1.0));
    EXPECT_NEAR(y[0], 2.0 * (1.0 - std::log(2.0)), 1e-12);  // (F(1) - F(0)) / (1 - 0)
    for (int i = 1; i < 64; ++i) EXPECT_NEAR(y[i], 1.0, 1e-15) << i;
    // Equal samples take f at their midpoint: 2x / (1 + |x|).
    y = Render(u.s, Signal(64, -0.5));
    for (int i = 1; i < 64; ++i) EXPECT_NEAR(y[i], -2.0 / 3.0, 1e-15) << i;
  }
  {
    Unfiltered u(19);
    Signal in(64);
    for (int i = 0; i < 64; ++i) in[i] = -0.6 + 1.2 * i / 63.0;
    Signal y = Render(u.s, in);
    const double h = 1.0 / 6.0;
    for (int i = 0; i < 64; ++i) {
      if (std::fabs(in[i]) < h) {
        EXPECT_EQ(y[i], in[i]) << i;
      } else {
        double f = std::fmod((in[i] - h) * h, 1.0);
        EXPECT_NEAR(y[i], h * (std::fabs(4.0 * std::fabs(f) - 2.0) - 1.0), 1e-15) << i;
      }
    }
  }
}

TEST(ShaperTest, LofiOneHoldsByDrive) {
  Unfiltered u(24);
  Signal in = fxtest::Sine(440.0, 44100.0, 320, 0.8);
  Signal y = Render(u.s, in);
  // (The vector tanh is the fast one.)
  for (int i = 0; i < 320; ++i) EXPECT_NEAR(y[i], std::tanh(1.25 * in[i]), 1e-9) << i;
  u.s.SetParam(0, 1.0);
  fxtest::Settle(u.s, 441000);  // the drive glides
  Signal ramp(32 * 200);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = 1e-4 * double(i);
  y = Render(u.s, ramp);
  EXPECT_GE(fxtest::HoldChanges(y, 100), 60);
}

TEST(ShaperTest, WaveShapeCurves) {
  EngineContext ctx;
  Shaper s(ctx, false, 6);
  s.SetParam(1, 0.0);  // the peak at 0 dB: the pre-filter passes
  s.SetParam(0, Shaper::kSin1);
  Signal in(96, 0.0);
  for (int i = 0; i < 96; ++i) in[i] = i % 3 == 0 ? 1.0 : (i % 3 == 1 ? -1.0 : 0.0);
  in[95] = 3.0;  // clipped to 1 first
  Signal y = Render(s, in);
  for (int i = 32; i < 95; ++i) EXPECT_NEAR(y[i], in[i], 1e-12) << i;
  EXPECT_NEAR(y[95], 1.0, 1e-12);
  // A curve number outside the table passes the curve input through.
  s.SetParam(0, 8.0);
  EXPECT_EQ(s.EffectiveType(), 8);
  Signal ramp(64);
  for (int i = 0; i < 64; ++i) ramp[i] = 0.01 * i;
  y = Render(s, ramp);
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(y[i], ramp[i], 1e-12) << i;
  // Non-finite values change nothing.
  s.SetParam(0, std::nan(""));
  s.SetParam(0, INFINITY);
  EXPECT_EQ(s.EffectiveType(), 8);
}

// A new curve, run through a hand-over as a slot runs it, cross-fades: the
// output moves no more from one sample to the next than the curves' own
// output does, and the new curve is in force once the hand-over is done.
TEST(ShaperTest, NewCurveHandsOver) {
  EngineContext ctx;
  Shaper s(ctx, false, 6);
  s.SetParam(0, double(Shaper::kTube));
  SwitchFade fade;
  double in[32], out[32], last = 0.0, largest = 0.0;
  for (int b = 0; b < 200; ++b) {
    if (b == 100) s.SetParam(0, double(Shaper::kRect));
    for (int i = 0; i < 32; ++i) in[i] = 0.5 * std::sin(2.0 * 3.141592653589793 * 220.0 * (b * 32 + i) / 44100.0);
    if (!fade.Run(s, true, in, out)) std::copy(in, in + 32, out);
    for (int i = 0; i < 32; ++i) {
      if (b > 10) largest = std::max(largest, std::fabs(out[i] - last));
      last = out[i];
    }
    if (b == 99) {
      EXPECT_EQ(s.CurveInForce(), Shaper::kTube);
    }
  }
  // Taken at once, the new curve steps by 0.24.
  EXPECT_LT(largest, 0.12);
  EXPECT_EQ(s.CurveInForce(), Shaper::kRect);
}

// A new curve handed over behind the pre-filter boosted by 24 dB (its Q
// and cut-off at the middle) while a tone plays: what the move adds above
// 4 kHz stays within 3 dB of the louder of the renders left at either
// curve. The filter, which ran on through the hand-back, started again
// from a steady input at the new curve's start: its ring, folded by ASYM2,
// 3 to 7 dB above them.
TEST(ShaperTest, NewCurveBehindABoostedFilterHandsOverWithoutARing) {
  for (const double rate : {22050.0, 44100.0, 192000.0}) {
    const int64_t half = int64_t(rate / 32 / 4) * 32, n = 2 * half;
    auto render = [&](int32_t first, int32_t second) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      Shaper s(ctx, false, 6);
      s.FollowRate();
      s.SetParam(0, first);
      s.SetParam(1, 1.0);
      s.SetParam(2, 0.5);
      s.SetParam(3, 0.5);
      SwitchFade fade;
      const Signal tone = fxtest::Sine(220.0, rate, n, 0.25);
      Signal y(size_t(n), 0.0);
      for (int64_t at = 0; at < n; at += 32) {
        if (at == half) s.SetParam(0, second);
        if (!fade.Run(s, true, &tone[size_t(at)], &y[size_t(at)])) std::copy_n(&tone[size_t(at)], 32, &y[size_t(at)]);
      }
      return fxtest::PeakAboveDb(Signal(y.begin() + half / 2, y.end()), rate, 4000.0, half / 4);
    };
    const double held = std::max(render(Shaper::kSaturate, Shaper::kSaturate), render(Shaper::kAsym2, Shaper::kAsym2));
    EXPECT_LT(render(Shaper::kSaturate, Shaper::kAsym2), held + 3.0) << rate << " (held " << held << ")";
  }
}

TEST(ShaperTest, TubeAsymAndNoiseCurves) {
  // Type 6 with the pre-filter passing (peak at 0 dB), after its first block.
  Signal ramp(96);
  for (int i = 0; i < 96; ++i) ramp[i] = -1.2 + 2.4 * i / 95.0;
  const double lo = -0.66438299, hi = 1.0257316;
  struct Case {
    int32_t curve;
    std::function<double(double)> f;
  };
  const Case cases[] = {
      {Shaper::kTube,
       [&](double x) {
         const double t = std::tanh(x), v = std::clamp(t, lo, hi);
         return -1.6185656 * t * (t * (0.38944033 * v - 0.21108556) - 0.79618573);
       }},
      {Shaper::kAsym1, [](double x) { return std::sin(-4.71238898038469 * std::clamp(x, -1.0, 1.0)); }},
      {Shaper::kAsym2, [](double x) { return std::sin(-29.845130209103033 * std::clamp(x, -1.0, 1.0)); }},
  };
  for (const Case& c : cases) {
    EngineContext ctx;
    Shaper s(ctx, false, 6);
    s.SetParam(1, 0.0);
    s.SetParam(0, c.curve);
    const Signal y = Render(s, ramp);
    for (int i = 32; i < 96; ++i) EXPECT_NEAR(y[i], c.f(ramp[i]), 1e-9) << c.curve << " " << i;
  }

  // NOISE at drive 0: u = 51 x folded at H = 1.25, then halved.
  Unfiltered u(21);
  Signal small(96);
  for (int i = 0; i < 96; ++i) small[i] = -0.1 + 0.2 * i / 95.0;
  const Signal y = Render(u.s, small);
  for (int i = 0; i < 96; ++i) {
    const double x = 51.0 * small[i], h = 1.25;
    const double f = std::fmod((x - h) * h, 1.0);
    const double folded = std::fabs(x) < h ? x : h * (std::fabs(4.0 * std::fabs(f) - 2.0) - 1.0);
    EXPECT_NEAR(y[i], 0.5 * folded, 1e-12) << i;
  }
}

}  // namespace

// RECTIFY's drive moved up and down while a tone plays, at 8 kHz, where
// neighbouring samples lie far enough apart that the curve is taken
// through its antiderivative: every output stays within the largest the
// curve gives the tone at any drive. The antiderivative at the last sample
// taken on the last sample's curve gave bursts up to the output's clamp
// (the tone's peak 1.6 times as a drive jump on a line).
TEST(ShaperTest, RectifyDriveMovesWithinItsCurve) {
  constexpr double kRate = 8000.0, kLevel = 0.25;
  double largest = 0.0;
  for (int32_t i = 0; i <= 1000; ++i) {
    const double d = i / 1000.0, k = 1.0 + 49.0 * d * d * d * d;
    largest = std::max(largest, (k + 1.0) * kLevel / (1.0 + k * kLevel) / (2.0 * d + 1.0));
  }
  for (const auto& [from, to] : {std::pair{0.0, 1.0}, std::pair{1.0, 0.0}, std::pair{0.2, 0.9}}) {
    EngineContext ctx;
    ctx.ApplyRate(kRate);
    Shaper s(ctx, false, 16);
    s.FollowRate();
    s.SetParam(1, 1.0);  // the low-pass open
    s.SetParam(0, from);
    const Signal tone = fxtest::Sine(220.0, kRate, 4096, kLevel);
    Render(s, Signal(tone.begin(), tone.begin() + 2048));
    s.SetParam(0, to);
    double peak = 0.0;
    for (double v : Render(s, Signal(tone.begin() + 2048, tone.end()))) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(peak, largest * (1.0 + 1e-9)) << from << " to " << to;
  }
}

// WAVE SHAPE's mix moved by its modulation's depth, a step a block as the
// depth's glide moves it, while a tone plays at 8 kHz: above a quarter of
// the rate within 10 dB of the renders left at either end, or below -70
// dBFS. With its share stepped at each block's start: -46 to -48 dBFS
// against -107 left.
TEST(ShaperTest, WaveShapeMixMovesWithoutAZipper) {
  constexpr double kRate = 8000.0;
  alignas(64) static const double kOne[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                              1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  auto render = [&](double from, double to) {
    EngineContext ctx;
    ctx.ApplyRate(kRate);
    Shaper s(ctx, false, 6);
    s.FollowRate();
    s.SetParam(0, Shaper::kTube);
    s.SetParam(1, 0.4);
    s.SetParam(2, 0.5);
    double depth = from;
    s.SetModSource(1, kOne);
    s.SetModDepth(1, &depth);
    const int64_t half = 4096;
    const Signal tone = fxtest::Sine(220.0, kRate, 2 * half, 0.25);
    Signal y = Render(s, Signal(tone.begin(), tone.begin() + half));
    for (int64_t at = half; at < 2 * half; at += 32) {
      depth += (to - depth) * 0.2;
      const Signal piece = Render(s, Signal(tone.begin() + at, tone.begin() + at + 32));
      y.insert(y.end(), piece.begin(), piece.end());
    }
    return fxtest::PeakAboveDb(Signal(y.begin() + half - 1024, y.end()), kRate, kRate / 4.0, 512);
  };
  const double still = std::max(render(-0.4, -0.4), render(0.5, 0.5));
  for (const auto& [from, to] : {std::pair{-0.4, 0.5}, std::pair{0.5, -0.4}})
    EXPECT_LT(render(from, to), std::max(still + 10.0, -70.0)) << from << " to " << to << " (still " << still << ")";
}

// A drive moved between host calls arrives within its 10 ms smoother: 90 %
// of the change the renders left at either end differ by within 30 ms after
// the line's 50 ms (the smoother's 10 ms, the 5 ms window, and the fold's
// output following the last percent of its drive), with the slot's other
// knobs at 50 %. Its smoother timed per sample and stepped once a block:
// 98 to 440 ms.
TEST(ShaperTest, DriveArrivesWithinItsSmoother) {
  struct Case {
    int32_t id, knob;
    double rate;
  };
  for (const Case c : {Case{14, 0, 44100.0}, Case{14, 0, 8000.0}, Case{14, 0, 192000.0}, Case{16, 0, 44100.0},
                       Case{18, 0, 44100.0}, Case{20, 0, 44100.0}, Case{56, 2, 44100.0}})
    for (const auto& [from, to] : {std::pair{0.2, 0.8}, std::pair{0.8, 0.2}}) {
      std::vector<std::string> setup = {"line1.pre.effect=" + std::to_string(c.id), "line1.pre.on=1"};
      for (int32_t k = 0; k < 5; ++k)
        setup.push_back(SlotKnob("line1.pre", c.id, k, k == c.knob ? from : k == 4 ? 1.0 : 0.5));
      const double ms = ArrivalMs(c.rate, setup, SlotKnob("line1.pre", c.id, c.knob, to));
      EXPECT_GE(ms, 0.0);
      EXPECT_LT(ms, 30.0) << "effect " << c.id << " at " << c.rate << ": " << from << " to " << to;
    }
}

// The filter's resonance knob arrives within its smoother's 5 ms and the
// knob's glide (a 20 ms one-pole, 90 % in 46 ms): 90 % within 90 ms after
// the line's 50 ms. Its smoother timed per sample and stepped once a
// block: 198 to 273 ms.
TEST(ShaperTest, FilterResonanceArrivesWithinItsSmoother) {
  for (const int32_t id : {14, 6})
    for (const auto& [from, to] : {std::pair{0.2, 0.8}, std::pair{0.8, 0.2}}) {
      const int32_t knob = id == 6 ? 3 : 2;
      std::vector<std::string> setup = {"line1.pre.effect=" + std::to_string(id), "line1.pre.on=1"};
      for (int32_t k = 0; k < 5; ++k) {
        // WAVE SHAPE's curve: TUBE.
        const double x = k == knob ? from : id == 6 && k == 0 ? 1.0 / 7.0 : k == 4 ? 1.0 : 0.5;
        setup.push_back(SlotKnob("line1.pre", id, k, x));
      }
      const double ms = ArrivalMs(44100.0, setup, SlotKnob("line1.pre", id, knob, to));
      EXPECT_GE(ms, 0.0);
      EXPECT_LT(ms, 90.0) << "effect " << id << ": " << from << " to " << to;
    }
}

// A modulation depth moved between host calls, with LFO 1 swinging the
// knob it modulates, arrives as the knob does: a drive's depth within the
// drive's 10 ms, the compressor's make-up depth through the make-up's own
// gain move (90 % within 30 ms after the line's 50 ms, as a moved drive;
// LOFI I's hold keeps the phase its drive gave it, which no render left at
// the end shares). Through the glide the depths of designed values take (a 20 ms one-pole,
// a step a block), 90 % took 40 to 100 ms.
TEST(ShaperTest, DriveAndMakeUpDepthsArriveAsTheirKnobs) {
  struct Case {
    int32_t id, knob;
    double rate;
  };
  for (const Case c : {Case{14, 0, 44100.0}, Case{16, 0, 8000.0}, Case{18, 0, 44100.0}, Case{20, 0, 192000.0},
                       Case{20, 0, 44100.0}, Case{37, 4, 44100.0}})
    for (const auto& [from, to] : {std::pair{-0.2, 0.8}, std::pair{0.8, -0.2}}) {
      const std::string mod = "line1.pre.param" + std::to_string(c.knob + 1) + ".mod";
      std::vector<std::string> setup = {"lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=3", "lfo1.depth=0.5",
                                        "line1.pre.effect=" + std::to_string(c.id), "line1.pre.on=1",
                                        mod + ".source=lfo1", mod + ".depth=" + std::to_string(from)};
      for (int32_t k = 0; k < 5; ++k)
        setup.push_back(SlotKnob("line1.pre", c.id, k, k == c.knob ? 0.4 : k == 4 && c.id != 37 ? 1.0 : 0.5));
      const double ms = ArrivalMs(c.rate, setup, mod + ".depth=" + std::to_string(to));
      EXPECT_GE(ms, 0.0);
      EXPECT_LT(ms, 30.0) << "effect " << c.id << " at " << c.rate << ": " << from << " to " << to;
    }
}

// A control's glide jumped from 0 to 1 at a smoother's 10 ms: it rises
// without overshoot, starts level (its first sample moves less than the
// smoother's one pole would), and after the 10 ms stands as near the
// target as that one pole, e^-2 pi. Two poles of the whole time stood
// 1.4 % short there.
TEST(ControlGlideTest, AJumpStandsAsNearAsItsSmootherAfterItsTime) {
  for (const double rate : {8000.0, 44100.0, 192000.0}) {
    BlockSmoother timing(rate);
    timing.SetTimeSeconds(0.01, rate);
    ControlGlide glide;
    const int64_t at = int64_t(std::ceil(0.01 * rate));
    double out[32], last = 0.0, reached = 0.0;
    for (int64_t start = 0; start <= at; start += 32) {
      ASSERT_TRUE(glide.Run(1.0, timing, out, 32));
      for (int64_t i = 0; i < 32; ++i) {
        if (start + i == 0) {
          EXPECT_LT(out[0], timing.Complement()) << rate;
        }
        EXPECT_GE(out[i], last) << rate;
        EXPECT_LE(out[i], 1.0) << rate;
        last = out[i];
        if (start + i == at) reached = out[i];
      }
    }
    EXPECT_LT(1.0 - reached, std::exp(-2.0 * 3.141592653589793)) << rate;
  }
}

// A filter's cut-off depth moved between host calls, LFO 1 swinging the
// cut-off, arrives through the one glide the filter gives a moved depth
// (a 20 ms one-pole after the cut-off's own smoother): 90 % of the
// waveform's change within 120 ms after the line's 50 ms at 44.1 kHz
// (17 to 99 ms). Glided by the slot as well before the filter's own glide
// took it, 189 to 260 ms.
TEST(ShaperTest, FilterCutoffDepthArrivesThroughOneGlide) {
  struct Case {
    int32_t id, knob;
  };
  for (const Case c : {Case{20, 1}, Case{23, 1}, Case{18, 3}})
    for (const auto& [from, to] : {std::pair{-0.8, 0.8}, std::pair{0.8, -0.8}}) {
      const std::string mod = "line1.pre.param" + std::to_string(c.knob + 1) + ".mod";
      std::vector<std::string> setup = {"lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=3", "lfo1.depth=0.5",
                                        "line1.pre.effect=" + std::to_string(c.id), "line1.pre.on=1",
                                        mod + ".source=lfo1", mod + ".depth=" + std::to_string(from)};
      for (int32_t k = 0; k < 5; ++k) setup.push_back(SlotKnob("line1.pre", c.id, k, k == 4 ? 1.0 : 0.5));
      const double ms = ArrivalMs(44100.0, setup, mod + ".depth=" + std::to_string(to));
      EXPECT_GE(ms, 0.0);
      EXPECT_LT(ms, 120.0) << "effect " << c.id << ": " << from << " to " << to;
    }
}

// WAVE SHAPE's mix depth moved between host calls, LFO 1 swinging the mix
// and the pre-filter's boost, arrives as the mix knob does: the mix through
// its share's own glide, the boost through one glide of the depth (10 to
// 38 ms to 90 % after the line's 50 ms). Glided by the slot first as well
// (a 20 ms one-pole, a step a block), 176 to 194 ms.
TEST(ShaperTest, WaveShapeMixDepthArrivesThroughOneGlide) {
  for (const double rate : {44100.0, 8000.0})
    for (const auto& [from, to] : {std::pair{-0.8, 0.8}, std::pair{0.8, -0.8}}) {
      const std::string mod = "line1.pre.param2.mod";
      std::vector<std::string> setup = {"lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=3", "lfo1.depth=0.5",
                                        "line1.pre.effect=6", "line1.pre.on=1", mod + ".source=lfo1",
                                        mod + ".depth=" + std::to_string(from)};
      // TUBE, the mix at 40 %, the others at 50 %, all wet.
      for (int32_t k = 0; k < 5; ++k)
        setup.push_back(SlotKnob("line1.pre", 6, k, k == 0 ? 1.0 / 7.0 : k == 1 ? 0.4 : k == 4 ? 1.0 : 0.5));
      const double ms = ArrivalMs(rate, setup, mod + ".depth=" + std::to_string(to));
      EXPECT_GE(ms, 0.0);
      EXPECT_LT(ms, 60.0) << rate << ": " << from << " to " << to;
    }
}
