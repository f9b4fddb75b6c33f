// Colour themes, the message overlay, the tempo label and tap tempo.
#include "editor/vellumtide_editor.h"
#include "gui/igraphics_mac.h"

void VellumtideEditor::ApplyTheme(int32_t theme) { ApplyColourTheme(theme); }

// The controls follow the set's pointers: moving them and redrawing
// everything recolours the editor.
void VellumtideEditor::ApplyColourTheme(int32_t theme) {
  if (!mThemeColours.Apply(theme)) return;
  mThemeChoice = theme;
  if (mGraphics) mGraphics->mRedrawAll = true;
}

void VellumtideEditor::ChooseColourTheme() {}
void VellumtideEditor::ReapplyColourTheme() {}
void VellumtideEditor::ShowMessage(int32_t) {}
void VellumtideEditor::SetTempoLabel(int32_t) {}
void VellumtideEditor::ChooseTapTarget() {}
void VellumtideEditor::TapTempo() {}
void VellumtideEditor::OpenMakerPage() {}
