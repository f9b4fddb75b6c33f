// The setting table: names, values, choices in any case, refusals.
#include <gtest/gtest.h>

#include "engine_rig.h"

namespace {

// Runs the whole list against one engine in order, so each entry is applied on top of the ones
// before it. The loop checks acceptance only, not the value stored. The last entry shows that
// blanks around the name and the value are tolerated.
TEST(EngineSettingsTest, ChoicesInAnyCaseAndShortForms) {
  EngineRig rig;
  for (const char* s : {"line1.mode=FORWARD", "line1.mode=backward", "line1.mode=Grain", "line1.mode=tapped",
                        "line1.mode=reverse", "line1.mode=3", "limiter.mode=SLOW I", "limiter.mode=slow ii",
                        "limiter.mode=slow1", "limiter.mode=fast", "master.effect=2 BAND EQ", "master.effect=lo/hi shelf",
                        "line4.input=SLOT 1+2+3", "line2.route=pp-l+r", "line1.taps.feedback=LENGTH",
                        "line1.taps.feedback=16", "env1.source=sidechain", "gate1.direction=FORWARD/BACKWARD",
                        "logic1.op=abs max", "setup=HEAVY", "setup=default", "  dry = 0.5 "})
    EXPECT_EQ(ApplyEngineSetting(*rig.engine, s), SettingResult::Ok) << s;
  // The last mode set directly was 3, so a 0 here can only come from the set-ups applied later in
  // the list.
  EXPECT_EQ(rig.engine->GetLine(0).mode.load(), 0);  // set-up default
}

TEST(EngineSettingsTest, RefusalsChangeNothing) {
  EngineRig rig;
  // Start from a value none of the refused texts contains: a clamped 2 or the leading 0.3 of
  // "0.3x" would show up as a change from 0.25.
  rig.Set("line1.feedback=0.25");
  for (const char* s : {"line1.feedback=2", "line1.feedback=nan", "line1.feedback=inf", "line1.feedback=",
                        "line1.feedback=0.3x", "line1.feedback"})
    EXPECT_NE(ApplyEngineSetting(*rig.engine, s), SettingResult::Ok) << s;
  EXPECT_EQ(rig.engine->GetLine(0).feedback.load(), 0.25);
  // The line number is part of the name, so a line that does not exist is an unknown name, not a
  // bad value.
  EXPECT_EQ(ApplyEngineSetting(*rig.engine, "line5.feedback=0.1"), SettingResult::UnknownName);
  EXPECT_EQ(ApplyEngineSetting(*rig.engine, "nothing=1"), SettingResult::UnknownName);
  EXPECT_EQ(ApplyEngineSetting(*rig.engine, "line1.mode=sideways"), SettingResult::BadValue);
  // Modes may be given by number, but 3 is the highest accepted, and a fraction is refused instead
  // of rounded.
  EXPECT_EQ(ApplyEngineSetting(*rig.engine, "line1.mode=4"), SettingResult::BadValue);
  EXPECT_EQ(ApplyEngineSetting(*rig.engine, "line1.mode=1.5"), SettingResult::BadValue);
  EXPECT_EQ(ApplyEngineSetting(*rig.engine, "line1.input=slot 1"), SettingResult::BadValue);  // line 1 has none
  // An effect id without a class is an error; one with a class builds pairs.
  EXPECT_EQ(ApplyEngineSetting(*rig.engine, "line1.pre.effect=7"), SettingResult::BadValue);
  // The refused effect leaves the slot's type at 0.
  EXPECT_EQ(rig.engine->GetSlot(0).type.load(), 0);
  rig.Set("line1.post.effect=33");
  EXPECT_EQ(rig.engine->GetSlot(8).type.load(), 33);
  EXPECT_EQ(rig.engine->GetSlot(8).instances.count, 32);
  rig.Set("line1.pre.effect=37");
  EXPECT_EQ(rig.engine->GetSlot(0).instances.count, 2);
  // The second instance of this pair has inverted polarity.
  EXPECT_EQ(rig.engine->GetSlot(0).instances.items[1]->polarity, -1.0);
}

// Setters for choices and indices refuse a bad value by returning false; the numeric ones below
// clamp to their nearest limit, such as a gate length of 40 to 16 and 0 to 1.
TEST(EngineSettingsTest, RangeChecksWhereValuesEnter) {
  EngineRig rig;
  Engine& e = *rig.engine;
  EXPECT_FALSE(e.SetLineMode(0, 7));
  EXPECT_FALSE(e.SetRoute(2, -1));
  EXPECT_FALSE(e.SetLastTap(0, 16));
  EXPECT_FALSE(e.SetTapMask(12, 1));
  EXPECT_FALSE(e.SetSendSource(0, 5));
  EXPECT_FALSE(e.SetEnvelopeSource(0, 17));
  EXPECT_FALSE(e.SetLfoTrigger(0, 14));
  e.SetFeedback(0, std::nan(""));
  // A stored NaN would fail this comparison, since NaN equals nothing.
  EXPECT_EQ(e.GetLine(0).feedback.load(), 0.0);
  e.Gate(0).SetLength(40);
  EXPECT_EQ(e.Gate(0).length.load(), 16);
  e.Gate(0).SetLength(0);
  EXPECT_EQ(e.Gate(0).length.load(), 1);
  e.Lfo(0).SetTableLength(1e9);
  EXPECT_EQ(e.Lfo(0).tableLength.load(), 4096);
  e.Lfo(0).SetPhaseOffset(-3);
  EXPECT_EQ(e.Lfo(0).phaseOffset.load(), 0);
}

TEST(EngineSettingsTest, SetupsNameExistingSettings) {
  for (const char* name : {"default", "heavy"}) {
    auto lines = EngineSetupLines(name);
    // An empty list would let the loop below pass without checking a single name.
    ASSERT_FALSE(lines.empty());
    for (const auto& l : lines) EXPECT_NE(FindEngineSetting(l.substr(0, l.find('='))), nullptr) << l;
  }
  EXPECT_TRUE(EngineSetupLines("nothing").empty());
}

// A set-up sets whatever it relies on: the plug-in starts from its own
// parameter defaults (taps masked off, no time steps), and "heavy" there must
// read the same taps as on a fresh engine.
TEST(EngineSettingsTest, SetupsDoNotDependOnTheStartingState) {
  EngineRig fresh, moved;
  for (const char* s : {"line4.taps.left=0", "line4.taps.right=0", "line4.taps.time.depth=0", "line4.taps.timebase=1",
                        "line4.taps.pan.mode=left"})
    moved.Set(s);
  fresh.Set("setup=heavy");
  moved.Set("setup=heavy");
  for (int32_t j = 0; j < Engine::kLines; ++j) {
    const Engine::Line& a = fresh.engine->GetLine(j);
    const Engine::Line& b = moved.engine->GetLine(j);
    EXPECT_EQ(a.leftTapMask.load(), b.leftTapMask.load()) << j;
    EXPECT_EQ(a.rightTapMask.load(), b.rightTapMask.load()) << j;
    EXPECT_EQ(a.timeStepDepth.load(), b.timeStepDepth.load()) << j;
    EXPECT_EQ(a.tapTimebase.load(), b.tapTimebase.load()) << j;
    EXPECT_EQ(a.tapPanMode.load(), b.tapPanMode.load()) << j;
  }
  EXPECT_EQ(moved.engine->GetLine(3).leftTapMask.load(), 0xffffu);
}

}  // namespace
