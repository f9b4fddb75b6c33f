// Pages, step pages, page 9 and the overlays as the editor shows them for
// the model's page state.
#include "editor_fixture.h"

namespace logictest {
namespace {

constexpr int32_t kPageBit = 0x4;
constexpr int32_t kModeBit = 0x8;

bool PageHidden(const IGuiControl* c) { return (c->mHideReasons & kPageBit) != 0; }

using PageTest = EditorLogicTest;

TEST_F(PageTest, PageTwoStandsForTheStepPageLastShown) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Plug().SetPage2Target(12);
  in.Plug().ShowPage(2);
  EXPECT_EQ(in.Plug().CurrentPage(), 12);
  // Step page A of line 3: its lanes show, page 2's rows do not.
  EXPECT_FALSE(PageHidden(ed.mStepKnobs[kTapTimeRow][2][0]));
  EXPECT_TRUE(PageHidden(ed.mTimeBaseMenus[0]));
  // Line 3's TAPPED controls take line 1's row, and go back with the next page.
  const int32_t home = ed.mTappedHomeTops[2][2];
  EXPECT_EQ(ed.mDelayModeMenus[2]->mRECT.T, home - 196);
  in.Plug().ShowPage(5);
  EXPECT_EQ(ed.mDelayModeMenus[2]->mRECT.T, home);

  in.Plug().ShowPage(14);
  in.Plug().ShowPage(0);
  in.Plug().ShowPage(2);
  EXPECT_EQ(in.Plug().CurrentPage(), 14);
  EXPECT_FALSE(PageHidden(ed.mStepKnobs[kTapFx1Row][0][0]));
}

TEST_F(PageTest, ModeGroupKeepsControlsHiddenWhenTheirPageShows) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Edit(308, 0);  // line 1 FORWARD
  in.Plug().ShowPage(2);
  EXPECT_TRUE(ed.mTapPatternButtons[0]->mHidden);
  EXPECT_EQ(ed.mTapPatternButtons[0]->mHideReasons, kModeBit);
  EXPECT_FALSE(ed.mLowPassKnobs[0]->mHidden);
  in.Edit(308, 3);  // TAPPED
  EXPECT_FALSE(ed.mTapPatternButtons[0]->mHidden);
  EXPECT_TRUE(ed.mLowPassKnobs[0]->mHidden);
  EXPECT_EQ(Text(ed.mModeCaptions[0][1]), "SWING");
}

// The tab rows light a page's tab when it is pressed, when a state or a
// preset shows the page, and when the editor opens; a page the model shows
// otherwise leaves them.
TEST_F(PageTest, PageNineTogglesBackAndTabsLightTheOpeningPage) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  EXPECT_EQ(ed.mPageTabs->GetValue(), 0.5);
  in.Plug().ShowPage(3);
  ed.TogglePage9();
  EXPECT_EQ(in.Plug().CurrentPage(), 9);
  EXPECT_EQ(ed.mPage9Switch->GetValue(), 1.0);
  ed.TogglePage9();
  EXPECT_EQ(in.Plug().CurrentPage(), 3);
  EXPECT_EQ(ed.mPageTabs->GetValue(), 0.5);
}

TEST_F(PageTest, ValuesOutsideTheirRangesChangeNothing) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  in.Plug().ShowPage(1);
  std::vector<int32_t> before;
  for (int32_t i = 0; i < in.G().NControls(); ++i) before.push_back(in.G().GetControl(i)->mHideReasons);
  for (int32_t page : {-1, 18, 1000}) ed.ShowPage(page);
  in.Plug().ShowPage(18);
  in.Plug().SetPage2Target(9);
  in.Plug().SetPage2Target(18);
  std::vector<int32_t> after;
  for (int32_t i = 0; i < in.G().NControls(); ++i) after.push_back(in.G().GetControl(i)->mHideReasons);
  EXPECT_EQ(after, before);
  EXPECT_EQ(in.Plug().CurrentPage(), 1);
  EXPECT_EQ(in.Plug().Page2Target(), 2);

  const ColourPointer key0 = ed.ThemeColours().Pointer(0);
  ed.ApplyTheme(11);
  ed.ApplyTheme(-1);
  in.Plug().SetColourTheme(11);
  EXPECT_EQ(ed.ThemeColours().Pointer(0), key0);
  EXPECT_EQ(in.Plug().ColourTheme(), 0);
}

TEST_F(PageTest, OverlayShownTwiceKeepsTheFirstAndMessagesReplaceTheirText) {
  Instance& in = Open();
  VellumtideEditor& ed = in.Ed();
  ed.mOverlayIndex = kOptionsOverlayList;
  ed.ShowOverlay();
  EXPECT_FALSE(ed.mThemeLabel->mHidden);
  ed.mOverlayIndex = kMessageOverlayList;
  ed.ShowOverlay();
  EXPECT_EQ(ed.mOverlayIndex, kOptionsOverlayList);
  EXPECT_TRUE(ed.mMessageLabel->mHidden);
  ed.HideOverlay();
  EXPECT_TRUE(ed.mThemeLabel->mHidden);

  ed.ShowMessage(4);
  EXPECT_FALSE(ed.mMessageLabel->mHidden);
  ed.ShowMessage(7);
  EXPECT_FALSE(ed.mMessageLabel->mHidden);
  EXPECT_EQ(Text(ed.mMessageLabel).substr(0, 20), "Saved data is newer ");
  // A code without a text shows nothing new.
  ed.ShowMessage(2);
  EXPECT_EQ(Text(ed.mMessageLabel).substr(0, 20), "Saved data is newer ");
  ed.HideOverlay();
  ed.ShowMessage(2);
  EXPECT_TRUE(ed.mMessageLabel->mHidden);
}

}  // namespace
}  // namespace logictest
