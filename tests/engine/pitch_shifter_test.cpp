// The pitch shifter: the shifted tone, increments, the semitone clamp, the
// stereo variant's channels and the head phases.
#include <gtest/gtest.h>

#include <cmath>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/pitch_shifter.h"

namespace {

using fxtest::Signal;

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
  fxtest::Render(fx, Signal(64, 0.0));
  for (int k = 0; k < 32; ++k) EXPECT_EQ(fx.Increment(k), 0.0f);
  fx.SetParam(0, 1.0);
  fx.SetParam(3, 1.0);  // 12 + 1 semitones: clamped to 12
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_DOUBLE_EQ(fx.LastRatioComplement(), 1.0 - std::pow(2.0, 12 * 0.083333333333333));
  fx.SetParam(0, -1.0);
  fx.SetParam(3, -1.0);
  fxtest::Render(fx, Signal(32, 0.0));
  EXPECT_DOUBLE_EQ(fx.LastRatioComplement(), 1.0 - std::pow(2.0, -12 * 0.083333333333333));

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

}  // namespace
