// The phaser's mix, stage clamp and sweep floor, its notches at every rate,
// and a stage count handed over wherever in a block it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/phaser.h"
#include "engine/switch_fade.h"
#include "slot_arrival.h"

namespace {

using fxtest::Signal;

TEST(PhaserTest, MixStagesAndSweepFloor) {
  EngineContext ctx;
  PhaserC fx(ctx, false);
  fx.SetParam(0, 0.7);
  fx.SetParam(2, 4.0);
  fx.SetParam(1, 0.0);
  Signal in = fxtest::Sine(700.0, 44100.0, 4096);
  Signal y = fxtest::Render(fx, in);
  for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(y[i], in[i]) << i;
  // Mix 1: wet and dry 0.5 each, times 1.5. The allpass chain passes DC
  // unchanged, so a settled DC input comes out 1.5 times as large.
  fx.SetParam(1, 1.0);
  EXPECT_EQ(fx.WetHalf(), 0.5);
  EXPECT_EQ(fx.DryGain(), 0.5);
  y = fxtest::Render(fx, Signal(44100, 0.25));
  EXPECT_NEAR(y.back(), 0.375, 1e-9);

  for (auto [v, n] : {std::pair{0.0, 1}, {-5.0, 1}, {9.0, 8}, {1e12, 8}, {3.9, 3}}) {
    fx.SetParam(2, v);
    EXPECT_EQ(fx.Stages(), n) << v;
  }
  fx.SetParam(0, 0.0);
  fx.SetParam(3, -1.0);  // far below: held at 0.6
  fxtest::Render(fx, Signal(22048, 0.0));  // once the knobs' glide has ended
  EXPECT_EQ(fx.SweepTarget(), 0.6);
  PhaserC fresh(ctx, true);
  EXPECT_EQ(fresh.SweepBase(), 0.6);
  fresh.SetParam(4, 1.0);
  EXPECT_NEAR(fresh.FeedbackAmount(), 0.95, 1e-15);
}

// The sections are placed for 44.1 kHz; at other rates the notches of a
// settled phaser (mix 1, no feedback) below 9 kHz stay within 4 % of their
// hertz there (the sections' phase curves are not quite the same shape in
// hertz at every rate).
TEST(PhaserTest, NotchesAtEveryRate) {
  for (auto [frequency, stages] : {std::pair{0.3, 4.0}, {0.6, 6.0}, {0.9, 8.0}}) {
    SCOPED_TRACE(frequency);
    fxtest::ExpectExtremaKeepTheirHertz(
        [&, frequency = frequency, stages = stages](double rate) {
          EngineContext ctx;
          ctx.ApplyRate(rate);
          PhaserC fx(ctx, false);
          for (auto [k, v] : {std::pair{0, frequency}, {1, 1.0}, {2, stages}}) fx.SetParam(k, v);
          return fxtest::SettledExtremaHz(fx, rate, 20.0, 9000.0, false, 12.0);
        },
        2, 0.04);
  }
}

// A stage count set on another thread can land after the switch that runs
// the phaser looked for a new form and before the run: it waits for the
// next look and is handed over from chain to chain as one that came before
// it. What the move adds above 4 kHz stays near the unmoved renders' (taken
// at once by the run, the chain's sections jumped: -20 dBFS against -124).
TEST(PhaserTest, StageCountLandingMidBlockIsHandedOver) {
  const double rate = 44100.0;
  const int64_t n = int64_t(0.6 * rate) / 32 * 32, at = int64_t(0.3 * rate) / 32 * 32;
  const Signal in = fxtest::Sine(220.0, rate, n, 0.25);
  // Above 4 kHz from 50 ms before the move on; the count set before the
  // switch looks or between its look and the run.
  auto above4k = [&](double from, double to, bool betweenLookAndRun) {
    EngineContext ctx;
    PhaserC fx(ctx, false);
    fx.SetParam(0, 0.5);
    fx.SetParam(1, 1.0);
    fx.SetParam(4, 0.7);
    fx.SetParam(2, from);
    SwitchFade fade;
    Signal out(static_cast<size_t>(n), 0.0);
    for (int64_t b = 0; b < n; b += 32) {
      if (b == at && !betweenLookAndRun) fx.SetParam(2, to);
      EXPECT_TRUE(fade.Begin(fx, true, in.data() + b));
      if (b == at && betweenLookAndRun) fx.SetParam(2, to);
      fx.SetChannels(in.data() + b, out.data() + b, ctx.Zero(), ctx.Discard());
      fx.RunBlock();
      fade.End(out.data() + b);
    }
    return fxtest::PeakAboveDb(Signal(out.begin() + at - int64_t(0.05 * rate), out.end()), rate, 4000.0, 512);
  };
  for (auto [from, to] : {std::pair{2.0, 8.0}, std::pair{8.0, 2.0}}) {
    const double unmoved = std::max(above4k(from, from, false), above4k(to, to, false));
    for (bool between : {false, true}) {
      const double moved = above4k(from, to, between);
      EXPECT_TRUE(moved < unmoved + 10.0 || moved < -70.0)
          << from << " to " << to << (between ? ", mid-block" : "") << ": " << moved << " dBFS, unmoved " << unmoved;
    }
  }
}

}  // namespace

namespace {

// A phaser with the settings every case here uses.
void SetTestSettings(PhaserC& fx) {
  for (auto [k, v] : {std::pair{0, 0.4}, {1, 1.0}, {2, 6.0}, {4, 0.8}}) fx.SetParam(k, v);
}

}  // namespace

// A host's reset (a clear) or a rate change (a clear at the new rate)
// leaves a phaser that renders as one just built with the same settings,
// bit for bit: its chains' memory, the chain a new stage count warms beside
// them and the input kept for that warm-up are dropped. The chains rang on
// with what came before (their feedback at 0.95 of the input's), and a
// warm-up under way at the clear went on over the input kept before it.
TEST(PhaserTest, AClearedPhaserRendersAsAFreshOne) {
  for (double next : {44100.0, 48000.0}) {
    EngineContext ctx;
    PhaserC played(ctx, false);
    SetTestSettings(played);
    fxtest::Render(played, fxtest::Sine(300.0, 44100.0, 8192, 0.5));
    // A new stage count warming beside the chain that plays, as a
    // cross-fader asks it to.
    played.SetParam(2, 3.0);
    for (int32_t k = 0; k < 4; ++k) {
      played.WarmForm();
      fxtest::Render(played, fxtest::Sine(300.0, 44100.0, 32, 0.5));
    }
    ctx.ApplyRate(next);
    played.ClearState();
    played.FollowRate();

    EngineContext freshCtx;
    freshCtx.ApplyRate(next);
    PhaserC fresh(freshCtx, false);
    fresh.FollowRate();
    SetTestSettings(fresh);
    fresh.SetParam(2, 3.0);
    const Signal in = fxtest::Sine(500.0, next, 4096, 0.5);
    const Signal a = fxtest::Render(played, in), b = fxtest::Render(fresh, in);
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i << " at " << next;
  }
  // Switched off across a rate change: the input it kept before the change
  // is dropped, and its switch on warms over what it kept since, as a
  // fresh one does. It warmed over both, the older input as if at the new
  // rate.
  EngineContext ctx, freshCtx;
  freshCtx.ApplyRate(48000.0);
  PhaserC off(ctx, false), fresh(freshCtx, false);
  for (PhaserC* fx : {&off, &fresh}) SetTestSettings(*fx);
  alignas(64) double aside[32];
  const Signal before = fxtest::Sine(300.0, 44100.0, 2048, 0.5), after = fxtest::Sine(300.0, 48000.0, 256, 0.5);
  for (size_t at = 0; at < before.size(); at += 32) off.Idle(before.data() + at, aside);
  ctx.ApplyRate(48000.0);
  off.ClearState();
  off.FollowRate();
  fresh.FollowRate();
  for (PhaserC* fx : {&off, &fresh}) {
    for (size_t at = 0; at < after.size(); at += 32) fx->Idle(after.data() + at, aside);
    fx->ClearState();
    fx->StartAt(after.data() + after.size() - 32);
  }
  const Signal in = fxtest::Sine(500.0, 48000.0, 1024, 0.5);
  const Signal a = fxtest::Render(off, in), b = fxtest::Render(fresh, in);
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i << " switched on";
}

// Below 44.1 kHz the sections at the top of the sweep do not fit under the
// rate's Nyquist frequency. Held there, a section's pole sat on z = -1,
// which its zero hid only while the coefficients stood: the sweep's first
// approach or a move rang there and never died away. A phaser settled at
// the top at 8 kHz holds nothing above a quarter of the rate (the ring was
// -49 dBFS), and a move of the sweep or the offset with the feedback high
// adds no more above 2 kHz at 8 and 22.05 kHz than the same move does at
// 44.1 kHz (at 8 kHz it was -36 dBFS, against -52 at 44.1 kHz).
TEST(PhaserTest, SweptToTheTopOfALowRateRingsNoMoreThanAt441) {
  // Above 2 kHz from 0.15 s on: the knob `knob` moved from `a` to `b` at
  // 0.3 s while a 220 Hz tone plays, the feedback at 90 %.
  auto render = [](double rate, int32_t knob, double a, double b) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    PhaserC fx(ctx, false);
    fx.FollowRate();
    for (auto [k, v] : {std::pair{0, 0.5}, {1, 0.5}, {2, 5.0}, {3, 0.0}, {4, 0.9}}) fx.SetParam(k, v);
    fx.SetParam(knob, a);
    const int64_t half = int64_t(0.3 * rate) / 32 * 32;
    const Signal tone = fxtest::Sine(220.0, rate, 2 * half, 0.25);
    Signal y = fxtest::Render(fx, Signal(tone.begin(), tone.begin() + half));
    fx.SetParam(knob, b);
    const Signal moved = fxtest::Render(fx, Signal(tone.begin() + half, tone.end()));
    y.insert(y.end(), moved.begin(), moved.end());
    return fxtest::PeakAboveDb(Signal(y.begin() + half / 2, y.end()), rate, 2000.0, 256);
  };
  for (auto [knob, low, high] : {std::tuple{0, 0.0, 1.0}, {3, -1.0, 1.0}}) {
    EXPECT_LT(render(8000.0, knob, high, high), -80.0) << "knob " << knob << " held at the top";
    // The louder of the move up and the move down.
    auto moves = [&, knob = knob, low = low, high = high](double rate) {
      return std::max(render(rate, knob, low, high), render(rate, knob, high, low));
    };
    const double at441 = moves(44100.0);
    for (double rate : {8000.0, 22050.0})
      EXPECT_LE(moves(rate), at441) << "knob " << knob << " at " << rate << " (at 44.1 kHz " << at441 << ")";
  }
}

// The phasers' knobs that glide or move on their own paths (PHASE's sweep,
// mix and feedback, PHASEBP's feedback) and the depths of those that are
// modulated (PHASE's sweep and mix, PHASEBP's feedback), moved end to end
// in a slot before a 50 ms line with the other knobs where a pick sets them
// (PHASE: one stage, feedback 50 %; PHASEBP: three stages, no feedback):
// the tone comes nine tenths of the way to the render left at the far end
// within the 50 ms of a block's slower smoother after the line, at 44.1
// and 96 kHz. At the glides' own pace a sweep falling to the bottom took
// 70 to 72 ms, a mix rising 58, PHASE's feedback falling 60, PHASEBP's
// rising 64 to 66 and its depth rising 74 to 76.
TEST(PhaserTest, MovedKnobsAndDepthsArriveOnTime) {
  struct Case {
    int32_t id, knob;
    bool depth;
  };
  auto pick = [](int32_t id, int32_t k) {
    const double phase[5] = {0.5, 1.0, 0.0, 0.5, 0.5}, bandPass[5] = {0.5, 0.0, 0.5, 0.0, 1.0};
    return id == 3 ? phase[k] : bandPass[k];
  };
  for (const Case c : {Case{3, 0, false}, Case{3, 1, false}, Case{3, 4, false}, Case{3, 0, true}, Case{3, 1, true},
                       Case{34, 1, false}, Case{34, 1, true}})
    for (double rate : {44100.0, 96000.0})
      for (const bool up : {true, false}) {
        const std::string slot = "line1.pre", mod = slot + ".param" + std::to_string(c.knob + 1) + ".mod";
        std::vector<std::string> setup = {"lfo1.on=1", "lfo1.wave=sine", "lfo1.rate=3", "lfo1.depth=0.5",
                                          slot + ".effect=" + std::to_string(c.id), slot + ".on=1"};
        const double low = c.depth ? -1.0 : 0.0, high = 1.0;
        for (int32_t k = 0; k < 5; ++k)
          setup.push_back(SlotKnob(slot, c.id, k, k == c.knob && !c.depth ? (up ? low : high) : pick(c.id, k)));
        if (c.depth) setup.insert(setup.end(), {mod + ".source=lfo1", mod + ".depth=" + std::to_string(up ? low : high)});
        const std::string move = c.depth ? mod + ".depth=" + std::to_string(up ? high : low)
                                         : SlotKnob(slot, c.id, c.knob, up ? high : low);
        const double ms = ArrivalMs(rate, setup, move);
        EXPECT_GE(ms, 0.0);
        EXPECT_LT(ms, 50.0) << "effect " << c.id << " knob " << c.knob + 1 << (c.depth ? " depth" : "")
                            << (up ? " up" : " down") << " at " << rate;
      }
}
