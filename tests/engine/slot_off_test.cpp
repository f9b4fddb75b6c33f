// A slot effect switched off does not run: it takes its input while off at
// the cost of a copy, and its switch on warms it over a bounded stretch of
// that input, not over everything it missed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/comb.h"
#include "engine/context.h"
#include "engine/freq_shifter.h"
#include "engine/phaser.h"
#include "engine/pitch_shifter.h"
#include "engine/switch_fade.h"
#include "engine/vp_biquad.h"

namespace {

constexpr int32_t kBlock = DSPShell::kBlock;

// An effect that counts its blocks.
template <class T>
class Counted : public T {
 public:
  using T::T;
  void RunBlock() override {
    ++runs;
    T::RunBlock();
  }
  int64_t runs = 0;
};

struct SlotOffCase {
  const char* name;
  std::function<std::unique_ptr<DSPShell>(EngineContext&, int64_t*&)> make;
  double p[5];
};

template <class T, class... A>
std::unique_ptr<DSPShell> Make(EngineContext& ctx, int64_t*& runs, A... a) {
  auto e = std::make_unique<Counted<T>>(ctx, a...);
  runs = &e->runs;
  return e;
}

TEST(SlotOffTest, SwitchedOffEffectsDoNotRunAndWarmUpBriefly) {
  const SlotOffCase cases[] = {
      {"phaser", [](EngineContext& c, int64_t*& r) { return Make<PhaserC>(c, r, false); }, {0.5, 1.0, 8, 0.0, 0.9}},
      {"freq shift", [](EngineContext& c, int64_t*& r) { return Make<HilbertShifter>(c, r, false); },
       {0.7, 100, 0.3, 0.1, 1}},
      {"pitch shift", [](EngineContext& c, int64_t*& r) { return Make<MVPitchShifter>(c, r, false, false); },
       {7.0 / 12.0, 0.0, 50, 0.0, 1}},
      {"pitch shift st", [](EngineContext& c, int64_t*& r) { return Make<MVPitchShifter>(c, r, true, true); },
       {1.0, 1.0, 100, 0.0, 1}},
      {"comb", [](EngineContext& c, int64_t*& r) { return Make<Comb>(c, r, false); }, {0.5, 0.5, 0.1, 0.8, 0.0}},
      {"vowel", [](EngineContext& c, int64_t*& r) { return Make<VpBiquad>(c, r, false, 21, 2, 24.0f); },
       {0.5, 0.3, 0.0, 0.5, 1}},
  };
  for (const double rate : {44100.0, 192000.0}) {
    EngineContext ctx;
    ctx.ApplyRate(rate);
    const int64_t second = int64_t(rate) / kBlock;
    std::vector<double> in(size_t(kBlock) * size_t(second));
    uint32_t x = 5;
    for (double& v : in) {
      x = x * 1664525u + 1013904223u;
      v = 0.5 * (double(x >> 8) / 8388608.0 - 1.0);
    }
    for (const SlotOffCase& c : cases) {
      const std::string what = std::string(c.name) + " at " + std::to_string(int(rate));
      int64_t* runs = nullptr;
      std::unique_ptr<DSPShell> e = c.make(ctx, runs);
      for (int32_t k = 0; k < 5; ++k) e->SetParam(k, c.p[k]);
      SwitchFade fade;
      alignas(64) double out[kBlock];
      int64_t b = 0;
      auto block = [&] { return in.data() + size_t(b++ % second) * kBlock; };
      // On, then off: it runs while it hands back to its input.
      for (const bool on : {true, false})
        for (int64_t n = 0; n < second / 4; ++n) {
          const double* at = block();
          if (!fade.Begin(*e, on, at)) break;
          e->SetChannels(at, out, ctx.Zero(), ctx.Discard());
          e->RunBlock();
          fade.End(out);
        }
      ASSERT_FALSE(fade.Live()) << what;
      // Off for a second: its input, and no block run.
      const int64_t before = *runs;
      for (int64_t n = 0; n < second; ++n) fade.Idle(*e, block());
      EXPECT_EQ(*runs, before) << what;
      // On again: at most 50 ms of warm-up before its first block.
      const double* at = block();
      ASSERT_TRUE(fade.Begin(*e, true, at)) << what;
      EXPECT_LE(*runs - before, int64_t(std::ceil(0.05 * rate / kBlock))) << what;
      e->SetChannels(at, out, ctx.Zero(), ctx.Discard());
      e->RunBlock();
      fade.End(out);
      for (double v : out) ASSERT_TRUE(std::isfinite(v)) << what;
    }
  }
}

// A block switched off where it does not run needs no input to note it: a
// switch still handing back stops at once, the block no longer runs, and
// the next switch on starts it at the signal.
TEST(SlotOffTest, AnOffWithoutInputStopsTheHandOverAndTheNextOnStarts) {
  EngineContext ctx;
  ctx.ApplyRate(48000.0);
  Counted<VpBiquad> filter(ctx, false, 0, 1, 24.0f);
  filter.SetParam(0, 0.3);
  SwitchFade fade;
  alignas(64) double in[kBlock], out[kBlock];
  for (double& v : in) v = 0.25;
  for (int32_t n = 0; n < 4; ++n) ASSERT_TRUE(fade.Run(filter, true, in, out));
  ASSERT_TRUE(fade.Run(filter, false, in, out));
  ASSERT_TRUE(fade.Live()) << "handing back";
  fade.NoteOff(filter);
  EXPECT_FALSE(fade.Live());
  const int64_t runs = filter.runs;
  for (double& v : out) v = -7.0;
  EXPECT_FALSE(fade.Run(filter, false, in, out));
  EXPECT_EQ(filter.runs, runs);
  EXPECT_EQ(out[kBlock - 1], -7.0) << "the output is the owner's to fill";
  // On again: started at a steady input, a low-pass passes it as it is.
  ASSERT_TRUE(fade.Run(filter, true, in, out));
  EXPECT_TRUE(fade.Live());
  for (double v : out) EXPECT_NEAR(v, 0.25, 1e-12);
}

// A block whose hand-back ran to its end is told, at the first off without
// input, that it no longer hands back (a block told so keeps its controls,
// and its owner may run it outside the switch); later ones tell it nothing
// new.
TEST(SlotOffTest, AnOffWithoutInputAfterAFinishedHandBackEndsTheBlocksHandBack) {
  struct Told : Counted<VpBiquad> {
    using Counted<VpBiquad>::Counted;
    void HandBack(bool handingBack) override {
      told.push_back(handingBack);
      VpBiquad::HandBack(handingBack);
    }
    std::vector<bool> told;
  };
  EngineContext ctx;
  ctx.ApplyRate(48000.0);
  Told filter(ctx, false, 0, 1, 24.0f);
  SwitchFade fade;
  alignas(64) double in[kBlock], out[kBlock];
  for (double& v : in) v = 0.25;
  ASSERT_TRUE(fade.Run(filter, true, in, out));
  do {
    ASSERT_TRUE(fade.Run(filter, false, in, out));
  } while (fade.Live());
  ASSERT_TRUE(filter.told.back()) << "handing back on its last run";
  filter.told.clear();
  for (int32_t n = 0; n < 3; ++n) fade.NoteOff(filter);
  EXPECT_EQ(filter.told, std::vector<bool>{false});
}

// A hand-over's weights start and end level: a rise from exactly 0 at its
// first sample to exactly 1 from its end on (0 before it begins), a fall to
// exactly 0 at its last sample, each curve moving one way only.
TEST(SlotOffTest, HandOverWeightsRunFromZeroToOne) {
  using Curve = SwitchFade::Curve;
  const int32_t length = 70;  // three blocks, the last one partly
  for (int32_t done = -kBlock; done < length + kBlock; done += kBlock) {
    double w[4][kBlock];
    const Curve curves[4] = {Curve::In, Curve::InAhead, Curve::Out, Curve::OutComplement};
    for (int32_t c = 0; c < 4; ++c) SwitchFade::Weights(curves[c], done, length, w[c]);
    for (int32_t k = 0; k < kBlock; ++k) {
      const int32_t n = done + k;
      SCOPED_TRACE("sample " + std::to_string(n));
      if (n <= 0) {
        EXPECT_EQ(w[0][k], 0.0);
      }
      if (n >= length) {
        EXPECT_EQ(w[0][k], 1.0);
      }
      if (n + 1 >= length) {
        EXPECT_EQ(w[1][k], 1.0);
        EXPECT_EQ(w[2][k], 0.0);
      }
      if (n == 0) {
        EXPECT_LT(w[1][k], 0.001);
        EXPECT_GT(w[2][k], 0.999);
      }
      if (k > 0) {
        EXPECT_GE(w[0][k], w[0][k - 1]);
        EXPECT_EQ(w[1][k - 1], w[0][k]) << "a sample ahead";
        EXPECT_LE(w[2][k], w[2][k - 1]);
      }
      EXPECT_EQ(w[3][k], 1.0 - w[0][k]);
    }
  }
}

// A block that doubles its input.
class Doubler : public DSPShell {
 public:
  using DSPShell::DSPShell;
  void RunBlock() override {
    for (int32_t k = 0; k < kBlock; ++k) output1[k] = 2.0 * input1[k];
  }
};

// A switch back that comes while a hand-over runs (two blocks into it)
// waits for that one to end: the block's share goes on to the far end and
// only then turns, no step larger than a hand-over's own, either way.
TEST(SlotOffTest, ASwitchBackDuringAHandOverWaitsForItsEnd) {
  const double rate = 48000.0;
  EngineContext ctx;
  ctx.ApplyRate(rate);
  const int32_t length = int32_t(rate * SwitchFade::kSeconds);
  // The curve's steepest slope, 3/2 per hand-over, times the step from the
  // input (0.25) to the block's output (0.5).
  const double steepest = 1.5 / length * 0.25;
  alignas(64) double in[kBlock], out[kBlock];
  for (double& v : in) v = 0.25;
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "on, then off" : "off, then on");
    Doubler e(ctx, false);
    SwitchFade fade;
    std::vector<double> heard;
    auto run = [&](bool on) {
      if (!fade.Run(e, on, in, out)) std::copy(in, in + kBlock, out);
      heard.insert(heard.end(), out, out + kBlock);
    };
    for (int32_t n = 0; n < 4; ++n) run(!first);
    const double before = heard.back(), farEnd = first ? 0.5 : 0.25;
    for (int32_t n = 0; n < 2; ++n) run(first);
    for (int32_t n = 0; n < 3 * length / kBlock; ++n) run(!first);
    ASSERT_EQ(before, first ? 0.25 : 0.5);
    size_t reached = heard.size();
    double largest = 0.0;
    for (size_t i = 1; i < heard.size(); ++i) {
      largest = std::max(largest, std::fabs(heard[i] - heard[i - 1]));
      if (heard[i] == farEnd) reached = std::min(reached, i);
    }
    EXPECT_LE(largest, steepest * 1.001);
    EXPECT_LT(reached, heard.size()) << "the first hand-over ran to its end";
    EXPECT_EQ(heard.back(), before) << "and the second one after it";
  }
}

// A block of two forms, each scaling its input by its own gain, whose forms
// run side by side.
class TwoGains : public DSPShell {
 public:
  using DSPShell::DSPShell;
  double asked = 2.0, gain = 2.0, left = 2.0;
  bool FormWaiting() const override { return asked != gain; }
  bool FormsSideBySide() const override { return true; }
  void TakeForm() override { left = gain, gain = asked; }
  void RunBlock() override {
    for (int32_t k = 0; k < kBlock; ++k) {
      output1[k] = gain * input1[k];
      if (leaving1) leaving1[k] = left * input1[k];
    }
  }
};

// A new form of a block whose forms run side by side moves from the old
// form's output to the new one's along the hand-over's curve, the input
// never heard between them; one asked for meanwhile waits for the end, and
// after it the block runs one form.
TEST(SlotOffTest, FormsSideBySideHandOverFromOneOutputToTheOther) {
  const double rate = 48000.0;
  EngineContext ctx;
  ctx.ApplyRate(rate);
  const int32_t length = int32_t(rate * SwitchFade::kSeconds);
  alignas(64) double in[kBlock], out[kBlock];
  for (double& v : in) v = 0.25;
  TwoGains e(ctx, false);
  SwitchFade fade;
  std::vector<double> heard;
  auto run = [&] {
    ASSERT_TRUE(fade.Run(e, true, in, out));
    heard.insert(heard.end(), out, out + kBlock);
  };
  for (int32_t n = 0; n < 3; ++n) run();
  e.asked = -1.0;
  const size_t first = heard.size();
  run();
  e.asked = 3.0;  // during the first hand-over
  const int32_t blocks = (length + kBlock - 1) / kBlock;
  for (int32_t n = 1; n < 2 * blocks + 2; ++n) run();
  // The expected output: from `from` to `to` over `length` samples from `at`.
  auto expect = [&](size_t at, double from, double to) {
    for (int32_t b = 0; b < blocks; ++b) {
      double w[kBlock];
      SwitchFade::Weights(SwitchFade::Curve::In, b * kBlock, length, w);
      for (int32_t k = 0; k < kBlock; ++k) {
        const size_t i = at + size_t(b * kBlock + k);
        ASSERT_DOUBLE_EQ(heard[i], from * 0.25 + w[k] * (to - from) * 0.25) << i - first;
      }
    }
  };
  ASSERT_EQ(heard[first - 1], 0.5);
  expect(first, 2.0, -1.0);
  expect(first + size_t(blocks * kBlock), -1.0, 3.0);
  EXPECT_EQ(heard.back(), 0.75);
  EXPECT_EQ(e.leaving1, nullptr);
}

}  // namespace
