// Button actions and port calls that hand over to the plug-in model.
#include "editor/vellumtide_editor.h"
#include "gui/controls/text_menu_controls.h"

void VellumtideEditor::StepChoiceParam() {
  if (mModel) mModel->StepChoiceParam(mChoiceStepUnit, mChoiceStepUp != 0);
}

void VellumtideEditor::ToggleExclusivePair() {
  if (mModel) mModel->ToggleExclusivePair(mEnvMonitorChoice);
}

void VellumtideEditor::ResetPresetMenuList() {
  if (mPresetMenu) mPresetMenu->mEntries.clear();
}

void VellumtideEditor::ResetAndFadeIn() {}
void VellumtideEditor::OpenPresetsFolder() {}
void VellumtideEditor::SavePresetFromDialog() {}
void VellumtideEditor::LoadPreviousPreset() {}
void VellumtideEditor::LoadNextPreset() {}
void VellumtideEditor::ChoosePresetFromMenu() {}
void VellumtideEditor::ShowPresetName(std::string_view) {}
void VellumtideEditor::ShowPresetBank(std::string_view) {}
void VellumtideEditor::SetAttenuationKnob(double) {}
void VellumtideEditor::SetDryMute(bool) {}
void VellumtideEditor::SetListenSwitch(int32_t, bool) {}
void VellumtideEditor::SetLfoWaveMenu(int32_t, double) {}
