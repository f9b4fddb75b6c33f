// The tap masks, step buttons, row tools and pattern menus of the step
// editors.
#include "editor/vellumtide_editor.h"

void VellumtideEditor::ToggleTapStep() {}
void VellumtideEditor::ToggleStepFx() {}
void VellumtideEditor::ToggleStepMod() {}
void VellumtideEditor::FillStepRow(int32_t) {}
void VellumtideEditor::EditStepTable() {}
void VellumtideEditor::ApplyTapPattern() {}
void VellumtideEditor::ApplyStepPattern() {}
void VellumtideEditor::SetTapStepButtons(int32_t, std::span<const uint8_t, 16>) {}
void VellumtideEditor::ReapplyStepButtons(int32_t) {}
