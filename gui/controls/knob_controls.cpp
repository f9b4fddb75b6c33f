/*
 * Turns presses, drags, double clicks and wheel moves into knob values, and draws the film-strip
 * knob with its tint and the step-bar grid. The film-strip knob keeps an unsnapped drag
 * accumulator beside its snapped value: a press seeds it and drags add to it. The two-zone knob
 * draws nothing; its prepare step picks one of two knobs, and the press and drags that follow go
 * to that one. The step-bar overlay works from absolute pointer positions, the column choosing the
 * knob and the height its value. A press that sets a knob records its parameter in a shared atomic
 * when one is given.
 */
#include "gui/controls/knob_controls.h"

#include <algorithm>
#include <cmath>

#include "framework/ieffect_base.h"
#include "gui/igraphics_surface.h"
#include "gui/raster_calls.h"
#include "shared/knob_rules.h"

// --- film-strip knob ---

IKnobMultiControlNoText::IKnobMultiControlNoText(IEffectBase* plug, int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom, int32_t paramIdx, const BitmapDescriptor* bitmap,
                                                 double gearing, std::atomic<int32_t>* touchedParam, int32_t direction,
                                                 bool jumpToClick)
    : IKnobControl(plug, IRECT(left, top, right, bottom), paramIdx),
      mLabelRECT(left, bottom - 20, right, bottom),
      mBitmap(bitmap ? *bitmap : BitmapDescriptor{}),
      mTouchedParam(touchedParam),
      mGearingCopy(gearing),
      mJumpToClick(jumpToClick) {
  mDirection = direction;
  mGearing = gearing;
  mPromptDisabled = false;
}

void IKnobMultiControlNoText::HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) {
  if (mTouchedParam) *mTouchedParam = mParamIdx;
  if (mJumpToClick) {
    // The vertical span is negative because y grows downwards, so the top edge gives 1 and the
    // bottom edge 0: with T = 10 and B = 110, a press at y = 35 gives -75 / -100 = 0.75.
    const double span = IsHorizontal() ? double(mRECT.R - mRECT.L) : double(mRECT.T - mRECT.B);
    if (span != 0) mDragValue = IsHorizontal() ? (x - mRECT.L) / span : (y - mRECT.B) / span;
    MarkChanged(true);
  } else {
    // Starting from the shown value drops any overshoot left in the accumulator by the previous
    // drag.
    mDragValue = mValue;
  }
  // A drag of no distance leaves the accumulator alone but snaps it into mValue, which is how a
  // jump to the click takes effect.
  HandleMouseDrag(x, y, 0, 0, mods);
}

void IKnobMultiControlNoText::HandleMouseDrag(int32_t, int32_t, int32_t dx, int32_t dy, const MouseModifiers* mods) {
  // A left-button drag with command held carries the right-button byte.
  const bool fine = mods && (mods->shift || mods->right);
  const double g = mGearing * (fine ? 10.0 : 1.0);
  // Dragging up makes both d and the span negative, so the value rises. With a height of 100 and a
  // gearing of 2, 20 pixels up add (20 / 100) / 2 = 0.1, or 0.01 in fine mode.
  const double span = IsHorizontal() ? double(mRECT.R - mRECT.L) : double(mRECT.T - mRECT.B);
  const double d = IsHorizontal() ? dx : dy;
  // The accumulator is not clamped: a drag past an end must come back as
  // far before the value moves again.
  if (span != 0 && g != 0) mDragValue += (d / span) / g;
  // The snapped result goes to mValue alone. Feeding it back into the accumulator would lose moves
  // smaller than a step, and a slow drag would never leave its step.
  mValue = SnapKnobValue(mDragValue, mSteps);
  MarkChanged(mParamIdx >= 0);
}

void IKnobMultiControlNoText::HandleDoubleClick(int32_t, int32_t, const MouseModifiers*) {
  mValue = mDefaultValue;
  MarkChanged(true);
}

// The steps are intervals, so 4 steps on a 61-frame strip show frames 0, 15, 30, 45 and 60. The
// power bends the value first: 0.5 with a power of 2 gives 0.25 * 4 = 1 step, which is frame 15.
double IKnobMultiControlNoText::FramePosition() const {
  const int32_t n = mBitmap.frames;
  // Without steps, or with too many for the strip to tell apart, the value runs over all frames.
  // The added half makes the whole part the nearest frame: with 64 frames, 0.25 gives 15.75 + 0.5
  // = 16.25, so frame 16.
  if (mSteps < 1 || mSteps >= n) return mValue * (n - 1) + 0.5;
  // Frames - 1 multiplies first: whole steps land exactly on their frame.
  return (n - 1) * Nearest(std::pow(mValue, mPower) * mSteps) / mSteps;
}

bool IKnobMultiControlNoText::DrawSelf(IGraphicsSurface* s) {
  DrawFilmstripFrame(s, mBitmap, FramePosition(), mRECT, mBlend);
  if (ColourIsAllZero()) return true;
  const int32_t m = mRingMargin;
  mRingRECT = IRECT(mRECT.L - m, mRECT.T - m, mRECT.R + m, mRECT.B + m);
  // The radius comes from the width alone and also sets the circle's centre in both directions, so
  // the circle fills the area when it is square.
  mRingRadius = TruncInt(mRingRECT.W() * 0.5);
  const IRECT& ring = mRingRECT;
  const int32_t radius = mRingRadius;
  const RasterPixel colour = ColourToPixel(ColourInUse());
  if (mRingAsCircle) {
    PIX_SolidCircle(s->GetDrawBitmap(), float(ring.L + radius), float(ring.T + radius), float(radius), colour, 1.0f,
                    Multiply | BlendUseAlpha, true);
  } else {
    PIX_SolidRect(s->GetDrawBitmap(), ring.L, ring.T, ring.W(), ring.H(), colour, 1.0f, Multiply | BlendUseAlpha);
  }
  return true;
}

// --- two-zone knob ---

IKnobMultiRemoteControl::IKnobMultiRemoteControl(IEffectBase* plug, int32_t left, int32_t top, int32_t right,
                                                 int32_t bottom, int32_t paramIdx, IKnobMultiControlNoText* outer,
                                                 IKnobMultiControlNoText* inner, IGuiControl* menu)
    : IKnobControl(plug, IRECT(left, top, right, bottom), paramIdx),
      mOuter(outer),
      mInner(inner),
      mCurrent(outer),
      mMenu(menu),
      mHalfWidth(float((right - left) / 2)),
      mHalfHeight(float((bottom - top) / 2)) {
  // A zero half size gets a zero inverse instead of a division by zero; KnobAt tests the half
  // sizes before using these.
  mInvHalfWidth = mHalfWidth != 0 ? 1.0f / mHalfWidth : 0.0f;
  mInvHalfHeight = mHalfHeight != 0 ? 1.0f / mHalfHeight : 0.0f;
  mDirection = 0;
  mGearing = 2.0;
  mGeneralFlag = false;
  mPromptDisabled = false;
}

IKnobMultiControlNoText* IKnobMultiRemoteControl::KnobAt(int32_t x, int32_t y) const {
  // Without an inner knob (or a zone of no size) every point is the outer knob's.
  if (!mGeneralFlag || !mInner || mHalfWidth == 0 || mHalfHeight == 0) return mOuter;
  // Maps the rectangle to -1..1 on both axes: with L = 100 and a half width of 40, x = 160 gives
  // 60 / 40 - 1 = 0.5. The inner zone is therefore an ellipse when the control is not square, and
  // a point exactly on its edge belongs to the inner knob.
  const float u = (x - mRECT.L) * mInvHalfWidth - 1.0f;
  const float v = (y - mRECT.T) * mInvHalfHeight - 1.0f;
  return std::sqrt(u * u + v * v) > mInnerRadius ? mOuter : mInner;
}

// Has to run before HandleMouseDown, which forwards to mCurrent without testing the position
// again.
void IKnobMultiRemoteControl::PrepareMouseDown(int32_t x, int32_t y) {
  IKnobMultiControlNoText* knob = KnobAt(x, y);
  if (!knob) return;
  mCurrent = knob;
  if (knob->mTouchedParam) *knob->mTouchedParam = knob->mParamIdx;
  mGearing = knob->mGearingCopy;
  BindParam(knob->mParamIdx);
  // Copied after BindParam, so the chosen knob's own settings and value are the ones that remain.
  mSteps = float(knob->mSteps);
  mPower = float(knob->mPower);
  mValue = knob->mValue;
  knob->MarkChanged(true);
}

void IKnobMultiRemoteControl::HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) {
  // With no menu, or a hidden one, a right press falls through and works the knob.
  if (mods && mods->right && mMenu && !mMenu->mHidden) mMenu->HandleMouseDown(x, y, mods);
  else if (mCurrent) mCurrent->HandleMouseDown(x, y, mods);
}

// The knob chosen at the press keeps the drag even when the pointer crosses into the other zone.
void IKnobMultiRemoteControl::HandleMouseDrag(int32_t x, int32_t y, int32_t dx, int32_t dy,
                                              const MouseModifiers* mods) {
  if (mCurrent) mCurrent->HandleMouseDrag(x, y, dx, dy, mods);
}

// Tests the position afresh and leaves mCurrent as it was.
void IKnobMultiRemoteControl::HandleDoubleClick(int32_t x, int32_t y, const MouseModifiers* mods) {
  const bool shift = mods && mods->shift;
  if (!shift || !mMenu || mMenu->mHidden) {
    if (IKnobMultiControlNoText* knob = KnobAt(x, y)) knob->HandleDoubleClick(x, y, mods);
  } else {
    mMenu->HandleMouseDown(x, y, mods);
  }
}

// Goes to the knob chosen last, whatever the pointer is over; before the first press that is the
// outer one.
void IKnobMultiRemoteControl::HandleWheel(int32_t x, int32_t y, const MouseModifiers* mods, int32_t delta) {
  if (!mCurrent) return;
  if (mCurrent->mTouchedParam) *mCurrent->mTouchedParam = mCurrent->mParamIdx;
  mCurrent->HandleWheel(x, y, mods, delta);
}

// --- step-bar overlay ---

template <class TKnob>
IInvColOverlayControl<TKnob>::IInvColOverlayControl(IEffectBase* plug, int32_t left, int32_t top, int32_t right,
                                                    int32_t bottom, int32_t paramIdx, TKnob** knobs,
                                                    std::atomic<int32_t>* touchedParam, ColourRef colour, void* owner1,
                                                    void* owner2)
    : IGuiControl(plug, IRECT(left, top, right, bottom), paramIdx),
      mKnobs(knobs),
      mColumnWidth((right - left) / 16),
      mXOffset(-left),
      mTouchedParam(touchedParam),
      mRowHeight(bottom - top),
      mOwner1(owner1),
      mOwner2(owner2) {
  mColourRef = colour;
  // Both heights start as the whole control, one single row. A drag snaps with the row height but
  // scales to 0..1 with the hit height, so whoever changes mRowHeight must change its inverse too.
  mInvRowHeight = mRowHeight != 0 ? 1.0 / mRowHeight : 0.0;
  mGridSpacing = mRowHeight;
  mInvHitHeight = bottom != top ? 1.0 / (bottom - top) : 0.0;
  mInvColumnWidth = mColumnWidth != 0 ? 1.0 / mColumnWidth : 0.0;
}

// The column width is a whole number of pixels, so the remainder falls to the last column through
// the clamp: 330 pixels give 16 columns of 20, and x = 325 from the left gives 16.25, limited to
// 15.
template <class TKnob>
int32_t IInvColOverlayControl<TKnob>::ColumnAt(int32_t x) const {
  const double product = (x + mXOffset) * mInvColumnWidth;
  if (product < 0) return 0;
  return TruncInt(std::min(product, double(mColumns - 1)));
}

template <class TKnob>
void IInvColOverlayControl<TKnob>::HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) {
  const bool menu = mods && (mods->right || mods->option);
  if (!menu) {
    // A drag reads the absolute position, so a press is simply a drag that has not moved.
    HandleMouseDrag(x, y, 0, 0, mods);
    return;
  }
  auto* s = mPlug ? dynamic_cast<IGraphicsSurface*>(mPlug->GetGUI()) : nullptr;
  if (!s) return;
  const IRECT at(x, y, x, y);
  IPopupMenu* chosen = s->RunPopupMenu(&mMenu, &at);
  // A dismissed menu, or one without two items to spread over 0..1,
  // changes nothing.
  const int32_t count = mMenu.NItems();
  if (chosen != &mMenu || count < 2 || mMenu.mChosenItemIdx < 0) return;
  // This sets the overlay's own parameter, not a knob's. Of 5 items, the one at index 2 gives 2 /
  // 4 = 0.5.
  ApplyUserValue(double(mMenu.mChosenItemIdx) / (count - 1));
}

template <class TKnob>
void IInvColOverlayControl<TKnob>::HandleMouseDrag(int32_t x, int32_t y, int32_t, int32_t, const MouseModifiers*) {
  mCurrentColumn = ColumnAt(x);
  double h = mTargetRECT.B - y;
  // Snaps to whole rows: with rows of 25 pixels and no offset, a height of 60 is 2.4 rows, so 2
  // rows or 50 pixels, and 0.5 of a control 100 high.
  if (mLevels > 0 && mInvRowHeight != 0) h = TruncInt(Nearest((h + mYOffset) * mInvRowHeight)) * mRowHeight;
  TKnob* knob = mKnobs ? mKnobs[mCurrentColumn] : nullptr;
  if (!knob) return;
  if (mTouchedParam) *mTouchedParam = knob->mParamIdx;
  knob->ApplyUserValue(h * mInvHitHeight);
}

template <class TKnob>
void IInvColOverlayControl<TKnob>::HandleWheel(int32_t x, int32_t y, const MouseModifiers* mods, int32_t delta) {
  TKnob* knob = mKnobs ? mKnobs[ColumnAt(x)] : nullptr;
  if (!knob) return;
  if (knob->mTouchedParam) *knob->mTouchedParam = knob->mParamIdx;
  knob->HandleWheel(x, y, mods, delta);
}

template <class TKnob>
bool IInvColOverlayControl<TKnob>::DrawSelf(IGraphicsSurface* s) {
  if (mGridLines <= 0) return true;
  const RasterPixel colour = ColourToPixel(ColourInUse());
  PIX_IBitmap* b = s->GetDrawBitmap();
  PIX_StrokeLine(b, mRECT.L, mRECT.T, mRECT.R, mRECT.T, colour, 0.15f, Copy, false);
  PIX_StrokeLine(b, mRECT.L, mRECT.B, mRECT.R, mRECT.B, colour, 0.15f, Copy, false);
  for (int32_t i = 1; i < mGridLines; ++i) {
    // Multiplying by the line number keeps a fractional spacing from adding up rounding errors.
    // Four rows of 25 from T = 10 put inner lines at 35, 60 and 85.
    const int32_t y = TruncInt(i * mGridSpacing + mRECT.T);
    PIX_StrokeLine(b, mRECT.L, y, mRECT.R, y, colour, 0.15f, Copy, false);
  }
  return true;
}

// The header declares this instantiation extern and the member bodies are visible only here, so
// another knob type needs its own line.
template class IInvColOverlayControl<IKnobMultiControlNoText>;
