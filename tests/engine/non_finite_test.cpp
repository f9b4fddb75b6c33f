// Stages with memory given a non-finite value: once the signal is finite
// again, so is their output. Kept, an infinity or a NaN in a recursion's
// memory silenced or poisoned the output for good.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine_rig.h"
#include "engine/context.h"
#include "engine/dc_remover.h"
#include "engine/slot_factory.h"
#include "engine/vp_biquad.h"
#include "vector/signal/sequences.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(NonFiniteTest, SlotEffectsRecoverFromANonFiniteInput) {
  struct Case {
    const char* name;
    int32_t id;
    std::vector<std::pair<int32_t, double>> params;
  };
  const Case cases[] = {
      {"low-pass", 31, {{0, 0.3}, {1, 1.0}}},
      {"order-4 high-pass", 30, {{3, 19.0}, {0, 0.2}}},
      {"vowel", 36, {{0, 0.5}}},
      {"comb with feedback", 35, {{0, 0.5}, {1, 1.0}, {3, 1.0}}},
      {"pitch shift", 4, {{0, 0.5}, {2, 20.0}}},
      {"frequency shift with feedback", 1, {{0, 0.7}, {1, 300.0}, {2, 0.8}}},
      {"compressor", 37, {{0, 0.1}, {1, 4.0}}},
  };
  EngineContext ctx;
  ctx.ApplyRate(48000.0);
  for (const Case& c : cases) {
    for (const double bad : {kInf, -kInf, kNan}) {
      EffectHandle fx = MakeSlotEffect(ctx, c.id, false, nullptr);
      ASSERT_TRUE(fx) << c.name;
      for (const auto& [k, v] : c.params) fx->SetParam(k, v);
      fxtest::Signal in = fxtest::Sine(220.0, 48000.0, 48000, 0.5);
      // One block: a finite sample, the bad value, then the signal again.
      for (int32_t i = 4800; i < 4832; i += 3) in[i] = bad;
      const fxtest::Signal y = fxtest::Render(*fx, in);
      // The last half second: finite, and not silent.
      double power = 0.0;
      for (size_t i = 24000; i < y.size(); ++i) {
        ASSERT_TRUE(std::isfinite(y[i])) << c.name << " after " << bad << " at " << i;
        power += y[i] * y[i];
      }
      EXPECT_GT(power / 24000.0, 1e-4) << c.name << " after " << bad;
    }
  }
}

TEST(NonFiniteTest, EveryLineModeRecoversFromANonFiniteInputSample) {
  // The line's fractional reads are recursions (allpass interpolation):
  // one non-finite sample read from the memory once kept every later
  // output non-finite.
  for (const char* mode : {"forward", "reverse", "grain", "tapped"}) {
    for (const double bad : {kInf, kNan}) {
      EngineRig rig(48000.0);
      rig.Set("setup=default");
      rig.Set(std::string("line1.mode=") + mode);
      Stereo in = Noise(48000 * 2, 3, 0.25);
      in.l[4810] = in.r[4810] = bad;
      const Stereo y = rig.Render(in, 256);
      double power = 0.0;
      for (size_t i = 72000; i < y.l.size(); ++i) {
        ASSERT_TRUE(std::isfinite(y.l[i]) && std::isfinite(y.r[i])) << mode << " after " << bad << " at " << i;
        power += y.l[i] * y.l[i];
      }
      EXPECT_GT(power / 24000.0, 1e-4) << mode << " after " << bad;
    }
  }
}

TEST(NonFiniteTest, DcBlockerClearsANonFiniteMemory) {
  EngineContext ctx;
  for (const double bad : {kInf, kNan}) {
    DCRemover single(ctx), left(ctx), right(ctx);
    single.previousOutput = bad;
    left.previousInput = bad;
    right.previousOutput = -bad;
    for (int32_t pass = 0; pass < 2; ++pass) {
      double a[32], l[32], r[32];
      for (int32_t i = 0; i < 32; ++i) a[i] = l[i] = r[i] = 0.25;
      single.RemoveDc(a);
      DCRemover::RemoveDcPair(left, right, l, r);
      // The block that found the bad memory gives it out; the next is
      // finite, and starts from silence.
      if (pass == 1) {
        EXPECT_EQ(a[0], 0.25);
        EXPECT_EQ(l[0], 0.25);
        EXPECT_EQ(r[31], r[31]);
        for (int32_t i = 0; i < 32; ++i) EXPECT_TRUE(std::isfinite(a[i]) && std::isfinite(l[i]) && std::isfinite(r[i]));
      }
    }
  }
}

TEST(NonFiniteTest, InputBandLimitClearsANonFiniteMemory) {
  // A block with one sample `first5` at 5, then a tone; the tone's output.
  EngineContext ctx;
  ctx.ApplyRate(48000.0);
  auto secondBlock = [&](double first5, bool clear, bool firstBlock) {
    VpFixBiquad f(ctx);
    double block[32];
    if (firstBlock) {
      for (int32_t i = 0; i < 32; ++i) block[i] = i == 5 ? first5 : 0.25;
      f.FilterInPlace(block, 32);
      if (clear) f.ClearNonFiniteMemory();
    }
    for (int32_t i = 0; i < 32; ++i) block[i] = std::sin(0.1 * i);
    f.FilterInPlace(block, 32);
    return std::vector<double>(block, block + 32);
  };
  // After a non-finite value the filter starts again from silence.
  const std::vector<double> fromSilence = secondBlock(0.0, false, false);
  for (const double bad : {kInf, -kInf, kNan}) EXPECT_EQ(secondBlock(bad, true, true), fromSilence) << bad;
  // A finite memory is kept: the output is that of the filter left alone.
  EXPECT_EQ(secondBlock(0.25, true, true), secondBlock(0.25, false, true));
}

TEST(NonFiniteTest, InputBandLimitClearsEveryMemoryValueOfItsOrder) {
  // The check covers the memory of whatever order is in place: the lowest
  // order (a single value) and the highest, with the bad value early in
  // the block or at its last sample.
  EngineContext ctx;
  ctx.ApplyRate(48000.0);
  for (const int32_t order : {1, 12}) {
    for (const int32_t at : {5, 31}) {
      auto secondBlock = [&](double bad) {
        VpFixBiquad f(ctx);
        EXPECT_TRUE(f.Design(order, 0.3));
        double block[32];
        if (bad != 0.0) {
          for (int32_t i = 0; i < 32; ++i) block[i] = i == at ? bad : 0.25;
          f.FilterInPlace(block, 32);
          f.ClearNonFiniteMemory();
        }
        for (int32_t i = 0; i < 32; ++i) block[i] = std::sin(0.1 * i);
        f.FilterInPlace(block, 32);
        return std::vector<double>(block, block + 32);
      };
      const std::vector<double> fromSilence = secondBlock(0.0);
      for (const double bad : {kInf, kNan}) EXPECT_EQ(secondBlock(bad), fromSilence) << order << " " << at << " " << bad;
    }
  }
}

TEST(NonFiniteTest, InputBandLimitPairClearsOnlyTheMemoryThatIsNotFinite) {
  // The engine's two band-limits are checked together. Each filter's first
  // block holds `first5` at sample 5 (the rest at `level`), then a tone; the
  // tone's output of each. Only a filter whose memory is not finite starts
  // again from silence; memory near the largest double is finite and kept.
  EngineContext ctx;
  ctx.ApplyRate(48000.0);
  auto tones = [&](const double (&first5)[2], double level, bool check) {
    VpFixBiquad left(ctx), right(ctx);
    EXPECT_TRUE(left.Design(12, 0.3));
    EXPECT_TRUE(right.Design(12, 0.3));
    VpFixBiquad* f[2] = {&left, &right};
    double block[2][32];
    for (int32_t c = 0; c < 2; ++c) {
      for (int32_t i = 0; i < 32; ++i) block[c][i] = i == 5 ? first5[c] : level;
      f[c]->FilterInPlace(block[c], 32);
    }
    if (check) VpFixBiquad::ClearNonFiniteMemories(left, right);
    std::vector<double> out[2];
    for (int32_t c = 0; c < 2; ++c) {
      for (int32_t i = 0; i < 32; ++i) block[c][i] = std::sin(0.1 * i);
      f[c]->FilterInPlace(block[c], 32);
      out[c].assign(block[c], block[c] + 32);
    }
    return std::vector<std::vector<double>>{out[0], out[1]};
  };
  const std::vector<std::vector<double>> fromSilence = tones({0.0, 0.0}, 0.0, false);
  const std::vector<std::vector<double>> kept = tones({0.25, 0.25}, 0.25, false);
  // Memory whose values are all finite while their sum is not.
  const double huge = std::numeric_limits<double>::max() / 32.0;
  const std::vector<std::vector<double>> hugeKept = tones({huge, huge}, huge, false);
  for (const std::vector<double>& out : hugeKept)
    for (const double y : out) ASSERT_TRUE(std::isfinite(y));
  struct Case {
    double left, right, level;
    bool leftCleared, rightCleared;
  };
  const Case cases[] = {
      {kInf, 0.25, 0.25, true, false},
      {0.25, kNan, 0.25, false, true},
      {-kInf, kNan, 0.25, true, true},
      {huge, huge, huge, false, false},
  };
  for (const Case& c : cases) {
    const std::vector<std::vector<double>> out = tones({c.left, c.right}, c.level, true);
    const std::vector<std::vector<double>>& alone = c.level == huge ? hugeKept : kept;
    EXPECT_EQ(out[0], c.leftCleared ? fromSilence[0] : alone[0]) << c.left << " " << c.right;
    EXPECT_EQ(out[1], c.rightCleared ? fromSilence[1] : alone[1]) << c.left << " " << c.right;
  }
}

TEST(NonFiniteTest, SoftLimitBoundsInfinitiesAndClearsNan) {
  // The feedback bus's limit: an infinity at the bound, a NaN 0, finite
  // values as the formula gives them.
  const double x[8] = {kInf, -kInf, kNan, 0.5, 2.0, -4.0, 1.0, -kNan};
  const double want[8] = {1.5, -1.5, 0.0, 0.5, 1.0 + 0.5 * (2.0 - 1.0) / 2.0, -1.0 - 0.5 * (-4.0 + 1.0) / -4.0, 1.0, 0.0};
  const double z[8] = {};
  double limit[8], y[8];
  ASSERT_EQ(vpSoftLimitMixF64(x, z, limit, y, 8, 1.0, 0.0), 0);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(limit[i], want[i]) << i;
}

}  // namespace
