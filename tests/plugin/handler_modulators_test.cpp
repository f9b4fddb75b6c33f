// Step tables, LFOs, gates, envelope followers, logic combiners, the
// feedback matrix and the tap swing.
#include <cmath>
#include <numbers>

#include "handler_fixture.h"
#include "plugin/mapping/handler_trace.h"

namespace {

// The table checks the readouts on a fresh instance per case; the rest uses one shared instance,
// so its later checks build on the values set before them.
TEST(HandlerSteps, TapTablesDepthsAndGateLevels) {
  struct Case {
    int32_t index;
    double value;
    const char* line;
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {470, 40, kLine2, "TAP LEVEL STEP 7", "40.0 %"},
      {512, -100, kLine1, "TAP PAN STEP 1", "-100.0 %"},
      {399, 12.5, kLine1, "TAP TIME STEP 16", "12.5 %"},
      {578, 12.5, kLine1, "TAP FX P1 STEP 3", "12.5 %"},  // no lane parameter: no effect changes
      {708, 50, kLine1, "TAPS LEVEL DEPTH", "50%"},
      {928, 50, kLine1, "GATE STEP 5 LEVEL", "50.0 %"},
  };
  for (const Case& c : cases) {
    Handled m;
    m.Edit(c.index, c.value);
    EXPECT_EQ(m.Readout(), ReadoutLine(c.line, "", c.name, c.shown)) << c.index;
  }
  Handled m;
  m.Set(470, 40);
  m.Set(512, -100);
  EXPECT_EQ(m.engine().GetLine(1).levelSteps[6].load(), 0.4);
  EXPECT_EQ(m.engine().GetLine(0).panSteps[0].load(), -1.0);
  m.Set(704, 0);  // every tap at full length
  EXPECT_EQ(m.engine().GetLine(0).timeStepDepth.load(), 1.0);
  m.Set(708, 50);
  EXPECT_EQ(m.engine().GetLine(0).levelStepDepth.load(), 0.5);

  // A bipolar gate with four steps reads its levels around the centre.
  m.Set(916, 2);
  // Four quantising steps make the readout a fraction, and the bipolar mode set before puts its
  // zero at the middle, so 50 percent reads 0 / 4. The stored step stays 0.5.
  m.Set(920, 4);
  m.Edit(928, 50);
  EXPECT_EQ(m.engine().Gate(0).steps[4].load(), 0.5);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, "", "GATE STEP 5 LEVEL", "0 / 4"));
  m.Set(920, 0);
  EXPECT_EQ(m.plug->GateQuantSteps(0), 0);
  EXPECT_TRUE(m.port.Saw("quantise gate-step-editor(0,0,0) 0"));

  // A lane's step depth mixes its 16 steps anew, in order.
  std::vector<HandlerCall> trace;
  // The trace writes into a local vector, so it has to be detached again before the vector goes
  // away, and before any call that should not be recorded.
  SetHandlerTrace(&trace);
  m.Set(722, 30);
  SetHandlerTrace(nullptr);
  // One entry for 722 itself and 16 for the steps it handles again, marked 1 as nested calls. The
  // assertion stops the test before the loop could index past a shorter trace.
  ASSERT_EQ(trace.size(), 17u);
  for (int32_t s = 0; s < 16; ++s) EXPECT_EQ(trace[size_t(s + 1)], (HandlerCall{672 + s, 1}));
}

TEST(HandlerSteps, LaneStepOfAnEmptySlotShowsTheParameterAndNoValue) {
  Handled m;
  m.Set(308, 3);
  m.Set(368, 2);
  m.Edit(578, 40);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, "", " STEP 3", ""));
}

// Each note value doubles the rate of the one before: at 120 BPM value 2 gives 0.5 Hz, value 4
// gives 2 Hz and value 7 gives 16 Hz. The syncValue is the rate per BPM, so 1/60 * 120 = 2 Hz, and
// DOTTED divides it by 1.5.
TEST(HandlerLfos, SyncRedefinesTheRateAndMovesItsKnob) {
  Handled m;
  m.port.Clear();
  m.Set(844, 1);  // STRAIGHT, rate 0.5 Hz at 120 BPM: "1 BAR"
  EXPECT_STREQ(m.Param(864).mName, "LFO Sync 1");
  EXPECT_EQ(m.Param(864).DisplayTextCount(), 8);
  EXPECT_TRUE(m.port.Saw("show 864 0.285714"));  // note value 2 of 0..7
  EXPECT_TRUE(m.port.Saw("lfo-rate-steps 0 7"));

  m.Edit(864, 4);  // "1/4": a cycle per beat, 2 Hz at 120 BPM
  EXPECT_DOUBLE_EQ(m.engine().Lfo(0).rate.load(), 2.0);
  EXPECT_DOUBLE_EQ(m.engine().Lfo(0).syncValue.load(), 1.0 / 60.0);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, "", "LFO RATE", "1/4"));
  m.Set(844, 2);  // DOTTED
  m.Edit(864, 4);
  EXPECT_DOUBLE_EQ(m.engine().Lfo(0).syncValue.load(), 1.0 / 60.0 / 1.5);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, "", "LFO RATE", "1/4 D"));

  // Back to hertz: the rate's definition, and tempo no longer moves it.
  m.Set(844, 0);
  EXPECT_STREQ(m.Param(864).mName, "LFO Rate 1");
  EXPECT_STREQ(m.Param(864).mLabel, "HZ");
  EXPECT_EQ(m.Param(864).mMin, 0.001);
  EXPECT_EQ(m.Param(864).mMax, 500.0);
  EXPECT_EQ(m.engine().Lfo(0).syncValue.load(), 0.0);
  m.Edit(864, 0.05);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, "", "LFO RATE", "0.050 Hz"));
  m.Edit(864, 250);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, "", "LFO RATE", "250 Hz"));
  EXPECT_EQ(m.engine().Lfo(0).rate.load(), 250.0);

  // The user switching the mode gives the rate the knob's note value.
  m.Edit(844, 1);
  EXPECT_EQ(m.plug->ReadoutParam(), 864);
  // The knob stood at 250 Hz, near enough to its top to land on the last note value.
  EXPECT_EQ(m.Param(864).Value(), 7.0);
  EXPECT_DOUBLE_EQ(m.engine().Lfo(0).rate.load(), 16.0);
}

// The instance is synced first, so parameter 864 spans note values 0 to 7 when the block arrives
// with 250. The restore has to end with the hertz definition and the stored rate, not with a note
// value.
TEST(HandlerLfos, RestoredHertzRateIntoASyncedInstance) {
  Handled m;
  m.Set(844, 1);
  TestBlock block;
  block.values = DefaultValues(*m.plug);
  block.values[864] = 250;
  block.readout = 844;  // also while the block's readout is the sync
  ASSERT_GT(m.Restore(BlockBytes(block)), 0);
  EXPECT_EQ(m.Param(864).Value(), 250.0);
  EXPECT_EQ(m.engine().Lfo(0).rate.load(), 250.0);
  EXPECT_EQ(m.engine().Lfo(0).syncValue.load(), 0.0);
}

// The offset and depth turn a wave w into offset + depth * w. NEG therefore maps -1..1 onto 0..-1,
// while choice 2 passes w unchanged.
TEST(HandlerLfos, ShapeSwitchesAndModulation) {
  Handled m;
  m.Set(841, 1);  // NEG: -0.5 - 0.5 w
  EXPECT_EQ(m.engine().Lfo(1).offset.load(), -0.5);
  EXPECT_EQ(m.engine().Lfo(1).depth.load(), -0.5);
  m.Set(841, 2);
  EXPECT_EQ(m.engine().Lfo(1).offset.load(), 0.0);
  EXPECT_EQ(m.engine().Lfo(1).depth.load(), 1.0);
  m.Set(849, 1);
  EXPECT_EQ(m.engine().Lfo(1).tableScale.load(), -1.0);
  m.Set(858, 2);  // LATCH
  EXPECT_EQ(m.engine().Lfo(2).latch.load(), 1);
  EXPECT_EQ(m.engine().Lfo(2).loop.load(), 0);
  m.Set(836, 26);  // S&H
  EXPECT_EQ(m.engine().Lfo(0).sampleHold.load(), 1);
  m.Set(868, 50);
  m.Set(872, 9);  // ENV1 moves LFO 1's rate
  EXPECT_EQ(m.engine().Lfo(0).frequencyMod.load(), m.engine().ModBlock(9));
  // The depth is cubed: 50 percent gives 0.5 * 0.5 * 0.5 = 0.125.
  EXPECT_EQ(m.engine().Lfo(0).frequencyModDepth.load(), 0.125);
  m.Set(884, 1);  // 1.5 ms
  // A one-pole coefficient for a time in seconds: 0.0015 * 44100 is 66.15 samples, which gives
  // about 0.909.
  EXPECT_DOUBLE_EQ(m.engine().Lfo(0).glide.load(), std::exp(-2.0 * std::numbers::pi / (0.0015 * 44100.0)));
}

TEST(HandlerGates, ClocksLengthsAndSwitches) {
  Handled m;
  m.port.Clear();
  m.Set(896, 13);  // ENV2 clocks gate 1
  EXPECT_EQ(m.engine().Gate(0).advanceTrigger.load(), m.engine().TriggerFlag(5));
  EXPECT_EQ(m.engine().Gate(0).clockMode.load(), 0);
  EXPECT_EQ(m.port.Last("grey-reason gate-sync"), "grey-reason gate-sync(0,0,0) 64 1");
  m.Set(896, 1);  // 1/8
  // An eighth note makes two steps per beat. Going back to a note value must also clear the
  // trigger pointer that ENV2 had set and lift the grey reason from the sync control.
  EXPECT_EQ(m.engine().Gate(0).stepRate.load(), 2.0);
  EXPECT_EQ(m.engine().Gate(0).advanceTrigger.load(), nullptr);
  EXPECT_EQ(m.port.Last("grey-reason gate-sync"), "grey-reason gate-sync(0,0,0) 64 0");

  m.Set(888, 5);
  EXPECT_EQ(m.engine().Gate(0).length.load(), 5);
  EXPECT_TRUE(m.port.Saw("gate-length 0 5"));

  std::vector<HandlerCall> trace;
  SetHandlerTrace(&trace);
  m.Set(894, 1);
  SetHandlerTrace(nullptr);
  // Switching gate 3 on handles its length parameter, 890, again as a nested call.
  EXPECT_EQ(trace, (std::vector<HandlerCall>{{894, 0}, {890, 1}}));  // the step rows come back
  m.port.Clear();
  m.Set(894, 0);
  EXPECT_TRUE(m.port.Saw("group-grey-reason 101 2/4 skip-first 8 1"));
  EXPECT_TRUE(m.port.Saw("hide-reason gate-meter(2,0,0) 2 1"));

  m.Set(918, 2);  // BI: 2 level - 1
  // Level 0 becomes -1, 0.5 becomes 0 and 1 stays 1.
  EXPECT_EQ(m.engine().Gate(2).stepScale.load(), 2.0);
  EXPECT_EQ(m.engine().Gate(2).stepOffset.load(), -1.0);
}

TEST(HandlerFollowers, TimesFiltersAndSwitches) {
  Handled m;
  const double rate = m.engine().Context().Rate();
  m.Set(1000, 0);
  // A hold of 0 counts as one microsecond, which keeps the divisor above zero.
  EXPECT_DOUBLE_EQ(m.engine().GetEnvelope(0).holdRate.load(), 1.0 / (0.000001 * rate));
  m.Set(1004, 50);
  m.Set(1006, 20000);
  // At 50 Hz and 20000 Hz the cutoffs go to the extremes 0 and 1 instead of frequency over rate,
  // which for 20000 would be about 0.45.
  EXPECT_EQ(m.engine().GetEnvelope(0).sideHighpass.cutoffTarget.load(), 0.0);
  EXPECT_EQ(m.engine().GetEnvelope(0).sideLowpass.cutoffTarget.load(), 1.0);
  m.Set(1003, -20);
  // The factor is ln(10) / 20, turning decibels into gain: -20 dB is 0.1.
  EXPECT_DOUBLE_EQ(m.engine().GetEnvelope(1).gateThreshold.load(), std::exp(-20 * 0.1151292546497));
  m.Edit(995, 6);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine2, "", "ENV GAIN", "6.0 dB"));
  EXPECT_EQ(m.port.Last("caption"), "caption env-label(1,0,0) \"6.0 dB\" 3528 \"GAIN\"");

  m.port.Clear();
  m.Set(991, 1);  // GATE while off: Hold and Threshold stay greyed
  EXPECT_TRUE(m.port.Saw("mod-unit 1 1 0"));
  m.Set(989, 1);
  EXPECT_TRUE(m.port.Saw("mod-unit 1 1 1"));
  EXPECT_TRUE(m.port.Saw("group-greyed 14 1/2 skip-first 0"));
}

// The parameter's order of operations is not the engine's: ABS MIN is 4 here and 2 there, MIN the
// reverse. A smoothing of 0 gives a coefficient of exactly 0, and 100 stands for 0.1 seconds.
TEST(HandlerLogic, OperationsSmoothingAndSources) {
  Handled m;
  m.Set(1016, 4);  // ABS MIN
  EXPECT_EQ(m.engine().Logic(0).op.load(), 2);
  m.Set(1016, 2);  // MIN
  EXPECT_EQ(m.engine().Logic(0).op.load(), 4);
  m.Set(1037, 0);
  EXPECT_EQ(m.engine().Logic(1).smoothing.load(), 0.0);
  m.Set(1037, 100);
  EXPECT_DOUBLE_EQ(m.engine().Logic(1).smoothing.load(), std::exp(-2.0 * std::numbers::pi / (0.1 * 44100.0)));
  m.Set(1020, 50);
  m.Set(1024, 1);
  EXPECT_EQ(m.engine().Logic(0).source1.load(), m.engine().ModBlock(1));
  // Linear, unlike the LFO's rate depth: 50 percent is 0.5.
  EXPECT_EQ(m.engine().Logic(0).depth1.load(), 0.5);
  m.Set(1048, 12);
  EXPECT_EQ(m.engine().Logic(0).depthMod.load(), m.engine().ModBlock(12));
  m.port.Clear();
  m.Set(1048, 0);
  EXPECT_EQ(m.engine().Logic(0).depthMod.load(), nullptr);
  EXPECT_TRUE(m.port.Saw("hide-reason logic-depth-mod(0,0,0) 2 1"));
  EXPECT_TRUE(m.port.Saw("mod-flag logic-remote(0,0,0) 0"));
}

TEST(HandlerMatrix, AmountsSwitchesAndSwing) {
  Handled m;
  m.Edit(1073 + 2, -100);  // Slot1 FB 3: line 1's feedback into line 3
  EXPECT_EQ(m.engine().GetLine(2).matrixGain[0].load(), -1.0);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine3, "", "FB SLOT1", "-100.00 %"));
  m.Set(1071, 1);
  EXPECT_EQ(m.engine().GetLine(2).matrixOn.load(), 1);
  m.port.Clear();
  m.Set(1071, 0);
  EXPECT_TRUE(m.port.Saw("group-grey-reason 16 2/4 skip-first 8 1"));
  EXPECT_EQ(m.engine().GetLine(2).matrixGain[0].load(), -1.0);  // the amounts stay
  m.Set(1089, 100);
  EXPECT_DOUBLE_EQ(m.engine().GetLine(0).swing.load(), 1.0 / 3.0);
}

}  // namespace
