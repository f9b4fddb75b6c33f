// Slot captions and knob looks for the chosen effects, the effect grid,
// the delay-mode and master captions, and the value readouts.
#include "editor_fixture.h"
#include "shared/readout_format.h"
#include "shared/slot_effect_icons.h"
#include "shared/slot_effect_styles.h"

namespace logictest {
namespace {

using SlotTest = EditorLogicTest;

std::vector<std::string> Captions(VellumtideEditor& ed, int32_t slot) {
  std::vector<std::string> out;
  for (IMyTextControl* c : ed.mSlotCaptions[size_t(slot)]) out.push_back(Text(c));
  return out;
}

std::vector<std::string> Labels(const std::array<IMyTextControl*, 3>& labels) {
  return {Text(labels[0]), Text(labels[1]), Text(labels[2])};
}

TEST_F(SlotTest, CaptionsFollowTheEffectTheModeAndTheMasterType) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Plug().ShowPage(1);
  EXPECT_EQ(Captions(ed, 0), (std::vector<std::string>{"", "", "", "", ""}));
  in.Edit(104, 6);  // SATURATE in line 1's PRE slot
  EXPECT_EQ(Captions(ed, 0), (std::vector<std::string>{"GAIN", "LOPASS", "Q", "SPREAD", "MIX"}));
  in.Edit(108, 5);  // SATURATE in its FEEDBACK slot
  EXPECT_EQ(Captions(ed, 4)[1], "FREQ");
  EXPECT_EQ(Captions(ed, 4)[2], "MODE");

  in.Edit(308, 2);  // GRAIN
  EXPECT_EQ(Labels(ed.mModeCaptions[0]), (std::vector<std::string>{"POSITION", "SPEED", "SIZE"}));
  in.Edit(308, 3);  // TAPPED
  EXPECT_EQ(Labels(ed.mModeCaptions[0]), (std::vector<std::string>{"--", "SWING", "TAP TIME"}));

  in.Edit(1052, 4);  // FIX EQ
  std::vector<std::string> master;
  for (IMyTextControl* c : ed.mMasterValueLabels) master.push_back(Text(c));
  EXPECT_EQ(master, (std::vector<std::string>{"LO GAIN", "MID FREQ", "MID GAIN", "HI GAIN"}));
}

TEST_F(SlotTest, GridReleasePicksTheHoveredEffectThePressNothing) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Plug().ShowPage(1);
  in.Tick();
  in.Click(570, 145);  // line 1's PRE effect button
  IGridOverlayControl* grid = ed.mFxGrids[0];
  ASSERT_FALSE(grid->mHidden);
  // SATURATE is item 6: row 1, column 1 of the 5 x 5 cells.
  const int x = grid->mRECT.L + grid->mCellWidth * 3 / 2, y = grid->mRECT.T + grid->mCellHeight * 3 / 2;
  in.Move(x, y);
  in.Down(x, y);
  EXPECT_EQ(in.Value(104), 0.0);
  in.Up(x, y);
  EXPECT_EQ(in.Value(104), 6.0);
  EXPECT_EQ(ed.mFxChoiceButtons[0]->mBitmap.bitmap, FindSlotEffectStyle(14)->icon->bitmap);
  EXPECT_EQ(Captions(ed, 0), (std::vector<std::string>{"GAIN", "LOPASS", "Q", "SPREAD", "MIX"}));
  // A tab hides the grid.
  in.Click(680, 80);
  EXPECT_TRUE(grid->mHidden);
}

TEST_F(SlotTest, KnobLooksAndCompanionsFollowTheStyle) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Plug().ShowPage(1);
  in.Edit(104, 3);  // PHASE: parameters 3 and 5 take no modulation
  const SlotEffectStyle& style = *FindSlotEffectStyle(3);
  for (size_t j = 0; j < 5; ++j) {
    const KnobCluster& k = ed.mSlotKnobs[0][j];
    EXPECT_EQ(k.source->mHidden, style.fixed[j]) << j;
    EXPECT_TRUE(k.depth->mHidden) << j;  // no source chosen
    EXPECT_EQ(k.value->mDefaultValue, double(style.defaultValue[j])) << j;
    EXPECT_EQ(k.value->mSteps, double(style.steps[j])) << j;
  }
  // A source shows the depth knob of a free parameter, never of a fixed one.
  in.Edit(140, 1);
  EXPECT_FALSE(ed.mSlotKnobs[0][0].depth->mHidden);
  in.Edit(140 + 36 * 2, 1);
  EXPECT_TRUE(ed.mSlotKnobs[0][2].depth->mHidden);
}

TEST_F(SlotTest, SourceMenuAndCaptionShowTheSourceTheWiringTakes) {
  // The user last worked on FXParam1 ModSource1 PR, then automation sets it
  // to 1.6: the wiring takes LFO 1 (the whole part), and so do the menu's
  // tag and the caption under the knob.
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Plug().ShowPage(1);
  in.Edit(104, 6);  // SATURATE
  in.Plug().LastPressedParamTarget()->store(140);
  ASSERT_EQ(in.Plug().SetParameter(140, kAUScopeGlobal, 1.6f), noErr);
  in.Tick();
  EXPECT_EQ(ed.mSlotKnobs[0][0].source->ShownFrame(), 1);
  EXPECT_EQ(Text(ed.mSlotCaptions[0][0]), "1 %");  // the source number in the gain's format
  ASSERT_EQ(in.Plug().SetParameter(140, kAUScopeGlobal, 2.0f), noErr);
  in.Tick();
  EXPECT_EQ(ed.mSlotKnobs[0][0].source->ShownFrame(), 2);
  // The other sources' menus round, as their wiring does.
  ASSERT_EQ(in.Plug().SetParameter(52, kAUScopeGlobal, 1.6f), noErr);
  in.Tick();
  const IParamPopupMenu* inputGainSource = ed.mStripKnobs[0][0].source;
  ASSERT_EQ(inputGainSource->mParamIdx, 52);
  EXPECT_EQ(inputGainSource->ShownFrame(), 2);
}

TEST_F(SlotTest, FormattedValueIsTheNumberAndItsUnit) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  IMyTextControl* lit = ed.mStripValueLabels[0][0];
  ed.ShowFormattedValue(lit, ReadoutFormat{"PAN", "%.1f", " %"}, 12.345);
  EXPECT_EQ(Text(lit), "12.3 %");
  EXPECT_TRUE(lit->mHighlighted);
  // A label whose highlight is the shared default is never lit; a word
  // format shows itself.
  IMyTextControl* plain = ed.mSlotCaptions[0][0];
  ed.ShowFormattedValue(plain, ReadoutFormat{"FILTER MODE", "LP", ""}, 3.0);
  EXPECT_EQ(Text(plain), "LP");
  EXPECT_FALSE(plain->mHighlighted);
  // Only the number forms print a value: a format of several conversions
  // (cut to nine characters) shows as text.
  ed.ShowFormattedValue(plain, ReadoutFormat{"X", "%.2f%.2f%.2f%.2f", " Hz"}, 1.0);
  EXPECT_EQ(Text(plain), "%.2f%.2f% Hz");
}

// A knob whose parameter the effect does not use is greyed with its
// companions and caption, whatever the slot's switch says: the OFF effect
// uses none; the remote knob over it greys with it.
TEST_F(SlotTest, EffectOffGreysAllFiveKnobsOfASwitchedOnSlot) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Plug().GetParam(296)->SetValue(1.0);  // as a host state may hold it
  in.Plug().ShowPage(1);
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_TRUE(ed.mSlotKnobs[0][j].value->mGreyed) << j;
    EXPECT_TRUE(ed.mSlotKnobs[0][j].remote->mGreyed) << j;
    EXPECT_TRUE(ed.mSlotCaptions[0][j]->mGreyed) << j;
  }
  in.Edit(104, 6);  // SATURATE uses all five
  in.Edit(296, 1);
  for (size_t j = 0; j < 5; ++j) {
    EXPECT_FALSE(ed.mSlotKnobs[0][j].value->mGreyed) << j;
    EXPECT_FALSE(ed.mSlotKnobs[0][j].remote->mGreyed) << j;
  }
}

}  // namespace
}  // namespace logictest
