// Pages, overlays and the line-mode groups: which lists of controls are
// shown, by reason bits so that independent causes never undo each other.
// The model keeps which page is shown; it resolves page 2 to the page it
// stands for and hands the editor the page to show.
#include <algorithm>
#include <cstdint>

#include "editor/port_queue.h"
#include "editor/reason_masks.h"
#include "editor/shared_editor_state.h"
#include "editor/vellumtide_editor.h"
#include "framework/ieffect_base.h"
#include "framework/iparam.h"
#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_mac.h"
#include "shared/slot_effect_texts.h"

using namespace portcall;

namespace {

constexpr int32_t kDelayModeParam = 308;
constexpr int32_t kTimebaseParam = 328;
constexpr int32_t kDelayTapsParam = 316;
constexpr int32_t kTappedMode = 3;
constexpr int32_t kEnvModeParam = 990;
constexpr int32_t kEnvelopePage = 7;

void Show(VellumtideEditor::ControlList* list) {
  if (list)
    for (IGuiControl* c : *list) SetHideBit(c, reason::kPageHidden, false);
}

void Hide(VellumtideEditor::ControlList* list) {
  if (list)
    for (IGuiControl* c : *list) SetHideBit(c, reason::kPageHidden, true);
}

}  // namespace

void VellumtideEditor::ShowPageControls(int32_t page) {
  // A page from outside (a state, the host) may be anything.
  ControlList* shown = PageList(page);
  if (!shown) return;
  mTapWindow->PageChanged();
  RefreshStepDisplays();

  for (int32_t p = 0; p <= 9; ++p) Hide(PageList(p));
  for (int32_t line = 0; line < 4; ++line) {
    Hide(PageList(10 + line));
    Hide(PageList(14 + line));
    if (mStepPageButtons[size_t(line)]) mStepPageButtons[size_t(line)]->ReceivePluginValue(0.0);
  }

  if (page == 1 || page == 3 || page == 4) {
    const int32_t first = page == 1 ? 0 : page == 3 ? 4 : 8;
    for (int32_t slot = first; slot < first + 4; ++slot) ApplySlotEffectStyle(slot);
    SetChoiceLabels();
  }
  if (page == 2) {
    for (int32_t line = 0; line < 4; ++line) {
      UpdateLineModeControls(line);
      SetHideBit(mStepVariantSwitches[size_t(line)], reason::kSubPageHidden, true);
      SetHideBit(mLineStepButtons[size_t(line)], reason::kSubPageHidden, false);
    }
  }
  if (page >= 10) {
    const int32_t line = (page - 10) % 4;
    UpdateLineModeControls(line);
    if (Switch* variant = mStepVariantSwitches[size_t(line)]) {
      SetHideBit(variant, reason::kSubPageHidden, false);
      variant->ReceivePluginValue(page >= 14 ? 1.0 : 0.0);
    }
    SetHideBit(mLineStepButtons[size_t(line)], reason::kSubPageHidden, true);
    MoveTappedSliceUp(line);
  }
  Show(shown);
  if (page >= 10) {
    const int32_t line = (page - 10) % 4;
    if (mStepPageButtons[size_t(line)]) mStepPageButtons[size_t(line)]->ReceivePluginValue(0.25 * (line + 1));
  }
  if (page == 7)
    for (int32_t unit = 0; unit < 2; ++unit) UpdateModUnitControls(unit);

  SetTabsForPage(page);
  if (mPage9Switch) mPage9Switch->ReceivePluginValue(page == 9 ? 1.0 : 0.0);
  if (mDividerLines) {
    HLines& d = *mDividerLines;
    d.mLineCount = page == 7 ? 2 : 4;
    d.mSpacing = float((d.mRECT.B - d.mYStart) / d.mLineCount);
    d.MarkChanged(true);
    d.SetHiddenState(page > 9);
  }
  // Without a target the indicator stays off whatever the page.
  if (mTapIndicator && !mTapTargetActive) mTapIndicator->mHideReasons |= reason::kTapIndicatorOff;
  SetHideBit(mTapIndicator, reason::kPageHidden, page < 10 && page != 2);
}

// Which tab is lit is the tab rows' value (SetPageTabs); a row takes its
// inactive look while a page of the other row is shown.
void VellumtideEditor::SetTabsForPage(int32_t page) {
  if (!mPageTabs || !mModPageTabs) return;
  const bool modPage = page >= 5 && page <= 9;
  mPageTabs->mBitmap = modPage && mPageTabs->mSecondBitmap.bitmap ? mPageTabs->mSecondBitmap : mPageTabs->mBitmapCopy;
  const bool modTabs = page >= 5 && page <= 8;
  mModPageTabs->mBitmap =
      !modTabs && mModPageTabs->mSecondBitmap.bitmap ? mModPageTabs->mSecondBitmap : mModPageTabs->mBitmapCopy;
  mPageTabs->MarkChanged(false);
  mModPageTabs->MarkChanged(false);
}

// On a step page the line's TAPPED controls take line 1's row, where the
// step page draws its lanes.
void VellumtideEditor::MoveTappedSliceUp(int32_t line) {
  ControlList& tapped = mControlLists[kTappedModeList];
  const size_t n = tapped.size() / 4;
  const int32_t shift = kLineRowPitch * line;
  for (size_t i = n * size_t(line); i < n * size_t(line) + n; ++i) {
    IGuiControl* c = tapped[i];
    if (!c) continue;
    c->mRECT.T -= shift;
    c->mRECT.B -= shift;
    c->mTargetRECT = c->mRECT;
  }
}

void VellumtideEditor::RefreshStepDisplays() {
  if (Queued(Call(kRefreshStepDisplays))) return;
  ControlList& tapped = mControlLists[kTappedModeList];
  const size_t n = tapped.size() / 4;
  for (size_t line = 0; line < 4; ++line) {
    const auto& tops = mTappedHomeTops[line];
    const auto& bottoms = mTappedHomeBottoms[line];
    for (size_t i = 0; i < n && i < tops.size() && i < bottoms.size(); ++i) {
      IGuiControl* c = tapped[n * line + i];
      if (!c) continue;
      if (c->mRECT.T != tops[i] || c->mRECT.B != bottoms[i]) c->MarkChanged(false);
      c->mRECT.T = tops[i];
      c->mRECT.B = bottoms[i];
      c->mTargetRECT = c->mRECT;
    }
  }
}

void VellumtideEditor::SelectPageTab() {
  static constexpr int32_t kMainTabPages[8] = {0, 1, 2, 3, 4, 1, 3, 4};
  static constexpr int32_t kModTabPages[8] = {5, 6, 7, 8, 0, 3, 6, 7};
  mSwitchingTab = true;
  if (mModTabsActive == 0) {
    const int32_t tab = std::clamp(int32_t(mPageTabs ? mPageTabs->GetValue() * 4 : 0), 0, 7);
    if (mModel) mModel->ShowPage(kMainTabPages[tab]);
  } else {
    const int32_t tab = std::clamp(int32_t(mModPageTabs ? mModPageTabs->GetValue() * 3 : 0), 0, 7);
    if (mModel) mModel->ShowPage(kModTabPages[tab]);
    SetChoiceLabels();
  }
  mSwitchingTab = false;
  if (mFxGridSlot >= 0 && mFxGridSlot < 12 && mFxGrids[size_t(mFxGridSlot)])
    mFxGrids[size_t(mFxGridSlot)]->SetHiddenState(true);
}

void VellumtideEditor::TogglePage9() {
  if (!mModel) return;
  if (mModel->CurrentPage() == 9) {
    mModel->ShowPage(mPageBeforeToggle);
  } else {
    mPageBeforeToggle = mModel->CurrentPage();
    mModel->ShowPage(9);
  }
}

void VellumtideEditor::ToggleStepPage() {
  if (!mModel) return;
  const int32_t line = std::clamp(mStepTarget, 0, 3);
  if (mModel->Page2Target() == 2) {
    const Switch* variant = mStepVariantSwitches[size_t(line)];
    const int32_t page = int32_t((variant ? variant->GetValue() : 0.0) * 4 + line + 10);
    mModel->SetPage2Target(std::clamp(page, 10, 17));
  } else {
    mModel->SetPage2Target(2);
  }
  mModel->ShowPage(2);
}

void VellumtideEditor::OpenStepPage() {
  if (!mModel) return;
  // The pressed switch wrote its line + 4.
  const int32_t line = std::clamp(mStepTarget - 4, 0, 3);
  const Switch* variant = mStepVariantSwitches[size_t(line)];
  const int32_t page = line + 4 * int32_t(variant ? variant->GetValue() : 0.0) + 10;
  mModel->SetPage2Target(std::clamp(page, 10, 17));
  mModel->ShowPage(2);
}

void VellumtideEditor::ShowOverlay() {
  if (mOverlayIndex < 0 || mOverlayIndex >= kControlListCount) return;
  if (mOverlayShown) {
    mOverlayIndex = SharedLastOverlayIndex().load();
    return;
  }
  Show(&mControlLists[size_t(mOverlayIndex)]);
  mOverlayShown = true;
  SharedLastOverlayIndex().store(mOverlayIndex);
}

void VellumtideEditor::HideOverlay() {
  if (mOverlayIndex < 0 || mOverlayIndex >= kControlListCount) return;
  Hide(&mControlLists[size_t(mOverlayIndex)]);
  mOverlayShown = false;
}

void VellumtideEditor::UpdateLineModeControls(int32_t line) {
  if (Queued(Call(kUpdateLineModeControls, {line}))) return;
  if (line < 0 || line > 3 || !mPlug) return;
  if (mModel && (mModel->StateLoading() || mModel->PresetLoading())) return;
  const size_t L = size_t(line);
  const int32_t mode = int32_t(ParamValue(kDelayModeParam + line));
  for (int32_t list : kModeGroupLists) {
    ControlList& group = mControlLists[size_t(list)];
    const size_t n = group.size() / 4;
    for (size_t i = n * L; i < n * L + n; ++i) SetHideBit(group[i], reason::kModeHidden, true);
  }
  if (mode >= 0 && mode < 4) {
    ControlList& group = mControlLists[size_t(kModeGroupLists[mode])];
    const size_t n = group.size() / 4;
    for (size_t i = n * L; i < n * L + n; ++i) SetHideBit(group[i], reason::kModeHidden, false);
  }
  if (mode != kTappedMode) {
    // The synced times (the delay-factor rows) or the free ones (the time
    // sliders and their scale).
    const bool synced = ParamValue(kTimebaseParam + line) != 0.0;
    for (IGuiControl* c : mDelayFactorRows[L]) SetHideBit(c, reason::kTimeBaseHidden, !synced);
    for (NumberLabel* c : mStepMarkers[L]) SetHideBit(c, reason::kTimeBaseHidden, !synced);
    for (IGuiControl* c : mDelayTimeKnobs[L]) SetHideBit(c, reason::kTimeBaseHidden, synced);
    SetHideBit(mTimeScaleImages[L], reason::kTimeBaseHidden, synced);
  }
  if (mDividerLines && mModel) mDividerLines->SetHiddenState(mModel->CurrentPage() > 9);
  // FORWARD, BACKWARD, GRAIN, TAPPED name their knobs with caption lists
  // 46, 47, 50 and 48.
  constexpr int32_t kCaptionLists[4] = {46, 47, 50, 48};
  const int32_t captionList = mode >= 0 && mode < 4 ? kCaptionLists[mode] : 0;
  for (int32_t k = 0; k < 3; ++k) SetRestingText(mModeCaptions[L][size_t(k)], SlotEffectCaption(captionList, k).value_or(""));
}

void VellumtideEditor::UpdateLineControlGroups(int32_t line, int32_t kind, bool on) {
  if (Queued(Call(kUpdateLineControlGroups, {line, kind, on}))) return;
  if (line < 0 || line > 3) return;
  const size_t L = size_t(line);
  if (kind == 0 || kind == 4) {
    for (ControlList* list : {PageList(10 + line), PageList(14 + line)})
      for (size_t i = 1; i < list->size(); ++i) SetGreyBit((*list)[i], 1 << kind, on);
  } else if (kind == 9) {
    mStepLengths[L] = std::clamp(int32_t(ParamValue(kDelayTapsParam + line)), 0, 15);
    for (size_t s = 0; s < 16; ++s) {
      const bool beyond = int32_t(s) > mStepLengths[L];
      for (int32_t row = kTapTimeRow; row <= kTapFx2Row; ++row) SetGreyBit(mStepKnobs[size_t(row)][L][s], reason::kBeyondLength, beyond);
      for (size_t k = 0; k < 2; ++k) SetGreyBit(mStepModButtons[k][L][s], reason::kBeyondLength, beyond);
      SetGreyBit(mStepFxButtons[L][s], reason::kBeyondLength, beyond);
      SetGreyBit(mTapStepButtons[2 * L][s], reason::kBeyondLength, beyond);
      SetGreyBit(mTapStepButtons[2 * L + 1][s], reason::kBeyondLength, beyond);
    }
  } else if (kind == 10) {
    for (size_t k = 0; k < 2; ++k) {
      SetGreyBit(mTapFxDepthKnobs[L][k], reason::kKind10Grey, on);
      SetGreyBit(mTapFxDepthLabels[L][k], reason::kKind10Grey, on);
    }
  }
}

// The model names the follower whose mode changed; what the controls show
// is read here, on the editor's thread, when the call acts.
void VellumtideEditor::UpdateModUnitControls(int32_t follower, int32_t, bool) {
  if (Queued(Call(kUpdateModUnitControls, {follower, 0, 0}))) return;
  UpdateModUnitControls(follower);
}

// A follower's GATE controls - threshold and hold with their labels, and
// the threshold marker on page 7 - are live only in GATE mode while the
// follower has an input in the engine (it is on and its source connected);
// its level bar is greyed exactly while it has none.
void VellumtideEditor::UpdateModUnitControls(int32_t unit) {
  if (unit < 0 || unit > 1) return;
  EnvelopeFollower& f = mEnvFollowers[size_t(unit)];
  const int32_t mode = int32_t(ParamValue(kEnvModeParam + unit));
  const bool input = mModel && mModel->EnvelopeHasInput(unit);
  const bool grey = mode == 0 || !input;
  for (IGuiControl* c : {static_cast<IGuiControl*>(f.knobs[4]), static_cast<IGuiControl*>(f.secondMarker),
                         static_cast<IGuiControl*>(f.knobs[6]), static_cast<IGuiControl*>(f.captions[4]),
                         static_cast<IGuiControl*>(f.captions[6])})
    if (c) c->SetGreyedOut(grey);
  const bool page7 = mModel && mModel->CurrentPage() == kEnvelopePage;
  SetHideBit(f.secondMarker, reason::kNotGateHidden, !(mode != 0 && page7));
  if (f.levelBar) f.levelBar->SetGreyedOut(!input);
}
