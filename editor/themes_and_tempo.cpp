// Colour themes, the message overlay, the tempo label, tap tempo with its
// target and blinking indicator, and the maker's page.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "editor/editor_menus.h"
#include "editor/label_text.h"
#include "editor/port_queue.h"
#include "editor/reason_masks.h"
#include "editor/shared_editor_state.h"
#include "editor/vellumtide_editor.h"
#include "framework/ieffect_base.h"
#include "framework/iparam.h"
#include "gui/controls/framework_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_mac.h"
#include "shared/messages.h"
#include "shared/name_tables.h"

using namespace portcall;

namespace {

constexpr int32_t kDelayModeParam = 308;
constexpr int32_t kTimebaseParam = 328;
constexpr int32_t kTappedMode = 3;
// A placeholder on a domain reserved for examples: the maker's page.
constexpr const char* kMakerPage = "https://example.com/";

}  // namespace

// The controls follow the set's pointers: moving them and redrawing
// everything recolours the editor. A theme outside the table changes
// nothing.
void VellumtideEditor::ApplyColourTheme(int32_t theme) {
  if (!mThemeColours.Apply(theme)) return;
  mAppliedTheme = theme;
  mThemeChoice = theme;
  if (mGraphics) mGraphics->mRedrawAll = true;
  ApplyThemeLabel(theme);
}

void VellumtideEditor::ApplySharedTheme() {
  const int32_t theme = SharedColourTheme().load();
  if (theme != mAppliedTheme) ApplyColourTheme(theme);
}

void VellumtideEditor::ApplyThemeLabel(int32_t theme) {
  if (theme < 0 || theme >= int32_t(ColourThemeNames.size())) return;
  if (mThemeMenu) {
    CheckOnly(mThemeMenu->mMenu, theme);
    mThemeMenu->mMenu.mChosenItemIdx = theme;
  }
  if (mThemeLabel) {
    mThemeLabel->mStr.Set(std::string(ColourThemeNames[size_t(theme)]).c_str());
    mThemeLabel->MarkChanged(false);
  }
}

void VellumtideEditor::ChooseColourTheme() {
  const int32_t theme = RunMenu(mGraphics, mThemeMenu);
  if (theme < 0 || theme >= int32_t(ColourThemeNames.size())) return;
  CheckOnly(mThemeMenu->mMenu, theme);
  if (mModel) mModel->SetColourTheme(theme);
}

// The theme arrows have stepped the theme menu and written its item.
void VellumtideEditor::ReapplyColourTheme() {
  if (mModel) mModel->SetColourTheme(std::clamp(mThemeChoice, 0, int32_t(ColourThemeNames.size()) - 1));
}

void VellumtideEditor::ShowMessage(int32_t code) {
  if (Queued(Call(kShowMessage, {code}))) return;
  // A code without a text shows nothing.
  const std::optional<std::string_view> text = FindMessage(code);
  if (!text) return;
  if (mMessageLabel) {
    mMessageLabel->mStr.Set(std::string(*text).c_str());
    mMessageLabel->MarkChanged(false);
  }
  // An overlay already up stays the one shown.
  mOverlayIndex = kMessageOverlayList;
  ShowOverlay();
}

void VellumtideEditor::SetTempoLabel(int32_t bpm) {
  if (Queued(Call(kSetTempoLabel, {bpm}))) return;
  // No digits for a tempo of 0.
  if (bpm == 0) mTempoText[0] = 0;
  else std::snprintf(mTempoText, sizeof mTempoText, "%d", bpm);
  const char* shown = bpm <= 300 ? mTempoText : ">300";
  ShowLabelText(mTempoLabel, shown);
}

void VellumtideEditor::ChooseTapTarget() {
  const int32_t item = RunMenu(mGraphics, mTapTargetMenu);
  // Dismissed: nothing changes.
  if (item < 0) return;
  CheckOnly(mTapTargetMenu->mMenu, item);
  int32_t line = std::clamp(item / 2, 0, 3), channel = item % 2;
  mTapWindow->Stamp();
  mTapTargetActive = true;
  if (mModel) mModel->SetReadoutParam(kTimebaseParam + line);
  const int32_t sub = mModel ? mModel->Page2Target() : 2;
  if (sub != 2 && sub != 10 + line && sub != 14 + line) {
    SetHideBit(mTapIndicator, reason::kTapIndicatorOff, true);
    return;
  }
  const size_t L = size_t(line);
  if (int32_t(ParamValue(kDelayModeParam + line)) == kTappedMode) {
    if (mTapTimeBaseMenus[L]) mTapTimeBaseMenus[L]->ApplyUserValue(0.0);
    mTapTempoTarget = mModeClusters[L][kTapTimeCluster].value;
    // The step page shows the line in line 1's place.
    if (sub > 9) line = 0, channel = 0;
  } else {
    if (mTimeBaseMenus[L]) mTimeBaseMenus[L]->ApplyUserValue(0.0);
    mTapTempoTarget = mDelayTimeKnobs[L][size_t(channel)];
  }
  if (!mTapIndicator) return;
  SetHideBit(mTapIndicator, reason::kTapIndicatorOff, true);
  const int32_t top = 148 + kLineRowPitch * line + 16 * channel;
  const int32_t height = mTapIndicator->mRECT.H();
  mTapIndicator->mRECT.T = top;
  mTapIndicator->mRECT.B = top + height;
  mTapIndicator->mTargetRECT = mTapIndicator->mRECT;
  SetHideBit(mTapIndicator, reason::kTapIndicatorOff, false);
}

// A tap starts the five seconds anew but opens nothing: a page change
// before it still closes the window at the next tick.
void VellumtideEditor::TapTempo() {
  mTapWindow->Stamp();
  const int64_t now = mClock();
  const double dt = double(now - mLastTapTimeNs) / 1e9;
  mLastTapTimeNs = now;
  // A tap no later than the last one (a clock that moved back) only starts
  // the measurement anew.
  if (!(dt > 0.0)) return;
  // The tempo is that of the last interval alone.
  const double bpm = 60.0 / dt;
  mTapBpm = bpm < 1.0 ? 0 : int32_t(std::min(bpm, 1e6));
  if (!mTapTempoTarget || !mPlug) return;
  const int32_t paramIdx = mTapTempoTarget->mParamIdx;
  const IParam* param = mPlug->GetParam(paramIdx);
  if (!param) return;
  if (mModel) mModel->SetReadoutParam(paramIdx);
  // Slower than one beat a minute: the longest time the target has.
  const double ms = mTapBpm < 1 ? param->mMax : param->Clamped(60000.0 / mTapBpm);
  mTapTempoTarget->ApplyUserValue(param->ToNormalized(ms));
}

void VellumtideEditor::OpenMakerPage() {
  if (mGraphics) mGraphics->OpenLink(kMakerPage, nullptr, 0, 0);
}
