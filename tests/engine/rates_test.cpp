// The engine at the host's own rate, from 8 to 192 kHz: echo times, the
// latency, tempo-synced times and filter corners; the main modulator's speed
// and depth, and the times and frequencies that were samples or fractions
// of 44.1 kHz, the same at every rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "effect_test_util.h"
#include "engine/dynamics.h"
#include "engine/fdn_reverb.h"
#include "engine/freq_shifter.h"
#include "engine/lofi.h"
#include "engine/modulators.h"
#include "engine/phase_filter.h"
#include "engine/phaser.h"
#include "engine/vp_biquad.h"
#include "engine_rig.h"

namespace {

constexpr double kRates[] = {8000.0, 22050.0, 44100.0, 88200.0, 176400.0, 192000.0};
constexpr size_t kAt = 12288;  // the impulse, after the line filter's cut-off has settled

size_t PeakIn(const std::vector<double>& v, size_t from, size_t to) {
  size_t peak = from;
  for (size_t i = from; i < to && i < v.size(); ++i)
    if (std::fabs(v[i]) > std::fabs(v[peak])) peak = i;
  return peak;
}

// Line 1 alone, dry path off, its time 300 ms: in seconds, or as half a
// beat at 100 BPM. Each render starts from the reset action's silence.
Stereo Echo(EngineRig& rig, bool synced, double feedback, bool lowpass, size_t n) {
  rig.engine->ResetAndFadeIn();
  rig.Set(synced ? "line1.time.factor=0.5" : "line1.time.factor=1");
  const char* time = synced ? "0.5" : "0.3";
  rig.Set(std::string("line1.time.left=") + time);
  rig.Set(std::string("line1.time.right=") + time);
  rig.Set("line1.feedback=" + std::to_string(feedback));
  rig.Set(lowpass ? "line1.lowpass.on=1" : "line1.lowpass.on=0");
  return rig.Render(Impulse(n, kAt));
}

// The frequency between lo and hi where the response in dB (falling there)
// crosses `level`.
double Crossing(const std::function<double(double)>& db, double level, double lo, double hi) {
  for (int i = 0; i < 24; ++i) {
    const double mid = 0.5 * (lo + hi);
    (db(mid) > level ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

TEST(EngineRatesTest, EchoTimesLatencyAndCornersFollowTheRate) {
  constexpr double kHalfPower = -3.0102999566398121;
  double lowpassCorner44k = 0.0;
  std::vector<double> lowpassCorners;
  for (const double rate : kRates) {
    SCOPED_TRACE(rate);
    const size_t latency = size_t(rate / 1000.0) + 32;
    const size_t step = size_t(std::lround(0.3 * rate));
    const size_t first = kAt + latency + step;
    const size_t window = step / 3;  // where each echo's peak is looked for
    const size_t tail = size_t(0.02 * rate);  // the filters' responses have died away by then

    EngineRig rig(rate);
    rig.host.tempo = 100.0;
    for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.mode=forward"}) rig.Set(s);
    rig.Set("line1.lowpass.cutoff=0.3");  // 300 Hz on the knob's curve, when on

    // Successive echoes 300 ms apart to the sample; the first 300 ms after
    // the input and the latency, within the band-limit's delay.
    const Stereo fed = Echo(rig, false, 0.5, false, first + 2 * step + window);
    EXPECT_EQ(rig.host.latency, int32_t(latency));
    const int64_t onset = Onset(fed.l);
    EXPECT_NEAR(double(onset - int64_t(first)), 0.0, 0.0002 * rate);
    size_t peaks[3];
    for (size_t k = 0; k < 3; ++k) peaks[k] = PeakIn(fed.l, first + k * step - window, first + k * step + window);
    EXPECT_EQ(peaks[1] - peaks[0], step);
    EXPECT_EQ(peaks[2] - peaks[1], step);

    // The same time as half a beat at 100 BPM.
    const Stereo synced = Echo(rig, true, 0.0, false, first + window);
    EXPECT_NEAR(double(Onset(synced.l) - int64_t(first)), 0.0, 0.0002 * rate);
    EXPECT_EQ(PeakIn(synced.l, first - window, first + window), peaks[0]);

    // The echo carries the input band-limit: its -3 dB corner is 15 kHz, or
    // 0.45 of the rate where that is lower.
    const fxtest::Signal plain(fed.l.begin() + long(first), fed.l.begin() + long(first + tail));
    const double band = std::min(15000.0, 0.45 * rate);
    const double passband = fxtest::ResponseDb(plain, rate, 0.3 * band);
    const double bandCorner = Crossing([&](double hz) { return fxtest::ResponseDb(plain, rate, hz) - passband; },
                                       kHalfPower, 0.5 * band, std::min(1.5 * band, 0.5 * rate));
    EXPECT_NEAR(bandCorner / band, 1.0, 0.01);

    // The line's low-pass at 300 Hz: its own response is the filtered echo's
    // over the plain one, and its corner lies where it does at 44.1 kHz.
    const Stereo low = Echo(rig, false, 0.0, true, first + tail);
    const fxtest::Signal filtered(low.l.begin() + long(first), low.l.begin() + long(first + tail));
    const double corner = Crossing(
        [&](double hz) { return fxtest::ResponseDb(filtered, rate, hz) - fxtest::ResponseDb(plain, rate, hz); },
        kHalfPower, 300.0, 1200.0);
    EXPECT_LT(corner, 0.1 * rate);
    if (rate == 44100.0) lowpassCorner44k = corner;
    lowpassCorners.push_back(corner);
  }
  for (size_t r = 0; r < std::size(kRates); ++r) EXPECT_NEAR(lowpassCorners[r] / lowpassCorner44k, 1.0, 0.01) << kRates[r];
}

// The shortest delay is 1 ms, and never less than the block the line reads
// before it writes it: below 32 kHz the shortest echo comes one block late,
// whole, as a longer one does.
TEST(EngineRatesTest, ShortestDelayIsOneBlockAtLowRates) {
  for (double rate : {8000.0, 22050.0}) {
    const size_t at = 4096, latency = size_t(rate / 1000.0) + 32, longer = size_t(0.1 * rate);
    Stereo echoes[2];
    for (int k = 0; k < 2; ++k) {
      EngineRig rig(rate);
      for (const char* s : {"dry=0", "line1.on=1", "line1.input=stereo", "line1.mode=forward", "line1.feedback=0"})
        rig.Set(s);
      rig.Set(k == 0 ? "line1.time.left=0" : "line1.time.left=0.1");
      rig.Set("line1.jump=1");  // no glide from the default time
      echoes[k] = rig.Render(Impulse(at + latency + longer + 512, at));
    }
    for (size_t i = 0; i < 256; ++i)
      ASSERT_NEAR(echoes[0].l[at + latency + 32 + i], echoes[1].l[at + latency + longer + i], 1e-3) << rate << " " << i;
    EXPECT_GT(std::fabs(echoes[0].l[at + latency + 32]), 0.1) << rate;
  }
}

constexpr double kSameRates[] = {44100.0, 96000.0, 192000.0};

// Each value at the three rates agrees with the one at 44.1 kHz within 1 %.
void ExpectSame(const char* what, const double (&v)[3]) {
  for (int r = 1; r < 3; ++r) EXPECT_NEAR(v[r] / v[0], 1.0, 0.01) << what << " at " << kSameRates[r];
}

TEST(EngineRatesTest, MainModulatorSpeedAndDepthAreTheSameAtEveryRate) {
  // Main ModRate 30 % (the default patch): the mean time between upward
  // crossings of output 0, in the chaotic mode (the plug-in's) over some 35
  // of its swings, and in the sine mode.
  for (int32_t wave : {0, 1}) {
    double period[3];
    for (int r = 0; r < 3; ++r) {
      const double rate = kSameRates[r];
      MultiLFO m;
      m.wave = wave;
      m.SetRate(rate);
      m.SetFrequency(30.0 * 0.07 * 32.0 + 0.01);
      const int64_t blocks = int64_t(40.0 * rate / 32.0), settle = int64_t(2.0 * rate / 32.0);
      int64_t first = -1, last = -1, count = 0;
      double previous = 0.0;
      for (int64_t b = 0; b < blocks; ++b) {
        m.Step();
        if (b > settle && previous < 0.0 && m.outputs[0] >= 0.0) {
          if (first < 0) first = b;
          last = b, ++count;
        }
        previous = m.outputs[0];
      }
      ASSERT_GT(count, 20) << wave << " " << rate;
      period[r] = double(last - first) / double(count - 1) * 32.0 / rate;
    }
    ExpectSame(wave == 0 ? "chaotic swing" : "sine period", period);
  }
  // The engine hands the modulator its rate; at 44.1 kHz the step is the
  // increment itself. Its depth swings the delay time by the same time: a
  // standing square (rate 0) at depth 50 moves line 1's left read by 50
  // samples at 44.1 kHz.
  double swing[3];
  for (int r = 0; r < 3; ++r) {
    const double rate = kSameRates[r];
    EngineRig rig(rate);
    for (const char* s : {"setup=default", "dry=0", "line1.time.left=0.1", "line1.time.right=0.1", "mod.wave=square", "mod.rate=0",
                          "mod.depth=50", "line1.mod.depth=1"})
      rig.Set(s);
    rig.Silence(64);
    rig.Set("line1.jump=1");
    rig.Silence(64);
    const MultiLFO& g = rig.engine->GlobalModulator();
    if (rate == 44100.0) {
      EXPECT_EQ(g.BlockIncrement(), g.phaseIncrement);
    } else {
      EXPECT_DOUBLE_EQ(g.BlockIncrement(), g.phaseIncrement * 44100.0 / rate);
    }
    swing[r] = (rig.engine->Delay(0, 0).TapSmoother(0).stepState - 0.1 * rate) / rate;
  }
  EXPECT_NEAR(swing[0] * 44100.0, 50.0, 0.01);
  ExpectSame("main modulator swing", swing);
}

TEST(EngineRatesTest, ReverbModulationAndSmootherTimesAreTheSameAtEveryRate) {
  // The REVERB network's read modulation spans 6 samples at 44.1 kHz.
  double depth[3];
  for (int r = 0; r < 3; ++r) {
    EngineContext ctx;
    ctx.ApplyRate(kSameRates[r]);
    AFdnReverb reverb(ctx, 16, 7, 1);
    reverb.ClearState();
    depth[r] = double(reverb.ModulatedLine(0).depth) / kSameRates[r];
  }
  EXPECT_EQ(depth[0] * 44100.0, 6.0);
  ExpectSame("reverb modulation depth", depth);

  // Blocks built before the rate is known (at 44.1 kHz) and reset at 96 kHz
  // smooth as blocks built at 96 kHz: a slot's frequency shifter (300 ms
  // shift glide) and a line's low-pass (1 ms cut-off smoother).
  EngineRig rig(44100.0);
  rig.Set("line1.post.effect=1");
  rig.host.rate = 96000.0;
  rig.Silence(64);
  EngineContext ctx96;
  ctx96.ApplyRate(96000.0);
  HilbertShifter shifter(ctx96, false);
  VpBiquad lowpass(ctx96, false, 0, 1, 24.0f);
  const DSPShell& built = *rig.engine->GetSlot(8).instances.items[0];
  EXPECT_EQ(built.smootherA.Coefficient(), shifter.smootherA.Coefficient());
  EXPECT_EQ(rig.engine->Delay(0, 0).lowpass.cutoffSmoother.Coefficient(), lowpass.cutoffSmoother.Coefficient());
  EXPECT_EQ(rig.engine->Delay(0, 0).lowpass.gainSmoother.Coefficient(), lowpass.gainSmoother.Coefficient());
}

// The phase of a response at hz (radians, -pi..pi), from its impulse response.
double PhaseAt(const fxtest::Signal& h, double rate, double hz) {
  double re = 0.0, im = 0.0;
  for (size_t n = 0; n < h.size(); ++n) {
    const double w = 2.0 * std::numbers::pi * hz * double(n) / rate;
    re += h[n] * std::cos(w);
    im -= h[n] * std::sin(w);
  }
  return std::atan2(im, re);
}

TEST(EngineRatesTest, HoldsSwellsAndCornersAreTheSameAtEveryRate) {
  double hold[3], notch[3], corner[3], rise[3], swell[3];
  for (int r = 0; r < 3; ++r) {
    const double rate = kSameRates[r];
    EngineContext ctx;
    ctx.ApplyRate(rate);

    // LOFI II at its largest rate reduction holds each sample 100 samples
    // at 44.1 kHz.
    Lofi lofi(ctx);
    lofi.SetParam(2, 1.0);
    const fxtest::Signal held = fxtest::Render(lofi, fxtest::Sine(100.0, rate, int64_t(rate / 10.0) / 32 * 32, 0.5));
    int64_t first = -1, last = -1, changes = 0;
    for (size_t i = 1; i < held.size(); ++i) {
      if (held[i] == held[i - 1]) continue;
      if (first < 0) first = int64_t(i);
      last = int64_t(i), ++changes;
    }
    ASSERT_GT(changes, 10);
    hold[r] = double(last - first) / double(changes - 1) / rate;

    // A one-section phaser (sweep 0.5) notches where its section turns the
    // phase by half a turn: a minimum of the response between 100 Hz and
    // 2 kHz, found by narrowing.
    PhaserC phaser(ctx, false);
    for (auto [k, v] : {std::pair{0, 0.5}, {1, 1.0}, {2, 1.0}}) phaser.SetParam(k, v);
    fxtest::Settle(phaser, int64_t(rate / 2.0) / 32 * 32);
    const fxtest::Signal ph = fxtest::Render(phaser, fxtest::Impulse(int64_t(rate / 4.0) / 32 * 32));
    double lo = 100.0, hi = 2000.0;
    for (int i = 0; i < 50; ++i) {
      const double a = lo + (hi - lo) / 3.0, b = hi - (hi - lo) / 3.0;
      if (fxtest::ResponseDb(ph, rate, a) < fxtest::ResponseDb(ph, rate, b)) {
        hi = b;
      } else {
        lo = a;
      }
    }
    notch[r] = 0.5 * (lo + hi);

    // A one-stage phase filter (an all-pass, half a turn at the lowest
    // frequencies) turns the phase by a quarter turn at its corner.
    PhaseFilter phase(ctx, false);
    phase.SetParam(0, 0.3);
    phase.SetParam(1, 0.0);   // no feedback
    phase.SetParam(3, -1.0);  // one stage
    fxtest::Settle(phase, int64_t(rate / 2.0) / 32 * 32);
    const fxtest::Signal pf = fxtest::Render(phase, fxtest::Impulse(int64_t(rate / 4.0) / 32 * 32));
    corner[r] = Crossing([&](double hz) { return std::fabs(PhaseAt(pf, rate, hz)); }, 0.5 * std::numbers::pi, 1.0,
                         0.25 * rate);

    // The compressor's level detector (as an envelope follower's) rises to
    // 63 % of a steady level in the same time (between blocks, interpolated).
    Compressor comp(ctx, false);
    const fxtest::Signal tone = fxtest::Sine(1000.0, rate, int64_t(rate / 2.0) / 32 * 32, 0.5);
    double out[32];
    std::vector<double> levels;
    for (size_t b = 0; b + 32 <= tone.size(); b += 32) {
      comp.SetChannels(tone.data() + b, out, ctx.Zero(), ctx.Discard());
      comp.RunBlock();
      levels.push_back(comp.level);
    }
    const double target = 0.63 * levels.back();
    size_t k = 0;
    while (levels[k] < target) ++k;
    const double below = k ? levels[k - 1] : 0.0;
    rise[r] = (double(k) + (target - below) / (levels[k] - below)) * 32.0 / rate;

    // The tapped mode's swell: the earliest copy before a tap 300 ms late.
    EngineRig rig(rate);
    for (const char* s : {"setup=default", "dry=0", "line1.feedback=0", "line1.mode=tapped", "line1.taps=1", "line1.taps.time=0.3",
                          "line1.taps.level.depth=1", "line1.taps.swell=1"})
      rig.Set(s);
    rig.Set("line1.jump=1");
    const size_t at = size_t(rate / 10.0);
    const Stereo echo = rig.Render(Impulse(at + size_t(0.35 * rate), at));
    swell[r] = double(Onset(echo.l, 1e-4) - int64_t(at) - rig.host.latency) / rate;
  }
  ExpectSame("LOFI II hold", hold);
  ExpectSame("phaser notch", notch);
  ExpectSame("phase filter corner", corner);
  ExpectSame("level detector rise", rise);
  ExpectSame("swell onset", swell);
}

}  // namespace
