// The layout's closing steps: the per-tick control, the lists that make up
// the pages, the line-mode groups and the overlays, the home positions of
// the controls the step pages move, the initial hidden states, and the
// hand-over to the plug-in. The editor logic acts only on whole lists or
// on a line's slice of one, so the order of the entries matters.
#include "editor/layout/layout_context.h"
#include "framework/ieffect_base.h"

namespace {

using ControlList = VellumtideEditor::ControlList;

// Null pointers are appended too. Leaving one out would shift the entries after it and break the
// equal block sizes that the line slices are worked out from.
void Push(ControlList& list, IGuiControl* c) { list.push_back(c); }
// A cluster takes up four consecutive entries in this fixed order, so adding one to a list
// lengthens a line's block by four, not one.
void Push(ControlList& list, const KnobCluster& c) {
  list.insert(list.end(), {c.value, c.depth, c.source, c.remote});
}
// The comma fold runs left to right, so the argument order becomes the list order. Single controls
// and clusters can be mixed, as overload resolution picks the matching Push for each argument.
template <class... Controls>
void PushAll(ControlList& list, const Controls&... controls) {
  (Push(list, controls), ...);
}

// Appends and hides directly, without a reason: showing the list shows
// the control again.
template <class... Controls>
void PushHidden(ControlList& list, const Controls&... controls) {
  // Remembers the old end of the list so that only the entries added by this call are hidden. The
  // page lists grow over several calls, and what earlier calls added is left as it is.
  const size_t from = list.size();
  PushAll(list, controls...);
  for (size_t i = from; i < list.size(); ++i)
    if (list[i]) list[i]->SetHiddenState(true);
}

}  // namespace

// Runs after the other build steps, because the lists copy the control pointers those steps
// stored; a control made later would be missing from them. The plug-in gets the editor last, once
// the lists are complete.
void VellumtideEditor::FillControlLists(LayoutContext& l) {
  mTickControl = l.Add(new DrawDummy<VellumtideEditor>(mPlug));
  mTickControl->mObject = this;
  mTickControl->mTickAction.method = &VellumtideEditor::EditorTick;

  // Filling only appends, so leftovers from an earlier fill would double the entries and upset the
  // slice arithmetic in FillLineLists, which divides a list's size by the number of lines added so
  // far. mPage9List lies outside the array and needs its own clear.
  for (ControlList& list : mControlLists) list.clear();
  mPage9List.clear();
  // The lines must be added in ascending order from 0: FillLineLists takes the current line's
  // block to be the last one in the tapped list.
  for (int32_t line = 0; line < 4; ++line) FillLineLists(line);
  FillUnitLists();

  mPlug->AttachEditor(mGraphics);
}

// Appends one line's block to the lists shared by the four lines, and fills the two step-page
// lists that belong to this line alone. A shared list can be cut into line slices only while the
// lines add equally many entries, so an entry must not be added for some lines only.
void VellumtideEditor::FillLineLists(int32_t line) {
  const size_t L = size_t(line);
  const int32_t slots[3] = {line, 4 + line, 8 + line};
  const MixRow& mix = mMixRows[L];
  const auto& modes = mModeClusters[L];

  ControlList& status = mControlLists[kLineStatusList];
  PushAll(status, mInputSelectors[L], mStatusDots[1][L], mStatusDots[3][L], mStatusDots[4][L], mStatusDots[2][L],
          mStatusDots[0][L]);

  ControlList& area = mControlLists[kLineAreaList];
  PushAll(area, mix.masterSource, mix.directOut, mix.panPosition, mix.directIn, mix.width, mix.outputMode, mix.offset,
          mix.modulation);
  // Grouped by kind of control, then by slot: three switches, three choice buttons, then the first
  // knob of the three slots, the second, and so on. The slot pages further down hold the same
  // controls slot by slot instead.
  for (int32_t slot : slots) Push(area, mSlotOnSwitches[size_t(slot)]);
  for (int32_t slot : slots) Push(area, mFxChoiceButtons[size_t(slot)]);
  for (size_t j = 0; j < 5; ++j)
    for (int32_t slot : slots) Push(area, mSlotKnobs[size_t(slot)][j]);
  for (int32_t slot : slots)
    for (IMyTextControl* caption : mSlotCaptions[size_t(slot)]) Push(area, caption);
  PushAll(area, mFeedbackRows[L].onSwitch, mFeedbackRows[L].picture);
  for (auto* knob : mFeedbackRows[L].knobs) Push(area, knob);
  for (auto* label : mFeedbackRows[L].labels) Push(area, label);

  const auto& factor = mDelayFactorRows[L];
  const auto& time = mDelayTimeKnobs[L];
  const auto& captions = mModeCaptions[L];
  ControlList& page2 = mControlLists[kPage2List];
  PushAll(page2, mDelayOnSwitches[L], mTimeBaseMenus[L], mTapTimeBaseMenus[L], mDelayModeMenus[L], factor[0], factor[1],
          time[0], time[1], mRouteMenus[L], mLinkSwitches[L], mGrainFadeKnobs[L], mTapFeedbackMenus[L],
          mTapPatternButtons[L], mReverseTriggerMenus[L], mCrossFadeKnobs[L], mLowPassKnobs[L], mHighPassKnobs[L],
          mFeedbackPropSwitches[L], modes[kSpreadCluster], modes[kGrainSpeedCluster], modes[kGrainPositionCluster],
          modes[kGrainSizeCluster], modes[kTapTimeCluster], mTapSwellKnobs[L], mSwingKnobs[L], mStepPageButtons[L],
          mTapDirectOutSwitches[L], mTapPanModeSwitches[L], mStepVariantSwitches[L], captions[0], captions[1],
          captions[2], mTimeScaleImages[L]);
  for (size_t s = 0; s < 16; ++s)
    PushAll(page2, mStepMarkers[L][s], mTapCountSelectors[L][s], mTapStepButtons[2 * L][s], mTapStepButtons[2 * L + 1][s]);

  // The line-mode groups: what each delay mode shows of the line's row.
  const auto markers = [&](ControlList& list) {
    for (NumberLabel* marker : mStepMarkers[L]) Push(list, marker);
  };
  // The four mode lists overlap: the on switch, the mode menu and captions 1 and 2, for example,
  // are in all of them. Hiding one mode's list therefore also hides controls another mode needs,
  // so a change of mode has to hide the old list before it shows the new one.
  ControlList& forward = mControlLists[kForwardModeList];
  PushAll(forward, mDelayOnSwitches[L], mTimeBaseMenus[L], mDelayModeMenus[L], factor[0], factor[1], time[0], time[1],
          modes[kSpreadCluster], mLowPassKnobs[L], mHighPassKnobs[L], mFeedbackPropSwitches[L], mRouteMenus[L],
          captions[0], mLinkSwitches[L], mTimeScaleImages[L], captions[1], captions[2]);
  markers(forward);
  ControlList& backward = mControlLists[kBackwardModeList];
  PushAll(backward, mDelayOnSwitches[L], mTimeBaseMenus[L], mDelayModeMenus[L], factor[0], factor[1], time[0], time[1],
          modes[kGrainPositionCluster], mLowPassKnobs[L], mCrossFadeKnobs[L], mReverseTriggerMenus[L], mRouteMenus[L],
          captions[0], mLinkSwitches[L], mTimeScaleImages[L], captions[1], captions[2]);
  markers(backward);
  ControlList& grain = mControlLists[kGrainModeList];
  PushAll(grain, mDelayOnSwitches[L], mTimeBaseMenus[L], mDelayModeMenus[L], factor[0], factor[1], time[0], time[1],
          modes[kGrainSpeedCluster], modes[kGrainPositionCluster], modes[kGrainSizeCluster], mGrainFadeKnobs[L],
          mRouteMenus[L], captions[0], mLinkSwitches[L], mTimeScaleImages[L], captions[1], captions[2]);
  markers(grain);
  // This mode has its own time base menu and leaves out the factor rows, the delay times and the
  // markers. Its pattern menus are not in the page 2 list, which holds only the buttons for them.
  ControlList& tapped = mControlLists[kTappedModeList];
  PushAll(tapped, mDelayOnSwitches[L], mTapTimeBaseMenus[L], mDelayModeMenus[L], mTapFeedbackMenus[L],
          mTapDirectOutSwitches[L], modes[kTapTimeCluster], mTapSwellKnobs[L], mSwingKnobs[L], mStepPageButtons[L],
          mTapPatternButtons[L], captions[1], captions[2], mTapPatternMenus[L], mStepVariantSwitches[L],
          mTapPanModeSwitches[L]);
  for (size_t s = 0; s < 16; ++s)
    PushAll(tapped, mTapCountSelectors[L][s], mTapStepButtons[2 * L][s], mTapStepButtons[2 * L + 1][s]);

  // The line's TAPPED slice opens both of its step pages; the step pages
  // move it into line 1's row and put it back where it was created.
  ControlList& stepA = mControlLists[size_t(kStepPageAList + line)];
  ControlList& stepB = mControlLists[size_t(kStepPageBList + line)];
  const size_t n = tapped.size() / size_t(line + 1);
  mTappedHomeTops[L].clear();
  mTappedHomeBottoms[L].clear();
  // The home positions are stored in slice order, so entry i of the home vectors belongs to entry
  // i of both step lists. That is why the slice goes in before anything else. The rectangles are
  // read here, so the tapped controls must exist by now and still be where they were created.
  for (size_t i = n * L; i < n * L + n; ++i) {
    IGuiControl* c = tapped[i];
    mTappedHomeTops[L].push_back(c->mRECT.T);
    mTappedHomeBottoms[L].push_back(c->mRECT.B);
    Push(stepA, c);
    Push(stepB, c);
  }

  const auto& knobs = mStepKnobs;
  // Adds the lane controls kind by kind: overlays, then each tool across the lanes, then pattern
  // buttons, then pattern menus. Three lanes give 3 + 18 + 3 + 3 = 27 entries, two lanes give 18.
  const auto lanesOf = [&](ControlList& list, std::initializer_list<StepRowKind> kinds) {
    for (StepRowKind k : kinds) Push(list, mStepOverlays[size_t(k)][L]);
    for (StepRowTool tool : {kToolMoveLeft, kToolMoveRight, kToolReverse, kToolInvert, kToolCopy, kToolPaste})
      for (StepRowKind k : kinds) Push(list, mLaneTools[size_t(k)][L][size_t(tool)]);
    for (StepRowKind k : kinds) Push(list, mStepPatternButtons[size_t(k)][L]);
    for (StepRowKind k : kinds) Push(list, mStepPatternMenus[size_t(k)][L]);
  };
  for (size_t s = 0; s < 16; ++s)
    PushAll(stepA, knobs[kTapTimeRow][L][s], knobs[kTapLevelRow][L][s], knobs[kTapPanRow][L][s]);
  for (auto* label : mStepDepthLabels[L]) Push(stepA, label);
  for (auto* knob : mStepDepthKnobs[L]) Push(stepA, knob);
  lanesOf(stepA, {kTapTimeRow, kTapLevelRow, kTapPanRow});
  PushAll(stepA, mLaneCaptions[L][0], mLaneCaptions[L][1], mLaneCaptions[L][2]);
  // Hidden from a page switch on.
  for (IGuiControl* c : stepA) SetHideBit(c, reason::kPageHidden, true);

  // Five entries per step, kept together: the two effect bars, the effect button and the two
  // modulation buttons.
  for (size_t s = 0; s < 16; ++s)
    PushAll(stepB, knobs[kTapFx1Row][L][s], knobs[kTapFx2Row][L][s], mStepFxButtons[L][s], mStepModButtons[0][L][s],
            mStepModButtons[1][L][s]);
  PushAll(stepB, mTapFxDepthLabels[L][0], mTapFxDepthLabels[L][1], mTapFxDepthKnobs[L][0], mTapFxDepthKnobs[L][1]);
  lanesOf(stepB, {kTapFx1Row, kTapFx2Row});
  // Captions 4 and 5 come before 3, so the list order differs from the array order here.
  PushAll(stepB, mLaneCaptions[L][4], mLaneCaptions[L][5], mLaneCaptions[L][3], mTapFxChoosers[L][0],
          mTapFxChoosers[L][1]);

  // The same mix row members as at the head of the line area list, but in another order, so a
  // position in one list does not carry over to the other.
  PushAll(mPage9List, mix.masterSource, mix.directOut, mix.panPosition, mix.modulation, mix.directIn, mix.width,
          mix.offset, mix.outputMode);

  constexpr ControlListIndex kSlotPages[3] = {kPage1List, kPage3List, kPage4List};
  for (size_t position = 0; position < 3; ++position) {
    const size_t slot = size_t(slots[position]);
    ControlList& page = mControlLists[kSlotPages[position]];
    PushAll(page, mSlotOnSwitches[slot], mFxChoiceButtons[slot]);
    for (IMyTextControl* caption : mSlotCaptions[slot]) Push(page, caption);
    for (const KnobCluster& c : mSlotKnobs[slot]) Push(page, c);
  }

  const LfoRow& lfo = mLfoRows[L];
  // The rate cluster is stored with the line's mode clusters, not in the LFO row. It adds four
  // entries, which are hidden with the rest.
  PushHidden(mControlLists[kPage5List], lfo.onSwitch, lfo.wave, lfo.waveMenu, lfo.previousWave, lfo.nextWave,
             lfo.syncUnit, lfo.polarity, lfo.phase, lfo.invert, lfo.reverse, lfo.glide, modes[kLfoRateCluster],
             lfo.trigger, lfo.runMode, lfo.depth, lfo.captions[0], lfo.captions[1], lfo.captions[2]);

  const LogicRow& logic = mLogicRows[L];
  ControlList& page8 = mControlLists[kPage8List];
  // The source clusters are added member by member, without their depth knob; pushing them whole
  // would add a fourth entry for each.
  PushHidden(page8, logic.onSwitch, logic.picture, logic.operation, logic.labels[0], logic.labels[1], logic.labels[2],
             logic.labels[3], logic.labels[4], logic.source1.value, logic.source1.source, logic.source1.remote,
             logic.source2.value, logic.source2.source, logic.source2.remote, logic.smoothing, logic.output);

  const FeedbackRow& fb = mFeedbackRows[L];
  ControlList& page0 = mControlLists[kPage0List];
  // These feedback controls are in the line area list as well. Hiding acts on the control and not
  // on the list entry, so they start hidden there too.
  PushHidden(page0, fb.onSwitch, fb.picture, fb.labels[0], fb.labels[1], fb.labels[2], fb.labels[3], fb.knobs[0],
             fb.knobs[1], fb.knobs[2], fb.knobs[3]);
}

// Fills the gate, follower and overlay lists, which FillLineLists does not touch. It loops over
// the units itself and so is called once, not per line.
void VellumtideEditor::FillUnitLists() {
  ControlList& gates = mControlLists[kPage6List];
  for (size_t g = 0; g < 4; ++g) {
    const StepGate& gate = mGates[g];
    const auto& tools = mLaneTools[kGateLevelRow][g];
    // Only four of the six lane tools are listed for a gate; the two move tools are left out.
    PushHidden(gates, gate.onSwitch, gate.polarity, gate.sync, gate.direction, gate.timebase, tools[kToolInvert],
               tools[kToolReverse], tools[kToolCopy], tools[kToolPaste], gate.depth, gate.smoothing,
               mStepPatternMenus[kGateLevelRow][g], mStepPatternButtons[kGateLevelRow][g], gate.captions[1],
               gate.captions[0]);
    // Cells and level bars alternate, so step s takes entries 2 * s and 2 * s + 1 of this 32-entry
    // run.
    for (size_t s = 0; s < 16; ++s) PushHidden(gates, gate.cells[s], mStepKnobs[kGateLevelRow][g][s]);
    // The step-bar overlay stays visible.
    Push(gates, mStepOverlays[kGateLevelRow][g]);
  }

  ControlList& followers = mControlLists[kPage7List];
  for (const EnvelopeFollower& f : mEnvFollowers) {
    const auto& k = f.knobs;  // gain, low cut, high cut, depth, threshold, attack, hold, release
    // The knobs are not in array order: gain and attack come first, then, after the monitor
    // switch, release, hold, threshold, low cut, high cut and depth.
    PushAll(followers, f.onSwitch, f.mode, f.source, f.output, f.levelBar, f.firstMarker, f.secondMarker, k[0], k[5],
            f.monitor, k[7], k[6], k[4], k[1], k[2], k[3]);
    for (IMyTextControl* caption : f.captions) Push(followers, caption);
  }
  // One pass can hide the whole list because only the loop above adds to it. There is no null test
  // as in PushHidden, so the follower controls must all have been created.
  for (IGuiControl* c : followers) c->SetHiddenState(true);

  // The backdrop and the close button are shared with the message overlay below. Hiding either
  // list hides them for both, so when one overlay replaces the other, the new one has to be shown
  // last.
  PushHidden(mControlLists[kOptionsOverlayList], mColourSetBox, mAboutBox, mThemeLabel, mAboutText, mOverlayBackdrop,
             mCloseButton, mThemeMenuButton, mThemeMenu, mColourSetCaption, mPreviousThemeButton, mNextThemeButton,
             mColourPreview, mLogo, mLogoHighlight);
  PushHidden(mControlLists[kMessageOverlayList], mOverlayBackdrop, mMessageBox, mCloseButton, mAlertIcon,
             mMessageLabel);
}
