// Per effect slot a button showing the slot's effect icon, and the choice
// grid it opens: 5 x 5 cells over the picture of the effect names, all
// twelve on one place over the slot area and hidden until opened.
#include "editor/layout/layout_context.h"
#include "shared/slot_effect_icons.h"

void VellumtideEditor::BuildEffectGrid(LayoutContext& l) {
  for (int32_t slot = 0; slot < 12; ++slot) {
    mFxChoiceButtons[size_t(slot)] =
        OnPress(l.Add(new Contact(mPlug, 554, 131 + kLineRowPitch * (slot % 4), &SlotEffectIcons[0],
                                  {{slot, &mFxGridSlot}}, 0, nullptr)),
                this, &VellumtideEditor::OpenEffectGrid);
  }
  const int32_t w = mFxSelectBitmap.width;
  const int32_t h = mFxSelectBitmap.height / FrameCount(l.Image(kFxSelect));
  for (int32_t slot = 0; slot < 12; ++slot) {
    auto* grid = l.Add(new IGridOverlayControl(mPlug, 513, 122, 104 + slot, &mFxSelectBitmap));
    grid->mRECT = grid->mTargetRECT = IRECT(513, 122, 513 + w, 122 + h);
    grid->SetCellSize(w / 5, h / 5);
    grid->mInvCellWidth = w != 0 ? 5.0f / float(w) : 0.0f;
    grid->mInvCellHeight = h != 0 ? 5.0f / float(h) : 0.0f;
    grid->SetHiddenState(true);
    mFxGrids[size_t(slot)] = grid;
  }
}
