// Port operations of the parameter handler and the presets.
#include "editor/vellumtide_editor.h"

void VellumtideEditor::ShowHeaderReadout(std::string_view, std::string_view, std::string_view, std::string_view) {}
void VellumtideEditor::ShowTimedCaption(ControlRef, std::string_view, int32_t, std::string_view) {}
void VellumtideEditor::SetLabelText(ControlRef, std::string_view) {}
void VellumtideEditor::SetGreyReason(ControlRef, uint32_t, bool) {}
void VellumtideEditor::SetHideReason(ControlRef, uint32_t, bool) {}
void VellumtideEditor::SetGreyed(ControlRef, bool) {}
void VellumtideEditor::SetHidden(ControlRef, bool) {}
void VellumtideEditor::SetGroupGreyReason(int32_t, int32_t, int32_t, bool, uint32_t, bool) {}
void VellumtideEditor::SetGroupGreyed(int32_t, int32_t, int32_t, bool, bool) {}
void VellumtideEditor::ShowParamValue(int32_t, double) {}
void VellumtideEditor::RefreshMenuText(ControlRef) {}
void VellumtideEditor::SetModColour(ControlRef, ModFamily) {}
void VellumtideEditor::SetModFlag(ControlRef, bool) {}
void VellumtideEditor::ApplySlotEffectStyle(int32_t, int32_t) {}
void VellumtideEditor::SetChoiceLabels(std::span<const int32_t, 12>) {}
void VellumtideEditor::SetSlotEffectIcon(int32_t, int32_t) {}
void VellumtideEditor::HideSlotPicker(int32_t) {}
void VellumtideEditor::ApplyStepQuantisation(ControlRef, int32_t) {}
void VellumtideEditor::SetLaneLook(int32_t, int32_t, bool, double) {}
void VellumtideEditor::SetGateBarLook(int32_t, bool) {}
void VellumtideEditor::SetGateLength(int32_t, int32_t) {}
void VellumtideEditor::SetLfoDisplay(int32_t, const LfoDisplayLook&) {}
void VellumtideEditor::SetLfoRateKnobSteps(int32_t, double) {}
void VellumtideEditor::SetMasterKnobLook(int32_t, const MasterKnobLook&) {}
void VellumtideEditor::SetMeterValue(ControlRef, double) {}
void VellumtideEditor::UpdateModUnitControls(int32_t, int32_t, bool) {}
std::optional<PopupMenuChoice> VellumtideEditor::RunPopupMenu(IPopupMenu&) { return std::nullopt; }
std::string VellumtideEditor::AskForFile(std::string_view, FileDialogMode, std::string_view, std::string_view) {
  return {};
}
bool VellumtideEditor::OpenLink(std::string_view) { return false; }
void VellumtideEditor::ReleaseSavePresetButton() {}
void VellumtideEditor::ClearHeaderReadout() {}
