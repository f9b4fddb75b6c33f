// The strip along the top edge, on every page: the tap-tempo area with its
// tempo and target menu, the four readout labels, the preset controls and
// the options button. The invisible buttons come after the labels they
// cover, so that they receive the presses.
#include "editor/layout/layout_context.h"
#include "shared/name_tables.h"

void VellumtideEditor::BuildHeaderBar(LayoutContext& l) {
  const auto label = [&](const IRECT& r, TextStyleIndex style, const char* text) {
    return l.Add(new ITextControl(mPlug, r, &l.Style(style), text));
  };
  const auto contact = [&](int32_t x, int32_t y, EditorImageIndex image, void (VellumtideEditor::*press)()) {
    return OnPress(l.Add(new Contact(mPlug, x, y, &l.Image(image), {}, 0, nullptr)), this, press);
  };

  mTempoLabel = label(IRECT(34, 33, 74, 53), kTextLightGrey12, "");
  mTapArea = OnPress(l.Add(new InvContact(mPlug, 30, 8, 80, 63, {}, false)), this, &VellumtideEditor::TapTempo);
  mTapArea->mAlternateAction.method = &VellumtideEditor::ChooseTapTarget;
  mTapTargetMenu = l.Add(new ISimpleMenu(mPlug, 30, -22, 80, 33, MenuItems(SlotChannelNames)));
  mReadoutLabels[0] = label(IRECT(82, 31, 119, 51), kTextArialLightGrey15, "");
  mReadoutLabels[1] = label(IRECT(123, 33, 161, 53), kTextLightGrey12, "");
  mReadoutLabels[2] = label(IRECT(167, 33, 381, 53), kTextLightGrey12, "");
  mReadoutLabels[3] = label(IRECT(386, 33, 499, 53), kTextLightGrey12, "");
  mPresetMenu = l.Add(new IPresetMenu(mPlug, IRECT(784, 33, 1024, 53)));
  ResetPresetMenuList();
  mPresetNameLabel = label(IRECT(784, 33, 1024, 53), kTextLightGrey14, "VELLUMTIDE");
  mPresetFolderLabel = label(IRECT(563, 33, 780, 53), kTextMidGrey14, "WELCOME TO");
  // Acts for the right button only.
  mPresetFolderButton = OnPress(l.Add(new InvContact(mPlug, 563, 33, 780, 53, {}, true)), this,
                                &VellumtideEditor::OpenPresetsFolder);
  mSavePresetButton = contact(1029, 19, kSaveHilite, &VellumtideEditor::SavePresetFromDialog);
  mPreviousPresetButton = contact(510, 19, kArrowPLeft, &VellumtideEditor::LoadPreviousPreset);
  mNextPresetButton = contact(536, 19, kArrowPRight, &VellumtideEditor::LoadNextPreset);
  mPresetButton = OnPress(l.Add(new InvContact(mPlug, 784, 33, 1024, 53, {}, false)), this,
                          &VellumtideEditor::ChoosePresetFromMenu);
  BuildOverlayBackdrop(l);
  mOptionsButton = OnPress(
      l.Add(new Contact(mPlug, 1073, 19, &l.Image(kOptions), {{kOptionsOverlayList, &mOverlayIndex}}, 0, nullptr)),
      this, &VellumtideEditor::ShowOverlay);
}
