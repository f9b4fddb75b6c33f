/*
 * Moves a control's value between the plug-in, the user and the linked text displays. Nearly every
 * change ends in MarkChanged, which clamps the value, marks the control dirty and, for a push with
 * a bound parameter, tells the plug-in and refreshes the value and name displays. Setters that
 * also raise mRedrawPending get a second draw, because MarkDrawn turns that flag into a fresh
 * mDirty. A negative mDefaultValue means that the plug-in has not yet sent a value.
 */
#include "gui/igui_control.h"

#include <cmath>
#include <cstring>

#include "framework/ieffect_base.h"
#include "gui/controls/framework_controls.h"
#include "gui/igraphics_surface.h"

IGuiControl::IGuiControl(IEffectBase* plug, IRECT rect, int32_t paramIdx, int32_t blendMethod)
    : mPlug(plug), mRECT(rect), mTargetRECT(rect), mBlend{blendMethod, 1.0f} {
  BindParam(paramIdx);
}

void IGuiControl::HandleMouseDown(int32_t, int32_t, const MouseModifiers* mods) {
  if (mods && mods->right) PromptForValue();
}

void IGuiControl::HandleDoubleClick(int32_t, int32_t, const MouseModifiers*) {
  if (mDefaultValue < 0.0) return;
  mValue = mDefaultValue;
  MarkChanged(true);
}

void IGuiControl::ReceivePluginValue(double v) {
  // The first value is stored as both value and default without going through MarkChanged, so it
  // is not clamped here.
  if (mDefaultValue < 0.0) {
    mValue = v;
    mDefaultValue = v;
    return;
  }
  if (v == mValue) return;
  mValue = v;
  MarkChanged(false);
  mRedrawPending = true;
}

void IGuiControl::ApplyUserValue(double v) {
  if (v == mValue) return;
  mValue = v;
  MarkChanged(true);
  mRedrawPending = true;
}

void IGuiControl::ReceiveAuxValue(int32_t k, double v) {
  AuxParam* aux = GetAuxParam(k);
  if (!aux || aux->mValue == v) return;
  aux->mValue = v;
  MarkChanged(false);
  mRedrawPending = true;
}

void IGuiControl::SetHiddenState(bool hide) {
  mHidden = hide;
  MarkChanged(false);
  mRedrawPending = true;
}

void IGuiControl::SetGreyedOut(bool grey) {
  mGreyed = grey;
  mBlend.weight = grey ? 0.25f : 1.0f;
  MarkChanged(false);
  mRedrawPending = true;
}

bool IGuiControl::ContainsPoint(int32_t x, int32_t y) {
  return mTargetRECT.Contains(x, y);
}

bool IGuiControl::MarkDrawn() {
  mDirty = mRedrawPending;
  mRedrawPending = false;
  return mDirty;
}

void IGuiControl::MarkChanged(bool push) {
  // Clamping comes before the send, so the plug-in gets a value within mClampLo..mClampHi: with
  // the default bounds, 1.2 goes out as 1.0.
  mValue = mValue < mClampLo ? mClampLo : std::min(mValue, mClampHi);
  mDirty = true;
  if (!push || !mPlug || mParamIdx < 0) return;
  // The display text below is built from the parameter's own value, so the plug-in is told before
  // that value is read.
  mPlug->ChangeParamFromEditor(mParamIdx, mValue);
  IParam* param = mPlug->GetParam(mParamIdx);
  if (!param) return;
  if (mValueDisplay) {
    // The value text, then a blank, then the unit unless a display text
    // names the value (a named value carries no unit).
    char value[33];
    param->FormatValue(value, sizeof value, true, param->mValue);
    const char* named = param->DisplayTextFor(param->mValue);
    char label[33];
    CopyField(label, sizeof label, (named && *named) ? "" : param->mLabel);
    KIT_String text(value);
    text.Append(" ");
    text.Append(label);
    // An unchanged text leaves the display alone and saves a redraw.
    if (std::strcmp(mValueDisplay->mStr.Get(), text.Get()) != 0) {
      mValueDisplay->mStr.Set(text.Get());
      mValueDisplay->MarkChanged(false);
    }
  }
  if (mNameDisplay && std::strcmp(mNameDisplay->mStr.Get(), param->mName) != 0) {
    mNameDisplay->mStr.Set(param->mName);
    mNameDisplay->MarkChanged(false);
  }
}

void IGuiControl::PromptForValue() {
  if (mParamIdx < 0 || mPromptDisabled) return;
  IParam* param = mPlug ? mPlug->GetParam(mParamIdx) : nullptr;
  auto* surface = mPlug ? dynamic_cast<IGraphicsSurface*>(mPlug->GetGUI()) : nullptr;
  if (param && surface) {
    const IRECT box = PromptRect(*param);
    surface->PromptForParamValue(this, param, &box);
  }
  // Set even when no prompt could open: the control is drawn once more.
  mRedrawPending = true;
}

IRECT IGuiControl::PromptRect(const IParam& param) const {
  if (param.DisplayTextCount() > 0) return mRECT;
  // For a control at {10, 20, 110, 60} the centre is (60, 40) and the box {40, 32, 80, 48}.
  const int32_t cx = int32_t((mRECT.L + mRECT.R) * 0.5), cy = int32_t((mRECT.T + mRECT.B) * 0.5);
  return IRECT(cx - 20, cy - 8, cx + 20, cy + 8);
}
