// The reverb modules, the feedback-delay-network reverb and the ambience.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine/ambience.h"
#include "engine/context.h"
#include "engine/fdn_reverb.h"
#include "engine/reverb_modules.h"

namespace {

using fxtest::Signal;

TEST(ReverbModulesTest, MemoryAndSine) {
  EngineContext ctx;
  MDelayLine line(ctx);
  line.Clear();  // never resized: nothing to clear
  EXPECT_EQ(line.MemoryBytes(), 0);
  line.Resize(1000);
  EXPECT_EQ(line.MemoryBytes(), 4 * (1000 + 11));
  EXPECT_EQ(MLPF1a().MemoryBytes(), 0);

  MSinOsc osc;
  const double phi = 0.3, w = 2.0 * std::numbers::pi * 100.0 / 44100.0;
  osc.Setup(phi, w);
  for (int n = 1; n <= 20000; ++n) ASSERT_NEAR(osc.NextValue(), std::sin(phi + n * w), 1e-6) << n;
}

TEST(ReverbModulesTest, ModulatedReadPositionAndFraction) {
  EngineContext ctx;
  MSVRAP1ModDelayLine line(ctx);
  line.Resize(300);
  MSinOsc osc;
  line.modulator = &osc;
  line.depth = 6;
  line.SetDelay(200);
  // N = 1: a new position on every sample; with a constant modulation the
  // head sits `delay` behind the write position.
  osc.Setup(std::numbers::pi / 2.0, 0.0);  // constant 1 (held at the peak)
  for (int i = 0; i < 1000; ++i) line.Write(float(i));
  line.SetDelay(200);
  for (int i = 0; i < 50; ++i) {
    float y = line.ReadNext();
    line.Write(float(1000 + i));
    // The head reads 200 - 6 samples back, whole: y follows the writes.
    EXPECT_NEAR(y, float(1000 + i - 194), 1e-3) << i;
    EXPECT_EQ(line.fraction, 0.0f);
  }
  // Over a long run with a moving modulator the fraction stays in [0, 1).
  line.interval = 7;
  osc.Setup(0.1, 0.0123);
  for (int i = 0; i < 2000000; ++i) {
    line.ReadNext();
    line.Write(0.0f);
    ASSERT_GE(line.fraction, 0.0f);
    ASSERT_LT(line.fraction, 1.0f);
  }
}

// The sample where the output first exceeds `level`.
int64_t Onset(const Signal& y, double level) {
  for (size_t i = 0; i < y.size(); ++i)
    if (std::fabs(y[i]) > level) return int64_t(i);
  return -1;
}

// The damping knob falling from full to none while a tone plays: the
// absorbent filters move inside the loop without clicking, at a low rate
// (where the glide has few blocks) and at 44.1 kHz. What the move leaves
// above a quarter of the rate stays near the brighter of the two settings
// held throughout.
TEST(FdnReverbTest, DampingMovesWithoutClicking) {
  for (double rate : {8000.0, 44100.0}) {
    const int64_t half = int64_t(rate * 0.6) / 32 * 32;
    const Signal tone = fxtest::Sine(220.0, rate, 2 * half, 0.25);
    const Signal first(tone.begin(), tone.begin() + half), second(tone.begin() + half, tone.end());
    auto render = [&](double from, double to) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      AFdnReverb rev(ctx, 16, 7, 1);
      rev.ClearState();
      rev.SetParam(0, 2.0);
      rev.SetParam(3, from);
      Signal y = fxtest::Render(rev, first);
      rev.SetParam(3, to);
      const Signal z = fxtest::Render(rev, second);
      y.insert(y.end(), z.begin(), z.end());
      return fxtest::PeakAboveDb(y, rate, 0.25 * rate, int64_t(rate * 0.1));
    };
    const double held = std::max(render(1.0, 1.0), render(0.0, 0.0));
    const double moved = render(1.0, 0.0);
    EXPECT_LT(moved, held + 6.0) << rate << " held " << held;
  }
}

TEST(FdnReverbTest, RoomLayout) {
  EngineContext ctx;
  AFdnReverb room(ctx, 10, 2, 4);
  EXPECT_EQ(room.Lines(), 10);
  EXPECT_EQ(room.ThirdSetting(), 4);
  const double lengths[10] = {601, 691, 773, 839, 919, 997, 1061, 1093, 1129, 1151};
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(room.LineLength(j), lengths[j]);
    EXPECT_EQ(room.LineDelay(j), int64_t(lengths[j]));
  }
  EXPECT_EQ(room.ModulatedLine(0).depth, 6);
  EXPECT_EQ(room.ModulatedLine(1).interval, 50);
  EXPECT_EQ(room.Predelay(), 1102);
}

TEST(FdnReverbTest, PredelayKeepsItsTimeAtEveryRate) {
  double onsetMs[5];
  const double rates[5] = {44100.0, 48000.0, 96000.0, 8000.0, 192000.0};
  for (int r = 0; r < 5; ++r) {
    EngineContext ctx;
    ctx.ApplyRate(rates[r]);
    // Without modulated lines the echoes arrive on whole samples.
    AFdnReverb plain(ctx, 16, 0, 1);
    plain.SetParam(1, 0.0);
    Signal y = fxtest::Render(plain, fxtest::Impulse(int64_t(0.3 * rates[r])));
    int64_t direct = Onset(y, 1e-6);
    EXPECT_EQ(direct, int64_t(919.0 * rates[r] / 44100.0));  // the shortest line alone
    plain.SetParam(1, 0.1 * rates[r]);
    plain.ClearState();
    y = fxtest::Render(plain, fxtest::Impulse(int64_t(0.3 * rates[r])));
    EXPECT_EQ(Onset(y, 1e-6) - direct, int64_t(0.1 * rates[r]));

    AFdnReverb rev(ctx, 16, 7, 1);
    rev.SetParam(1, 0.1 * rates[r]);
    rev.ClearState();
    y = fxtest::Render(rev, fxtest::Impulse(int64_t(0.3 * rates[r])));
    onsetMs[r] = 1000.0 * double(Onset(y, 1e-6)) / rates[r];
  }
  // The modulated lines swing by 6 samples at every rate: 0.14 ms at 44.1 kHz,
  // 0.75 ms at 8 kHz.
  for (int r = 1; r < 5; ++r)
    EXPECT_NEAR(onsetMs[r], onsetMs[0], r < 3 ? 0.1 : 1000.0 * (6.0 / 44100.0 + 7.0 / rates[r])) << rates[r];
  // A rate change keeps the predelay's time, and the reset's sizing keeps
  // every line's time at a rate above 96 kHz.
  EngineContext ctx;
  AFdnReverb rev(ctx, 10, 2, 4);
  rev.SetParam(1, 4410.0);
  fxtest::Render(rev, Signal(32, 0.0));
  EXPECT_EQ(rev.Predelay(), 4410);
  ctx.ApplyRate(96000.0);
  rev.ClearState();
  EXPECT_NEAR(double(rev.Predelay()), 9600.0, 1.0);
  ctx.ApplyRate(192000.0);
  rev.SizeForRate();
  rev.ClearState();
  EXPECT_NEAR(double(rev.Predelay()), 19200.0, 1.0);
  for (int j = 0; j < 10; ++j) EXPECT_EQ(rev.LineDelay(j), int64_t(rev.LineLength(j) * (192000.0 / 44100.0))) << j;
}

TEST(FdnReverbTest, DecayTimeAndSilence) {
  EngineContext ctx;
  AFdnReverb rev(ctx, 16, 7, 1);
  rev.ClearState();
  rev.SetParam(0, 2.0);
  rev.SetParam(1, 0.0);
  rev.SetParam(3, 0.0);
  Signal l, r;
  fxtest::RenderStereo(rev, fxtest::Impulse(44100 * 5), {}, &l, &r);
  // Backward-integrated energy.
  std::vector<double> edc(l.size() + 1, 0.0);
  for (size_t i = l.size(); i-- > 0;) edc[i] = edc[i + 1] + l[i] * l[i] + r[i] * r[i];
  size_t t60 = 0;
  while (t60 < l.size() && 10.0 * std::log10(edc[t60] / edc[0]) > -60.0) ++t60;
  EXPECT_NEAR(double(t60) / 44100.0, 2.0, 0.4);
  // Silence decays to nothing.
  Signal tail = fxtest::Render(rev, Signal(44100 * 20, 0.0));
  double last = 0.0;
  for (size_t i = tail.size() - 44100; i < tail.size(); ++i) last = std::max(last, std::fabs(tail[i]));
  EXPECT_LT(last, 1e-20);
}

// The time the backward-integrated energy of an impulse response below a
// few hundred hertz (the decay the line gains set; the damping filters take
// the highs faster) takes to fall by 60 dB, in seconds.
double DecaySeconds(AFdnReverb& rev, double rate, double seconds) {
  Signal l, r;
  fxtest::RenderStereo(rev, fxtest::Impulse(int64_t(rate * seconds) / 32 * 32), {}, &l, &r);
  const double a = std::exp(-2.0 * std::numbers::pi * 200.0 / rate);
  for (Signal* x : {&l, &r}) {
    for (int pass = 0; pass < 2; ++pass) {
      double s = 0.0;
      for (double& v : *x) v = s = a * s + (1.0 - a) * v;
    }
  }
  std::vector<double> edc(l.size() + 1, 0.0);
  for (size_t i = l.size(); i-- > 0;) edc[i] = edc[i + 1] + l[i] * l[i] + r[i] * r[i];
  size_t t60 = 0;
  while (t60 < l.size() && 10.0 * std::log10(edc[t60] / edc[0]) > -60.0) ++t60;
  return double(t60) / rate;
}

TEST(FdnReverbTest, DecayAtNinetySixKilohertzIsTheDecayAt44k) {
  // A line's pass spans the same time at every rate, and so does the gain
  // it takes.
  auto decay = [](double rate) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    AFdnReverb rev(ctx, 16, 7, 1);
    rev.SetParam(0, 1.5);
    rev.SetParam(1, 0.0);
    rev.SetParam(3, 0.0);
    rev.ClearState();
    return DecaySeconds(rev, rate, 4.0);
  };
  const double base = decay(44100.0), high = decay(96000.0);
  EXPECT_NEAR(base, 1.5, 0.3);
  EXPECT_NEAR(high / base, 1.0, 0.06);
}

// The level below 2 kHz of an impulse response (dB): its energy through
// two one-pole low-passes at 2 kHz, per second of the rate, so that the
// same response in hertz gives the same figure at every rate.
double LowBandLevelDb(AFdnReverb& rev, double rate, double seconds) {
  Signal l, r;
  fxtest::RenderStereo(rev, fxtest::Impulse(int64_t(rate * seconds) / 32 * 32), {}, &l, &r);
  const double a = std::exp(-2.0 * std::numbers::pi * 2000.0 / rate);
  double energy = 0.0;
  for (Signal* x : {&l, &r}) {
    double s1 = 0.0, s2 = 0.0;
    for (double v : *x) {
      s1 = a * s1 + (1.0 - a) * v;
      s2 = a * s2 + (1.0 - a) * s1;
      energy += s2 * s2;
    }
  }
  return 10.0 * std::log10(energy * rate + 1e-300);
}

// REVERB and ROOM by size and damping (the knobs' values) at 44.1, 96 and
// 192 kHz: never silent, and the same level and decay at every rate.
TEST(FdnReverbTest, LevelAndDecayByRateAndSize) {
  struct Case {
    int32_t choice;  // 2 REVERB, 3 ROOM
    double size, damping;
  };
  const Case cases[] = {{2, 10, 50}, {2, 30, 50}, {2, 10, 100}, {2, 30, 0}, {3, 30, 50}, {3, 60, 100}, {3, 10, 20}};
  for (const Case& c : cases) {
    double baseLevel = 0.0, baseDecay = 0.0;
    for (double rate : {44100.0, 96000.0, 192000.0}) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      AFdnReverb rev(ctx, c.choice == 2 ? 16 : 10, c.choice == 2 ? 7 : 2, c.choice == 2 ? 1 : 4);
      const double seconds = fxtest::MasterValue(c.choice, 0, c.size / 100.0, rate);
      rev.SetParam(0, seconds);
      rev.SetParam(1, 0.0);
      rev.SetParam(3, fxtest::MasterValue(c.choice, 3, c.damping / 100.0, rate));
      rev.ClearState();
      const double level = LowBandLevelDb(rev, rate, 1.0);
      rev.ClearState();
      const double decay = DecaySeconds(rev, rate, seconds * 1.3 + 0.5);
      const std::string where = std::to_string(c.choice) + " size " + std::to_string(c.size) + " damping " +
                                std::to_string(c.damping) + " at " + std::to_string(rate);
      EXPECT_GT(level, -40.0) << where;
      EXPECT_GT(decay, 0.1) << where;
      if (rate == 44100.0) {
        baseLevel = level, baseDecay = decay;
        continue;
      }
      EXPECT_NEAR(level, baseLevel, 1.5) << where;
      EXPECT_NEAR(decay, baseDecay, 0.1 * baseDecay) << where;
    }
  }
}

// A non-finite value reaching a reverb (a runaway before the master
// effect) leaves it: after finite input it plays a tone again.
TEST(ReverbRecoveryTest, EachReverbRecoversFromANonFiniteInput) {
  for (int32_t choice : {1, 2, 3}) {
    for (double bad : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
      EngineContext ctx;
      std::unique_ptr<DSPShell> fx;
      if (choice == 1) {
        fx = std::make_unique<Ambience>(ctx);
        fx->SetParam(0, fxtest::MasterValue(1, 0, 0.25, 44100.0));
        fx->SetParam(1, fxtest::MasterValue(1, 1, 0.5, 44100.0));
        fx->SetParam(3, fxtest::MasterValue(1, 3, 0.4, 44100.0));
      } else {
        fx = std::make_unique<AFdnReverb>(ctx, choice == 2 ? 16 : 10, choice == 2 ? 7 : 2, choice == 2 ? 1 : 4);
        fx->SetParam(0, 2.0);
        fx->SetParam(1, 0.0);
      }
      fx->ClearState();
      fxtest::Render(*fx, fxtest::Sine(440.0, 44100.0, 44100, 0.5));
      Signal poisoned(32, bad);
      fxtest::Render(*fx, poisoned);
      const Signal y = fxtest::Render(*fx, fxtest::Sine(440.0, 44100.0, 3 * 44100, 0.5));
      double peak = 0.0;
      for (size_t i = y.size() - 44100; i < y.size(); ++i) {
        ASSERT_TRUE(std::isfinite(y[i])) << choice << " after " << bad;
        peak = std::max(peak, std::fabs(y[i]));
      }
      EXPECT_GT(peak, 1e-3) << choice << " after " << bad;
    }
  }
}

TEST(FdnReverbTest, DelaysStayInsideTheirRings) {
  // Beyond the highest engine rate (192 kHz) the longest predelay and any
  // host value are clamped to the rings.
  EngineContext ctx;
  ctx.ApplyRate(384000.0);
  AFdnReverb rev(ctx, 16, 7, 1);
  rev.SetParam(1, 1e12);
  rev.ClearState();
  EXPECT_EQ(rev.Predelay(), rev.PredelayLine().Length() - 1);
  for (int j = 0; j < 16; ++j) EXPECT_LT(rev.LineDelay(j), rev.Line(j).Length()) << j;
  Signal y = fxtest::Render(rev, fxtest::Sine(440.0, 192000.0, 96000));
  for (double v : y) ASSERT_TRUE(std::isfinite(v));
  rev.SetParam(1, -5.0);
  fxtest::Render(rev, Signal(32, 0.0));
  EXPECT_EQ(rev.Predelay(), 0);
}

TEST(AmbienceTest, StartStateAndSettings) {
  EngineContext ctx;
  Ambience amb(ctx);
  fxtest::Render(amb, Signal(32, 0.0));
  for (int j = 0; j < 4; ++j) EXPECT_EQ(amb.DelayTime(j), Ambience::kLengths[j]) << j;
  amb.SetParam(0, 7.0);
  EXPECT_EQ(amb.Size(), 6.0);
  amb.SetParam(0, 0.5);
  amb.SetParam(2, 0.0);  // no drift
  fxtest::Render(amb, Signal(320, 0.0));
  for (int j = 0; j < 4; ++j) EXPECT_EQ(amb.DelayTime(j), Ambience::kLengths[j] * 0.5) << j;
}

// Size 6 at any rate: the input line's echo comes 6 table lengths later.
// The effect is built at 44.1 kHz, as the engine builds it, and the reset
// sizes its rings for the rate in use.
TEST(AmbienceTest, LargestSizeAtEveryRate) {
  for (double rate : {8000.0, 44100.0, 192000.0}) {
    EngineContext ctx;
    Ambience amb(ctx);
    ctx.ApplyRate(rate);
    amb.SizeForRate();
    amb.ClearState();
    amb.SetParam(0, 6.0);
    amb.SetParam(1, 0.0);
    amb.SetParam(2, 0.0);
    amb.SetParam(3, 1.0);
    fxtest::Settle(amb, 16384);  // the delays glide to their targets
    const double delay = Ambience::kLengths[0] * 6.0 * (rate / 44100.0);
    Signal l, r;
    fxtest::RenderStereo(amb, fxtest::Impulse((int64_t(delay) / 32 + 8) * 32), {}, &l, &r);
    size_t peak = 0;
    for (size_t i = 0; i < l.size(); ++i)
      if (std::fabs(l[i]) > std::fabs(l[peak])) peak = i;
    EXPECT_NEAR(double(peak), delay, 2.0) << rate;
  }
}

TEST(AmbienceTest, WithoutFeedbackTwiceTheDelayedInputs) {
  EngineContext ctx;
  Ambience amb(ctx);
  amb.SetParam(1, 0.0);
  amb.SetParam(3, 1.0);
  fxtest::Settle(amb, 44100);  // the delays glide to their targets
  Signal l, r;
  fxtest::RenderStereo(amb, fxtest::Impulse(16384), {}, &l, &r);
  size_t peak = 0;
  double sum = 0.0;
  for (size_t i = 0; i < l.size(); ++i) {
    if (std::fabs(l[i]) > std::fabs(l[peak])) peak = i;
    sum += l[i];
    ASSERT_EQ(r[i], 0.0) << i;
  }
  EXPECT_NEAR(double(peak), 4297.0, 2.0);
  EXPECT_NEAR(sum, 2.0, 1e-3);  // the low-pass passes DC
  for (size_t i = 0; i + 8 < 4297; ++i) ASSERT_NEAR(l[i], 0.0, 1e-9) << i;
}

}  // namespace
