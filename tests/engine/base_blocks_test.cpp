// The engine's base blocks: smoother, delay buffer, DSP base, filters, DC
// blocker, oscillator base, context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/block_smoother.h"
#include "engine/circular_delay_buffer.h"
#include "engine/context.h"
#include "engine/dc_remover.h"
#include "engine/simple_osc.h"
#include "engine/slot_factory.h"
#include "engine/vp_biquad.h"
#include "test_allocator.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

TEST(EngineContextTest, LoadTimeValuesAndReset) {
  EngineContext ctx;
  EXPECT_EQ(ctx.Rate(), 44100.0);
  EXPECT_EQ(ctx.LatencyMs(), 44);
  EXPECT_EQ(ctx.DisplayHoldCount(), 3528);
  EXPECT_EQ(ctx.DelayMemoryLength(), 352800);
  EXPECT_EQ(ctx.RateRatio(), 1.0);
  EXPECT_EQ(*ctx.ZeroModValue(), 0.0);
  EXPECT_EQ(ctx.lfoIncrementLow, 0);
  EXPECT_EQ(ctx.lfoIncrementHigh, 46);
  EXPECT_EQ(ctx.lastSeenRate, -1.0);
  ctx.ApplyRate(44100.0);
  EXPECT_EQ(ctx.DelayMemoryLength(), 353800);
  EXPECT_DOUBLE_EQ(ctx.MinDelay(), 44.1);
  // Every rate from 8 to 192 kHz is the rate itself; the shortest delay is
  // never below one block, and an LFO reaches about 495 Hz at every rate.
  struct Case {
    double host, rate;
    int32_t latencyMs, memory;
    double minDelay;
    int32_t lfoHigh;
  };
  for (const Case& c : {Case{22050.0, 22050.0, 22, 177400, 32.0, 92}, Case{8000.0, 8000.0, 8, 65000, 32.0, 256},
                        Case{192000.0, 192000.0, 192, 1537000, 192.0, 46},
                        Case{384000.0, 192000.0, 192, 1537000, 192.0, 46}, Case{4000.0, 8000.0, 8, 65000, 32.0, 256},
                        Case{std::nan(""), 8000.0, 8, 65000, 32.0, 256}}) {
    ctx.ApplyRate(c.host);
    EXPECT_EQ(ctx.Rate(), c.rate) << c.host;
    EXPECT_EQ(ctx.LatencyMs(), c.latencyMs) << c.host;
    EXPECT_EQ(ctx.DelayMemoryLength(), c.memory) << c.host;
    EXPECT_EQ(ctx.MinDelay(), c.minDelay) << c.host;
    EXPECT_EQ(ctx.lfoIncrementHigh, c.lfoHigh) << c.host;
    EXPECT_DOUBLE_EQ(ctx.RateRatio(), c.rate / 44100.0) << c.host;
  }
}

TEST(EngineContextTest, RandomIsRandsSequencePerInstance) {
  EngineContext a, b;
  std::srand(1);
  for (int i = 0; i < 100; ++i) {
    int expected = std::rand();
    EXPECT_EQ(a.Rand(), expected);
  }
  // b has its own state.
  std::srand(1);
  EXPECT_EQ(b.Rand(), std::rand());
}

TEST(EngineContextTest, FailedAllocationThrows) {
  TestAllocator alloc;
  EngineContext ctx(&alloc);
  alloc.failAfter = 0;
  EXPECT_THROW(ctx.AllocF64(10), std::bad_alloc);
  alloc.failAfter = -1;
  EXPECT_THROW(ctx.AllocF64(int64_t(1) << 40), std::bad_alloc);
  EXPECT_THROW(ctx.AllocF64(0), std::bad_alloc);
}

TEST(BlockSmootherTest, CoefficientClampsAndTables) {
  BlockSmoother s;
  EXPECT_NEAR(s.Coefficient(), std::exp(-kTwoPi / (44100.0 * 0.005)), 1e-15);
  s.SetTimeSeconds(-1.0, 44100.0);  // exponent positive: a above 1
  EXPECT_EQ(s.Coefficient(), 1.0);
  s.SetCoefficient(std::nan(""));
  EXPECT_EQ(s.Coefficient(), 1.0);
  s.SetTimeSeconds(1e-30, 44100.0);
  EXPECT_EQ(s.Coefficient(), 0.0);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(s.PowerTable()[i], 0.0);
    EXPECT_EQ(s.SumTable()[i], 1.0);
  }
  const double* r = s.Ramp(0.75);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(r[i], 0.75);
  s.SetTimeMs(5.0, 44100.0);
  EXPECT_NEAR(s.Coefficient(), std::exp(-kTwoPi / ((5.0 / 32) * 0.001 * 44100.0)), 1e-15);
  s.SetTimeUnscaled(40000.0, 44100.0);
  EXPECT_NEAR(s.Coefficient(), std::exp(-kTwoPi / 40.0), 1e-12);
}

TEST(BlockSmootherTest, RampEqualsSampleBySampleAndFlushes) {
  BlockSmoother s;
  s.SetTimeSeconds(0.001, 44100.0);
  s.rampState = 0.25;
  double y = 0.25, a = s.Coefficient();
  const double* r = s.Ramp(1.0);
  for (int i = 0; i < 32; ++i) {
    y = a * y + (1.0 - a) * 1.0;
    EXPECT_NEAR(r[i], y, 1e-7);
  }
  EXPECT_EQ(s.rampState, r[31]);
  s.rampState = 1e-33;  // far below the guard's last bit
  s.Ramp(0.0);
  EXPECT_EQ(s.rampState, 0.0);
  // Ramping at the state's own value stays there.
  s.rampState = 0.5;
  r = s.Ramp(0.5);
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(r[i], 0.5, 1e-7);
}

// A gain moved once per block: a jump bends in without a corner at its
// start (the slope grows from block to block), arrives exactly, and a
// steady gain stands still, at the rates where a block is long and short.
TEST(BlockGainTest, JumpBendsInAndLands) {
  for (double rate : {8000.0, 44100.0, 192000.0}) {
    BlockGain g;
    g.Next(0.0, rate);
    EXPECT_FALSE(g.Moving());
    std::vector<double> at{0.0};
    for (int b = 0; b < 2000; ++b) {
      g.Next(1.0, rate);
      for (int32_t i = 0; i < BlockGain::kCount; ++i) at.push_back(g.At(i));
    }
    EXPECT_EQ(g.To(), 1.0) << rate;
    EXPECT_FALSE(g.Moving()) << rate;
    // The first block's slope, against the largest: a one-pole's first
    // block is its steepest.
    const double first = at[BlockGain::kCount] - at[0];
    double steepest = 0.0;
    for (size_t b = 0; b + BlockGain::kCount < at.size(); b += BlockGain::kCount)
      steepest = std::max(steepest, at[b + BlockGain::kCount] - at[b]);
    EXPECT_LT(first, 0.9 * steepest) << rate;
    EXPECT_GT(first, 0.0) << rate;
  }
}

// Where two blocks' straight lines meet, the gain bends by the change of
// the move's pace, and a sharp bend clicks. A jump's sharpest bend, its
// start included, times the square of the blocks it takes to go nine
// tenths of the way (a shape's measure, the same at every rate) stays below
// 8: two one-poles, which start every move at their first block's pace,
// gave 12.5 to 15. And the move goes nine tenths of the way no later than
// two one-poles of 5 ms (or three blocks) would: at 8 kHz, with four
// blocks a pole, it took 15 blocks against 13.
TEST(BlockGainTest, AJumpBendsGentlyAndArrivesOnTime) {
  for (double rate : {8000.0, 22050.0, 44100.0, 96000.0, 192000.0}) {
    BlockGain g;
    g.Next(0.25, rate);
    std::vector<double> ends{0.25};
    for (int b = 0; b < 2000; ++b) {
      g.Next(4.0, rate);
      ends.push_back(g.To());
    }
    const double move = 4.0 - 0.25;
    double bend = 0.0, pace = 0.0;
    size_t tenths9 = 0;
    for (size_t b = 1; b < ends.size(); ++b) {
      const double now = ends[b] - ends[b - 1];
      bend = std::max(bend, std::fabs(now - pace) / move);
      pace = now;
      if (tenths9 == 0 && ends[b] - 0.25 >= 0.9 * move) tenths9 = b;
    }
    const double poleBlocks = std::max(BlockGain::kSeconds * rate, 3.0 * BlockGain::kCount) / BlockGain::kCount;
    EXPECT_LT(bend * double(tenths9) * double(tenths9), 8.0) << rate << " Hz: bend " << bend << " in " << tenths9;
    // Two one-poles of poleBlocks go nine tenths of the way in 3.89 of them.
    EXPECT_LE(double(tenths9), std::ceil(3.89 * poleBlocks) + 1.0) << rate;
  }
}

TEST(CircularDelayBufferTest, LengthsWrapAndLimits) {
  EngineContext ctx;
  CircularDelayBuffer d(ctx);
  EXPECT_FALSE(d.Allocated());
  for (auto [n, len] : std::vector<std::pair<int, int>>{{22050, 32768}, {32768, 32768}, {1, 1}, {0, 1}, {200, 256}}) {
    d.AllocateDelay(n);
    EXPECT_EQ(d.Length(), len) << n;
    EXPECT_EQ(d.Mask(), len - 1);
  }
  d.AllocateDelay(64);
  std::vector<double> block(32);
  for (int b = 0; b < 2; ++b) {
    for (int i = 0; i < 32; ++i) block[i] = b * 32 + i + 1;
    d.WriteBlock(block.data(), 32);
  }
  EXPECT_EQ(d.WritePosition(), 0);  // ended exactly at the end of the ring
  const double* p = d.FetchBlock(32, 0);
  EXPECT_EQ(p[0], 33.0);
  p = d.FetchBlock(32, 16);  // straddles the end: samples 17..48
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 17.0 + i);
  p = d.FetchBlock(32, 1000);  // limited to length - 1
  const double* q = d.FetchBlock(32, 63);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], q[i]);
}

TEST(CircularDelayBufferTest, SmoothedReadFloorAndIntegerDelay) {
  EngineContext ctx;
  CircularDelayBuffer d(ctx);
  d.AllocateDelay(1024);
  std::vector<double> block(32, 0.0);
  block[0] = 1.0;
  d.WriteBlock(block.data(), 32);
  // An integer delay reads exactly.
  d.delaySmoother.SetCoefficient(0.0);
  const double* r = d.ReadSmoothed(32, 10.0);
  // Sample i reads ring[i - 10] (i counted from the block start).
  for (int i = 0; i < 32; ++i) EXPECT_NEAR(r[i], i == 10 ? 1.0 : 0.0, 1e-12) << i;
  // A delay of 0 reads at 0.1 ms.
  d.ReadSmoothed(32, 0.0);
  EXPECT_NEAR(d.delaySmoother.rampState, 0.0001 * 44100.0, 1e-12);
}

// A clear skips a ring that nothing wrote since it was zeroed: every clear
// after a write still leaves the whole ring silent, however many came between.
TEST(CircularDelayBufferTest, ClearSilencesEveryWrite) {
  EngineContext ctx;
  CircularDelayBuffer d(ctx);
  d.AllocateDelay(256);
  std::vector<double> block(32, 0.5);
  auto silent = [&] {
    for (double delay = 0; delay < 256; delay += 32) {
      const double* p = d.FetchBlock(32, delay);
      for (int i = 0; i < 32; ++i)
        if (p[i] != 0.0) return false;
    }
    return true;
  };
  for (int round = 0; round < 3; ++round) {
    for (int b = 0; b <= round; ++b) d.WriteBlock(block.data(), 32);
    EXPECT_FALSE(silent());
    d.Clear();
    EXPECT_TRUE(silent()) << round;
    d.Clear();
    EXPECT_TRUE(silent()) << round;
  }
}

TEST(CircularDelayBufferTest, FailedAllocationHoldsNothing) {
  TestAllocator alloc;
  EngineContext ctx(&alloc);
  {
    CircularDelayBuffer d(ctx);
    d.AllocateDelay(100);
    alloc.failAfter = 0;
    EXPECT_THROW(d.AllocateDelay(1000), std::bad_alloc);
    EXPECT_FALSE(d.Allocated());
    alloc.failAfter = -1;
    std::vector<double> block(32, 1.0);
    d.WriteBlock(block.data(), 32);
    d.Clear();
    const double* p = d.FetchBlock(32, 5);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0.0);
  }
  EXPECT_EQ(alloc.allocations.load() - 1, alloc.releases.load());  // the failed one was never held
}

TEST(DspShellTest, BaseRunCopiesChannelOneOnly) {
  EngineContext ctx;
  DSPShell s(ctx, true);
  EXPECT_EQ(s.polarity, -1.0);
  EXPECT_EQ(s.wetAmount.load(), 1.0);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(s.source[k].load(), ctx.ZeroModValue());
  double in[32], out[32] = {}, out2[32];
  for (int i = 0; i < 32; ++i) in[i] = i, out2[i] = -1.0;
  s.SetChannels(in, out, ctx.Zero(), out2);
  s.RunBlock();
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(out[i], i);
    EXPECT_EQ(out2[i], -1.0);
  }
  double depthValue = 0.5, src = 2.0;
  EXPECT_EQ(s.ModTerm(0), 0.0);
  s.SetModDepth(0, &depthValue);
  EXPECT_EQ(s.ModTerm(0), 0.0);  // still the zero source
  s.SetModSource(0, &src);
  EXPECT_EQ(s.ModTerm(0), 1.0);
}

TEST(KvqFilterTest, CheckChangedOneFieldPerCall) {
  EngineContext ctx;
  KVQFilter f(ctx, false);
  EXPECT_EQ(f.Type(), 26);
  f.smoothedCutoff = f.cutoffSeen;
  f.smoothedResonance = f.resonanceSeen;
  f.smoothedGain = f.gainSeen;
  EXPECT_FALSE(f.CheckChanged());
  f.smoothedCutoff = 0.3;
  f.smoothedGain = 0.5;
  EXPECT_TRUE(f.CheckChanged());
  EXPECT_TRUE(f.CheckChanged());
  EXPECT_FALSE(f.CheckChanged());
  f.smoothedResonance = std::nan("");
  EXPECT_TRUE(f.CheckChanged());
  EXPECT_TRUE(f.CheckChanged());  // NaN never equals
}

struct FilterRun {
  EngineContext& ctx;
  VpBiquad f;
  double in[32], out[32];
  FilterRun(EngineContext& c, bool inv, int type, int stages) : ctx(c), f(c, inv, type, stages, 24.0f) {
    f.SetChannels(in, out, c.Zero(), c.Discard());
  }
  // Peak output magnitude over `blocks` blocks of a signal.
  double Run(int blocks, double (*sig)(int)) {
    double peak = 0.0;
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < 32; ++i) in[i] = sig(b * 32 + i);
      f.RunBlock();
      for (int i = 0; i < 32; ++i) peak = std::max(peak, std::fabs(out[i]));
    }
    return peak;
  }
};

double NoiseAt(int n) { return ((uint32_t(n) * 1103515245u + 12345u) >> 8 & 0xffff) / 32768.0 - 1.0; }
double Dc(int) { return 1.0; }

TEST(VpBiquadTest, TypeNoneLeavesOutputAndClampsStages) {
  EngineContext ctx;
  VpBiquad f(ctx, false, 26, 1, 24.0f);
  double in[32] = {1.0}, out[32];
  for (double& o : out) o = 7.0;
  f.SetChannels(in, out, ctx.Zero(), ctx.Discard());
  f.RunBlock();
  for (double o : out) EXPECT_EQ(o, 7.0);
  VpBiquad big(ctx, false, 0, 40, 24.0f);
  EXPECT_EQ(big.Stages(), 12);
  big.SetChannels(in, out, ctx.Zero(), ctx.Discard());
  big.SetSlope(100.0);
  big.RunBlock();
  EXPECT_EQ(big.Stages(), 12);
  big.SetSlope(-5.0);
  big.RunBlock();
  EXPECT_EQ(big.Stages(), 1);
}

TEST(VpBiquadTest, VariableStagesAndForcedCounts) {
  EngineContext ctx;
  FilterRun r(ctx, false, 25, 1);
  for (auto [v, n] : std::vector<std::pair<double, int>>{{0.0, 1}, {0.33, 2}, {0.67, 3}, {1.0, 4}}) {
    r.f.SetParam(1, v);
    r.Run(1, NoiseAt);
    EXPECT_EQ(r.f.Stages(), n) << v;
  }
  FilterRun c(ctx, false, 0, 1);
  c.f.SetType(15);
  c.Run(1, NoiseAt);
  EXPECT_EQ(c.f.Stages(), 2);
  EXPECT_EQ(c.f.Type(), 15);
}

// The top of the cut-off curve (20 kHz) lies above these rates' Nyquist
// frequency.
TEST(VpBiquadTest, EveryTypeBoundedAtLowRates) {
  for (double rate : {32000.0, 8000.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    for (int type : {0, 3, 6, 10, 12, 15, 16, 18, 19, 20, 21, 22, 23, 24, 25}) {
      for (bool inv : {false, true}) {
        FilterRun r(ctx, inv, type, 2);
        r.f.SetParam(0, 1.0);
        r.f.SetParam(1, 0.5);
        if (type == 21) r.f.SetParam(3, 0.25);  // the vowel type starts at gain 4 (96 dB)
        double peak = r.Run(200, NoiseAt);
        EXPECT_TRUE(std::isfinite(peak)) << type << " at " << rate;
        EXPECT_LT(peak, 1e4) << type << " at " << rate;
      }
    }
  }
}

TEST(VpBiquadTest, PolarityPicksTypeTwentyTwoAndOffsetSign) {
  EngineContext ctx;
  FilterRun lp(ctx, false, 22, 1), hp(ctx, true, 22, 1);
  lp.f.SetParam(0, 0.3);
  hp.f.SetParam(0, 0.3);
  lp.Run(200, Dc);
  hp.Run(200, Dc);
  EXPECT_NEAR(lp.out[31], 1.0, 1e-6);
  EXPECT_NEAR(hp.out[31], 0.0, 1e-6);
  lp.f.SetParam(2, 0.5);
  hp.f.SetParam(2, 0.5);
  EXPECT_EQ(lp.f.offset.load(), 0.25);
  EXPECT_EQ(hp.f.offset.load(), -0.25);
}

TEST(VpBiquadTest, VowelControlPicksTheSetsVowels) {
  EngineContext ctx;
  FilterRun r(ctx, false, 21, 2);
  EXPECT_EQ(r.f.Stages(), 3);
  r.Run(1, NoiseAt);
  EXPECT_EQ(ctx.formants[0][0], 270);
  EXPECT_EQ(ctx.formants[1][0], 530);
  EXPECT_EQ(ctx.formants[2][0], 300);
  r.f.SetParam(1, 1.0 / 3.0);  // vowel set 1
  r.Run(1, NoiseAt);
  EXPECT_EQ(ctx.formants[0][1], 1990);
  EXPECT_EQ(ctx.formants[2][2], 2440);
}

TEST(VpBiquadTest, PeakOutputGainCompensation) {
  EngineContext ctx;
  for (auto [gain, expected] : std::vector<std::pair<double, double>>{{1.0, std::pow(10.0, -24.0 / 20.0)}, {0.0, 1.0}}) {
    FilterRun r(ctx, false, 10, 2);
    r.f.SetParam(3, gain);  // 2v - 1: +1 is +24 dB, 0 is -24 dB
    r.f.SetParam(4, 1.0);
    r.f.gainSmoother.SetCoefficient(0.0);
    r.Run(4, NoiseAt);
    EXPECT_NEAR(r.f.OutputGain(), expected, 1e-6);
  }
}

TEST(VpBiquadTest, RejectedDesignKeepsPreviousCoefficients) {
  EngineContext ctx;
  FilterRun r(ctx, false, 23, 1);  // low shelf: gain 0 cannot be designed
  r.f.gainTarget = 1.0;
  r.f.gainSmoother.SetCoefficient(0.0);
  r.Run(4, NoiseAt);
  ASSERT_TRUE(r.f.HasCoefficients());
  r.f.gainTarget = 0.0;
  double peak = r.Run(50, NoiseAt);
  EXPECT_TRUE(std::isfinite(peak));
  EXPECT_TRUE(r.f.HasCoefficients());
}

// A filter left to settle, then moved by any of its controls (none of
// which marks it for a new design), ends where a filter built at the new
// setting is, not where one left at the old setting is: a settled filter
// skips its updates only while nothing moves, with a modulation wired to
// its cut-off or with none.
TEST(VpBiquadTest, SettledFilterFollowsEveryLaterMove) {
  struct Case {
    const char* name;
    int type;
    int param;  // the parameter moved, or -1 for the cut-off's modulation
    double from, to;
  };
  const Case cases[] = {
      {"cut-off", 0, 0, 0.3, 0.6},    {"resonance", 0, 1, 0.3, 0.8},          {"offset", 0, 2, 0.0, 0.4},
      {"peak gain", 10, 3, 0.5, 0.9}, {"cut-off modulation", 0, -1, 0.0, 0.3},
  };
  for (const Case& c : cases) {
    for (auto [glide, wired] : {std::pair{false, true}, {true, true}, {false, false}, {true, false}}) {
      if (!wired && c.param < 0) continue;
      EngineContext ctx;
      const double depth = 1.0;
      double sources[3] = {};  // each filter's modulation source
      FilterRun moved(ctx, false, c.type, 1), stayed(ctx, false, c.type, 1), built(ctx, false, c.type, 1);
      FilterRun* runs[3] = {&moved, &stayed, &built};
      auto set = [&](int k, double v) {
        if (c.param >= 0) {
          runs[k]->f.SetParam(c.param, v);
        } else {
          sources[k] = v;
        }
      };
      for (int k = 0; k < 3; ++k) {
        runs[k]->f.glideCutoff = glide;
        runs[k]->f.SetParam(0, 0.3);
        runs[k]->f.SetParam(1, 0.3);
        if (c.type == 10) runs[k]->f.SetParam(3, 0.5);
        if (wired) {
          runs[k]->f.SetModSource(0, &sources[k]);
          runs[k]->f.SetModDepth(0, &depth);
        }
      }
      // Long enough for the smoothers to stand still to the last bit; the
      // last 400 blocks of each take the same input.
      set(0, c.from);
      set(1, c.from);
      set(2, c.to);
      for (FilterRun* r : runs) r->Run(3000, NoiseAt);
      set(0, c.to);
      for (FilterRun* r : runs) r->Run(400, NoiseAt);
      double toBuilt = 0.0, stayedToBuilt = 0.0;
      for (int i = 0; i < 32; ++i) {
        toBuilt = std::max(toBuilt, std::fabs(moved.out[i] - built.out[i]));
        stayedToBuilt = std::max(stayedToBuilt, std::fabs(stayed.out[i] - built.out[i]));
      }
      EXPECT_GT(stayedToBuilt, 1e-3) << c.name;
      EXPECT_LT(toBuilt, 0.1 * stayedToBuilt) << c.name << (glide ? ", gliding" : "") << (wired ? "" : ", unwired");
    }
  }
}

TEST(VpFixBiquadTest, BandLimitHasUnitDcGain) {
  EngineContext ctx;
  VpFixBiquad f(ctx);
  ASSERT_TRUE(f.Design(12, 15000.0 / 44100.0));
  std::vector<double> block(32, 1.0);
  for (int b = 0; b < 400; ++b) {
    std::fill(block.begin(), block.end(), 1.0);
    f.FilterInPlace(block.data(), 32);
  }
  EXPECT_NEAR(block[31], 1.0, 1e-9);
}

TEST(DcRemoverTest, DecaysAcrossBlocks) {
  EngineContext ctx;
  DCRemover d(ctx);
  double block[32];
  std::fill(block, block + 32, 1.0);
  d.RemoveDc(block);
  EXPECT_EQ(block[0], 1.0);
  EXPECT_NEAR(block[1], 0.9999, 1e-15);
  double last = block[31];
  std::fill(block, block + 32, 0.0);
  d.RemoveDc(block);
  EXPECT_NEAR(block[0], -1.0 + 0.9999 * last, 1e-15);
  d.ClearState();
  EXPECT_EQ(d.previousInput, 0.0);
}

TEST(SimpleOscTest, SetFrequencyAtFixedRate) {
  struct Osc : KVQ_DSPFunctions::SimpleOSC {
    double seen = -1.0;
    void AfterFrequencyChange() override { seen = halfIncrement; }
  } o;
  o.SetFrequency(441.0);
  EXPECT_DOUBLE_EQ(o.phaseIncrement, 0.01);
  EXPECT_DOUBLE_EQ(o.seen, 0.005);
  o.SetFrequency(0.0);
  EXPECT_EQ(o.seen, 0.0);
  EXPECT_EQ(o.sampleRate, 44100.0);
}

TEST(SlotFactoryTest, PairsAndEmptyHandles) {
  EngineContext ctx;
  SlotInstances s = BuildSlotEffect(ctx, 31, 16);
  ASSERT_EQ(s.count, 32);
  EXPECT_EQ(s.items[0]->polarity, 1.0);
  EXPECT_EQ(s.items[1]->polarity, -1.0);
  EXPECT_EQ(static_cast<VpBiquad*>(s.items[2].get())->Type(), 0);
  SlotInstances none = BuildSlotEffect(ctx, 7, 1);
  EXPECT_EQ(none.count, 2);
  EXPECT_EQ(none.items[0], nullptr);
  EXPECT_FALSE(SlotEffectExists(7));
  MasterEffects m = BuildMasterEffects(ctx);
  for (auto& e : m) EXPECT_NE(e, nullptr);
}

}  // namespace
