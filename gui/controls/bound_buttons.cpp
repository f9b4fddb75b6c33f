#include "gui/controls/bound_buttons.h"

void IMyRadioControl::HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) {
  if (mTouchedParam) *mTouchedParam = mParamIdx;
  if (mods && mods->right) {
    PromptForValue();
    mRedrawPending = true;  // also when no prompt opened
    return;
  }
  const int32_t i = ButtonAt(x, y);
  if (i < 0) return;
  mValue = mButtons.Count() > 1 ? double(i) / (mButtons.Count() - 1) : 0.0;
  MarkChanged(true);
}
