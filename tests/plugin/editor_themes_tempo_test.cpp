// Colour themes, the tempo label, the tap target and tap
// tempo on the run loop's clock, and overlays of two instances.
#include "editor_fixture.h"
#include "shared/name_tables.h"

namespace logictest {
namespace {

constexpr int32_t kDelayTimeL = 344;
constexpr int32_t kTimebase = 328;
constexpr int64_t kSecond = 1'000'000'000;

using ThemeTempoTest = EditorLogicTest;

TEST_F(ThemeTempoTest, TempoLabelTexts) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  const struct {
    int32_t bpm;
    const char* text;
  } cases[] = {{0, ""}, {300, "300"}, {301, ">300"}, {97, "97"}};
  for (const auto& c : cases) {
    ed.SetTempoLabel(c.bpm);
    EXPECT_EQ(Text(ed.mTempoLabel), c.text) << c.bpm;
  }
}

TEST_F(ThemeTempoTest, UnsetThemeColoursDrawOpaqueBlack) {
  ThemeColourSet fresh;
  IBlendControl control;
  control.mColourRef = fresh.Ref(5);
  const IColor c = control.ColourInUse();
  EXPECT_EQ((std::array<int, 4>{c.A, c.R, c.G, c.B}), (std::array<int, 4>{255, 0, 0, 0}));
}

// The two theme text styles copy keys 9 and 10 of the theme in use when
// the layout runs, and keep them.
TEST_F(ThemeTempoTest, ThemeTextStylesCopyTheThemeInUseAtLayout) {
  const auto argb = [](const IColor& c) { return std::array<int, 4>{c.A, c.R, c.G, c.B}; };
  Instance& a = Open();
  backend.picks.push_back(3);
  a.Ed().ChooseColourTheme();
  Instance& b = Open();
  for (size_t k = 0; k < 2; ++k)
    for (size_t line = 0; line < 4; ++line)
      EXPECT_EQ(argb(b.Ed().mTapFxChoosers[line][k]->mStyle.colour), argb(ColourThemeTable[3][9 + k])) << line;
}

TEST_F(ThemeTempoTest, OverlaysOfTwoInstancesAreTheirOwn) {
  Instance& a = Open();
  Instance& b = Open();
  a.Ed().mOverlayIndex = kOptionsOverlayList;
  a.Ed().ShowOverlay();
  b.Ed().ShowMessage(4);
  EXPECT_EQ(b.Ed().mOverlayIndex, kMessageOverlayList);
  b.Ed().HideOverlay();
  EXPECT_TRUE(b.Ed().mMessageLabel->mHidden);
  EXPECT_FALSE(a.Ed().mThemeLabel->mHidden);
  a.Ed().HideOverlay();
  EXPECT_TRUE(a.Ed().mThemeLabel->mHidden);
}

// The overlay index shown last is one for the process: an overlay asked
// for while one is up takes the one any instance showed last, so A's close
// button then acts on the overlay B opened, and A's own stays up.
TEST_F(ThemeTempoTest, AnOverlayAskedForWhileOneIsUpTakesTheOneAnyInstanceShowedLast) {
  Instance& a = Open();
  Instance& b = Open();
  const auto click = [](Instance& in, const IGuiControl* c) {
    in.Click((c->mRECT.L + c->mRECT.R) / 2, (c->mRECT.T + c->mRECT.B) / 2);
  };
  click(a, a.Ed().mOptionsButton);
  ASSERT_FALSE(a.Ed().mThemeLabel->mHidden);
  b.Ed().ShowMessage(4);
  ASSERT_FALSE(b.Ed().mMessageLabel->mHidden);
  // A's options button again: nothing new shows, and A's index becomes the
  // message overlay B opened last.
  click(a, a.Ed().mOptionsButton);
  EXPECT_EQ(a.Ed().mOverlayIndex, kMessageOverlayList);
  click(a, a.Ed().mCloseButton);
  EXPECT_FALSE(a.Ed().mThemeLabel->mHidden);
  EXPECT_TRUE(a.Ed().mMessageLabel->mHidden);
  EXPECT_FALSE(b.Ed().mMessageLabel->mHidden);
  // B's own close button closes its message.
  click(b, b.Ed().mCloseButton);
  EXPECT_TRUE(b.Ed().mMessageLabel->mHidden);
}

TEST_F(ThemeTempoTest, TwoTapsHalfASecondApartGiveFiveHundredMilliseconds) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Tick();
  in.Edit(kTimebase, 2);
  backend.picks.push_back(0);  // SLOT1 L
  ed.ChooseTapTarget();
  EXPECT_EQ(in.Value(kTimebase), 0.0);
  EXPECT_EQ(ed.mTapIndicator->mRECT.T, 148);
  EXPECT_FALSE(ed.mTapIndicator->mHidden);
  ed.TapTempo();
  backend.now += kSecond / 2;
  ed.TapTempo();
  EXPECT_EQ(ed.mTapBpm, 120);
  EXPECT_NEAR(in.Value(kDelayTimeL), 500.0, 0.01);
  // A second tap at the same moment changes nothing.
  ed.TapTempo();
  EXPECT_EQ(ed.mTapBpm, 120);
  // Five seconds without a tap: the target is let go.
  in.Tick(130);
  EXPECT_TRUE(ed.mTapIndicator->mHidden);
  EXPECT_EQ(ed.mTapTempoTarget, nullptr);
}

TEST_F(ThemeTempoTest, FirstTapMeasuresFromConstructionAndSetsTheLongestTime) {
  Instance& in = Open();
  backend.picks.push_back(0);
  in.Ed().ChooseTapTarget();
  backend.now += 100 * kSecond;
  in.Ed().TapTempo();
  EXPECT_EQ(in.Value(kDelayTimeL), in.Plug().GetParam(kDelayTimeL)->mMax);
}

TEST_F(ThemeTempoTest, TargetOfLineThreeRightAndADismissedMenu) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Tick();
  in.Edit(308 + 2, 0);  // line 3 FORWARD
  backend.picks.push_back(5);  // SLOT3 R
  ed.ChooseTapTarget();
  EXPECT_EQ(ed.mTapTempoTarget, ed.mDelayTimeKnobs[2][1]);
  EXPECT_EQ(ed.mTapIndicator->mRECT.T, 360);
  EXPECT_EQ(in.Plug().ReadoutParam(), kTimebase + 2);

  in.Edit(kTimebase, 3);
  backend.picks.push_back(-1);
  ed.ChooseTapTarget();
  EXPECT_EQ(in.Value(kTimebase), 3.0);
  EXPECT_EQ(ed.mTapTempoTarget, ed.mDelayTimeKnobs[2][1]);
}

}  // namespace
}  // namespace logictest

namespace logictest {
namespace {

TEST_F(ThemeTempoTest, MakerButtonOpensAnExampleAddress) {
  Instance& in = Open();
  in.Click(40, 540);
  EXPECT_EQ(backend.urls, std::vector<std::string>{"https://example.com/"});
}

}  // namespace
}  // namespace logictest
