// The slot-effect captions, knob looks and the effect choice grid.
#include "editor/vellumtide_editor.h"

void VellumtideEditor::SetChoiceLabels() {}
void VellumtideEditor::ApplySlotEffectStyle(int32_t) {}
void VellumtideEditor::OpenEffectGrid() {}
