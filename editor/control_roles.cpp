// The controls the model names by role and index (it never sees the
// editor's members), and the control groups its handler greys by parts.
#include "editor/vellumtide_editor.h"
#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"

namespace {

bool In(int32_t v, int32_t n) { return v >= 0 && v < n; }

// Slot k = 4 x position + line: its status dot in the dot groups (matrix,
// PRE, delay, FEEDBACK, POST).
constexpr size_t kSlotDotGroups[3] = {1, 3, 4};

// The mode cluster of each delay modulation (time, grain position, grain
// speed, grain size, tap time).
constexpr ModeCluster kDelayModClusters[5] = {kSpreadCluster, kGrainPositionCluster, kGrainSpeedCluster,
                                              kGrainSizeCluster, kTapTimeCluster};

}  // namespace

// The model's group g is the editor's list g - 1, its group 0 page 9's
// list; its LFO and gate groups are the lists of pages 5 and 6.
VellumtideEditor::ControlList* VellumtideEditor::GroupList(int32_t group) {
  if (group == kLfoControlGroups) return &mControlLists[kPage5List];
  if (group == kGateControlGroups) return &mControlLists[kPage6List];
  if (group == 0) return &mPage9List;
  if (group >= 1 && group <= kControlListCount) return &mControlLists[size_t(group - 1)];
  return nullptr;
}

size_t VellumtideEditor::Resolve(ControlRef r, RefControls& out) {
  size_t n = 0;
  const auto add = [&](IGuiControl* c) {
    if (c && n < out.size()) out[n++] = c;
  };
  const size_t a = size_t(r.a), b = size_t(r.b);
  const bool line = In(r.a, 4), slot = In(r.a, 12), unit = In(r.a, 4), follower = In(r.a, 2);
  switch (r.role) {
    case EditorRole::kLineExtras:
      // What shows the line's signal besides its lists: the activity light
      // and the line's level meter.
      if (line) add(mLineActivity[a]), add(mLineMeters[a]);
      break;
    case EditorRole::kLevelKnob:
      if (line && In(r.b, 5)) add(mStripKnobs[a][b].value);
      break;
    case EditorRole::kLevelCompanion:
      // 0 the source menu, 1 the depth knob (the modulation indicator), 2
      // the remote knob, 3 the value label, 4 the cover.
      if (line && In(r.b, 5)) {
        const KnobCluster& k = mStripKnobs[a][b];
        switch (r.c) {
          case 0: add(k.source); break;
          case 1: add(k.depth); break;
          case 2: add(k.remote); break;
          case 3: add(mStripValueLabels[a][b]); break;
          case 4: add(k.cover); break;
          default: break;
        }
      }
      break;
    case EditorRole::kLevelCaption:
      if (line && In(r.b, 5)) add(mStripValueLabels[a][b]);
      break;
    case EditorRole::kDelaySection:
      // The line's delay dot above the pages.
      if (line) add(mStatusDots[2][a]);
      break;
    case EditorRole::kInputSelector:
      if (line) add(mInputSelectors[a]);
      break;
    case EditorRole::kSendControls:
      // The send knob (with the knob that forwards to it) and the send's
      // source chooser on page 9.
      if (line) add(mStripKnobs[a][4].value), add(mStripKnobs[a][4].remote), add(mMixRows[a].masterSource);
      break;
    case EditorRole::kRouteControl:
      if (line) add(mLinkSwitches[a]);
      break;
    case EditorRole::kSlotOnSwitch:
      if (slot && r.b == 0) add(mSlotOnSwitches[a]);
      if (slot && r.b == 1) add(mStatusDots[kSlotDotGroups[a / 4]][a % 4]);
      break;
    case EditorRole::kSlotParamKnob:
      if (slot && In(r.b, 5)) add(mSlotKnobs[a][b].value);
      break;
    case EditorRole::kSlotParamCompanion:
      // 0 the depth knob, 1 the remote knob, 2 the source menu, 3 the
      // caption.
      if (slot && In(r.b, 5)) {
        const KnobCluster& k = mSlotKnobs[a][b];
        switch (r.c) {
          case 0: add(k.depth); break;
          case 1: add(k.remote); break;
          case 2: add(k.source); break;
          case 3: add(mSlotCaptions[a][b]); break;
          default: break;
        }
      }
      break;
    case EditorRole::kSlotDepthKnob:
      if (slot && In(r.b, 5)) add(mSlotKnobs[a][b].depth);
      break;
    case EditorRole::kSlotRemote:
      if (slot && In(r.b, 5)) add(mSlotKnobs[a][b].remote);
      break;
    case EditorRole::kSlotCaption:
      if (slot && In(r.b, 5)) add(mSlotCaptions[a][b]);
      break;
    case EditorRole::kTapParamMenu:
      if (line && In(r.b, 2)) add(mTapFxChoosers[a][b]);
      break;
    case EditorRole::kLaneStepControls:
      // An effect lane: its bars, their step-modulation buttons, the bar
      // editor and the lane's tools and depth.
      if (line && In(r.b, 2)) {
        const size_t kind = size_t(kTapFx1Row) + b;
        for (IKnobMultiControlNoText* k : mStepKnobs[kind][a]) add(k);
        for (Switch* s : mStepModButtons[b][a]) add(s);
        add(mStepOverlays[kind][a]);
        for (Contact* t : mLaneTools[kind][a]) add(t);
        add(mStepPatternButtons[kind][a]);
        add(mTapFxDepthKnobs[a][b]);
        add(mTapFxDepthLabels[a][b]);
      }
      break;
    case EditorRole::kTapStepEditor:
      if (line && In(r.b, 5)) add(mStepOverlays[size_t(kTapTimeRow) + b][a]);
      break;
    case EditorRole::kGateStepEditor:
      if (unit) add(mStepOverlays[kGateLevelRow][a]);
      break;
    case EditorRole::kStepDepthCaption:
      if (line && In(r.b, 3)) add(mStepDepthLabels[a][b]);
      if (line && (r.b == 3 || r.b == 4)) add(mTapFxDepthLabels[a][b - 3]);
      break;
    case EditorRole::kDelayKnobCaption:
      if (line && In(r.b, 3)) add(mModeCaptions[a][b]);
      break;
    case EditorRole::kDelayModDepthKnob:
      if (line && In(r.b, 5)) add(mModeClusters[a][kDelayModClusters[b]].depth);
      break;
    case EditorRole::kDelayModRemote:
      if (line && In(r.b, 5)) add(mModeClusters[a][kDelayModClusters[b]].remote);
      break;
    case EditorRole::kLfoRateDepthKnob:
      if (unit) add(mModeClusters[a][kLfoRateCluster].depth);
      break;
    case EditorRole::kLfoRateRemote:
      if (unit) add(mModeClusters[a][kLfoRateCluster].remote);
      break;
    case EditorRole::kLfoKnobCaption:
      if (unit && In(r.b, 3)) add(mLfoRows[a].captions[b]);
      break;
    case EditorRole::kLfoMeter:
      if (unit) add(mLfoDisplays[a]);
      break;
    case EditorRole::kGateKnobCaption:
      // The gate's captions are "DEPTH", "SMOOTH"; the model counts glide
      // first.
      if (unit && r.b == 0) add(mGates[a].captions[1]);
      if (unit && r.b == 1) add(mGates[a].captions[0]);
      break;
    case EditorRole::kGateMeter:
      if (unit) add(mGateDisplays[a]);
      break;
    case EditorRole::kGateSyncSwitch:
      if (unit) add(mGates[a].sync);
      break;
    case EditorRole::kEnvMeter:
      if (follower) add(mEnvDisplays[a]);
      break;
    case EditorRole::kEnvThresholdMeter:
      if (follower) add(mEnvFollowers[a].secondMarker);
      break;
    case EditorRole::kEnvLabel:
      if (follower && In(r.b, 9)) add(mEnvFollowers[a].captions[b]);
      break;
    case EditorRole::kLogicMeter:
      if (unit) add(mLogicDisplays[a]);
      break;
    case EditorRole::kLogicRemote:
      if (unit) add(mLogicRows[a].output.remote);
      break;
    case EditorRole::kLogicDepthModKnob:
      if (unit) add(mLogicRows[a].output.depth);
      break;
    case EditorRole::kLogicLabel:
      if (unit && In(r.b, 5)) add(mLogicRows[a].labels[b]);
      break;
    case EditorRole::kMatrixLabel:
      if (line && In(r.b, 4)) add(mFeedbackRows[a].labels[b]);
      break;
    case EditorRole::kMasterKnob:
      if (In(r.a, 4)) add(mMasterKnobs[a].knob);
      break;
    case EditorRole::kMasterPlaceholder:
      if (In(r.a, 4)) add(mMasterKnobs[a].cover);
      break;
    case EditorRole::kMasterKnobCaption:
      if (In(r.a, 4)) add(mMasterValueLabels[a]);
      break;
    case EditorRole::kMasterBypassSwitch:
      add(mMasterBypass);
      break;
    case EditorRole::kMasterSectionCaption:
      if (In(r.a, 13)) add(mBottomCaptions[a]);
      break;
    case EditorRole::kLimiterBoostKnob:
      add(mLimiterBoostKnob);
      break;
  }
  return n;
}

IMyTextControl* VellumtideEditor::ResolveLabel(ControlRef ref) {
  RefControls cs;
  const size_t n = Resolve(ref, cs);
  for (size_t i = 0; i < n; ++i)
    if (auto* label = dynamic_cast<IMyTextControl*>(cs[i])) return label;
  return nullptr;
}
