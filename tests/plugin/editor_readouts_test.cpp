// What the user sees while turning a control: the header readout, the
// value under a knob or in a slot caption and its return to the caption,
// and the time controls that follow the time-base chooser. Every knob and
// menu records the parameter it turns in the model, which the readouts
// follow.
#include "editor_fixture.h"

namespace logictest {
namespace {

constexpr int32_t kFeedback = 68;
constexpr int32_t kTimebase = 328;
constexpr int32_t kDelayTimeL = 344;
constexpr int32_t kSlotType = 104;
constexpr int32_t kSlotOn = 296;
constexpr int32_t kSlotSize = 116 + 36 * 2;

using ReadoutTest = EditorLogicTest;

// A drag from (x, y1) to (x, y2) in ten steps, released there.
void DragKnob(Instance& in, int x, int y1, int y2) {
  in.Down(x, y1);
  for (int i = 1; i <= 10; ++i) in.Drag(x, y1 + (y2 - y1) * i / 10);
  in.Up(x, y2);
}

bool Shown(const IGuiControl* c) { return c && !c->mHidden; }

TEST_F(ReadoutTest, FeedbackDragShowsTheValueInTheHeaderAndUnderTheKnob) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Tick();
  ASSERT_EQ(in.Value(kFeedback), 50.0);
  DragKnob(in, 289, 180, 130);
  EXPECT_EQ(in.Value(kFeedback), 75.0);
  EXPECT_EQ(in.Plug().ReadoutParam(), kFeedback);
  // Line marker, slot marker, name, value.
  EXPECT_EQ(Text(ed.mReadoutLabels[2]), "FEEDBACK LEVEL");
  EXPECT_EQ(Text(ed.mReadoutLabels[3]), "75.00 %");
  EXPECT_EQ(Text(ed.mStripValueLabels[0][2]), "75.00 %");
}

TEST_F(ReadoutTest, SlotCaptionShowsTheValueThenItsCaptionAgain) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Plug().ShowPage(1);
  in.Edit(kSlotType, 5);  // PITCH SHIFT ST
  in.Edit(kSlotOn, 1);
  in.Tick();
  IMyTextControl* caption = ed.mSlotCaptions[0][2];
  ASSERT_EQ(Text(caption), "SIZE");
  const IRECT r = ed.mSlotKnobs[0][2].value->mRECT;
  DragKnob(in, (r.L + r.R) / 2, (r.T + r.B) / 2, (r.T + r.B) / 2 - 40);
  EXPECT_EQ(in.Plug().ReadoutParam(), kSlotSize);
  EXPECT_NE(Text(caption), "SIZE");
  EXPECT_NE(Text(caption).find("ms"), std::string::npos) << Text(caption);
  // The value stays up for the notification time (4.4 s at 44.1 kHz).
  in.Tick(120);
  EXPECT_EQ(Text(caption), "SIZE");
}

TEST_F(ReadoutTest, TimeBaseMsFromItsChooserShowsTheMillisecondSliders) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Tick();
  ASSERT_NE(in.Value(kTimebase), 0.0);
  ASSERT_FALSE(Shown(ed.mDelayTimeKnobs[0][0]));
  const IRECT r = ed.mTimeBaseMenus[0]->mRECT;
  backend.picks.push_back(0);  // MS
  in.Click((r.L + r.R) / 2, (r.T + r.B) / 2);
  in.Tick();
  EXPECT_EQ(in.Value(kTimebase), 0.0);
  EXPECT_TRUE(Shown(ed.mDelayTimeKnobs[0][0]));
  EXPECT_TRUE(Shown(ed.mDelayTimeKnobs[0][1]));
  EXPECT_TRUE(Shown(ed.mTimeScaleImages[0]));
  EXPECT_FALSE(Shown(ed.mDelayFactorRows[0][0]));
}

// The README's script: a tap target, then two taps twelve ticks apart.
TEST_F(ReadoutTest, TapTempoScriptEndsWithTheMillisecondSliderOnScreen) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  // The view's timer runs from its first drawing, which the first tick
  // makes: the second one is the editor's first.
  in.Tick(2);
  backend.picks.push_back(0);
  in.Click(55, 35, true);
  in.Click(55, 35);
  in.Tick(12);
  in.Click(55, 35);
  EXPECT_NEAR(in.Value(kDelayTimeL), 480.0, 1e-3);
  EXPECT_TRUE(Shown(ed.mDelayTimeKnobs[0][0]));
  EXPECT_FALSE(Shown(ed.mDelayFactorRows[0][0]));
}

}  // namespace
}  // namespace logictest
