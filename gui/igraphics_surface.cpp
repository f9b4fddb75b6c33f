/*
 * Owns the controls and the system bitmap, and routes input to the controls. A press captures the
 * topmost eligible control under the pointer by its index; drags, the release, wheel steps and
 * keys then go by that index until the capture is released. Without a capture, drags are dropped
 * and the release, wheel and keys use a hit test. Capture and hover are list indices, so replacing
 * the controls must reset both.
 */
#include "gui/igraphics_surface.h"

#include <cstdio>
#include <cstring>

#include "framework/ieffect_base.h"
#include "raster/pix_sysbitmap.h"

IGraphicsSurface::IGraphicsSurface(IEffectBase* plug, int32_t width, int32_t height, int32_t fps)
    : IGraphics(plug, width, height, fps) {}

IGraphicsSurface::~IGraphicsSurface() {
  delete mKeyCatcher;
  mKeyCatcher = nullptr;
  mControls.RemoveAllItems(true);
  mControls.FreeBlock();
  delete mDrawBitmap;
  mDrawBitmap = nullptr;
}

// Pointers taken earlier from GetDrawBitmap go stale here, and mWidth and mHeight must already
// hold the wanted size.
void IGraphicsSurface::CreateDrawBitmaps() {
  delete mDrawBitmap;
  mDrawBitmap = new PIX_SysBitmap(mWidth, mHeight);
}

int32_t IGraphicsSurface::IndexOf(const IGuiControl* control) const {
  for (int32_t i = 0; i < NControls(); ++i)
    if (GetControl(i) == control) return i;
  return -1;
}

int32_t IGraphicsSurface::ControlIndexAt(int32_t x, int32_t y) {
  for (int32_t i = NControls() - 1; i >= 0; --i) {
    IGuiControl* c = GetControl(i);
    if (c->IsEligible() && c->ContainsPoint(x, y)) return i;
  }
  return -1;
}

void IGraphicsSurface::ReleaseMouseCapture() {
  mMouseCapture = -1;
  mMouseX = -1;
  mMouseY = -1;
}

void IGraphicsSurface::DispatchMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) {
  ReleaseMouseCapture();
  const int32_t i = ControlIndexAt(x, y);
  if (i < 0) return;
  IGuiControl* c = GetControl(i);
  mMouseCapture = i;
  mMouseX = x;
  mMouseY = y;
  c->PrepareMouseDown(x, y);
  if (c->ParamIdx() >= 0 && mPlug) mPlug->BeginParamGesture(c->ParamIdx());
  c->HandleMouseDown(x, y, mods);
}

void IGraphicsSurface::DispatchMouseUp(int32_t x, int32_t y, const MouseModifiers* mods) {
  // The capturing control gets the release even when the pointer has left it. The index is read
  // first because the next call clears it.
  const int32_t i = mMouseCapture >= 0 ? mMouseCapture : ControlIndexAt(x, y);
  ReleaseMouseCapture();
  IGuiControl* c = GetControl(i);
  if (!c) return;
  c->HandleMouseUp(x, y, mods);
  if (c->ParamIdx() >= 0 && mPlug) mPlug->EndParamGesture(c->ParamIdx());
}

void IGraphicsSurface::DispatchDoubleClick(int32_t x, int32_t y, const MouseModifiers* mods) {
  ReleaseMouseCapture();
  const int32_t i = ControlIndexAt(x, y);
  if (i < 0) return;
  IGuiControl* c = GetControl(i);
  if (c->mDoubleClickAsPress) {
    mMouseCapture = i;
    mMouseX = x;
    mMouseY = y;
    c->HandleMouseDown(x, y, mods);
  } else {
    c->HandleDoubleClick(x, y, mods);
  }
}

void IGraphicsSurface::DispatchMouseDrag(int32_t x, int32_t y, const MouseModifiers* mods) {
  IGuiControl* c = GetControl(mMouseCapture);
  // Moves are measured from the last position handled: after a press at (50, 80), a drag to (53,
  // 76) gives dx 3 and dy -4, and a repeat at (53, 76) is dropped.
  if (!c || (x == mMouseX && y == mMouseY)) return;
  const int32_t dx = x - mMouseX, dy = y - mMouseY;
  mMouseX = x;
  mMouseY = y;
  c->HandleMouseDrag(x, y, dx, dy, mods);
}

void IGraphicsSurface::DispatchMouseHover(int32_t x, int32_t y, const MouseModifiers* mods) {
  if (!mHandleMouseOver) return;
  int32_t target = mMouseCapture;
  if (target < 0) {
    for (int32_t i = NControls() - 1; i >= 0; --i) {
      IGuiControl* c = GetControl(i);
      // A greyed control is found only if it sets mHoverWhenGreyed; otherwise the search goes on
      // to the controls behind it.
      if (!c->mHidden && (!c->mGreyed || c->mHoverWhenGreyed) && c->ContainsPoint(x, y)) {
        target = i;
        break;
      }
    }
  }
  IGuiControl* c = GetControl(target);
  if (!c) return;
  mMouseX = x;
  mMouseY = y;
  c->HandleMouseHover(x, y, mods);
  if (mMouseOver >= 0 && mMouseOver != target)
    if (IGuiControl* previous = GetControl(mMouseOver)) previous->HandleMouseLeave();
  mMouseOver = target;
}

void IGraphicsSurface::DispatchWheel(int32_t x, int32_t y, const MouseModifiers* mods, double amount) {
  // Truncated toward zero: a fraction of a step does nothing; far-out or
  // broken amounts are held to the int range.
  const int32_t delta = PixelInt(amount);
  const int32_t i = mMouseCapture >= 0 ? mMouseCapture : ControlIndexAt(x, y);
  if (IGuiControl* c = GetControl(i)) c->HandleWheel(x, y, mods, delta);
}

bool IGraphicsSurface::DispatchKeyDown(int32_t x, int32_t y, int32_t key) {
  const int32_t i = mMouseCapture >= 0 ? mMouseCapture : ControlIndexAt(x, y);
  // Index 0 and a miss (-1) both go to the key catcher, so the lowest control gets no keys here,
  // even while it holds the capture.
  if (i >= 1) return GetControl(i)->HandleKeyDown(x, y, key);
  return mKeyCatcher ? mKeyCatcher->HandleKeyDown(x, y, key) : false;
}

void IGraphicsSurface::PromptForParamValue(IGuiControl* control, IParam* param, const IRECT* rect) {
  if (!control || !param || !rect) return;
  const bool menu = param->mType == IParam::kTypeEnum ||
                    (param->mType == IParam::kTypeBool && param->DisplayTextCount() > 0);
  if (menu) {
    char current[33];
    param->FormatValue(current, sizeof current, true, param->mValue);
    auto* popup = new IPopupMenu;
    // Row k shows the text whose value is k, not the k-th text, so the chosen row index is itself
    // the parameter value. Texts stored with values 2, 0, 1 appear in the order 0, 1, 2; a value
    // without a text leaves a blank row.
    for (int32_t k = 0; k < param->DisplayTextCount(); ++k) {
      const char* text = "";
      for (int32_t t = 0; t < param->DisplayTextCount(); ++t)
        if (param->DisplayTextAt(t).value == k) {
          text = param->DisplayTextAt(t).text;
          break;
        }
      popup->AppendItem(text, std::strcmp(text, current) == 0 ? IPopupMenuItem::kChecked : 0);
    }
    if (RunPopupMenu(popup, rect)) control->ApplyUserValue(param->ToNormalized(popup->mChosenItemIdx));
    delete popup;
    return;
  }
  double value = param->mValue;
  if (param->mNegateDisplay) value = -value;
  char text[64];
  if (param->mDisplayPrecision != 0) {
    std::snprintf(text, sizeof text, "%.*f", param->mDisplayPrecision, value);
  } else {
    std::snprintf(text, sizeof text, "%d", TruncInt(value));
  }
  OpenTextEntry(control, &control->mText, rect, text, param);
}

void IGraphicsSurface::ResizeEditor(int32_t width, int32_t height) {
  mWidth = width;
  mHeight = height;
  // Capture and hover hold indices of controls that are about to be deleted, so both are cleared.
  ReleaseMouseCapture();
  mMouseOver = -1;
  mControls.RemoveAllItems(true);
  ControlsChanged();
  delete mDrawBitmap;
  mDrawBitmap = nullptr;
  CreateDrawBitmaps();
  // Comes last, so the plug-in is told once the old controls are gone and the bitmap has the new
  // size.
  if (mPlug) mPlug->HandleEditorResize();
}
