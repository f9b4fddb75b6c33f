// The master section: the master effect's type, bypass and parameters per
// type, the levels, the limiter and the width.
#include <cmath>
#include <functional>

#include "engine/fdn_reverb.h"
#include "engine/lphp.h"
#include "handler_fixture.h"

namespace {

// The order matters: the enumerators count up from zero, and the tests use them both as values of
// parameter 1052 and as the argument of MasterEffect.
enum MasterChoice : int32_t { kOff, kVellum, kReverb, kRoom, kFixEq, kTwoBandEq, kShelf, kDrive };

TEST(HandlerMaster, ParametersOfEachType) {
  struct Case {
    int32_t type, knob;
    double value;
    const char* name;
    const char* shown;
    const char* caption;
    std::function<void(Engine&)> effect;
  };
  // The cast is unchecked, so pass only kReverb or kRoom, the choices these cases read as an
  // AFdnReverb.
  auto decay = [](Engine& e, int32_t choice) { return static_cast<AFdnReverb*>(e.MasterEffect(choice))->DecayTime(); };
  auto slope = [](Engine& e) { return static_cast<LPHP_ST*>(e.MasterEffect(kDrive))->Left().Mode(); };
  const Case cases[] = {
      {kReverb, 0, 100, "HALL SIZE", "30.0 sec", "SIZE", [&](Engine& e) { EXPECT_EQ(decay(e, kReverb), 30.0f); }},
      {kRoom, 0, 100, "ROOM SIZE", "4.0 sec", "SIZE", [&](Engine& e) { EXPECT_EQ(decay(e, kRoom), 4.0f); }},
      {kDrive, 3, 100, "MODE", "36db-P", "MODE", [&](Engine& e) { EXPECT_EQ(slope(e), 5); }},
      {kDrive, 3, 10, "MODE", "24db-S", "MODE", [&](Engine& e) { EXPECT_EQ(slope(e), 1); }},
      {kReverb, 1, 20, "HALL PREDELAY", "100 msec", "PREDELAY", {}},
      {kRoom, 2, 100, "HALL HP FREQ", "2000 Hz", "HIPASS", {}},
      {kVellum, 3, 0, "VELLUM DAMP FREQ", "20000 Hz", "DAMP", {}},
      {kFixEq, 0, 100, "LOSHELF GAIN", "18.0 db", "LO GAIN", {}},
      {kTwoBandEq, 1, 50, "PEAK FREQ 1", "10025.0 Hz", "FREQ 1", {}},
      {kOff, 2, 30, "", "30.00 %", "", {}},
  };
  for (const Case& c : cases) {
    Handled m;
    m.Set(1052, c.type);
    m.Edit(1054 + c.knob, c.value);
    EXPECT_EQ(m.Readout(), ReadoutLine("", "", c.name, c.shown)) << c.shown;
    EXPECT_EQ(m.port.Last("caption"), "caption master-caption(" + std::to_string(c.knob) + ",0,0) \"" + c.shown +
                                          "\" 3528 \"" + c.caption + "\"");
    if (c.effect) c.effect(m.engine());
  }
}

// A new type plays the P1-P4 the knobs hold, set before or after it was
// chosen, as a state restore gives them.
TEST(HandlerMaster, NewTypeTakesTheCurrentParameters) {
  // Expected values for P4 at 50 and P1 at 10. The time grows with the square of the knob, 1 + 29
  // * 0.01 = 1.29 seconds, which reaches the 30 seconds of the table above at 100. Both are
  // rounded to float because the comparisons below are exact.
  const float damping = float(0.99 - 0.89 * std::pow(0.5, 0.1)), seconds = float(1.0 + 29.0 * 0.1 * 0.1);
  for (const bool before : {true, false}) {
    Handled m;
    if (before) m.Set(1057, 50);
    m.Set(1052, kReverb);
    m.Set(1054, 10);
    if (!before) m.Set(1057, 50);
    const AFdnReverb& reverb = *static_cast<AFdnReverb*>(m.engine().MasterEffect(kReverb));
    EXPECT_EQ(reverb.DampingRatio(), damping) << before;
    EXPECT_EQ(reverb.DecayTime(), seconds) << before;
  }
}

// A type the user picks starts from its own defaults through its shapes;
// automation and restores keep the values.
TEST(HandlerMaster, PickedTypeStartsFromItsDefaults) {
  Handled m;
  m.Edit(1052, kTwoBandEq);
  EXPECT_EQ(m.Param(1055).mShape, 4.0);
  // The default is a knob position that goes through the shape: 0.25 to the fourth power is
  // 0.00390625, or 0.390625 percent. The port message below carries the unshaped 0.25.
  EXPECT_DOUBLE_EQ(m.Param(1055).Value(), 0.390625);
  EXPECT_DOUBLE_EQ(m.Param(1054).Value(), 50.0);
  EXPECT_TRUE(m.port.Saw("master-knob 1 centred=0 steps=0 curve=4 default=0.25"));

  // Set stands for automation here, where Edit above was the user's pick, so the 42 written before
  // the type change has to survive it.
  Handled automated;
  automated.Set(1055, 42);
  automated.Set(1052, kTwoBandEq);
  EXPECT_EQ(automated.Param(1055).Value(), 42.0);

  Handled restored;
  TestBlock block;
  block.values = DefaultValues(*restored.plug);
  block.values[1052] = kTwoBandEq;
  block.values[1055] = 42;
  // With the type itself as the block's readout, the restore resembles a user's pick, yet it must
  // not push defaults over the stored 42. The new type's shape is still taken.
  block.readout = 1052;
  ASSERT_GT(restored.Restore(BlockBytes(block)), 0);
  EXPECT_EQ(restored.Param(1055).Value(), 42.0);
  EXPECT_EQ(restored.Param(1055).mShape, 4.0);
}

TEST(HandlerMaster, OffHidesTheKnobsAndReleasesTheBypass) {
  Handled m;
  m.Set(1052, kReverb);
  m.Set(1053, 1);
  EXPECT_EQ(m.engine().MasterEffect(kReverb)->bypass.load(), 1);
  // Cleared here so that the messages checked below can only come from the switch to kOff.
  m.port.Clear();
  m.Set(1052, kOff);
  EXPECT_EQ(m.Param(1053).Value(), 0.0);
  for (const char* line : {"hidden master-knob(0,0,0) 1", "hidden master-placeholder(3,0,0) 0",
                           "greyed master-bypass(0,0,0) 1"})
    EXPECT_TRUE(m.port.Saw(line)) << line;
  m.Set(1052, kReverb);
  EXPECT_EQ(m.engine().MasterEffect(kReverb)->bypass.load(), 0);
}

TEST(HandlerMaster, LevelsLimiterAndWidth) {
  Handled m;
  m.plug->SetDryMuted(true);
  m.Edit(1066, 50);
  EXPECT_EQ(m.plug->DryGain(), 0.0);  // muted: only the readout follows
  EXPECT_EQ(m.Readout(), ReadoutLine("", "", "DRY LEVEL", "50.00 %"));
  m.plug->SetDryMuted(false);
  // Unmuting alone brings in the 50 percent edited during the mute; no second edit is needed.
  EXPECT_EQ(m.plug->DryGain(), 0.5);

  m.Edit(1063, 2);
  EXPECT_EQ(m.Readout(), ReadoutLine("", "", "LIMITER MODE", "SLOW II"));
  EXPECT_TRUE(m.port.Saw("greyed limiter-boost(0,0,0) 0"));
  m.Edit(1061, 100);
  EXPECT_EQ(m.Readout(), ReadoutLine("", "", "DLY TIME SCALE ", "2.00 x"));

  struct Width {
    double percent, mid, side;
    bool active;
  };
  // At 100 percent the matrix is inactive, so its factors are not compared. Below that the side
  // shrinks, down to 0 at 0 percent; at 150 the side stays at 0.5 and the mid drops to 0.25
  // instead.
  for (const Width& w : {Width{0, 0.5, 0, true}, Width{100, 0.5, 0.5, false}, Width{150, 0.25, 0.5, true}}) {
    m.Set(1068, w.percent);
    const Engine::WidthMatrix got = m.engine().GlobalWidth();
    EXPECT_EQ(got.active, w.active) << w.percent;
    if (!w.active) continue;
    EXPECT_EQ(got.mid, w.mid);
    EXPECT_EQ(got.side, w.side);
  }
}

// A tapped line with the MIX route in an old block feeds back 0.7 of its
// stored amount; other lines and today's blocks keep theirs.
TEST(HandlerMaster, OldTappedMixLinesFeedBackLess) {
  for (int32_t version : {0x10100, 0x10200}) {
    Handled m;
    TestBlock block;
    block.version = version;
    block.values = DefaultValues(*m.plug);
    block.values[309] = 3, block.values[313] = 6;
    block.values[311] = 3, block.values[315] = 6;
    ASSERT_GT(m.Restore(BlockBytes(block)), 0);
    // The default feedback is 0.5, so the older version expects 0.5 * 0.7 = 0.35.
    const double scaled = version == 0x10100 ? 0.35 : 0.5;
    EXPECT_DOUBLE_EQ(m.engine().GetLine(1).feedback.load(), scaled);
    EXPECT_DOUBLE_EQ(m.engine().GetLine(3).feedback.load(), scaled);
    EXPECT_DOUBLE_EQ(m.engine().GetLine(0).feedback.load(), 0.5);
    EXPECT_DOUBLE_EQ(m.engine().GetLine(2).feedback.load(), 0.5);
  }
}

}  // namespace
