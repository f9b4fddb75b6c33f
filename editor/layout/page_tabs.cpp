// The page choosers: five tabs above the page area (pages 0..4), four at
// the right (the modulation pages 5..8) and the switch of page 9.
#include "editor/layout/layout_context.h"

namespace {

// Each tab takes the colour of its page's controls: the feedback matrix,
// PRE, the delays, FEEDBACK, POST; the LFOs, gates, envelope followers and
// logic combiners.
constexpr int32_t kPageTabKeys[5] = {0, 3, 1, 2, 4};
constexpr int32_t kModTabKeys[4] = {7, 6, 5, 11};

}  // namespace

void VellumtideEditor::BuildPageTabs(LayoutContext& l) {
  mPageTabs = l.Add(new Frames(mPlug, 515, 70, &l.Image(kPageSelect), true, &mPageSelectOffBitmap,
                               {{0, &mModTabsActive}}));
  mModPageTabs = l.Add(new Frames(mPlug, 1088, 116, &l.Image(kModSelect), false, &mModSelectOffBitmap,
                                  {{1, &mModTabsActive}}));
  OnPress(mPageTabs, this, &VellumtideEditor::SelectPageTab);
  OnPress(mModPageTabs, this, &VellumtideEditor::SelectPageTab);
  mPage9Switch = OnPress(l.Add(new Switch(mPlug, 1069, 73, &l.Image(kSlotSet), 0, {})), this,
                         &VellumtideEditor::TogglePage9);
}

// After the layout, like the rest of the editor's colours.
void VellumtideEditor::TintPageTabs() {
  if (!mPageTabs || !mModPageTabs) return;
  mPageTabs->mTabColours.clear();
  for (int32_t key : kPageTabKeys) mPageTabs->mTabColours.push_back(mThemeColours.Ref(key));
  mPageTabs->mTintedTabs = int32_t(mPageTabs->mTabColours.size());
  mModPageTabs->mTabColours.clear();
  for (int32_t key : kModTabKeys) mModPageTabs->mTabColours.push_back(mThemeColours.Ref(key));
  mModPageTabs->mTintedTabs = int32_t(mModPageTabs->mTabColours.size());
}
