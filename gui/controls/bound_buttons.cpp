#include "gui/controls/bound_buttons.h"

void IMyRadioControl::HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) {
  if (mTouchedParam) *mTouchedParam = mParamIdx;
  if (mods && mods->right) {
    PromptForValue();
    mRedrawPending = true;  // also when no prompt opened
    return;
  }
  // The framework row's press: a press between two buttons keeps the value
  // but still sends it, so the plug-in sees the touch.
  IRadioButtonsControl::HandleMouseDown(x, y, mods);
}
