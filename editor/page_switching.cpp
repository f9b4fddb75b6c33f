// Pages, overlays and the line-mode groups: which lists of controls are
// shown, by reason bits so that independent causes never undo each other.
#include <cstdint>

#include "editor/reason_masks.h"
#include "editor/vellumtide_editor.h"
#include "framework/ieffect_base.h"
#include "framework/iparam.h"
#include "gui/igui_control.h"
#include "gui/controls/text_menu_controls.h"
#include "shared/slot_effect_texts.h"

namespace {

constexpr int32_t kPageHidden = 0x4;
constexpr int32_t kModeHidden = 0x8;
constexpr int32_t kDelayModeParam = 308;

}  // namespace

void VellumtideEditor::ShowPage(int32_t page) {
  ControlList* shown = PageList(page);
  if (!shown) return;
  for (int32_t p = 0; p <= 17; ++p)
    for (IGuiControl* c : *PageList(p)) SetHideBit(c, kPageHidden, true);
  for (IGuiControl* c : *shown) SetHideBit(c, kPageHidden, false);
  if (page == 2) {
    for (int32_t line = 0; line < 4; ++line) UpdateLineModeControls(line);
  } else if (page >= 10) {
    UpdateLineModeControls((page - 10) % 4);
  }
}

void VellumtideEditor::UpdateLineModeControls(int32_t line) {
  if (line < 0 || line > 3 || !mPlug) return;
  const IParam* modeParam = mPlug->GetParam(kDelayModeParam + line);
  const int32_t mode = modeParam ? int32_t(modeParam->Value()) : 0;
  const int32_t shownList = mode >= 0 && mode < 4 ? kModeGroupLists[mode] : -1;
  for (int32_t list : kModeGroupLists) {
    ControlList& group = mControlLists[size_t(list)];
    const size_t n = group.size() / 4;
    for (size_t i = n * size_t(line); i < n * size_t(line) + n; ++i) SetHideBit(group[i], kModeHidden, true);
  }
  if (shownList >= 0) {
    ControlList& group = mControlLists[size_t(shownList)];
    const size_t n = group.size() / 4;
    for (size_t i = n * size_t(line); i < n * size_t(line) + n; ++i) SetHideBit(group[i], kModeHidden, false);
  }
  // FORWARD, BACKWARD, GRAIN, TAPPED name their knobs with caption lists
  // 46, 47, 50 and 48.
  constexpr int32_t kCaptionLists[4] = {46, 47, 50, 48};
  const int32_t captionList = mode >= 0 && mode < 4 ? kCaptionLists[mode] : 0;
  for (int32_t k = 0; k < 3; ++k) {
    IMyTextControl* caption = mModeCaptions[size_t(line)][size_t(k)];
    if (!caption) continue;
    caption->mStr.Set(std::string(SlotEffectCaption(captionList, k).value_or("")).c_str());
    caption->MarkChanged(false);
  }
}

void VellumtideEditor::SelectPageTab() {}
void VellumtideEditor::TogglePage9() {}
void VellumtideEditor::ToggleStepPage() {}
void VellumtideEditor::OpenStepPage() {}

void VellumtideEditor::ShowOverlay() {
  if (mOverlayIndex < 0 || mOverlayIndex >= kControlListCount) return;
  for (IGuiControl* c : mControlLists[size_t(mOverlayIndex)]) SetHideBit(c, kPageHidden, false);
  mOverlayShown = true;
  mLastOverlayIndex = mOverlayIndex;
}

void VellumtideEditor::HideOverlay() {
  if (mOverlayIndex < 0 || mOverlayIndex >= kControlListCount) return;
  for (IGuiControl* c : mControlLists[size_t(mOverlayIndex)]) SetHideBit(c, kPageHidden, true);
  mOverlayShown = false;
}

void VellumtideEditor::UpdateLineControlGroups(int32_t, int32_t, bool) {}
void VellumtideEditor::UpdateModUnitControls(int32_t) {}
void VellumtideEditor::RefreshStepDisplays() {}
