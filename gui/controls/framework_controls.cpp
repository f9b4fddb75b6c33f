/*
 * Implements the general controls that more specific ones build on. A bitmap control takes its
 * rectangle from one frame of a vertical film strip and uses mValue to choose the frame. The
 * switches and radio buttons change mValue on a press and report it through MarkChanged, and their
 * DrawSelf derives the picture from that value. The link control keeps its own copies of its texts
 * and opens them through the plug-in's surface.
 */
#include "gui/controls/framework_controls.h"

#include "framework/ieffect_base.h"
#include "framework/iparam.h"
#include "gui/controls/blend_control.h"
#include "gui/igraphics_surface.h"
#include "gui/raster_calls.h"

// Callers divide by this, so a count of 0 or less must not reach them.
int32_t FrameCount(const BitmapDescriptor& bitmap) { return bitmap.frames > 0 ? bitmap.frames : 1; }

namespace {
// A free function, because it runs for the base class before mBitmap exists. An image 30 by 120
// with 4 frames gives a 30 by 30 rectangle, and a null descriptor an empty one at (x, y).
IRECT bitmapRect(int32_t x, int32_t y, const BitmapDescriptor* b) {
  if (!b) return IRECT(x, y, x, y);
  return IRECT(x, y, x + b->width, y + b->height / FrameCount(*b));
}
}  // namespace

bool IPanelControl::DrawSelf(IGraphicsSurface* s) {
  PIX_SolidRect(s->GetDrawBitmap(), mRECT.L, mRECT.T, mRECT.W(), mRECT.H(), ColourToPixel(mColour), mBlend.weight,
                BlendMode(mBlend.method));
  return true;
}

IBitmapControl::IBitmapControl(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx,
                               const BitmapDescriptor* bitmap, int32_t blendMethod)
    : IGuiControl(plug, bitmapRect(x, y, bitmap), paramIdx, blendMethod), mBitmap(bitmap ? *bitmap : BitmapDescriptor{}) {}

bool IBitmapControl::DrawSelf(IGraphicsSurface* s) {
  // The added half makes the whole part the nearest frame: 4 frames at value 0.6 give 1.8 + 0.5 =
  // 2.3, frame 2.
  DrawFilmstripFrame(s, mBitmap, (mBitmap.frames - 1) * mValue + 0.5, mRECT, mBlend);
  return true;
}

void ISwitchControl::StepToNextState() {
  const int32_t n = mBitmap.frames;
  // With fewer than two frames the step is 1, which avoids dividing by zero and toggles between 0
  // and 1.
  mValue += n < 2 ? 1.0 : 1.0 / (n - 1);
  // The margin lets a sum that rounding has pushed just over 1 still count as the last state. With
  // 4 frames the next step reaches about 1.333 and wraps.
  if (mValue > 1.001) mValue = 0.0;
  MarkChanged(true);
}

void ISwitchControl::HandleMouseDown(int32_t, int32_t, const MouseModifiers*) {
  StepToNextState();
  mRedrawPending = true;
}

void IInvisibleSwitchControl::HandleMouseDown(int32_t, int32_t, const MouseModifiers*) {
  mValue = mValue < 0.5 ? 1.0 : 0.0;
  MarkChanged(true);
}

IRadioButtonsControl::IRadioButtonsControl(IEffectBase* plug, IRECT rect, int32_t paramIdx,
                                           const BitmapDescriptor* bitmap)
    : IGuiControl(plug, rect, paramIdx), mButtons(), mBitmap(bitmap ? *bitmap : BitmapDescriptor{}) {
  const int32_t w = mBitmap.width, h = mBitmap.height, n = FrameCount(mBitmap);
  // Sixteen buttons leave fifteen gaps: 20-pixel buttons in a 350-pixel rect get 30 / 15 = 2, and
  // the last one ends at the right edge.
  const int32_t gap = TruncInt((rect.W() - 16 * w) / 15.0);
  if (!mButtons.Resize(16) || mButtons.Count() != 16) return;
  for (int32_t k = 0; k < 16; ++k) {
    const int32_t left = rect.L + k * (w + gap);
    mButtons[k] = IRECT(left, rect.T, left + w, rect.T + h / n);
  }
}

int32_t IRadioButtonsControl::ButtonAt(int32_t x, int32_t y) const {
  for (int32_t i = 0; i < mButtons.Count(); ++i)
    if (mButtons[i].Contains(x, y)) return i;
  return -1;
}

void IRadioButtonsControl::HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) {
  if (mods && mods->right) {
    PromptForValue();
    return;
  }
  const int32_t i = ButtonAt(x, y);
  // Button 3 of 16 gives 3 / 15 = 0.2. The count test keeps the divisor above zero.
  if (i >= 0 && mButtons.Count() > 1) mValue = double(i) / (mButtons.Count() - 1);
  MarkChanged(true);
}

bool IRadioButtonsControl::DrawSelf(IGraphicsSurface* s) {
  const int32_t n = mButtons.Count();
  if (n == 0) return true;
  // Reverses the division in HandleMouseDown: 0.2 gives 3.5 and so button 3. The limits keep one
  // button lit for values outside 0 to 1.
  const int32_t active = std::min(std::max(TruncInt((n - 1) * mValue + 0.5), 0), n - 1);
  // The active button shows the second frame, the others the first.
  for (int32_t i = 0; i < n; ++i) DrawFilmstripFrame(s, mBitmap, i == active ? 1 : 0, mButtons[i], mBlend);
  return true;
}

void IKnobControl::HandleWheel(int32_t, int32_t, const MouseModifiers* mods, int32_t delta) {
  const bool fine = mods && (mods->control || mods->shift);
  mValue += delta * (fine ? 0.001 : 0.01);
  MarkChanged(true);
}

ITextControl::ITextControl(IEffectBase* plug, IRECT rect, const IText* style, const char* text)
    : IGuiControl(plug, rect), mStr(text ? text : "") {
  if (style) mText = *style;
}

bool ITextControl::DrawSelf(IGraphicsSurface* s) {
  if (mStr.Length() == 0) return true;
  IRECT r = mRECT;
  s->DrawTextBox(&mText, mStr.Get(), &r, false);
  return true;
}

void IURLControl::SetLinks(const char* link, const char* secondLink, const char* failureMessage) {
  CopyField(mLink, sizeof mLink, link ? link : "");
  CopyField(mSecondLink, sizeof mSecondLink, secondLink ? secondLink : "");
  CopyField(mFailureMessage, sizeof mFailureMessage, failureMessage ? failureMessage : "");
}

void IURLControl::HandleMouseDown(int32_t, int32_t, const MouseModifiers*) {
  // The surface is looked up on each press, and without a plug-in or a surface the press does
  // nothing.
  auto* s = mPlug ? dynamic_cast<IGraphicsSurface*>(mPlug->GetGUI()) : nullptr;
  if (!s) return;
  if (mLink[0] && s->OpenLink(mLink, mFailureMessage, 0, 0)) return;
  if (mSecondLink[0]) s->OpenLink(mSecondLink, mFailureMessage, 0, 0);
}
