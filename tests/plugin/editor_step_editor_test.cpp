// The tap and step editors: tap buttons, the row tools, and the pattern
// menus with their quantisation.
#include <array>

#include "editor_fixture.h"

namespace logictest {
namespace {

// Drives the tap and step editors through their members instead of mouse clicks. A test sets the
// row and action fields, queues a menu answer in backend.picks where a menu will open, then calls
// the editor method that reads them. Results are read back from the plug-in, as tap masks or as
// host parameter values, so a check covers the way from the editor's action to the stored state.
// The order matters: the fields and the pick must be in place before the call.
constexpr int32_t kGateLength = 888;
// Step k of gate row g is parameter 924 + 16 * g + k, so step 3 of row 1 is 943.
constexpr int32_t kGateStep = 924;

class StepTest : public EditorLogicTest {
 protected:
  // Gate 1's levels, as the host reads them (0..100).
  std::array<double, 16> GateRow(Instance& in, int32_t gate = 0) {
    std::array<double, 16> v{};
    for (int32_t k = 0; k < 16; ++k) v[size_t(k)] = in.Value(kGateStep + 16 * gate + k);
    return v;
  }
  void SetGateRow(Instance& in, const std::array<double, 16>& v, int32_t gate = 0) {
    for (int32_t k = 0; k < 16; ++k) in.Edit(kGateStep + 16 * gate + k, v[size_t(k)]);
  }
  static void ExpectRow(const std::array<double, 16>& got, const std::array<double, 16>& want) {
    for (size_t k = 0; k < 16; ++k) EXPECT_NEAR(got[k], want[k], 1e-9) << "step " << k;
  }
  void Tool(Instance& in, int32_t row, StepRowTool tool) {
    in.Ed().mStepTarget = row;
    in.Ed().mStepAction = tool;
    in.Ed().EditStepTable();
  }
  // mStepAction holds the row here, while in Tool it holds the tool and mStepTarget the row. The
  // pattern comes from the queued pick, with -1 for a dismissed menu.
  void Pattern(Instance& in, int32_t row, int item) {
    backend.picks.push_back(item);
    in.Ed().mStepAction = row;
    in.Ed().ApplyStepPattern();
  }
};

TEST_F(StepTest, TapButtonsSetAndClearTheirBit) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  VellumtideEditor::Switch* b = ed.mTapStepButtons[1][3];
  // The starting mask is kept so that the checks also prove the other 15 steps untouched; step 3
  // is bit 1 << 3 = 0x8.
  const int32_t before = in.Plug().TapMask(1);
  ed.mStepLine = 1;
  ed.mStepIndex = 3;
  // ToggleTapStep is called directly, so no click changes the button and the test has to set its
  // value first.
  b->SetValue(1.0);
  ed.ToggleTapStep();
  EXPECT_EQ(in.Plug().TapMask(1), before | 0x8);
  EXPECT_TRUE(in.Plug().TapStepFlag(1, 3));
  b->SetValue(0.0);
  ed.ToggleTapStep();
  EXPECT_EQ(in.Plug().TapMask(1), before & ~0x8);
  EXPECT_FALSE(in.Plug().TapStepFlag(1, 3));
}

TEST_F(StepTest, TapPatternsGiveTheirMasksAndADismissedMenuNothing) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  // Pair 1 stands for rows 2 and 3, pair 0 for rows 0 and 1.
  ed.mPatternRowPair = 1;
  backend.picks.push_back(4);  // PING PONG
  ed.ApplyTapPattern();
  // 0x5555 has the even steps on and 0xAAAA the odd ones, so step 0 is on in row 2 and off in row
  // 3, as the buttons must show.
  EXPECT_EQ(in.Plug().TapMask(2), 0x5555);
  EXPECT_EQ(in.Plug().TapMask(3), 0xAAAA);
  EXPECT_EQ(ed.mTapStepButtons[2][0]->GetValue(), 1.0);
  EXPECT_EQ(ed.mTapStepButtons[3][0]->GetValue(), 0.0);
  backend.picks.push_back(-1);
  ed.ApplyTapPattern();
  EXPECT_EQ(in.Plug().TapMask(2), 0x5555);
  EXPECT_EQ(in.Plug().TapMask(3), 0xAAAA);
}

TEST_F(StepTest, RandomPatternsComeFromTheEditorsSeedSource) {
  Instance& a = Open();
  Instance& b = Open();
  for (Instance* in : {&a, &b}) {
    in->Ed().SetSeedSource([] { return uint64_t(12345); });
    in->Ed().mPatternRowPair = 0;
    backend.picks.push_back(11);  // RANDOMIZE
    in->Ed().ApplyTapPattern();
  }
  EXPECT_EQ(a.Plug().TapMask(0), b.Plug().TapMask(0));
  EXPECT_EQ(a.Plug().TapMask(1), b.Plug().TapMask(1));
  // Rules out two masks that agree only because both are empty.
  EXPECT_NE(a.Plug().TapMask(0), 0);
  a.Ed().SetSeedSource([] { return uint64_t(777); });
  backend.picks.push_back(11);
  a.Ed().ApplyTapPattern();
  EXPECT_NE(a.Plug().TapMask(0), b.Plug().TapMask(0));
}

TEST_F(StepTest, RowToolsOnTheRowsLength) {
  Instance& in = Open();
  in.Edit(kGateLength, 4);
  // The first four values differ so that a rotation shows, and the 70 at the end would move if a
  // tool worked on all 16 steps instead of the row's 4.
  std::array<double, 16> v{10, 20, 30, 40, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 70};
  SetGateRow(in, v);
  Tool(in, 0, kToolMoveLeft);
  ExpectRow(GateRow(in), {20, 30, 40, 10, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 70});
  Tool(in, 0, kToolMoveRight);
  ExpectRow(GateRow(in), v);
  Tool(in, 0, kToolReverse);
  EXPECT_EQ(GateRow(in)[0], 40);
  EXPECT_EQ(GateRow(in)[3], 10);
  Tool(in, 0, kToolReverse);
  Tool(in, 0, kToolInvert);
  EXPECT_NEAR(GateRow(in)[0], 90, 1e-9);
  // Step 4 lies beyond the length; inverting it would have given 10.
  EXPECT_EQ(GateRow(in)[4], 90);
  Tool(in, 0, kToolInvert);

  // Copy takes all 16 values whatever the length; paste writes all 16.
  Tool(in, 0, kToolCopy);
  Tool(in, 1, kToolPaste);
  EXPECT_EQ(GateRow(in, 1), GateRow(in, 0));

  // A row without steps (a value no control sets) has nothing to move.
  in.Plug().GetParam(kGateLength)->SetValue(0);
  Tool(in, 0, kToolMoveLeft);
  Tool(in, 0, kToolReverse);
  // v still holds because the move, the reverse and the invert above were each undone by a second
  // call.
  ExpectRow(GateRow(in), v);
}

TEST_F(StepTest, ShapesOverTheRowsStepsAndQuantisedRows) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Edit(kGateLength, 5);
  // Length 5 gives n = 5 - 1 = 4, so the peak of 100 falls on step 2.
  Pattern(in, 0, 4);  // TRIANGLE over n = 4
  const auto tri = GateRow(in);
  for (int k : {0, 1, 2, 3, 4}) EXPECT_NEAR(tri[size_t(k)], (std::array<double, 5>{0, 50, 100, 50, 0})[size_t(k)], 1e-9);
  for (IPopupMenuItem* item : {ed.mStepPatternMenus[kGateLevelRow][0]->mMenu.GetItem(4)})
    EXPECT_EQ(item->mFlags & IPopupMenuItem::kChecked, 0);

  // One step alone: the shapes that divide by its index give 0.
  in.Edit(kGateLength, 1);
  // Puts step 0 at full level first, so that the 0 below can only come from RAMP.
  Pattern(in, 0, 1);  // ALL ON
  Pattern(in, 0, 2);  // RAMP
  EXPECT_EQ(GateRow(in)[0], 0.0);

  // Four levels: 0.3 snaps to 0.25, 0.9 to 1.
  in.Edit(kGateLength, 11);
  ed.ApplyStepQuantisation({EditorRole::kGateStepEditor, 0}, 4);
  // Length 11 makes step 3 equal 0.3 and step 9 equal 0.9; 0.3 * 4 = 1.2 rounds to 1 quarter, 0.9
  // * 4 = 3.6 to 4 quarters.
  Pattern(in, 0, 2);  // RAMP: k / 10
  EXPECT_NEAR(GateRow(in)[3], 25.0, 1e-9);
  EXPECT_NEAR(GateRow(in)[9], 100.0, 1e-9);

  // A dismissed menu changes nothing.
  const auto before = GateRow(in);
  Pattern(in, 0, -1);
  EXPECT_EQ(GateRow(in), before);
}

}  // namespace
}  // namespace logictest
