// The delay lines' cases: switches, routing, levels with their modulation,
// time bases and times, through the host's set-parameter call.
#include <cmath>
#include <functional>

#include "handler_fixture.h"
#include "plugin/mapping/handler_trace.h"

namespace {

// Renders one engine block, so that the engine derives what it derives per
// block.
void RenderBlock(Vellumtide& plug) {
  double in[2][32] = {}, out[2][32] = {};
  double* ins[2] = {in[0], in[1]};
  double* outs[2] = {out[0], out[1]};
  plug.ProcessBlock(ins, outs, 32);
}

TEST(HandlerLines, ValuesReachTheEngineAndTheReadout) {
  struct Case {
    int32_t index;
    double value;
    const char* line;
    const char* name;
    const char* shown;
    std::function<void(const Engine::Line&)> engine;
  };
  const Case cases[] = {
      {16, 25, kLine1, "DIRECT/DELAY MIX", "50%DI/100% DL",
       [](const Engine::Line& l) { EXPECT_EQ(l.direct.load(), 0.5); EXPECT_EQ(l.outputFactor.load(), 1.0); }},
      {17, 50, kLine2, "DIRECT/DELAY MIX", "100%DL/100% DI",
       [](const Engine::Line& l) { EXPECT_EQ(l.direct.load(), 1.0); EXPECT_EQ(l.outputFactor.load(), 1.0); }},
      {18, 100, kLine3, "DIRECT/DELAY MIX", "0%DL/100% DI",
       [](const Engine::Line& l) { EXPECT_EQ(l.outputFactor.load(), 0.0); }},
      {40, -12.3, kLine1, "DELAY OFFSET", "12.3 ms L",
       [](const Engine::Line& l) { EXPECT_EQ(l.offset[0].load(), 0.012); EXPECT_EQ(l.offset[1].load(), 0.0); }},
      {41, 0.4, kLine2, "DELAY OFFSET", "0.4 ms R",
       [](const Engine::Line& l) { EXPECT_EQ(l.offset[0].load(), 0.0); EXPECT_EQ(l.offset[1].load(), 0.0); }},
      {42, 0, kLine3, "DELAY OFFSET", "0.0 ms", {}},
      {43, 7, kLine4, "DELAY OFFSET", "7.0 ms R", [](const Engine::Line& l) { EXPECT_EQ(l.offset[1].load(), 0.007); }},
      {44, -60, kLine1, "INPUT GAIN", "-inf dB", [](const Engine::Line& l) { EXPECT_EQ(l.inputGain.load(), 0.0); }},
      {45, -59.9, kLine2, "INPUT GAIN", "-59.9 dB",
       [](const Engine::Line& l) { EXPECT_DOUBLE_EQ(l.inputGain.load(), std::exp(double(-59.9f) * 0.1151292546497)); }},
      {80, -60, kLine1, "OUTPUT LEVEL", "-inf dB", [](const Engine::Line& l) { EXPECT_EQ(l.level.load(), 0.0); }},
      {56, -35, kLine1, "PAN", "35% L", [](const Engine::Line& l) { EXPECT_EQ(l.pan.load(), -0.35); }},
      {57, 0, kLine2, "PAN", "0", {}},
      {72, 50, kLine1, "FEEDBACK MOD DEPTH", "12.50 %",
       [](const Engine::Line& l) { EXPECT_EQ(l.feedbackDepth.load(), 0.125); }},
      {73, -50, kLine2, "FEEDBACK MOD DEPTH", "-12.50 %",
       [](const Engine::Line& l) { EXPECT_EQ(l.feedbackDepth.load(), -0.125); }},
      {48, 50, kLine1, "INPUT GAIN MOD DEPTH", "50.00 %",
       [](const Engine::Line& l) { EXPECT_EQ(l.inputGainDepth.load(), 0.125); }},
      {60, 50, kLine1, "PAN MOD DEPTH", "50.00 %", [](const Engine::Line& l) { EXPECT_EQ(l.panDepth.load(), 0.5); }},
      {20, 100, kLine1, "DELAY MODULATION", "100.00 %", [](const Engine::Line& l) { EXPECT_EQ(l.modDepth.load(), -1.0); }},
      {21, 100, kLine2, "DELAY MODULATION", "100.00 %", [](const Engine::Line& l) { EXPECT_EQ(l.modDepth.load(), 1.0); }},
  };
  for (const Case& c : cases) {
    Handled m;
    m.Edit(c.index, c.value);
    EXPECT_EQ(m.Readout(), ReadoutLine(c.line, "", c.name, c.shown)) << c.index;
    if (c.engine) c.engine(m.engine().GetLine(c.index % 4));
  }
}

TEST(HandlerLines, DirectGainFollowsTheDelaySwitch) {
  Handled m;
  m.Set(16, 50);
  m.Set(4, 0);
  EXPECT_EQ(m.engine().GetLine(0).direct.load(), 1.0);
  m.Set(16, 25);
  EXPECT_EQ(m.engine().GetLine(0).direct.load(), 1.0);  // whatever Direct In says
  m.Set(4, 1);
  EXPECT_EQ(m.engine().GetLine(0).direct.load(), 0.5);
}

TEST(HandlerLines, WidthSourcesAndInputs) {
  Handled m;
  m.Set(32, 0);
  RenderBlock(*m.plug);
  EXPECT_NEAR(m.engine().GetLine(0).widthA, 0.7071067811865476, 1e-15);
  EXPECT_NEAR(m.engine().GetLine(0).widthW, 0.7071067811865476, 1e-15);

  // Level ModSource OFF leaves the level unmodulated and hides the indicator.
  m.Set(88, 3);
  EXPECT_EQ(m.engine().GetLine(0).levelMod.load(), m.engine().ModBlock(3));
  m.port.Clear();
  m.Set(88, 0);
  EXPECT_EQ(m.engine().GetLine(0).levelMod.load(), nullptr);
  EXPECT_TRUE(m.port.Saw("hide-reason level-companion(0,3,1) 2 1"));
  EXPECT_TRUE(m.port.Saw("mod-flag level-companion(0,3,2) 0"));

  // An input on the master effect silences the line's direct output.
  m.Set(14, 4);
  EXPECT_EQ(m.engine().GetLine(2).sendOn.load(), 0);
  EXPECT_EQ(m.engine().GetLine(2).directPoint.load(), -1);
  m.Set(14, 0);
  EXPECT_EQ(m.engine().GetLine(2).sendOn.load(), 1);
}

// Values in samples follow the rate the host set, before the engine's first
// render resets for it.
TEST(HandlerLines, SamplesAtTheHostsRate) {
  Handled m;
  m.Set(764, 10);
  EXPECT_EQ(m.engine().GetLine(0).spread[0].load(), 441.0);
  for (auto [rate, samples] : {std::pair{96000.0, 960.0}, {8000.0, 80.0}, {22050.0, 220.5}, {192000.0, 1920.0}}) {
    m.plug->SetSampleRate(rate);
    m.Set(764, 10);
    EXPECT_DOUBLE_EQ(m.engine().GetLine(0).spread[0].load(), samples) << rate;
    EXPECT_DOUBLE_EQ(m.engine().GetLine(0).spread[1].load(), -samples) << rate;
  }
}

TEST(HandlerLines, TapCountsAndRoutes) {
  Handled m;
  m.Set(316, 11);  // "12" with DelayTap FB at LENGTH
  EXPECT_EQ(m.engine().GetLine(0).feedbackTap.load(), 11);
  m.Set(320, 5);
  EXPECT_EQ(m.engine().GetLine(0).feedbackTap.load(), 4);
  m.Set(312, 2);  // PP-ML
  EXPECT_EQ(m.engine().GetLine(0).route.load(), 2);
}

TEST(HandlerLines, TimeBasesAndFactors) {
  Handled m;
  m.Set(329, 5);  // 1/8d on line 2, DelayFactorL 2 at 4
  EXPECT_EQ(m.mapping().TimebaseFactor(1), 0.75);
  EXPECT_EQ(m.mapping().SyncedTime(1, 0), 3.0);
  EXPECT_EQ(m.engine().GetLine(1).timeFactor.load(), 0.75);
  EXPECT_EQ(m.engine().GetLine(1).time[0].load(), 3.0);

  m.Edit(337, 6);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine2, "", "DELAY TIME LEFT", "6/8d"));
  EXPECT_EQ(m.Param(341).Value(), 4.0);  // not linked

  // Linked, the right factor follows the left one the user turns, but not
  // automation of the left one alone.
  m.Set(761, 1);
  EXPECT_EQ(m.plug->ReadoutParam(), 337);
  EXPECT_EQ(m.Param(341).Value(), 6.0);
  m.Edit(337, 9);
  EXPECT_EQ(m.Param(341).Value(), 9.0);
  m.plug->SetReadoutParam(-1);
  m.Set(337, 3);
  EXPECT_EQ(m.Param(341).Value(), 9.0);

  // Free times read in ms and show the tempo they stand for.
  m.Edit(346, 7.5);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine3, "", "DELAY TIME LEFT", "7.50ms"));
  m.Edit(346, 500);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine3, "", "DELAY TIME LEFT", "500.0ms"));
  EXPECT_EQ(m.port.Last("tempo-label"), "tempo-label 120");
  EXPECT_EQ(m.mapping().FreeTime(2, 0), 0.5);  // the line runs synced: kept for MS
}

// Switching a synced line to MS moves its time knobs as the user's edit:
// the host hears of it.
TEST(HandlerLines, MsSwitchCarriesTheSyncedTimesOver) {
  struct Events {
    std::vector<AudioUnitParameterID> ids;
  } events;
  AUEventListenerRef listener = nullptr;
  ASSERT_EQ(AUEventListenerCreate(
                [](void* data, void*, const AudioUnitEvent* e) {
                  if (e->mEventType == kAUEventParameterValueChange)
                    static_cast<Events*>(data)->ids.push_back(e->mParameter.mParameterID);
                },
                &events, nullptr, nullptr, 0.0f, 0.0f, &listener),
            noErr);
  Handled m;
  m.Set(329, 5);  // 1/8d, factors 4: 3 quarter notes, at 120 BPM 1.5 s
  m.Edit(329, 0);
  AUListenerDispose(listener);
  EXPECT_NEAR(m.Param(345).Value(), 1500.0, 1e-9);
  EXPECT_NEAR(m.Param(357).Value(), 1500.0, 1e-9);
  EXPECT_EQ(std::count(events.ids.begin(), events.ids.end(), 345u), 1);
  EXPECT_EQ(m.engine().GetLine(1).timeFactor.load(), 1.0);
  EXPECT_NEAR(m.engine().GetLine(1).time[0].load(), 1.5, 1e-12);

  // While a block is restored the block's times stay.
  Handled loaded;
  TestBlock block;
  block.values = DefaultValues(*loaded.plug);
  block.values[329] = 0;
  block.values[345] = 700;
  ASSERT_GT(loaded.Restore(BlockBytes(block)), 0);
  EXPECT_EQ(loaded.Param(345).Value(), 700.0);
  EXPECT_EQ(loaded.engine().GetLine(1).time[0].load(), 0.7);
}

TEST(HandlerLines, LineSwitchClearsAndGreys) {
  Handled m;
  m.port.Clear();
  m.Set(0, 0);
  EXPECT_EQ(m.engine().GetLine(0).lineOn.load(), 0);
  for (const char* line : {"group-grey-reason 8 0/4 1 1", "group-grey-reason 24 0/1 1 1", "line-groups 0 0 1",
                           "hide-reason level-knob(0,2,0) 1 1", "hide-reason level-companion(0,2,4) 1 0",
                           "slot-style 8 0"})
    EXPECT_TRUE(m.port.Saw(line)) << line;
}

}  // namespace

namespace {

TEST(HandlerDelays, FiltersGrainsAndTaps) {
  Handled m;
  KVQMultiDelay& left = m.engine().Delay(0, 0);
  m.Set(776, 20000);
  EXPECT_EQ(left.lowpassOn.load(), 0);
  m.Set(776, 19999.99);
  EXPECT_EQ(left.lowpassOn.load(), 1);
  EXPECT_EQ(left.lowpass.cutoffTarget.load(), double(float(19999.99f / 44100.0)));
  m.Set(780, 20);
  EXPECT_EQ(left.highpassOn.load(), 0);
  // The grain mode keeps its own band whatever the parameters say.
  m.Set(308, 2);
  m.Set(776, 5000);
  m.Set(780, 100);
  EXPECT_EQ(left.lowpass.cutoffTarget.load(), 0.25);
  EXPECT_EQ(left.highpass.cutoffTarget.load(), double(0.002f));
  EXPECT_EQ(left.highpassOn.load(), 1);

  m.Edit(796, -2);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, "", "GRAIN SPEED", "0.25 x"));
  m.Edit(744, 8.5);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, "", "DELAY TAP TIME", "8.50ms"));
  m.Set(332, 2);  // a synced tap time base
  m.Edit(744, 500);
  EXPECT_EQ(m.Readout(), ReadoutLine(kLine1, "", "DELAY TAP TIME", "500ms"));
  EXPECT_EQ(m.port.Last("tempo-label"), "tempo-label 120");
  EXPECT_EQ(m.Param(332).Value(), 0.0);  // the user's tap time makes it MS

  m.Set(825, 2);  // ENV1 restarts line 2's reverse read
  EXPECT_EQ(m.engine().GetLine(1).reverseTrigger.load(), m.engine().TriggerFlag(4));
}

TEST(HandlerDelays, ModulationSourcesAndTheLink) {
  Handled m;
  m.Set(753, 5);
  EXPECT_EQ(m.engine().GetLine(1).delayModSource[4], 5);
  std::vector<HandlerCall> trace;
  SetHandlerTrace(&trace);
  m.port.Clear();
  m.Set(753, 0);
  SetHandlerTrace(nullptr);
  EXPECT_EQ(m.engine().GetLine(1).delayModSource[4], 0);
  EXPECT_EQ(m.engine().Delay(1, 0).source[6].load(), m.engine().Context().Zero());
  EXPECT_EQ(trace, (std::vector<HandlerCall>{{753, 0}, {745, 1}}));
  EXPECT_TRUE(m.port.Saw("hide-reason delay-mod-depth(1,4,0) 2 1"));

  // The link re-applies the left time (MS) or factor as the readout's.
  m.Set(330, 0);
  m.Set(762, 1);
  EXPECT_EQ(m.plug->ReadoutParam(), 346);
  EXPECT_EQ(m.Param(358).Value(), m.Param(346).Value());
  m.Set(330, 1);
  m.Set(762, 0);
  m.Set(762, 1);
  EXPECT_EQ(m.plug->ReadoutParam(), 338);
}

}  // namespace
