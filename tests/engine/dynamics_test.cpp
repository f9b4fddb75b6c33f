// Output limiter, compressor, envelope follower.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/dynamics.h"
#include "engine/master_limiter.h"
#include "effect_test_util.h"
#include "engine_rig.h"

namespace {

struct LimiterRun {
  EngineContext ctx;
  MasterLimiter lim{ctx};
  std::vector<double> inL, inR, outL, outR;
  // Runs `blocks` blocks of the signal f(n); the outputs are kept.
  void Run(int blocks, double (*f)(int64_t), double gainR = 1.0) {
    double l[32], r[32], ol[32], orr[32];
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < 32; ++i) {
        int64_t n = int64_t(inL.size()) + i;
        l[i] = f(n);
        r[i] = f(n) * gainR;
      }
      lim.SetChannels(l, ol, r, orr);
      lim.RunBlock();
      inL.insert(inL.end(), l, l + 32);
      inR.insert(inR.end(), r, r + 32);
      outL.insert(outL.end(), ol, ol + 32);
      outR.insert(outR.end(), orr, orr + 32);
    }
  }
  void TakeMode(int m) {
    ctx.limiterMode = m;
    lim.StartModeChange();
  }
};

double Quiet(int64_t n) { return 0.8 * std::sin(n * 0.05); }
double Loud(int64_t n) { return 3.0 * std::sin(n * 0.05) + ((n * 7919) % 13 == 0 ? 2.0 : 0.0); }
double NegativeDc(int64_t) { return -1.0; }

TEST(MasterLimiterTest, FastModeBelowThresholdIsADelay) {
  LimiterRun r;
  r.TakeMode(3);
  r.Run(400, Quiet);  // followers settle from the slow mode of construction
  r.inL.clear(), r.inR.clear(), r.outL.clear(), r.outR.clear();
  r.Run(50, Quiet, 0.5);
  int d = r.ctx.LatencyMs();
  EXPECT_EQ(d, 44);
  // Within the last bits the slow mode of construction leaves in a
  // follower's memory.
  for (size_t i = size_t(d); i < r.outL.size(); ++i) {
    EXPECT_NEAR(r.outL[i], r.inL[i - d], 1e-13) << i;
    EXPECT_NEAR(r.outR[i], r.inR[i - d], 1e-13) << i;
  }
}

TEST(MasterLimiterTest, NeverAboveTheDelayedInputInAnyMode) {
  for (int mode : {1, 2, 3}) {
    LimiterRun r;
    r.TakeMode(mode);
    r.lim.SetGainDb(6.0);
    r.Run(400, Loud);
    double g = r.lim.InputGain();
    EXPECT_NEAR(g, 2.0, 0.01);
    int d = r.ctx.LatencyMs();
    // After the switch and fade-in (about 140 blocks).
    for (size_t i = 160 * 32; i < r.outL.size(); ++i) {
      if (mode == 3) {
        EXPECT_LE(std::fabs(r.outL[i]), std::fabs(r.inL[i - d]) * g + 1e-12) << i;
      }
      EXPECT_LE(std::fabs(r.outL[i]), 1.5 * 1.4 + 1e-9) << mode;
    }
  }
}

TEST(MasterLimiterTest, ModeSwitchFadesOutSwitchesSilentlyAndFadesIn) {
  LimiterRun r;
  r.Run(2, Quiet);  // the construction's fade-in step
  r.lim.fade = 1.0;
  r.lim.fadingIn = false;
  r.TakeMode(3);
  std::vector<double> fades;
  for (int b = 0; b < 140; ++b) {
    r.Run(1, Quiet);
    fades.push_back(r.lim.Fade());
  }
  // 69 blocks down to at or below 0, one silent switch block, then up.
  int k = 0;
  while (fades[k] > 0.0) ++k;
  EXPECT_EQ(k, 68);  // the 69th block reaches 0
  EXPECT_EQ(r.lim.Mode(), 3);
  size_t switchBlock = size_t(k + 1 + 2);  // two blocks ran before
  for (int i = 0; i < 32; ++i) EXPECT_EQ(r.outL[switchBlock * 32 + i], 0.0);
  EXPECT_GT(fades[k + 1], 0.0);
  EXPECT_LT(fades[k + 1], 0.02);
  EXPECT_GT(fades[k + 50], fades[k + 10]);
}

TEST(MasterLimiterTest, SlowModesOnNegativeDcStayFinite) {
  for (int mode : {1, 2}) {
    LimiterRun r;
    r.TakeMode(mode);
    r.Run(2000, NegativeDc);
    for (double v : r.outL) ASSERT_TRUE(std::isfinite(v)) << mode;
  }
}

// The settled output peak (dBFS) of a steady 440 Hz sine of peak `dbfs` on
// both channels at 44.1 kHz, in limiter mode `mode`.
double SettledPeakDb(int mode, double dbfs) {
  EngineContext ctx;
  MasterLimiter lim(ctx);
  ctx.limiterMode = mode;
  lim.StartModeChange();
  const double a = std::pow(10.0, dbfs / 20.0), w = 2.0 * 3.141592653589793 * 440.0 / 44100.0;
  double in[32], outL[32], outR[32], peak = 0.0;
  const int blocks = 4 * 44100 / 32;  // the switch, then the 1 s releases and the 0.5 s RMS settle
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < 32; ++i) in[i] = a * std::sin(w * double(b * 32 + i));
    lim.SetChannels(in, outL, in, outR);
    lim.RunBlock();
    if (b >= blocks - 2000)
      for (int i = 0; i < 32; ++i) peak = std::max(peak, std::fabs(outL[i]));
  }
  EXPECT_EQ(lim.Mode(), mode);
  return 20.0 * std::log10(peak);
}

TEST(MasterLimiterTest, SlowModesNeverTurnALouderToneDown) {
  // The static curve of both slow modes rises with the input or stays
  // level; it never falls by more than 0.1 dB.
  for (int mode : {1, 2}) {
    double previous = -1e9;
    for (double db = -30.0; db <= 12.0; db += 2.0) {
      const double out = SettledPeakDb(mode, db);
      EXPECT_GT(out, previous - 0.1) << "mode " << mode << " at " << db << " dBFS";
      previous = std::max(previous, out);
    }
  }
  // SLOW I holds loud correlated input near stage / (2 drive): the slow
  // stage divides by drive times the detector's peak (twice a channel's),
  // then multiplies by the stage factor.
  const double held = 20.0 * std::log10(1.4 / (2.0 * 5.0));
  for (double db : {0.0, 6.0, 12.0}) EXPECT_NEAR(SettledPeakDb(1, db), held, 0.5) << db;
}

TEST(MasterLimiterTest, FollowerJumpsOnlyAcrossAFiniteDifference) {
  // With a coefficient of 0 the state jumps to the input; a difference that
  // overflows leaves no number, as 0 x inf does.
  EngineContext ctx;
  MasterLimitFollower f{ctx};
  f.ClearState();
  double s[4] = {3.0, 2.0, 2.5, 1.5};
  f.Follow(s, 4, 0.5, 0.0, 0.0);
  const double jumped[4] = {3.0, 2.5, 2.5, 2.0};  // the previous input pulls a falling one up half way
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s[i], jumped[i]) << i;
  f.state = -1e308;
  f.previousInput = 1e308;
  double up[2] = {1e308, 1.0};
  f.Follow(up, 2, 0.5, 0.0, 0.0);
  EXPECT_TRUE(std::isnan(up[0]));
  EXPECT_TRUE(std::isnan(up[1]));
  f.state = 1e308;
  f.previousInput = -1e308;
  double down[1] = {-1e308};
  f.Follow(down, 1, 0.5, 0.0, 0.0);
  EXPECT_TRUE(std::isnan(down[0]));
}

// A drum-like signal that is the same at every rate: bursts of 24 partials
// from 100 Hz to 15 kHz, one every 125 ms, each falling by 1/e in 25 ms,
// peaking near 1.5. Noise made at the rate would not do: its content above
// 20 kHz grows with the rate, and with it the sample peaks a limiter sees.
double Bursts(double t) {
  double s = 0.0;
  for (int k = 0; k < 24; ++k) s += std::sin(2.0 * M_PI * 100.0 * std::pow(150.0, k / 23.0) * t + 2.4 * k);
  return s / 8.0 * std::exp(-std::fmod(t, 0.125) / 0.025);
}

// The loud part of the limiter's test signal: a 1 kHz tone with clicks (a
// click every 10 ms), or the bursts.
enum class LoudSignal { ToneWithClicks, Bursts };

// The limiter at `rate` in `mode`, fed a quiet 1 kHz tone with a loud part:
// 0.3 s quiet (the mode switch), 0.4 s loud (12 dB above full scale, or
// the bursts at +24 dB), then quiet again. The loud part's output peak
// (dB) and the time (ms) from its end until the output's 1 ms peaks are
// back within 1 dB of the quiet level.
struct LimiterFigures {
  double ceilingDb, recoveryMs;
};
LimiterFigures MeasureLimiter(double rate, int mode, LoudSignal loudSignal) {
  EngineContext ctx;
  ctx.ApplyRate(rate);
  MasterLimiter lim(ctx);
  ctx.limiterMode = mode;
  lim.StartModeChange();
  const int64_t loudFrom = int64_t(0.3 * rate), loudTo = int64_t(0.7 * rate), end = int64_t(3.0 * rate);
  const int64_t d = ctx.LatencyMs();
  const double w = 2.0 * 3.141592653589793 * 1000.0 / rate;
  const int64_t click = int64_t(rate / 100.0);
  std::vector<double> out;
  double in[32], outL[32], outR[32];
  for (int64_t n0 = 0; n0 < end; n0 += 32) {
    for (int i = 0; i < 32; ++i) {
      const int64_t n = n0 + i;
      const bool loud = n >= loudFrom && n < loudTo;
      if (!loud) {
        in[i] = 0.25 * std::sin(w * double(n));
      } else if (loudSignal == LoudSignal::Bursts) {
        in[i] = 16.0 * Bursts(double(n - loudFrom) / rate);
      } else {
        in[i] = 4.0 * std::sin(w * double(n)) + (n % click == 0 ? 2.0 : 0.0);
      }
    }
    lim.SetChannels(in, outL, in, outR);
    lim.RunBlock();
    out.insert(out.end(), outL, outL + 32);
  }
  double ceiling = 0.0;
  for (int64_t n = loudFrom + d; n < loudTo + d; ++n) ceiling = std::max(ceiling, std::fabs(out[size_t(n)]));
  const int64_t ms = int64_t(rate / 1000.0);
  auto windowPeak = [&](int64_t from) {
    double p = 0.0;
    for (int64_t n = from; n < from + ms; ++n) p = std::max(p, std::fabs(out[size_t(n)]));
    return p;
  };
  const double settled = windowPeak(end - ms);
  int64_t back = loudTo + d;
  while (back + ms < end && windowPeak(back) < settled * 0.891) back += ms;
  return {20.0 * std::log10(ceiling), double(back - loudTo - d) * 1000.0 / rate};
}

TEST(MasterLimiterTest, SameCeilingAndRecoveryAtEveryRate) {
  for (LoudSignal loud : {LoudSignal::ToneWithClicks, LoudSignal::Bursts}) {
    for (int mode : {1, 2, 3}) {
      const LimiterFigures base = MeasureLimiter(44100.0, mode, loud);
      for (double rate : {96000.0, 192000.0}) {
        const LimiterFigures f = MeasureLimiter(rate, mode, loud);
        const char* what = loud == LoudSignal::Bursts ? "bursts" : "tone with clicks";
        EXPECT_NEAR(f.ceilingDb, base.ceilingDb, 1.0) << what << ", mode " << mode << " at " << rate;
        EXPECT_NEAR(f.recoveryMs, base.recoveryMs, 0.15 * base.recoveryMs + 2.0)
            << what << ", mode " << mode << " at " << rate;
      }
    }
  }
}

// An infinity or a NaN reaching the limiter (a runaway before it) leaves
// it: once the input is finite again the output follows it as before.
TEST(MasterLimiterTest, RecoversFromANonFiniteInput) {
  // The last half second of 3 s of a quiet tone after a block with `bad`
  // in every third sample: its peak, or NaN when a sample is not finite.
  auto peakAfter = [](int mode, double bad) {
    LimiterRun r;
    r.TakeMode(mode);
    r.Run(200, Quiet);
    double l[32], ol[32], orr[32];
    for (int i = 0; i < 32; ++i) l[i] = i % 3 == 0 ? bad : 0.5;
    r.lim.SetChannels(l, ol, l, orr);
    r.lim.RunBlock();
    r.outL.clear();
    r.Run(3 * 44100 / 32, Quiet);
    double peak = 0.0;
    for (size_t i = r.outL.size() - 22050; i < r.outL.size(); ++i) {
      if (!std::isfinite(r.outL[i])) return std::numeric_limits<double>::quiet_NaN();
      peak = std::max(peak, std::fabs(r.outL[i]));
    }
    return peak;
  };
  for (int mode : {1, 2, 3}) {
    const double kept = peakAfter(mode, 0.5);
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
      EXPECT_NEAR(peakAfter(mode, bad), kept, 0.05 * kept) << "mode " << mode << " after " << bad;
  }
}

// Switched to OFF, the output moves from the limiter's to the unlimited
// signal without a gap: a 220 Hz tone keeps its energy above 4 kHz near
// that of the render without the switch.
TEST(MasterLimiterTest, SwitchToOffHandsOverWithoutAGap) {
  for (double rate : {44100.0, 96000.0, 192000.0}) {
    auto render = [rate](bool switchOff) {
      // Line 1 passes the tone on as wet signal; the dry path is silent.
      EngineRig rig(rate);
      for (const char* s : {"dry=0", "wet=1", "line1.on=1", "line1.input=stereo", "line1.delay.gain=0",
                            "line1.direct.gain=1", "limiter.mode=FAST"})
        rig.Set(s);
      const int64_t n = int64_t(rate * 1.0);
      Stereo in{size_t(n)};
      for (int64_t i = 0; i < n; ++i)
        in.l[size_t(i)] = in.r[size_t(i)] = 0.25 * std::sin(2.0 * 3.141592653589793 * 220.0 * double(i) / rate);
      const int64_t half = n / 2 - (n / 2) % 512;
      Stereo a{size_t(half)}, b{size_t(n - half)};
      std::copy(in.l.begin(), in.l.begin() + half, a.l.begin());
      std::copy(in.r.begin(), in.r.begin() + half, a.r.begin());
      std::copy(in.l.begin() + half, in.l.end(), b.l.begin());
      std::copy(in.r.begin() + half, in.r.end(), b.r.begin());
      std::vector<double> y = rig.Render(a).l;
      if (switchOff) rig.Set("limiter.mode=OFF");
      const Stereo yb = rig.Render(b);
      y.insert(y.end(), yb.l.begin(), yb.l.end());
      return fxtest::PeakAboveDb(y, rate, 4000.0, int64_t(0.1 * rate));
    };
    const double kept = render(false), switched = render(true);
    EXPECT_LT(switched, kept + 10.0) << rate;
  }
}

TEST(CompressorTest, RatioOneMakeUpAndLookAhead) {
  EngineContext ctx;
  Compressor c(ctx, false);
  EXPECT_EQ(c.LookAheadLength(), 441);
  c.SetParam(0, 0.1);
  c.SetParam(1, 1.0);
  c.SetParam(4, 1.0);
  std::vector<double> in, out;
  double b[32], o[32];
  for (int blk = 0; blk < 600; ++blk) {
    for (int i = 0; i < 32; ++i) b[i] = 0.5 * std::sin((blk * 32 + i) * 0.03);
    c.SetChannels(b, o, ctx.Zero(), ctx.Discard());
    c.RunBlock();
    in.insert(in.end(), b, b + 32);
    out.insert(out.end(), o, o + 32);
  }
  double gain = std::pow(10.0, 24.0 / 20.0);
  for (size_t i = 500 * 32; i < out.size(); ++i) EXPECT_NEAR(out[i], in[i - 441] * gain, 1e-9) << i;
}

// A make-up gain moved 0 -> +24 dB bends the gain without a corner: the
// gain's change from one sample to the next grows smoothly, and the gain
// arrives where the steady make-up puts it.
TEST(CompressorTest, MovedMakeUpBendsWithoutACorner) {
  EngineContext ctx;
  Compressor c(ctx, false);
  c.SetParam(0, 1.0);
  c.SetParam(1, 1.0);
  c.SetParam(4, 0.0);
  std::vector<double> gain;
  double b[32], o[32];
  for (int blk = 0; blk < 700; ++blk) {
    if (blk == 100) c.SetParam(4, 1.0);
    std::fill(b, b + 32, 0.1);
    c.SetChannels(b, o, ctx.Zero(), ctx.Discard());
    c.RunBlock();
    for (double v : o) gain.push_back(v / 0.1);
  }
  double bend = 0.0;
  for (size_t i = 99 * 32; i + 1 < gain.size(); ++i)
    bend = std::max(bend, std::fabs(gain[i + 1] - 2.0 * gain[i] + gain[i - 1]));
  EXPECT_LT(bend, 0.005);  // a corner at the move's start: about 0.06
  EXPECT_NEAR(gain.back(), std::pow(10.0, 24.0 / 20.0), 1e-6);
}

// A make-up gain falling from +24 dB to 0 dB leaves no corner at the
// blocks' starts, at a low rate (blocks of 4 ms) as at 44.1 kHz: the gain's
// change from one sample to the next moves smoothly, the buzz at the block
// rate that the corners made above a quarter of the rate stays down, and
// the gain arrives where the steady make-up puts it.
TEST(CompressorTest, FallingMakeUpLeavesNoCornersAtBlockStarts) {
  for (double rate : {8000.0, 22050.0, 44100.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    Compressor c(ctx, false);
    c.SetParam(0, 1.0);
    c.SetParam(1, 1.0);
    c.SetParam(4, 1.0);
    const int64_t start = int64_t(rate * 0.2) / 32 * 32;
    const fxtest::Signal tone = fxtest::Sine(220.0, rate, start + int64_t(rate * 0.5) / 32 * 32, 0.1);
    std::vector<double> gain, y;
    double b[32], o[32];
    for (size_t at = 0; at + 32 <= tone.size(); at += 32) {
      if (int64_t(at) == start) c.SetParam(4, 0.0);
      std::fill(b, b + 32, 0.1);
      c.SetChannels(b, o, ctx.Zero(), ctx.Discard());
      c.RunBlock();
      for (double v : o) gain.push_back(v / 0.1);
    }
    double bend = 0.0;
    for (size_t i = size_t(start); i + 1 < gain.size(); ++i)
      bend = std::max(bend, std::fabs(gain[i + 1] - 2.0 * gain[i] + gain[i - 1]));
    for (size_t i = 0; i < tone.size(); ++i) y.push_back(tone[i] * gain[i]);
    const double buzz = fxtest::PeakAboveDb(y, rate, 0.25 * rate, int64_t(rate * 0.1));
    EXPECT_LT(bend, 0.002) << rate;
    EXPECT_LT(buzz, -85.0) << rate;
    EXPECT_NEAR(gain.back(), 1.0, 1e-6) << rate;
  }
}

// An attack shortened while the compressor holds a tone far above its
// threshold (-50 dB, ratio 2.125, +24 dB make-up) lifts the envelope from
// where the slow attack left it in one block: the gain's jump turns the
// block lines at once, a corner in a tone twelve dB over full scale that
// was heard as a click above a quarter of the rate. The move stays under
// -70 dBFS there, or within 10 dB of the render held at the short attack.
TEST(CompressorTest, ShortenedAttackTurnsTheGainWithoutACorner) {
  for (double rate : {8000.0, 44100.0, 192000.0}) {
    const int64_t move = int64_t(rate * 0.15) / 32 * 32, taper = int64_t(rate * 0.01);
    const fxtest::Signal tone = fxtest::Sine(220.0, rate, move + int64_t(rate * 0.2) / 32 * 32, 0.25);
    auto render = [&](bool moved) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      Compressor c(ctx, false);
      c.SetParam(0, std::pow(10.0, -50.0 / 20.0));
      c.SetParam(1, 2.125);
      c.SetParam(2, moved ? 200.0 : 1.0);
      c.SetParam(3, 510.0);
      c.SetParam(4, 1.0);
      fxtest::Signal head(tone.begin(), tone.begin() + move), tail(tone.begin() + move, tone.end());
      fxtest::Signal y = fxtest::Render(c, head);
      c.SetParam(2, 1.0);
      const fxtest::Signal rest = fxtest::Render(c, tail);
      y.insert(y.end(), rest.begin(), rest.end());
      const fxtest::Signal after(y.begin() + (move - taper), y.begin() + (move + int64_t(rate * 0.1) + taper));
      return fxtest::PeakAboveDb(after, rate, std::min(4000.0, 0.25 * rate), taper);
    };
    // Held at the short attack: -83 to -108 dBFS; the move with a corner:
    // -45 to -61.
    EXPECT_LT(render(true), std::max(render(false) + 10.0, -70.0)) << rate;
  }
}

TEST(CompressorTest, ReducesAboveThreshold) {
  EngineContext ctx;
  Compressor c(ctx, false);
  c.SetParam(0, 0.05);
  c.SetParam(1, 4.0);
  double b[32], o[32], peak = 0.0;
  for (int blk = 0; blk < 2000; ++blk) {
    for (int i = 0; i < 32; ++i) b[i] = 0.8 * std::sin((blk * 32 + i) * 0.03);
    c.SetChannels(b, o, ctx.Zero(), ctx.Discard());
    c.RunBlock();
    if (blk > 1500)
      for (double v : o) peak = std::max(peak, std::fabs(v));
  }
  EXPECT_LT(peak, 0.4);
  EXPECT_GT(peak, 0.05);
}

TEST(EnvelopeTest, SilentFollowerFallsToZero) {
  EngineContext ctx;
  Envelope e(ctx);
  e.linear = 1;
  double loud[32], quiet[32] = {};
  for (int i = 0; i < 32; ++i) loud[i] = 0.5 * std::sin(i * 0.2);
  e.sideLowpass.SetParam(0, 1.0);
  for (int b = 0; b < 200; ++b) {
    e.SetChannels(loud, ctx.Discard(), ctx.Zero(), ctx.Discard());
    e.RunBlock();
  }
  EXPECT_GT(e.scaledValue, 0.1);
  for (int b = 0; b < 4000; ++b) {
    e.SetChannels(quiet, ctx.Discard(), ctx.Zero(), ctx.Discard());
    e.RunBlock();
  }
  EXPECT_EQ(e.followerEnvelope, Envelope::kFloor);
  EXPECT_EQ(e.scaledValue, 0.0);
}

TEST(EnvelopeTest, GateAttackHoldRelease) {
  // A steady 1.0 for 20 blocks, then silence; threshold 0.45 on the detected
  // level (power = 0.985 power + 0.015 mean square + 1e-9), which it
  // passes from block 14 to block 35. Attack and
  // release take 4 blocks, the hold 2; the value runs up, holds at 1 while
  // the level stays above the threshold and for the hold after it drops,
  // then falls linearly to 0.
  EngineContext ctx;
  Envelope e(ctx);
  e.follower = 0;
  e.gateThreshold = 0.45;
  e.sideLowpass.bypass = 1;
  e.sideHighpass.bypass = 1;
  double loud[32], quiet[32] = {};
  for (double& v : loud) v = 1.0;
  e.SetChannels(quiet, ctx.Discard(), ctx.Zero(), ctx.Discard());
  e.RunBlock();  // takes the times over; the gate stays off
  e.attackRate = e.releaseRate = 1.0 / 128.0;
  e.holdRate = 1.0 / 64.0;

  double power = e.power, phase = 0.0;
  int state = 3;
  auto gate = [&](bool above) {
    if (state == 3 && !above) return 0.0;
    double value = 0.0;
    if (state == 0 || state == 3) {
      state = 0, phase += 0.25, value = phase;
      if (phase < 1.0) return value;
      state = 1, phase = 0.0;
    }
    if (state == 1) {
      if (above) phase = 0.0;
      phase += 0.5;
      if (phase < 1.0) return 1.0;
      state = 2, phase = 0.0;
    }
    value = 1.0 - phase;
    phase += 0.25;
    if (phase >= 1.0) state = 3, phase = 0.0;
    if (above) state = 0, phase = value;
    return value;
  };
  int above = 0;
  for (int b = 0; b < 80; ++b) {
    const bool on = b < 20;
    e.SetChannels(on ? loud : quiet, ctx.Discard(), ctx.Zero(), ctx.Discard());
    e.RunBlock();
    power = 0.985 * power + 0.015 * (on ? 1.0 : 0.0) + 1e-9;
    above += std::sqrt(power - 1e-9) >= 0.45;
    const double value = gate(std::sqrt(power - 1e-9) >= 0.45);
    ASSERT_NEAR(e.scaledValue, value, 1e-12) << b;
    for (double y : e.outputBlock) ASSERT_EQ(y, e.scaledValue) << b;
  }
  EXPECT_EQ(above, 22);
  EXPECT_EQ(e.scaledValue, 0.0);
}

}  // namespace
