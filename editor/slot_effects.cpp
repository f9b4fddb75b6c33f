// The slot-effect captions, knob looks and the effect choice grid. The
// model tells the editor each slot's effect; the editor restyles the
// slot's five knobs and their companions for it.
#include <algorithm>

#include "editor/port_queue.h"
#include "editor/reason_masks.h"
#include "editor/vellumtide_editor.h"
#include "framework/ieffect_base.h"
#include "framework/iparam.h"
#include "gui/controls/bound_buttons.h"
#include "gui/controls/display_controls.h"
#include "gui/controls/knob_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_mac.h"
#include "shared/effect_picker.h"
#include "shared/slot_effect_styles.h"
#include "shared/slot_effect_texts.h"

using namespace portcall;

namespace {

constexpr int32_t kSlotOnParam = 296;

bool ValidEffect(int32_t id) { return id >= 0 && id < 58; }

}  // namespace

void VellumtideEditor::SetChoiceLabels() {
  for (size_t slot = 0; slot < 12; ++slot)
    for (int32_t j = 0; j < 5; ++j)
      SetRestingText(mSlotCaptions[slot][size_t(j)], SlotEffectCaption(mSlotEffectType[slot], j).value_or(""));
}

void VellumtideEditor::SetChoiceLabels(std::span<const int32_t, 12> effectIds) {
  if (!OnEditorThread()) {
    PortCall c = Call(kSetChoiceLabels);
    char bytes[12];
    for (size_t s = 0; s < 12; ++s) bytes[s] = char(ValidEffect(effectIds[s]) ? effectIds[s] : 0);
    c.AddText(0, std::string_view(bytes, 12));
    Queued(c);
    return;
  }
  for (size_t s = 0; s < 12; ++s)
    if (ValidEffect(effectIds[s])) mSlotEffectType[s] = effectIds[s];
  SetChoiceLabels();
}

void VellumtideEditor::ApplySlotEffectStyle(int32_t slot, int32_t effectId) {
  if (Queued(Call(kApplySlotEffectStyle, {slot, effectId}))) return;
  if (slot < 0 || slot > 11 || !ValidEffect(effectId)) return;
  mSlotEffectType[size_t(slot)] = effectId;
  ApplySlotEffectStyle(slot);
}

void VellumtideEditor::ApplySlotEffectStyle(int32_t slot) {
  if (slot < 0 || slot > 11) return;
  const SlotEffectStyle* style = FindSlotEffectStyle(mSlotEffectType[size_t(slot)]);
  if (!style) return;
  // A slot is active while its line and its own switch are on.
  const bool active = ParamValue(slot % 4) != 0.0 && ParamValue(kSlotOnParam + slot) >= 0.5;
  mSlotActive[size_t(slot)] = active;
  for (size_t j = 0; j < 5; ++j) {
    const KnobCluster& cluster = mSlotKnobs[size_t(slot)][j];
    if (IKnobMultiControlNoText* knob = cluster.value) {
      knob->mBitmap = style->splitImage[j] ? mKnobSoftSpBitmap : mKnobSoftBitmap;
      knob->mRingAsCircle = false;
      knob->mRingMargin = 0;
      knob->mDefaultValue = style->defaultValue[j];
      knob->mSteps = style->steps[j];
      knob->mPower = style->shape[j] != 0.0f ? style->shape[j] : 1.0;
      knob->MarkChanged(false);
      // A parameter the effect does not use greys like a switched-off slot
      // (the OFF effect uses none), each by its own reason.
      SetGreyBit(knob, reason::kUnusedGrey, style->greyed[j]);
      SetGreyBit(knob, reason::kSlotInactive, !active);
    }
    // The depth knob shows while a source is set (the model's reason); the
    // source menu while the effect lets the parameter be modulated.
    for (IGuiControl* companion : {static_cast<IGuiControl*>(cluster.depth), static_cast<IGuiControl*>(cluster.source)}) {
      SetHideBit(companion, reason::kFixedHidden, style->fixed[j]);
      SetGreyBit(companion, reason::kUnusedGrey, style->greyed[j]);
      SetGreyBit(companion, reason::kSlotInactive, !active);
    }
    // The remote knob over the value knob turns it: it greys with the knob,
    // so a slot switched on from its own page takes drags as one switched
    // on from elsewhere does.
    SetGreyBit(cluster.remote, reason::kUnusedGrey, style->greyed[j]);
    SetGreyBit(cluster.remote, reason::kSlotInactive, !active);
    SetGreyBit(mSlotCaptions[size_t(slot)][j], reason::kUnusedGrey, style->greyed[j]);
    SetGreyBit(mSlotCaptions[size_t(slot)][j], reason::kSlotInactive, !active);
  }
}

void VellumtideEditor::SetSlotEffectIcon(int32_t slot, int32_t effectId) {
  if (Queued(Call(kSetSlotEffectIcon, {slot, effectId}))) return;
  if (slot < 0 || slot > 11) return;
  const SlotEffectStyle* style = FindSlotEffectStyle(effectId);
  Contact* button = mFxChoiceButtons[size_t(slot)];
  if (!style || !style->icon || !button) return;
  button->mBitmap = *style->icon;
  button->MarkChanged(false);
}

void VellumtideEditor::HideSlotPicker(int32_t slot) {
  if (Queued(Call(kHideSlotPicker, {slot}))) return;
  if (slot >= 0 && slot < 12 && mFxGrids[size_t(slot)]) mFxGrids[size_t(slot)]->SetHiddenState(true);
  if (mGraphics) mGraphics->mHandleMouseOver = false;
}

void VellumtideEditor::OpenEffectGrid() {
  if (mFxGridSlot < 0 || mFxGridSlot > 11) return;
  IGridOverlayControl* grid = mFxGrids[size_t(mFxGridSlot)];
  if (!grid) return;
  if (mGraphics) mGraphics->mHandleMouseOver = true;
  if (mModel) mModel->SetSlotPicked(mFxGridSlot, false);
  // The FEEDBACK slots offer their own, shorter list.
  const bool feedback = mFxGridSlot / 4 == 1;
  grid->mBitmap = feedback ? mFxSelect2Bitmap : mFxSelectBitmap;
  grid->mItemCount = int32_t(EffectPickerOrders[feedback ? kFeedbackPicker : kPrePostPicker].size());
  grid->mChosen = false;
  // The cell of the effect in place is framed when the grid opens.
  const int32_t columns = std::max(grid->mColumns, 1);
  const int32_t i = int32_t(grid->mCellCount * grid->mLastValidValue);
  const int32_t row = i / columns, column = i % columns;
  const IRECT& r = grid->mRECT;
  grid->mHighlightRECT = IRECT(r.L + column * grid->mCellWidth + 5, r.T + row * grid->mCellHeight + 5,
                               r.L + column * grid->mCellWidth + grid->mCellWidth - 6,
                               r.T + row * grid->mCellHeight + grid->mCellHeight - 6);
  grid->mHoverColumn = column;
  grid->mHoverRow = row;
  grid->mUnused = -1;
  grid->MarkChanged(false);
  grid->SetHiddenState(false);
}
