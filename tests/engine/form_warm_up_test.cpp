// The phasers' new chains (PHASE's stages, PHASEBP's poles) warm over the
// recent input beside the chain that plays, a few kept blocks a run, before
// the switch hands the output over to them: no one run carries the whole
// warm-up (200 ms of input, which at 192 kHz took longer than a host call
// of 512 frames lasts).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effect_test_util.h"
#include "engine/context.h"
#include "engine/phase_filter.h"
#include "engine/phaser.h"
#include "engine/recent_input.h"
#include "engine/switch_fade.h"

namespace {

constexpr int32_t kBlock = EngineContext::kBlock;

struct Chained {
  std::string name;
  std::function<std::unique_ptr<DSPShell>(EngineContext&)> make;
  int32_t countParam;
  double from, to, other;  // the count's settings: before, after, a third
  int32_t fromStages, toStages, otherStages;
  std::function<int32_t(const DSPShell&)> stages;
};

const std::vector<Chained>& ChainedBlocks() {
  static const std::vector<Chained> blocks = {
      {"PHASE",
       [](EngineContext& ctx) {
         auto p = std::make_unique<PhaserC>(ctx, false);
         for (auto [k, v] : {std::pair{0, 0.5}, {1, 0.5}, {2, 1.0}, {4, 1.0}}) p->SetParam(k, v);
         return p;
       },
       2, 1.0, 8.0, 4.0, 1, 8, 4, [](const DSPShell& b) { return static_cast<const PhaserC&>(b).Stages(); }},
      {"PHASEBP",
       [](EngineContext& ctx) {
         auto p = std::make_unique<PhaseFilter>(ctx, false);
         for (auto [k, v] : {std::pair{0, 0.3}, {1, 0.7}, {3, 0.0}, {4, 1.0}}) p->SetParam(k, v);
         return p;
       },
       3, 0.0, 1.0, 0.5, 3, 7, 5, [](const DSPShell& b) { return static_cast<const PhaseFilter&>(b).Stages(); }},
  };
  return blocks;
}

struct CountSet {
  int32_t block;
  double count;
};

// Runs the block through a switch, on, over a 220 Hz tone for `blocks`
// blocks, the count set as `sets` give; the count it ends with in *stages.
std::vector<double> RunCounts(const Chained& b, double rate, int32_t blocks, const std::vector<CountSet>& sets,
                        int32_t* stages = nullptr) {
  EngineContext ctx;
  ctx.ApplyRate(rate);
  std::unique_ptr<DSPShell> fx = b.make(ctx);
  const fxtest::Signal in = fxtest::Sine(220.0, rate, int64_t(blocks) * kBlock, 0.25);
  std::vector<double> out(in.size());
  SwitchFade fade;
  for (int32_t n = 0; n < blocks; ++n) {
    for (const CountSet& s : sets)
      if (s.block == n) fx->SetParam(b.countParam, s.count);
    const size_t at = size_t(n) * kBlock;
    EXPECT_TRUE(fade.Run(*fx, true, in.data() + at, out.data() + at));
  }
  if (stages) *stages = b.stages(*fx);
  return out;
}

// The first block where a and b differ (the blocks' count if none).
int32_t FirstDifference(const std::vector<double>& a, const std::vector<double>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return int32_t(i / kBlock);
  return int32_t(a.size() / kBlock);
}

// A new count: the old chain plays on, bit for bit, while the new one
// catches up with the 200 ms kept (a run gains kCatchUpBlocksPerRun - 1
// blocks on the input), then the output moves over and the new count
// stands, within 35 ms at every rate: with the fade's 5 ms, within the
// 50 ms a knob's smoother takes. A count asked and dropped again before it was ready never reaches
// the output; one changed on the way to a third starts the third's own
// warm-up there.
TEST(FormWarmUpTest, ANewChainCatchesUpBesideTheOldBeforeItTakesOver) {
  for (const Chained& b : ChainedBlocks())
    for (double rate : {8000.0, 44100.0, 192000.0}) {
      SCOPED_TRACE(b.name + " at " + std::to_string(rate));
      const int32_t kept = int32_t(std::ceil(kChainWarmUpSeconds * rate / kBlock));
      const int32_t share = kCatchUpBlocksPerRun - 1, catchUp = (kept + share - 1) / share;
      const int32_t at = kept + 16, blocks = at + 2 * kept;
      const std::vector<double> still = RunCounts(b, rate, blocks, {});
      int32_t stages = 0;
      const int32_t lag = FirstDifference(still, RunCounts(b, rate, blocks, {{at, b.to}}, &stages)) - at;
      EXPECT_GE(lag, kept / share) << "warmed in fewer runs than its shares allow";
      EXPECT_LE(lag, catchUp + 1) << "waited longer than its catch-up";
      EXPECT_LE(lag * kBlock / rate, 0.035) << "the new count reached the output late";
      EXPECT_EQ(stages, b.toStages);

      EXPECT_EQ(FirstDifference(still, RunCounts(b, rate, blocks, {{at, b.to}, {at + catchUp / 2, b.from}}, &stages)),
                blocks);
      EXPECT_EQ(stages, b.fromStages);

      const int32_t turn = at + catchUp / 2;
      const int32_t turned = FirstDifference(still, RunCounts(b, rate, blocks, {{at, b.to}, {turn, b.other}}, &stages));
      EXPECT_GE(turned - turn, kept / share);
      EXPECT_LE(turned - turn, catchUp + 1);
      EXPECT_EQ(stages, b.otherStages);
    }
}

}  // namespace
