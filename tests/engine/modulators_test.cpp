// The modulators: LFO table reading, sample-and-hold, loop, latch and
// trigger; the logic operations; the global modulator's waves and chaotic
// output; and the order the engine runs the units in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <vector>

#include "engine/context.h"
#include "engine/modulators.h"
#include "engine_rig.h"

namespace {

constexpr double kRate = 44100.0;
// 8 table entries a sample: 4096 x rate / 44100 = 8 exactly.
constexpr double kEightEntries = 44100.0 / 512.0;

std::vector<double> Ramp() {
  std::vector<double> t(LfoUnit::kTable);
  for (int32_t k = 0; k < LfoUnit::kTable; ++k) t[size_t(k)] = double(k) / LfoUnit::kTable - 0.5;
  return t;
}

TEST(ModulatorsTest, LfoReadsItsTable) {
  const std::vector<double> tab = Ramp();
  struct Case {
    const char* what;
    std::function<void(LfoUnit&)> set;
    std::function<double(int32_t)> expected;  // sample i of the first block
  };
  auto at = [&](int32_t k) { return tab[size_t(k & 4095)]; };
  const Case cases[] = {
      {"depth, offset, final scale", [](LfoUnit& l) { l.depth = 0.5, l.offset = 0.1, l.finalScale = 2.0; },
       [&](int32_t i) { return 2.0 * (at(8 * (i + 1)) * 0.5 + 0.1); }},
      {"phase offset", [](LfoUnit& l) { l.SetPhaseOffset(100); }, [&](int32_t i) { return at(8 * (i + 1) + 100); }},
      {"reverse", [](LfoUnit& l) { l.reverse = 1; }, [&](int32_t i) { return at(4095 - 8 * (i + 1)); }},
      {"table scale", [](LfoUnit& l) { l.tableScale = 4.0; },
       [&](int32_t i) { return std::clamp(4.0 * at(8 * (i + 1)), -1.0, 1.0); }},
      {"loop at the end", [](LfoUnit& l) { l.phase = 4096.0 - 20.0; },
       [&](int32_t i) { return at(i < 2 ? 4084 + 8 * i : 8 * (i + 1) - 20); }},
      {"no loop: the last entry", [](LfoUnit& l) { l.phase = 4096.0 - 20.0, l.loop = 0; },
       [&](int32_t i) { return at(i < 2 ? 4084 + 8 * i : 4095); }},
      {"glide", [](LfoUnit& l) { l.glide = 0.5, l.phase = 3072.0, l.rate = 0.0; },
       [&](int32_t i) { return at(3072) * (1.0 - std::pow(0.5, i + 1)); }},
  };
  for (const Case& c : cases) {
    EngineContext ctx;
    LfoUnit lfo(ctx);
    lfo.table = tab.data();
    lfo.rate = kEightEntries;
    c.set(lfo);
    lfo.Step(ModClock{});
    for (int32_t i = 0; i < 32; ++i) ASSERT_NEAR(lfo.outputBlock[i], c.expected(i), 1e-12) << c.what << " " << i;
    EXPECT_EQ(lfo.value, lfo.outputBlock[0]) << c.what;
  }
}

TEST(ModulatorsTest, LfoTriggerLatchAndSampleAndHold) {
  const std::vector<double> tab = Ramp();
  EngineContext ctx;
  uint8_t trigger = 0;
  LfoUnit lfo(ctx);
  lfo.table = tab.data();
  lfo.rate = kEightEntries;
  lfo.trigger = &trigger;
  lfo.Step(ModClock{});
  // A trigger restarts the table at the block's first sample, once.
  trigger = 1;
  lfo.Step(ModClock{});
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(lfo.outputBlock[i], tab[size_t(8 * i)]) << i;
  // Latched, the trigger is not taken.
  lfo.latch = 1;
  lfo.Step(ModClock{});
  EXPECT_EQ(lfo.outputBlock[0], tab[8 * 32]);

  // Sample-and-hold: a new random value at each wrap of the table (every
  // 4096 / 46 samples at the top speed) and only there.
  EngineContext ctx2;
  LfoUnit hold(ctx2);
  hold.table = tab.data();
  hold.rate = 500.0;
  hold.sampleHold = 1;
  hold.depth = 0.5, hold.offset = 0.25;
  std::vector<double> y;
  for (int b = 0; b < 40; ++b) {
    hold.Step(ModClock{});
    y.insert(y.end(), hold.outputBlock, hold.outputBlock + 32);
  }
  EXPECT_EQ(hold.increment, 46.0);
  double phase = 0.0;
  for (size_t i = 0; i < y.size(); ++i) {
    phase += 46.0;
    const bool wrap = phase >= 4096.0;
    if (wrap) phase -= 4096.0;
    if (i > 0) {
      EXPECT_EQ(y[i] != y[i - 1], wrap) << i;
    }
    EXPECT_GE(y[i], -0.25);
    EXPECT_LE(y[i], 0.75);
  }
}

TEST(ModulatorsTest, LogicOperations) {
  // Source 2 enters with depth 2: S1 = {0.5, -0.3, 0.2, 0}, S2 = {0.2, 0.4, -0.6, 0}.
  double a[32], b[32];
  const double s1[4] = {0.5, -0.3, 0.2, 0.0}, s2[4] = {0.1, 0.2, -0.3, 0.0};
  for (int32_t i = 0; i < 32; ++i) a[i] = s1[i % 4], b[i] = s2[i % 4];
  const double expected[9][4] = {
      {0.7, 0.1, -0.4, 0.0},    // ADD
      {0.1, -0.12, -0.12, 0.0},  // MULTIPLY
      {0.2, -0.3, 0.2, 0.0},    // MIN: sign of S1, smaller magnitude
      {0.5, -0.4, 0.6, 0.0},    // MAX
      {0.2, -0.3, -0.6, 0.0},   // ABS MIN: min(S1, S2)
      {0.5, 0.4, 0.2, 0.0},     // ABS MAX
      {0.5, 0.0, 0.0, 0.0},     // GATE: S1 unless |S2| > |S1|
      {1.0, 0.0, 1.0, 0.0},     // HIGHER
      {0.0, 1.0, 0.0, 0.0},     // LOWER
  };
  for (int32_t op = 0; op < 9; ++op) {
    LogicUnit u;
    u.source1 = a;
    u.source2 = b;
    u.depth2 = 2.0;
    u.op = op;
    u.Step();
    for (int32_t i = 0; i < 32; ++i) ASSERT_NEAR(u.work[i], expected[op][i % 4], 1e-12) << op << " " << i;
  }
  // Output depth, its modulation and the limit.
  LogicUnit u;
  u.source1 = a;
  u.outputDepth = 0.5;
  u.depthMod = b;
  u.depthModDepth = 10.0;
  u.Step();
  for (int32_t i = 0; i < 4; ++i) EXPECT_NEAR(u.work[i], std::clamp(s1[i] * (s2[i] * 10.0 + 0.5), -1.0, 1.0), 1e-12);
}

TEST(ModulatorsTest, LogicWithoutSmoothingCarriesAnInfiniteValueAsTheRecurrenceDoes) {
  // y = 0 y + x: an infinite input comes out limited, and from the next
  // sample on 0 x inf leaves no number, in this block and the next.
  double a[32];
  std::fill(a, a + 32, 2.0);
  a[3] = INFINITY;
  LogicUnit u;
  u.source1 = a;
  u.Step();
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(u.work[i], 1.0) << i;
  for (int32_t i = 4; i < 32; ++i) EXPECT_TRUE(std::isnan(u.work[i])) << i;
  a[3] = 2.0;
  u.Step();
  for (int32_t i = 0; i < 32; ++i) EXPECT_TRUE(std::isnan(u.work[i])) << i;
}

TEST(ModulatorsTest, GlobalModulatorWaves) {
  struct Case {
    int32_t wave;
    std::function<double(double)> w;
  };
  const Case cases[] = {
      {1, [](double p) { return std::sin(std::numbers::pi * p); }},
      {2, [](double p) { return p; }},
      {3, [](double p) { return -p; }},
      {4, [](double p) { return p >= 0.0 ? 1.0 : -1.0; }},
      {5, [](double p) { return 1.0 - std::fabs(2.0 * p); }},
  };
  for (const Case& c : cases) {
    MultiLFO m;
    m.SetFrequency(0.25 * 44100.0);  // the oscillator keeps 44100 Hz: 0.25 a block
    m.wave = c.wave;
    m.offset = 0.2;
    m.depth = 0.5;
    double phase = 0.0;
    for (int n = 0; n < 12; ++n) {
      m.Step();
      phase = phase >= 1.0 ? phase - 2.0 : phase + 0.25;
      ASSERT_NEAR(m.lfoPhase, phase, 1e-12) << c.wave << " " << n;
      ASSERT_NEAR(m.outputs[0], (c.w(phase) + 0.2) * 0.5, 1e-12) << c.wave << " " << n;
      EXPECT_EQ(m.outputs[1], m.outputs[0]);
    }
  }

  // Chaotic: Euler steps of the attractor from (0, 1, 1); dt = min(2.9 x
  // increment, 0.08); outputs 2 and 3 are the negatives.
  MultiLFO m;
  m.SetFrequency(0.01 * 44100.0);
  EXPECT_NEAR(m.dt, 0.029, 1e-15);
  double x = 0.0, y = 1.0, z = 1.0;
  for (int n = 0; n < 3; ++n) {
    m.Step();
    const double dt = m.dt;
    const double x1 = x - (y + z) * dt, y1 = y + dt * (x + 0.15 * y), z1 = z + dt * (0.2 + (x - 10.0) * z);
    x = x1, y = y1, z = z1;
    EXPECT_NEAR(m.outputs[0], x * 0.05107000097632408, 1e-12) << n;
    EXPECT_NEAR(m.outputs[1], y * 0.06790000200271606, 1e-12) << n;
    EXPECT_EQ(m.outputs[2], -m.outputs[0]);
    EXPECT_EQ(m.outputs[3], -m.outputs[1]);
  }
}

TEST(ModulatorsTest, GatesRunBeforeTheLfosOfTheSameBlock) {
  // Gate 2 alternates steps 0 and 1 (16 steps a beat); its level flag
  // restarts LFO 1 in the block it rises, although LFO 1 is unit 1 and the
  // gate unit 2: all gates run before all LFOs.
  EngineRig rig;
  for (const char* s : {"gate2.on=1", "gate2.length=2", "gate2.step.1=0", "gate2.step.2=1", "gate2.rate=16",
                        "gate2.clock=SYNC", "lfo1.on=1", "lfo1.wave=SINE", "lfo1.rate=1", "lfo1.trigger=GATE2 LEVEL"})
    rig.Set(s);
  const double increment = 4096.0 / kRate;
  int rises = 0;
  for (int b = 0; b < 2000; ++b) {
    rig.Silence(32, 32);
    if (!rig.engine->Gate(1).levelFlag) continue;
    ++rises;
    EXPECT_NEAR(rig.engine->Lfo(0).phase, 31.0 * increment, 1e-9) << b;
  }
  EXPECT_GE(rises, 10);
}

}  // namespace

namespace {

// A moved modulation depth reaches the value the blocks read over a few
// blocks instead of at once (the modulator's swing would otherwise jump the
// modulated knob), and a settled depth is read with the bits it was set to.
// A slot effect's depth takes the steps of a moved knob's glide.
bool DepthBitsEqual(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct DepthMoveCase {
  const char* name;
  std::function<void(Engine&, double)> set;       // sets the depth
  std::function<double(const Engine&)> read;      // the depth the blocks read
  double lo, hi;                                  // the share of the move its first block covers
  double after14;                                 // the least share 14 blocks cover
};

}  // namespace

TEST(ModDepthTest, MovedDepthGoesOverBlocksAndSettlesOnItsBits) {
  const double lfo = double(kModLfo1);
  // One step of the 20 ms knob glide at 44.1 kHz covers this share of the
  // distance left.
  const double glide = 1.0 - std::exp(-32.0 / (0.02 * 44100.0));
  const double glide14 = 1.0 - std::pow(1.0 - glide, 14.0);
  const DepthMoveCase cases[] = {
      {"slot parameter", [&](Engine& e, double d) { e.SetSlotParamMod(0, 1, lfo, d); },
       [](const Engine& e) { return *e.GetSlot(0).instances.items[0]->depth[1].load(); }, glide - 1e-9,
       glide + 1e-9, 0.99 * glide14},
      {"feedback", [&](Engine& e, double d) { e.SetFeedbackMod(0, lfo, d); },
       [](const Engine& e) { return e.GetLine(0).feedbackDepthNow.now.load(); }, 0.0, 0.5, 0.5},
      {"delay time", [](Engine& e, double d) { e.SetLineModDepth(0, d); },
       [](const Engine& e) { return e.GetLine(0).modDepthNow.now.load(); }, 0.0, 0.5, 0.5},
      {"taps time", [&](Engine& e, double d) { e.SetDelayMod(0, 1, lfo, d); },
       [](const Engine& e) { return *e.GetLine(0).delayL.depth[3].load(); }, 0.0, 0.5, 0.5},
  };
  for (const DepthMoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    EngineRig rig;
    for (const char* s : {"line1.on=1", "line1.pre.effect=57", "line1.pre.on=1"}) rig.Set(s);
    const double from = -0.3, to = 0.7;
    c.set(*rig.engine, from);
    rig.Silence(512, 32);
    EXPECT_TRUE(DepthBitsEqual(c.read(*rig.engine), from));  // the first depth is taken at once
    c.set(*rig.engine, to);
    rig.Silence(32, 32);
    const double share = (c.read(*rig.engine) - from) / (to - from);
    EXPECT_GT(share, c.lo);
    EXPECT_LT(share, c.hi);
    rig.Silence(32 * 13, 32);
    EXPECT_GT((c.read(*rig.engine) - from) / (to - from), c.after14) << "14 blocks on";
    rig.Silence(11025, 32);
    EXPECT_TRUE(DepthBitsEqual(c.read(*rig.engine), to)) << c.read(*rig.engine);
  }
}
