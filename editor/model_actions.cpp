// Button actions that hand over to the plug-in model.
#include "editor/vellumtide_editor.h"
#include "gui/controls/text_menu_controls.h"

// Passes button presses on to the model and does nothing while mModel is null. Arguments travel
// through members: the LFO arrows write mChoiceStepUnit and mChoiceStepUp, 0 for left and 1 for
// right. ResetPresetMenuList alone stays within the editor.
void VellumtideEditor::StepChoiceParam() {
  if (mModel) mModel->StepChoiceParam(mChoiceStepUnit, mChoiceStepUp != 0);
}

void VellumtideEditor::ToggleExclusivePair() {
  if (mModel) mModel->ToggleExclusivePair(mEnvMonitorChoice);
}

void VellumtideEditor::ResetPresetMenuList() {
  // Drops only the entries; the menu control itself stays in place.
  if (mPresetMenu) mPresetMenu->mEntries.clear();
}

void VellumtideEditor::ResetAndFadeIn() {
  if (mModel) mModel->ResetAndFadeIn();
}

void VellumtideEditor::OpenPresetsFolder() {
  if (mModel) mModel->OpenPresetsFolder();
}

void VellumtideEditor::SavePresetFromDialog() {
  if (mModel) mModel->SavePresetFromDialog();
}

void VellumtideEditor::LoadPreviousPreset() {
  if (mModel) mModel->LoadPreviousPreset();
}

void VellumtideEditor::LoadNextPreset() {
  if (mModel) mModel->LoadNextPreset();
}

void VellumtideEditor::ChoosePresetFromMenu() {
  if (mModel) mModel->ChoosePresetFromMenu();
}
