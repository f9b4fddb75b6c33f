// The pitch shifter: the shifted tone, increments, the semitone clamp, the
// stereo variant's channels, the head phases, a switch on before any block
// ran and the input low-pass as the pitch moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/pitch_shifter.h"
#include "engine/switch_fade.h"

namespace {

using fxtest::Signal;

// One block through the shifter's switch, after `fade.Begin` answered
// `running`: run and faded, or (not running) the input passed on.
void RunOrIdle(SwitchFade& fade, bool running, MVPitchShifter& fx, EngineContext& ctx, const double* x, double* y) {
  if (running) {
    fx.SetChannels(x, y, ctx.Zero(), ctx.Discard());
    fx.RunBlock();
    fade.End(y);
  } else {
    fade.Idle(fx, x);
    std::copy_n(x, DSPShell::kBlock, y);
  }
}

// The heads jump by a whole window; a window of whole periods of the tone
// (50 ms at 440 Hz) keeps the jumps in phase, so the output is one line.
double DominantHz(double coarse) {
  EngineContext ctx;
  MVPitchShifter fx(ctx, false, false);
  fx.SetParam(0, coarse);
  fx.SetParam(2, 50.0);
  const int64_t n = 65536;
  Signal y = fxtest::Render(fx, fxtest::Sine(440.0, 44100.0, 44096 + n));
  fxtest::Spectrum s = fxtest::Analyse(Signal(y.end() - n, y.end()), 44100.0);
  return s.PeakHz(20.0, 5000.0);
}

TEST(PitchShifterTest, OctavesUpAndDown) {
  EXPECT_NEAR(DominantHz(1.0), 880.0, 1.0);
  EXPECT_NEAR(DominantHz(-1.0), 220.0, 1.0);
}

TEST(PitchShifterTest, IncrementsAndClamp) {
  EngineContext ctx;
  MVPitchShifter fx(ctx, false, false);
  // The window placed: a fresh one glides up from nothing, and the heads'
  // steps take a moving window's pace too.
  fx.ClearState();
  fxtest::Render(fx, Signal(64, 0.0));
  for (int k = 0; k < 32; ++k) EXPECT_EQ(fx.Increment(k), 0.0f);
  // The pitch glides there: a second on, it has arrived.
  const Signal second(44096, 0.0);
  fx.SetParam(0, 1.0);
  fx.SetParam(3, 1.0);  // 12 + 1 semitones: clamped to 12
  fxtest::Render(fx, second);
  EXPECT_DOUBLE_EQ(fx.LastRatioComplement(), 1.0 - std::pow(2.0, 12 * 0.083333333333333));
  fx.SetParam(0, -1.0);
  fx.SetParam(3, -1.0);
  fxtest::Render(fx, second);
  EXPECT_DOUBLE_EQ(fx.LastRatioComplement(), 1.0 - std::pow(2.0, -12 * 0.083333333333333));
  // A window set and then taken by a clear (as a restore takes it): the
  // heads' steps follow it from the first block.
  fx.SetParam(2, 50.0);
  fx.ClearState();
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_FLOAT_EQ(fx.Increment(0), float(fx.LastRatioComplement()) / float(50.0 * 0.001 * 44100.0));

  MVPitchShifter left(ctx, false, true), right(ctx, true, true);
  left.SetParam(1, 0.5);
  right.SetParam(0, 0.5);
  EXPECT_EQ(left.Coarse(), 0.0);
  EXPECT_EQ(right.Coarse(), 0.0);
  left.SetParam(0, 0.5);
  right.SetParam(1, -0.25);
  EXPECT_EQ(left.Coarse(), 6.0);
  EXPECT_EQ(right.Coarse(), -3.0);
}

TEST(PitchShifterTest, HeadPhasesStayInRange) {
  // Fresh instances glide their window up from nothing, and a 1 ms window
  // moves a head through many cycles per sample at large ratios.
  for (double window : {10.0, 1.0}) {
    for (bool stereo : {false, true}) {
      EngineContext ctx;
      MVPitchShifter fx(ctx, false, stereo);
      fx.SetParam(2, window);
      fx.SetParam(0, 1.0);
      Signal in = fxtest::Sine(300.0, 44100.0, 32);
      for (int b = 0; b < 200; ++b) {
        Signal y = fxtest::Render(fx, in);
        for (int h = 0; h < (stereo ? 6 : 2); ++h) {
          ASSERT_GE(fx.HeadPhase(h), 0.0);
          ASSERT_LT(fx.HeadPhase(h), 2.0);
        }
        for (int v = 0; v < (stereo ? 3 : 1); ++v) {
          ASSERT_GE(fx.Weight(v), 0.0);
          ASSERT_LE(fx.Weight(v), 1.0);
        }
        for (double s : y) ASSERT_TRUE(std::isfinite(s));
      }
    }
  }
}

// A clear zeroes the ring whenever a block wrote it since the last clear,
// and only then; each check follows a clear.
TEST(PitchShifterTest, ClearZeroesAWrittenRing) {
  EngineContext ctx;
  MVPitchShifter fx(ctx, false, false);
  auto silent = [&] {
    for (double s : fx.Ring())
      if (s != 0.0) return false;
    return true;
  };
  const Signal loud = fxtest::Sine(300.0, 44100.0, 4096);
  fxtest::Render(fx, loud);
  ASSERT_FALSE(silent());
  fx.ClearState();
  EXPECT_TRUE(silent());
  fx.ClearState();  // nothing written since: nothing to do
  EXPECT_TRUE(silent());
  fxtest::Render(fx, loud);  // written again after a clear
  fx.ClearState();
  EXPECT_TRUE(silent());
}

// A window (buffer) asked for is handed over: the shifter hands back to its
// input in the window it has, takes the new one and comes in again. At no
// shift the heads stand still, one at the middle of the window with the
// whole weight; at 100 ms and 96 kHz it reads 9600 samples back, a whole
// sample, where the read's recursion has its pole at -1. Taken with its
// memory left from the old place, the read rang at half the rate for good
// (-44 dBFS above 4 kHz, the tone at -12). A settled window keeps its read.
TEST(PitchShifterTest, WindowHandedOverWithoutRinging) {
  const double rate = 96000.0;
  const int64_t n = int64_t(0.6 * rate) / 32 * 32, at = int64_t(0.3 * rate) / 32 * 32;
  const Signal in = fxtest::Sine(220.0, rate, n, 0.25);
  // Above 4 kHz from the end of the hand-over on, the window moved to 100
  // ms from `from` (or left there).
  auto above4k = [&](double from) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    MVPitchShifter fx(ctx, false, false);
    fx.SetParam(2, from);
    SwitchFade fade;
    Signal out(static_cast<size_t>(n), 0.0);
    for (int64_t b = 0; b < n; b += 32) {
      if (b == at) fx.SetParam(2, 100.0);
      fade.Run(fx, true, in.data() + b, out.data() + b);
    }
    EXPECT_EQ(fx.Window(), 100.0);
    return fxtest::PeakAboveDb(Signal(out.begin() + at + int64_t(0.02 * rate), out.end()), rate, 4000.0);
  };
  const double left = above4k(100.0);
  for (double from : {1.0, 37.0}) EXPECT_LT(above4k(from), left + 3.0) << "from " << from << " ms";
}

// The knobs' pitch glides: the heads' step moves with no step of its own
// from sample to sample, and once there it is bit for bit the step of a
// shifter set there from the start. Stepped at once from -12 to +12
// semitones, the heads went from 1/2 to twice the speed between two
// samples, which bends the waveform at once.
TEST(PitchShifterTest, PitchGlides) {
  for (bool stereo : {false, true}) {
    EngineContext ctx;
    MVPitchShifter fx(ctx, false, stereo), settled(ctx, false, stereo);
    // The window placed, so that the steps move with the pitch alone.
    for (MVPitchShifter* f : {&fx, &settled}) f->SetParam(2, 50.0), f->ClearState();
    fx.SetParam(0, -1.0);
    settled.SetParam(0, 1.0);
    const Signal in = fxtest::Sine(220.0, 44100.0, 32, 0.25);
    for (int b = 0; b < 20; ++b) fxtest::Render(fx, in), fxtest::Render(settled, in);
    const float before = fx.Increment(31);
    fx.SetParam(0, 1.0);
    const float end = settled.Increment(31);
    ASSERT_NE(end, before);
    float last = before, largest = 0.0f;
    for (int b = 0; b < 1000; ++b) {
      fxtest::Render(fx, in), fxtest::Render(settled, in);
      for (int k = 0; k < 32; ++k) {
        largest = std::max(largest, std::fabs(fx.Increment(k) - last));
        last = fx.Increment(k);
      }
    }
    EXPECT_LT(largest, 0.005f * std::fabs(end - before));
    EXPECT_EQ(fx.LastRatioComplement(), settled.LastRatioComplement());
    for (int k = 0; k < 32; ++k) EXPECT_EQ(fx.Increment(k), settled.Increment(k)) << k;
  }
}

// Switched on before any block ran (its input only written while off), a
// shifter starts as one that ran: around the switch no more above 4 kHz
// than it has left on (or below -90 dBFS). Each voice's second head stood
// at the first's place, so its interpolator started at the newest sample
// while it reads a window back: -75 dBFS here at 48 kHz (left on: -104),
// -74 through a slot (left on: -93).
TEST(PitchShifterTest, SwitchedOnBeforeItRanStartsWithoutAClick) {
  constexpr int32_t kBlock = DSPShell::kBlock;
  for (const double rate : {44100.0, 48000.0})
    for (const bool stereo : {false, true}) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      const int64_t blocks = int64_t(0.45 * rate) / kBlock, at = int64_t(0.3 * rate) / kBlock;
      const Signal in = fxtest::Sine(220.0, rate, blocks * kBlock, 0.25);
      Signal out[2];
      for (int32_t run = 0; run < 2; ++run) {
        MVPitchShifter fx(ctx, false, stereo);
        fx.SetParam(4, 1.0);  // wet only; unshifted, a 10 ms window
        SwitchFade fade;
        alignas(64) double y[kBlock];
        for (int64_t b = 0; b < blocks; ++b) {
          const double* x = in.data() + b * kBlock;
          // Left on (run 0), or switched on at `at` (run 1).
          RunOrIdle(fade, fade.Begin(fx, run == 0 || b >= at, x), fx, ctx, x, y);
          out[run].insert(out[run].end(), y, y + kBlock);
        }
      }
      // From 50 ms before the switch to 100 ms after it.
      const auto around = [&](const Signal& x) {
        return fxtest::PeakAboveDb(Signal(x.begin() + (at * kBlock - int64_t(0.05 * rate)), x.end()), rate, 4000.0,
                                   256);
      };
      const double switched = around(out[1]), leftOn = around(out[0]);
      EXPECT_LT(switched, std::max(leftOn + 10.0, -90.0)) << rate << (stereo ? " stereo" : " mono") << ", left on "
                                                         << leftOn;
    }
}

// A window set on another thread can land inside the switch's start: after
// the switch took the window asked while the shifter was off (TakeForm) and
// before it starts the block at the signal (StartAt). The start places the
// heads at the window the switch took, and the one that landed waits for
// the next look, bit for bit as one landing after the start, before the
// run. Placed at the knob read again, the heads started at one window and
// glided to the other.
TEST(PitchShifterTest, WindowLandingInsideTheSwitchOnWaitsForTheNextLook) {
  constexpr int32_t kBlock = DSPShell::kBlock;
  // The other thread's store, replayed just after the switch's take.
  struct LandsAfterTheTake : MVPitchShifter {
    using MVPitchShifter::MVPitchShifter;
    double landing = 0.0;
    void TakeForm() override {
      MVPitchShifter::TakeForm();
      if (landing > 0.0) SetParam(2, landing);
      landing = 0.0;
    }
  };
  for (const double rate : {44100.0, 8000.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    const int64_t blocks = int64_t(0.6 * rate) / kBlock, at = int64_t(0.3 * rate) / kBlock;
    const Signal in = fxtest::Sine(220.0, rate, blocks * kBlock, 0.25);
    // The second window lands after the take (inside), or after the start.
    auto switchedOn = [&](bool inside) {
      LandsAfterTheTake fx(ctx, false, false);
      fx.SetParam(0, -0.5);  // six semitones down
      fx.SetParam(2, 10.0);
      SwitchFade fade;
      Signal out;
      alignas(64) double y[kBlock];
      for (int64_t b = 0; b < blocks; ++b) {
        const double* x = in.data() + b * kBlock;
        if (b == at - 4) fx.SetParam(2, 40.0);  // asked while off
        if (b == at && inside) fx.landing = 80.0;
        const bool on = fade.Begin(fx, b >= at, x);
        if (b == at && !inside) fx.SetParam(2, 80.0);
        RunOrIdle(fade, on, fx, ctx, x, y);
        out.insert(out.end(), y, y + kBlock);
      }
      return out;
    };
    const Signal inside = switchedOn(true), after = switchedOn(false);
    double apart = 0.0;
    for (size_t i = 0; i < inside.size(); ++i) apart = std::max(apart, std::fabs(inside[i] - after[i]));
    EXPECT_EQ(apart, 0.0) << rate;
    if (std::getenv("VT_PRINT_RACE")) {
      const double edge = std::min(4000.0, 0.25 * rate);
      const auto above = [&](const Signal& x) {
        return fxtest::PeakAboveDb(Signal(x.begin() + (at * kBlock - int64_t(0.05 * rate)), x.end()), rate, edge,
                                   int64_t(0.02 * rate));
      };
      std::printf("LANDS IN START %6.0f  inside %7.1f  after %7.1f  apart %.3g\n", rate, above(inside), above(after),
                  apart);
    }
  }
}

// A modulation depth on the window set from 0 to full at once (the depth's
// own 20 ms glide sweeps it nearly as fast): the window, a delay the heads
// read through, moves no faster than their read follows. Swept at the
// target's pace, the heads ran backwards or skipped and the read's
// recursion rang: -45 dBFS above 4 kHz at 44.1 kHz, -36 at 96 kHz (the
// tone at -12); a window moving at the read's pace gives -58 to -72.
TEST(PitchShifterTest, ModulatedWindowMovesWithinTheReadsPace) {
  constexpr int32_t kBlock = DSPShell::kBlock;
  for (const double rate : {8000.0, 44100.0, 96000.0})
    for (const bool stereo : {false, true}) {
      EngineContext ctx;
      ctx.ApplyRate(rate);
      const int64_t n = int64_t(0.6 * rate) / kBlock * kBlock, at = int64_t(0.3 * rate) / kBlock * kBlock;
      const Signal in = fxtest::Sine(220.0, rate, n, 0.25);
      const double source = 0.8;  // 63 ms more window at full depth
      double depth = 0.0;
      MVPitchShifter fx(ctx, false, stereo);
      fx.SetParam(2, 10.0);
      fx.SetParam(4, 1.0);
      fx.SetModDepth(2, &depth);
      fx.SetModSource(2, &source);
      fx.ClearState();
      fxtest::Render(fx, Signal(in.begin(), in.begin() + at));
      depth = 1.0;
      const Signal moved = fxtest::Render(fx, Signal(in.begin() + at, in.end()));
      EXPECT_LT(fxtest::PeakAboveDb(moved, rate, std::min(4000.0, rate / 4.0), 256), -55.0)
          << rate << (stereo ? " stereo" : " mono");
    }
}

// The input low-pass follows the ratio as it glides: pitched from -12 to
// +12 semitones at once, or back, its design moves sample by sample across
// each block, so the input the heads read (the ring) stays a clean tone
// (-62 to -98 dBFS above 4 kHz, or a quarter of the rate at 8 kHz; held
// -95 to -128). Redesigned at each block's start, its steps clicked every
// block: -28 to -46. A fresh shifter's low-pass starts at its design: it
// writes what a cleared one that had stood there writes, bit for bit (it
// glided there from the design of no shift, brighter).
TEST(PitchShifterTest, LowPassFollowsTheRatioWithoutSteps) {
  constexpr int32_t kBlock = DSPShell::kBlock;
  for (const double rate : {8000.0, 44100.0, 96000.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    const int64_t n = int64_t(0.4 * rate) / kBlock * kBlock, at = int64_t(0.2 * rate) / kBlock * kBlock;
    const Signal in = fxtest::Sine(220.0, rate, n, 0.25);
    for (const double from : {-1.0, 1.0}) {
      MVPitchShifter fx(ctx, false, false);
      fx.SetParam(0, from);
      fxtest::Render(fx, Signal(in.begin(), in.begin() + at));
      fx.SetParam(0, -from);
      fxtest::Render(fx, Signal(in.begin() + at, in.end()));
      const Signal written(fx.Ring().begin() + at, fx.Ring().begin() + n);
      const double above = fxtest::PeakAboveDb(written, rate, std::min(4000.0, rate / 4.0), 256);
      EXPECT_LT(above, -55.0) << rate << " from " << from;
    }

    MVPitchShifter fresh(ctx, false, false), cleared(ctx, false, false);
    for (MVPitchShifter* f : {&fresh, &cleared}) f->SetParam(0, 1.0);
    fxtest::Render(cleared, in);
    cleared.ClearState();
    const Signal start(in.begin(), in.begin() + at);
    fxtest::Render(fresh, start), fxtest::Render(cleared, start);
    int64_t differ = 0;
    for (int64_t i = 0; i < at; ++i) differ += fresh.Ring()[size_t(i)] != cleared.Ring()[size_t(i)];
    EXPECT_EQ(differ, 0) << rate;
  }
}

}  // namespace
