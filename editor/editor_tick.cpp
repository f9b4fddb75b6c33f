// The editor's timer tick and what it refreshes.
#include "editor/vellumtide_editor.h"

void VellumtideEditor::EditorTick() {}
void VellumtideEditor::TickNotifications() {}
void VellumtideEditor::ToggleSendMode() {}
