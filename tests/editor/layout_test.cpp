// The editor's layout: the pictures it loads, the lists it fills, where
// its controls sit, what they are bound to and what its buttons write.
#include <algorithm>
#include <functional>
#include <set>

#include "editor/image_index.h"
#include "editor/text_styles.h"
#include "editor_fixture.h"
#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "shared/colour_themes.h"
#include "shared/slot_effect_icons.h"

namespace editortest {
namespace {

// Half-open range: it depends on the icon rows standing together in the table, from
// kFirstIconImage up to but not including kLabelHilight.
bool IsIcon(size_t row) { return row >= size_t(kFirstIconImage) && row < size_t(kLabelHilight); }

// The rectangle of a control made from a position and a table picture.
IRECT At(int32_t x, int32_t y, int32_t row) {
  const EditorImage& e = EditorImages[size_t(row)];
  // A film strip holds its frames one above another, so the control takes the height of one frame,
  // not that of the whole picture.
  return IRECT(x, y, x + e.width, y + e.frameHeight());
}

// Compares the fixture's recorded picture requests with the table, row by row. A request counts
// for a row when id, file and frame count all agree, so a wrong frame count shows up as 0 requests
// and a double fetch as 2.
TEST_F(EditorTest, EveryPictureIsFetchedOnceWithItsIdAndFrameCount) {
  for (size_t row = 0; row < EditorImages.size(); ++row) {
    const EditorImage& e = EditorImages[row];
    const auto n = std::count_if(requests.begin(), requests.end(), [&](const ImageRequest& r) {
      return r.id == e.id && r.file == e.file && r.frames == e.frames;
    });
    // The icons are loaded by the first layout of the process only.
    const long expected = IsIcon(row) && !filledIcons ? 0 : 1;
    EXPECT_EQ(n, expected) << e.file;
  }
  // The total catches requests that match no row, which the loop above would miss. The two figures
  // differ by the 23 icons.
  EXPECT_EQ(requests.size(), filledIcons ? 120u : 97u);
  EXPECT_EQ(requests.front().file, "Resources/img/bg.png");
  // Holds whether this fixture's layout or an earlier one in the process filled the icons, since
  // both must end with the table's one-frame pictures.
  for (size_t i = 0; i < SlotEffectIcons.size(); ++i)
    EXPECT_EQ(SlotEffectIcons[i], TablePicture(SlotEffectIconSources[i].resourceId, 1)) << i;

  // The background is the first control: the whole surface, copied as it is.
  auto* bg = dynamic_cast<IBitmapControl*>(g->GetControl(0));
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->mRECT, IRECT(0, 0, 1240, 620));
  // -1 means that the control is bound to no parameter.
  EXPECT_EQ(bg->mParamIdx, -1);
  EXPECT_EQ(bg->mBlend, (IChannelBlend{1, 1.0f}));
  // The per-tick control is the last, with an empty rectangle.
  EXPECT_EQ(g->GetControl(g->NControls() - 1), editor->mTickControl);
  EXPECT_TRUE(editor->mTickControl->mRECT.Empty());
}

// Needs no editor: the styles are made from a colour set alone, so the test passes in one set
// without a theme and one with a theme applied.
TEST(TextStyles, FourteenStylesHaveTheirFontsSizesAndColours) {
  const struct {
    TextStyleIndex style;
    const char* font;
    // In the first twelve names the digits are this size. In kTextThemeKey9 and kTextThemeKey10
    // they are the theme's key instead, and both styles have size 11.
    int32_t size;
    // Alpha comes first, so {255, 0, 0, 0} is opaque black.
    IColor colour;
  } cases[] = {
      {kTextLightGrey12, "Futura", 12, {220, 205, 205, 205}},     {kTextLightGrey14, "Futura", 14, {220, 205, 205, 205}},
      {kTextMidGrey14, "Futura", 14, {255, 155, 155, 160}},       {kTextGrey15, "Futura", 15, {255, 170, 170, 170}},
      {kTextDarkGrey13, "Futura", 13, {255, 115, 115, 125}},      {kTextArialLightGrey15, "Arial", 15, {250, 205, 205, 205}},
      {kTextWhite11, "Futura", 11, {220, 255, 255, 255}},         {kTextNearBlack14, "Futura", 14, {255, 20, 20, 30}},
      {kTextSlate12, "Futura", 12, {255, 120, 120, 140}},         {kTextDark11, "Futura", 11, {220, 70, 70, 80}},
      {kTextWhite13, "Futura", 13, {220, 255, 255, 255}},         {kTextBlueGrey12, "Futura", 12, {255, 141, 145, 158}},
      {kTextThemeKey9, "Futura", 11, {255, 0, 0, 0}},             {kTextThemeKey10, "Futura", 11, {255, 0, 0, 0}},
  };
  // A new editor's set has no theme yet: the theme styles are black.
  const ThemeColourSet fresh;
  const EditorTextStyles styles = MakeEditorTextStyles(fresh);
  for (const auto& c : cases) {
    const IText& t = styles[c.style];
    // Wrapped in a string so that the characters are compared and not two pointers.
    EXPECT_EQ(std::string(t.fontName.data()), c.font) << c.style;
    EXPECT_EQ(t.size, c.size) << c.style;
    EXPECT_EQ(t.colour, c.colour) << c.style;
    EXPECT_EQ(t.style, 1) << c.style;
    EXPECT_EQ(t.alignment, 1) << c.style;
    EXPECT_EQ(t.orientation, 0);
    EXPECT_EQ(t.quality, 0);
    EXPECT_EQ(t.entryBackground, (IColor{255, 255, 255, 255}));
    EXPECT_EQ(t.entryText, (IColor{255, 0, 0, 0}));
    EXPECT_EQ(t.cachedFont, nullptr);
  }
  // With a theme applied first they copy its keys 9 and 10.
  ThemeColourSet neon;
  // Has to come before the styles are made, because they take their colours from the set at that
  // call.
  ASSERT_TRUE(neon.Apply(3));
  const EditorTextStyles themed = MakeEditorTextStyles(neon);
  EXPECT_EQ(themed[kTextThemeKey9].colour, ColourThemeTable[3][9]);
  EXPECT_EQ(themed[kTextThemeKey10].colour, ColourThemeTable[3][10]);
}

// Checks how the lists share controls: each line's 66 tapped controls also open both of that
// line's step pages, in the same order, and their home tops and bottoms are stored under the same
// index.
TEST_F(EditorTest, ListsHaveTheirSizesAndTheTappedHomes) {
  // The position is the list's index. A list added without a size here is expected to be empty,
  // because missing initialisers become 0.
  const size_t sizes[kControlListCount] = {24,  0,   448, 144, 168, 264, 144, 396, 108, 108, 108, 84,  192, 50,
                                           76,  40,  0,   14,  5,   150, 150, 150, 150, 173, 173, 173, 173};
  for (int32_t i = 0; i < kControlListCount; ++i) EXPECT_EQ(editor->mControlLists[size_t(i)].size(), sizes[i]) << i;
  EXPECT_EQ(editor->mPage9List.size(), 32u);
  for (const auto& list : editor->mControlLists)
    for (IGuiControl* c : list) ASSERT_NE(c, nullptr);

  // The one absolute position among the homes. The loop below compares each home with its
  // control's own rectangle, so it would still pass if a whole line had moved.
  EXPECT_EQ(editor->mTappedHomeTops[1][0], 244);
  for (size_t line = 0; line < 4; ++line) {
    // Both sizes are asserted first because the inner loop indexes these lists up to 65.
    ASSERT_EQ(editor->mTappedHomeTops[line].size(), 66u);
    ASSERT_EQ(editor->mTappedHomeBottoms[line].size(), 66u);
    const auto& tapped = editor->mControlLists[kTappedModeList];
    // Relies on the four step page A lists having consecutive indices in line order; the page B
    // lists must follow the same rule.
    const auto& a = editor->mControlLists[kStepPageAList + line];
    const auto& b = editor->mControlLists[kStepPageBList + line];
    for (size_t i = 0; i < 66; ++i) {
      // The tapped list holds the lines in blocks of 66: control 5 of line index 2 is tapped[2 *
      // 66 + 5], which is tapped[137].
      EXPECT_EQ(a[i], tapped[66 * line + i]);
      EXPECT_EQ(b[i], tapped[66 * line + i]);
      EXPECT_EQ(editor->mTappedHomeTops[line][i], a[i]->mRECT.T);
      EXPECT_EQ(editor->mTappedHomeBottoms[line][i], a[i]->mRECT.B);
    }
    // Step page A starts hidden for the page reason; what only page B
    // holds waits for the first page switch.
    for (IGuiControl* c : a) EXPECT_TRUE(c->mHideReasons & 0x4);
    // Starts at 66 because the controls before that are shared with page A and already carry the
    // 0x4 bit.
    for (size_t i = 66; i < b.size(); ++i) EXPECT_FALSE(b[i]->mHideReasons & 0x4) << i;
    // The delay on-switch opens every mode group and both step pages.
    IGuiControl* on = editor->mDelayOnSwitches[line];
    // Being first on page A also makes the switch the first of its line's block in the tapped
    // list.
    EXPECT_EQ(a[0], on);
    for (int32_t list : {kPage2List, kForwardModeList, kGrainModeList, kTappedModeList, kBackwardModeList}) {
      const auto& l = editor->mControlLists[size_t(list)];
      // A count of exactly 1 catches a switch that was left out as well as one added twice.
      EXPECT_EQ(std::count(l.begin(), l.end(), on), 1) << list;
    }
  }
  // The overlays start hidden; of page 6 only the step-bar overlays show.
  for (int32_t list : {kOptionsOverlayList, kMessageOverlayList, kPage7List, kPage5List, kPage8List, kPage0List})
    for (IGuiControl* c : editor->mControlLists[size_t(list)]) EXPECT_TRUE(c->mHidden) << list;
  for (IGuiControl* c : editor->mControlLists[kPage6List]) {
    // The cast tells the overlays from the page's other controls, as they share one list.
    const bool overlay = dynamic_cast<VellumtideEditor::StepOverlay*>(c) != nullptr;
    EXPECT_EQ(c->mHidden, !overlay);
  }
}

TEST_F(EditorTest, DepthKnobsStartHiddenExceptTheLogicOutputs) {
  // The order of filling matters: strips take 0 to 19, slots 20 to 79 and mode clusters 80 to 103,
  // and the test for i < 80 below depends on it.
  std::vector<const KnobCluster*> clusters;
  for (auto& line : editor->mStripKnobs)
    for (auto& c : line) clusters.push_back(&c);
  for (auto& slot : editor->mSlotKnobs)
    for (auto& c : slot) clusters.push_back(&c);
  for (auto& line : editor->mModeClusters)
    for (auto& c : line) clusters.push_back(&c);
  ASSERT_EQ(clusters.size(), 20u + 60u + 24u);
  for (size_t i = 0; i < clusters.size(); ++i) {
    const KnobCluster* c = clusters[i];
    // mHideReasons is a set of bits, one for each reason to hide. This one is masked because a
    // cluster in a hidden list may carry others too.
    EXPECT_TRUE(c->depth->mHideReasons & 0x2);
    EXPECT_TRUE(c->depth->mHidden);
    // The mode clusters' lists start hidden; the strips and slots do not.
    if (i < 80) {
      EXPECT_FALSE(c->value->mHidden);
    }
    // The remote knob lies over both knobs and the source menu.
    EXPECT_EQ(c->remote->mRECT, c->value->mRECT);
    EXPECT_EQ(c->depth->mRECT, c->value->mRECT);
    // Controls added later lie on top, so the order from the bottom up is depth, source menu,
    // remote.
    EXPECT_GT(g->IndexOf(c->remote), g->IndexOf(c->source));
    EXPECT_GT(g->IndexOf(c->source), g->IndexOf(c->depth));
    EXPECT_EQ(c->remote->mOuter, c->value);
    EXPECT_EQ(c->remote->mInner, c->depth);
  }
  for (const auto& row : editor->mLogicRows) {
    EXPECT_EQ(row.output.depth->mHideReasons, 0);
    // A source 1 cluster has no depth knob at all, so its remote has nothing to point to as its
    // inner knob. Code that walks clusters has to allow for the null.
    EXPECT_EQ(row.source1.depth, nullptr);
    EXPECT_EQ(row.source1.remote->mInner, nullptr);
  }
}

TEST_F(EditorTest, FilmStripsFillTheRectanglesOfTheirControls) {
  // A frame shorter than its control would let the next frame show.
  int32_t checked = 0;
  for (IGuiControl* c : Controls()) {
    const BitmapDescriptor* b = nullptr;
    if (auto* k = dynamic_cast<IKnobMultiControlNoText*>(c)) b = &k->mBitmap;
    else if (auto* s = dynamic_cast<IBitmapControl*>(c)) b = &s->mBitmap;
    // Passes over controls of neither kind and those whose picture is empty, which have no frame
    // to measure.
    if (!b || b->width == 0) continue;
    // A strip 4800 high with 60 frames gives 80, just enough for a knob 80 high.
    const int32_t frameHeight = b->height / b->frames;
    // Height and width are bounded in opposite directions: a frame may be taller than its control,
    // while a picture may be narrower.
    EXPECT_GE(frameHeight, c->mRECT.H()) << c->mRECT.L << "," << c->mRECT.T << " param " << c->mParamIdx;
    EXPECT_LE(b->width, c->mRECT.W()) << c->mRECT.L << "," << c->mRECT.T << " param " << c->mParamIdx;
    ++checked;
  }
  // Guards against a pass in which the casts matched few controls and the loop had hardly anything
  // to compare.
  EXPECT_GT(checked, 1500);
  // The source menus sit inside their knobs.
  for (const auto& line : editor->mStripKnobs)
    for (const KnobCluster& c : line) {
      const IRECT& k = c.value->mRECT;
      const IRECT& m = c.source->mRECT;
      EXPECT_TRUE(m.L >= k.L && m.T >= k.T && m.R <= k.R && m.B <= k.B);
    }
}

// Where representative controls of every group sit and what they bind.
TEST_F(EditorTest, ControlsSitWhereTheyBelongAndBindTheirParameters) {
  VellumtideEditor& e = *editor;
  const struct {
    const char* what;
    // A function, so that controls of different classes fit one table as IGuiControl pointers and
    // are looked up when their row is checked.
    std::function<IGuiControl*()> control;
    // Left, top, right, bottom: {249, 210, 329, 290} is 80 by 80.
    IRECT rect;
    int32_t param;
  } cases[] = {
      {"line 2 feedback knob", [&] { return e.mStripKnobs[1][2].value; }, {249, 210, 329, 290}, 69},
      {"line 2 feedback source", [&] { return e.mStripKnobs[1][2].source; }, At(272, 234, kModPu), 77},
      {"line 1 panning depth", [&] { return e.mStripKnobs[0][1].depth; }, {163, 112, 243, 192}, 60},
      {"line 4 input selector", [&] { return e.mInputSelectors[3]; }, {40, 445, 66, 468}, 15},
      {"slot 11 column 5", [&] { return e.mSlotKnobs[11][4].value; }, {986, 420, 1042, 476}, 271},
      {"slot 11 column 5 depth", [&] { return e.mSlotKnobs[11][4].depth; }, {986, 420, 1042, 476}, 283},
      {"slot 11 column 5 caption", [&] { return e.mSlotCaptions[11][4]; }, {981, 481, 1046, 493}, -1},
      {"logic 3 source 1 remote", [&] { return e.mLogicRows[2].source1.remote; }, {658, 322, 714, 378}, 1022},
      {"line 2 feedback from slot 4", [&] { return e.mFeedbackRows[1].knobs[3]; }, {948, 224, 1004, 280}, 1086},
      {"line 2 tap time remote", [&] { return e.mModeClusters[1][kTapTimeCluster].remote; }, {994, 224, 1050, 280}, 745},
      {"line 4 pan step 16", [&] { return e.mStepKnobs[kTapPanRow][3][15]; }, {828, 424, 848, 488}, 575},
      {"line 4 fx 2 step 16", [&] { return e.mStepKnobs[kTapFx2Row][3][15]; }, {828, 381, 848, 445}, 703},
      {"line 4 left time", [&] { return e.mDelayTimeKnobs[3][0]; }, {558, 437, 844, 452}, 347},
      {"line 4 right time", [&] { return e.mDelayTimeKnobs[3][1]; }, {558, 454, 844, 470}, 359},
      {"line 3 upper factors", [&] { return e.mDelayFactorRows[2][0]; }, {558, 339, 844, 356}, 338},
      {"gate 4 fader 16", [&] { return e.mStepKnobs[kGateLevelRow][3][15]; }, {828, 436, 848, 476}, 987},
      {"gate 1 cell 1", [&] { return e.mGates[0].cells[0]; }, At(558, 126, kGateLength), 888},
      {"gate 3 overlay", [&] { return e.mStepOverlays[kGateLevelRow][2]; }, {558, 338, 846, 378}, 922},
      {"line 3 level lane", [&] { return e.mStepOverlays[kTapLevelRow][2]; }, {558, 326, 848, 390}, 730},
      {"line 1 tap swell", [&] { return e.mTapSwellKnobs[0]; }, {864, 152, 912, 172}, 756},
      {"line 2 grain fade", [&] { return e.mGrainFadeKnobs[1]; }, {794, 278, 840, 302}, 821},
      {"line 3 width", [&] { return e.mMixRows[2].width; }, {929, 326, 994, 392}, 34},
      {"LFO 4 light", [&] { return e.mLfoRows[3].light; }, At(1068, 178, kRoundWhite), 835},
      {"follower 2 on", [&] { return e.mEnvFollowers[1].onSwitch; }, At(522, 342, kRoundWhiteBig), 989},
      {"follower 2 release", [&] { return e.mEnvFollowers[1].knobs[7]; }, {923, 420, 979, 476}, 999},
      {"master knob 4", [&] { return e.mMasterKnobs[3].knob; }, {1125, 406, 1205, 486}, 1057},
      {"master label 4", [&] { return e.mMasterValueLabels[3]; }, {1124, 487, 1204, 499}, -1},
      {"level caption", [&] { return e.mBottomCaptions[12]; }, {1134, 588, 1186, 601}, -1},
      {"editor level fader", [&] { return e.mLevelKnob; }, {614, 542, 634, 582}, -1},
      {"tap target menu", [&] { return e.mTapTargetMenu; }, {30, -22, 80, 33}, -1},
      {"line 2 tap pattern menu", [&] { return e.mTapPatternMenus[1]; }, {864, 278, 766, 302}, -1},
      {"slot 7 effect grid", [&] { return e.mFxGrids[6]; }, At(513, 122, kFxSelect), 110},
      {"slot 7 effect button", [&] { return e.mFxChoiceButtons[6]; }, At(554, 327, kFirstIconImage), -1},
      {"line 3 PRE dot", [&] { return e.mStatusDots[1][2]; }, At(677, 92, kRoundWhite), 298},
      {"options button", [&] { return e.mOptionsButton; }, At(1073, 19, kOptions), -1},
      {"close button", [&] { return e.mCloseButton; }, At(525 + (530 - EditorImages[kClose].width) / 2, 444, kClose), -1},
      {"alert icon", [&] { return e.mAlertIcon; }, At(790 - EditorImages[kAlert].width / 2, 194, kAlert), -1},
      {"main tabs", [&] { return e.mPageTabs; }, At(515, 70, kPageSelect), -1},
  };
  for (const auto& c : cases) {
    IGuiControl* control = c.control();
    ASSERT_NE(control, nullptr) << c.what;
    EXPECT_EQ(control->mRECT, c.rect) << c.what;
    EXPECT_EQ(control->mParamIdx, c.param) << c.what;
    // An editor member can point to a control that was never added to the graphics; an index of 0
    // or more shows that it was.
    EXPECT_GE(g->IndexOf(control), 0) << c.what;
  }
  // The colour preview's ninth dot, the theme arrows' menu.
  ASSERT_EQ(e.mColourPreview->mCells.Count(), 9);
  EXPECT_EQ(e.mColourPreview->mCells[8], IRECT(994, 147, 1012, 164));
  // The arrow acts through this link, so stepping the theme works only if it points to the
  // editor's own theme menu.
  EXPECT_EQ(e.mNextThemeButton->mLinkedMenu, e.mThemeMenu);
  // Overlay menus of the lanes and gates offer the 13 step counts.
  for (const auto& kind : e.mStepOverlays)
    for (auto* o : kind) EXPECT_EQ(o->mMenu.NItems(), 13);
}

// Calls the mouse handlers directly and reads back the editor's fields and the fake model's
// record. The presses build on one another, so their order matters where a field is checked more
// than once.
TEST_F(EditorTest, ButtonsWriteTheirValuePairsBeforeTheirActions) {
  VellumtideEditor& e = *editor;
  const MouseModifiers left{true};
  e.mLfoRows[2].nextWave->HandleMouseDown(0, 0, &left);
  e.mEnvFollowers[1].monitor->HandleMouseDown(0, 0, &left);
  // Comparing the whole list also fixes the order and rules out further calls. The numbers are the
  // rows pressed, so each row was stored before its action used it.
  EXPECT_EQ(model.calls, (std::vector<std::string>{"choice 2 up", "pair 1"}));

  e.mLaneTools[kGateLevelRow][2][kToolCopy]->HandleMouseDown(0, 0, &left);
  EXPECT_EQ(e.mStepTarget, 2);
  EXPECT_EQ(e.mStepAction, 2);
  e.mLaneTools[kTapPanRow][1][kToolPaste]->HandleMouseDown(0, 0, &left);
  // One number holds lane kind and line, four lines to a kind: 13 is 12 + 1 for line index 1, and
  // the 6 further down is 4 + 2 for line index 2.
  EXPECT_EQ(e.mStepTarget, 13);
  EXPECT_EQ(e.mStepAction, 3);
  e.mStepPatternButtons[kTapFx2Row][3]->HandleMouseDown(0, 0, &left);
  EXPECT_EQ(e.mStepAction, 23);
  e.mTapStepButtons[3][5]->HandleMouseDown(0, 0, &left);
  EXPECT_EQ(e.mStepLine, 3);
  EXPECT_EQ(e.mStepIndex, 5);
  // Line and step differ from the 3 and 5 left by the press before, so stale values cannot pass.
  e.mStepModButtons[1][2][9]->HandleMouseDown(0, 0, &left);
  EXPECT_EQ(e.mStepKind, 1);
  EXPECT_EQ(e.mStepLine, 2);
  EXPECT_EQ(e.mStepIndex, 9);
  // This button sits at 554, 327, yet a press at (0, 0) works: the handler does not check that the
  // point lies inside.
  e.mFxChoiceButtons[6]->HandleMouseDown(0, 0, &left);
  EXPECT_EQ(e.mFxGridSlot, 6);
  e.mStepVariantSwitches[2]->HandleMouseDown(0, 0, &left);
  EXPECT_EQ(e.mStepTarget, 6);
  e.mTapPatternButtons[1]->HandleMouseDown(0, 0, &left);
  EXPECT_EQ(e.mPatternRowPair, 1);
  // The next-theme arrow steps the theme menu from the last theme to the
  // first and writes it.
  e.mThemeMenu->mMenu.mChosenItemIdx = 10;
  // Set to 10 as well, so that the 0 expected below must have been written by the press.
  e.mThemeChoice = 10;
  e.mNextThemeButton->HandleMouseDown(0, 0, &left);
  EXPECT_EQ(e.mThemeChoice, 0);
  // Knobs and most menus record the parameter pressed; the source menus
  // and the level fader's -1 do too in their own way.
  e.mStripKnobs[0][2].value->HandleMouseDown(100, 150, &left);
  EXPECT_EQ(model.lastPressed.load(), 68);
  e.mLevelKnob->HandleMouseDown(620, 560, &left);
  // Replaces the 68 of the press before, which shows that -1 was really written.
  EXPECT_EQ(model.lastPressed.load(), -1);
}

TEST_F(EditorTest, ASecondInstanceLeavesTheIconsAndColoursOfTheFirst) {
  // A copy, so the later comparison is with the icons as they were before the second layout.
  const auto icons = SlotEffectIcons;
  // The plug and the model are declared before the editor that holds pointers to them, so they are
  // destroyed after it.
  FakePlug otherPlug;
  FakeModel otherModel;
  VellumtideEditor other(&otherPlug, &otherModel);
  other.BuildEditorLayout(new IGraphicsMac(&otherPlug, 1240, 620, 25, "com.example.editor-test"),
                          [](int32_t id, std::string_view, int32_t frames) { return TablePicture(id, frames); });
  EXPECT_EQ(SlotEffectIcons, icons);
  // Each editor's controls follow its own colour set.
  ASSERT_TRUE(editor->mThemeColours.Apply(3));
  ASSERT_TRUE(other.mThemeColours.Apply(5));
  // A dot holds the address of an entry in its editor's colour set, and that entry points into the
  // theme table. Applying a theme redirects the entry, so dots made earlier follow. The indices
  // are theme, then key.
  EXPECT_EQ(*editor->mStatusDots[1][0]->mColourRef, &ColourThemeTable[3][3]);
  EXPECT_EQ(*other.mStatusDots[1][0]->mColourRef, &ColourThemeTable[5][3]);
}

}  // namespace
}  // namespace editortest

namespace editortest {
namespace {

// Builds a whole layout with a loader that returns pictures of no size, then checks that the
// controls are still made, listed and placed.
TEST(EditorLayout, MissingPicturesGiveEmptyControlsAndTheLayoutGoesOn) {
  // The process's icons come from the table's sizes whichever test loads
  // them first.
  FillSlotEffectIcons([](int32_t id, std::string_view) { return TablePicture(id, 1); });
  FakePlug plug;
  FakeModel model;
  VellumtideEditor editor(&plug, &model);
  auto* g = new IGraphicsMac(&plug, 1240, 620, 25, "com.example.editor-test");
  // The frame count is passed on as requested; the picture itself and its size are what is
  // missing.
  editor.BuildEditorLayout(g, [](int32_t, std::string_view, int32_t frames) {
    return BitmapDescriptor{nullptr, 0, 0, frames, false};
  });
  EXPECT_EQ(plug.GetGUI(), g);
  // The same count as with all pictures present, so no control was skipped.
  EXPECT_EQ(editor.mControlLists[kPage2List].size(), 448u);
  EXPECT_EQ(editor.mFxGrids[0]->mCellWidth, 0);
  // The inverse of a zero width is stored as 0, since dividing 1 by 0 would give infinity.
  EXPECT_EQ(editor.mFxGrids[0]->mInvCellWidth, 0.0f);
  // The position stays and the size collapses: right is 522 + 0 and bottom is 146 + 0.
  EXPECT_EQ(editor.mLfoRows[0].onSwitch->mRECT, IRECT(522, 146, 522, 146));
}

}  // namespace
}  // namespace editortest
