/*
 * Draws the editor's text, switch and panel controls and runs the press that opens a parameter's
 * menu. Three controls hand their press to one shared function, which differs by kind in where the
 * menu opens and when the control is marked changed. The text controls derive their colours, and
 * the text menu its string, only while marked dirty, and draw from those stored results otherwise.
 * A change to a value, colour or weight therefore shows once the control is marked changed.
 */
#include "gui/controls/text_menu_controls.h"

#include <cmath>

#include "framework/ieffect_base.h"
#include "gui/igraphics_surface.h"
#include "gui/raster_calls.h"

namespace {

IColor withAlphaTimes(IColor c, double factor) {
  c.A = TruncInt(c.A * factor);
  return c;
}

// Alpha stays 0 because the shapes drawn with this colour take their strength from the weight
// passed to the raster call, without BlendUseAlpha.
RasterPixel rgbOnly(const IColor& c) { return PIX_MakePixel(0, c.R, c.G, c.B); }

}  // namespace

// The gesture's begin and end hang on the same plug test, so they stay paired. The host is told
// the value between them, even when the prompt left it as it was.
void RunParamMenuPress(IGuiControl* c, ParamMenuKind kind, std::atomic<int32_t>* touchedParam, int32_t x) {
  const int32_t paramIdx = c->mParamIdx;
  if (touchedParam) *touchedParam = paramIdx;
  c->mPromptDisabled = false;
  const int32_t left = c->mRECT.L;
  // The text menu opens where the user clicked.
  if (kind == ParamMenuKind::kText) c->mRECT.L = x;
  IEffectBase* plug = c->mPlug;
  if (plug) plug->BeginParamGesture(paramIdx);
  c->PromptForValue();
  // The moved edge serves the prompt alone; left in place, it would shift the control's drawn
  // area.
  if (kind == ParamMenuKind::kText) c->mRECT.L = left;
  // The switch is marked inside the gesture and the text menu after it, while the empty kind is
  // not marked at all.
  if (kind == ParamMenuKind::kSwitch) c->MarkChanged(true);
  if (plug) {
    plug->NotifyHostParamValue(paramIdx, c->mValue);
    plug->EndParamGesture(paramIdx);
  }
  if (kind == ParamMenuKind::kText) c->MarkChanged(true);
}

// --- ITextPopupMenu ---

ITextPopupMenu::ITextPopupMenu(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               int32_t paramIdx, const IText& style, std::vector<std::string> items,
                               std::atomic<int32_t>* touchedParam, const char* prefix, bool drawBackground, bool drawArrow)
    : IInvisibleSwitchControl(plug, IRECT(left, top, right, bottom), paramIdx),
      mTextRECT(left, top + (bottom - top - style.size) / 2, right, bottom),
      mStyle(style),
      mTextColour(style.colour),
      mTextColourPointer(&mTextColour),
      mPrefix(prefix ? prefix : ""),
      mDrawBackground(drawBackground),
      mDrawArrow(drawArrow),
      mItems(std::move(items)),
      mTouchedParam(touchedParam) {
  // The reference leads through a member pointer to a member colour, so assigning
  // mTextColourPointer recolours the control. Both addresses lie inside this object, so a copy of
  // it would still refer to the original.
  mColourRef = &mTextColourPointer;
  RefreshShownText();
}

void ITextPopupMenu::RefreshShownText() {
  std::string text = mPrefix;
  if (mItems.empty()) {
    IParam* p = mPlug && mParamIdx >= 0 ? mPlug->GetParam(mParamIdx) : nullptr;
    if (p) text += p->DisplayTextFor(p->mValue);
  } else {
    // Spreads 0..1 over the items: with 5 items, 0.6 gives 4 * 0.6 = 2.4, so item 2. The clamp
    // keeps a value outside 0..1 within the list.
    const int32_t last = int32_t(mItems.size()) - 1;
    text += mItems[size_t(std::clamp(TruncInt(Nearest(last * mValue)), 0, last))];
  }
  mShownText.Set(text.c_str());
}

void ITextPopupMenu::HandleMouseDown(int32_t x, int32_t, const MouseModifiers*) {
  RunParamMenuPress(this, ParamMenuKind::kText, mTouchedParam, x);
}

bool ITextPopupMenu::DrawSelf(IGraphicsSurface* s) {
  const IColor colour = ColourInUse();
  // The stored colours and string must be refreshed before the drawing below uses them.
  if (mDirty) {
    if (mDrawBackground) mBackColour = ScaleRGB(colour, 0.15);
    mStyle.colour = withAlphaTimes(colour, mBlend.weight);
    RefreshShownText();
  }
  if (mDrawBackground) s->PaintRoundedBox(&mBackColour, &mRECT, &mBlend, 3);
  if (mDrawArrow)
    PIX_SolidTriangle(s->GetDrawBitmap(), mRECT.R - 12, mRECT.T + 4, mRECT.R - 4, mRECT.T + 4, mRECT.R - 8,
                      mRECT.B - 4, rgbOnly(mStyle.colour), 0.2f, Add);
  // DrawTextBox takes a writable rectangle, so it gets a copy and the layout stays as built.
  IRECT r = mTextRECT;
  s->DrawTextBox(&mStyle, mShownText.Get(), &r, false);
  return true;
}

// --- IParamPopupMenu, IEmptyPopupMenu ---

IParamPopupMenu::IParamPopupMenu(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx,
                                 const BitmapDescriptor* bitmap, std::atomic<int32_t>* touchedParam)
    : ISwitchPopUpControl(plug, x, y, paramIdx, bitmap, 0), mTouchedParam(touchedParam) {}

void IParamPopupMenu::HandleMouseDown(int32_t x, int32_t, const MouseModifiers*) {
  RunParamMenuPress(this, ParamMenuKind::kSwitch, mTouchedParam, x);
}

// With 11 frames a value of 0.16 gives p = 1.6: frame 1 by the whole part, frame 2 by rounding.
int32_t IParamPopupMenu::ShownFrame() const {
  const double p = (FrameCount(mBitmap) - 1) * mValue;
  // A whole choice's normalised value times the count may fall a last bit
  // short of it.
  return int32_t(mWholePart ? std::floor(p + 1e-9) : std::floor(p + 0.5));
}

bool IParamPopupMenu::DrawSelf(IGraphicsSurface* s) {
  if (!mWholePart) return ISwitchPopUpControl::DrawSelf(s);
  DrawFilmstripFrame(s, mBitmap, double(ShownFrame()), mRECT, mBlend);
  return true;
}

IEmptyPopupMenu::IEmptyPopupMenu(IEffectBase* plug, IRECT rect, int32_t paramIdx, std::atomic<int32_t>* touchedParam)
    : IInvisibleSwitchControl(plug, rect, paramIdx), mTouchedParam(touchedParam) {}

void IEmptyPopupMenu::HandleMouseDown(int32_t x, int32_t, const MouseModifiers*) {
  RunParamMenuPress(this, ParamMenuKind::kEmpty, mTouchedParam, x);
}

// --- IMyTextControl ---

IMyTextControl::IMyTextControl(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               const IText& style, const StyleRecord& record)
    : IGuiControl(plug, IRECT(left, top, right, bottom)),
      mBackOverride(record.backgroundOverride),
      mFrameOverride(record.frameOverride),
      mRecord(record),
      mStr(record.text.c_str()),
      mDrawBackground(record.drawBackground),
      mDrawFrame(record.drawFrame),
      mDrawArrow(record.drawArrow) {
  mText = style;
  // The record's colours are kept as pointers, not copied, so they must outlive the control.
  // Without a text colour, the style's colour is copied into the control and used instead.
  if (record.textColour) {
    mOwnColour = record.textColour;
  } else {
    mOverlayColour = style.colour;
    mOwnColour = &mOverlayColour;
  }
  mColourRef = &mOwnColour;
  // Remembered so that turning the highlight off can restore it.
  mSavedColourRef = mColourRef;
  mRedrawPending = true;
}

IMyTextControl::IMyTextControl(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom,
                               const IText& style, const char* text)
    : IMyTextControl(plug, left, top, right, bottom, style, StyleRecord{}) {
  mStr.Set(text ? text : "");
  // A default StyleRecord asks for a background, so the plain label has to switch it off after
  // delegating.
  mDrawBackground = mDrawFrame = mDrawArrow = false;
  mBlend = IChannelBlend{0, 1.0f};
}

void IMyTextControl::SetHighlight(bool on) {
  // The default colour stands for no highlight set, and then neither on nor off changes anything.
  if (mHighlightColour == *DefaultColourRef) return;
  mHighlighted = on;
  mColourRef = on ? &mHighlightColour : mSavedColourRef;
  MarkChanged(false);
}

bool IMyTextControl::DrawSelf(IGraphicsSurface* s) {
  const IColor colour = ColourInUse();
  if (mDirty) {
    // An override is used as it stands. Otherwise the background is the text colour at 0.15 of its
    // alpha: 255 gives 38.25, cut to 38.
    if (mDrawBackground) mBackColour = mBackOverride ? *mBackOverride : withAlphaTimes(colour, 0.15);
    if (mDrawFrame) mFrameColour = mFrameOverride ? *mFrameOverride : withAlphaTimes(colour, mBlend.weight);
    mText.colour = withAlphaTimes(colour, mBlend.weight);
  }
  // Greying drops the background only; frame, arrow and text are still drawn.
  if (mDrawBackground && !mGreyed) s->PaintRoundedBox(&mBackColour, &mRECT, &mBlend, 3);
  if (mDrawFrame)
    PIX_StrokeRoundRect(s->GetDrawBitmap(), float(mRECT.L), float(mRECT.T), float(mRECT.W()), float(mRECT.H()), 5,
                        rgbOnly(mFrameColour), 0.1f, Add, false);
  if (mDrawArrow)
    PIX_SolidTriangle(s->GetDrawBitmap(), mRECT.R - 8, mRECT.T + 4, mRECT.R - 4, mRECT.T + 4, mRECT.R - 6,
                      mRECT.B - 4, rgbOnly(mText.colour), 0.3f, Add);
  if (mStr.Length() > 0) {
    IRECT r = mRECT;
    s->DrawTextBox(&mText, mStr.Get(), &r, false);
  }
  return true;
}

// --- ISimpleMenu, IMyPanelControl ---

ISimpleMenu::ISimpleMenu(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         const std::vector<std::string>& items)
    : IGuiControl(plug, IRECT(left, top, right, bottom)) {
  for (const std::string& item : items) mMenu.AppendItem(item.c_str(), 0);
}

bool IMyPanelControl::DrawSelf(IGraphicsSurface* s) {
  // The colour is read through the pointer at each draw, so its owner can change it and must keep
  // it alive; null leaves the panel undrawn.
  if (!mColour) return true;
  if (mRounded) {
    s->PaintRoundedBox(mColour, &mRECT, &mBlend, TruncInt(mRadius));
  } else {
    PIX_SolidRect(s->GetDrawBitmap(), mRECT.L, mRECT.T, mRECT.W(), mRECT.H(), ColourToPixel(*mColour), mBlend.weight,
                  BlendMode(mBlend.method));
  }
  return true;
}
