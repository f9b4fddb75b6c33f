#include "framework/igraphics.h"

#include "framework/ieffect_base.h"

IGraphics::~IGraphics() {
  mControls.RemoveAllItems(true);
  mControls.FreeBlock();
}

void IGraphics::AttachControl(IControl* control) {
  if (!mControls.Add(control)) delete control;
}

void IGraphics::UpdateControlsForParam(int32_t paramIdx, bool normalised, double value) {
  IParam* p = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
  if (!normalised && p) value = p->ToNormalized(value);
  for (int32_t i = 0; i < mControls.Count(); ++i) {
    IControl* c = mControls.Get(i);
    if (c->ParamIdx() == paramIdx) c->ReceivePluginValue(value);
    for (int32_t a = 0; a < c->AuxParamCount(); ++a) {
      if (c->AuxParamIdx(a) == paramIdx) {
        c->ReceiveAuxValue(a, value);
        break;
      }
    }
  }
}
