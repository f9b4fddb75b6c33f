/*
 * Draws the selectors and read-outs of the plug-in's window and turns mouse actions on some of
 * them into normalised parameter values. The handlers store their result in members and call
 * MarkChanged, and DrawSelf later paints from those same members. The grid picks the cell left by
 * the last hover, so a hover has to come before the release. WaveDraw computes its points ahead of
 * drawing and needs a rebuild after its table, sign or direction changes. Later paint covers
 * earlier paint, so the order of the layers in a DrawSelf matters.
 */
#include "gui/controls/display_controls.h"

#include <algorithm>
#include <cstdio>

#include "gui/igraphics_surface.h"
#include "gui/raster_calls.h"
#include "shared/colour_themes.h"
#include "shared/control_styles.h"

namespace {

// The grid highlight, the wave background and the meter background.
constexpr IColor kGridHighlight = FrameworkColours.grey;
constexpr IColor kWaveBackground = PaletteColours[2];
constexpr IColor kMeterBackground = PaletteColours[3];

// The text of a numbered cell sits inset pixels inside its top and bottom.
IRECT InsetRect(const IRECT& r, int32_t inset) { return IRECT(r.L, r.T + inset, r.R, r.B - inset); }

}  // namespace

// --- IGridOverlayControl ---

IGridOverlayControl::IGridOverlayControl(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx,
                                         const BitmapDescriptor* bitmap)
    : ISwitchControl(plug, x, y, paramIdx, bitmap, 0) {
  // Runs in the body, where mColumns and mRows already hold their in-class defaults. A 200 by 200
  // image in a 5 by 5 grid gets 40 by 40 cells.
  SetCellSize(mRECT.W() / mColumns, mRECT.H() / mRows);
}

void IGridOverlayControl::SetCellSize(int32_t width, int32_t height) {
  mCellWidth = mDrawCellWidth = width;
  mCellHeight = mDrawCellHeight = height;
  // The inverse lets a hover multiply instead of divide. A width of 0 stores 0, which avoids the
  // division and puts every pointer position in column 0.
  mInvCellWidth = width != 0 ? 1.0f / width : 0.0f;
  mInvCellHeight = height != 0 ? 1.0f / height : 0.0f;
}

void IGridOverlayControl::HandleMouseHover(int32_t x, int32_t y, const MouseModifiers*) {
  // With cells 40 wide, a pointer 90 pixels right of mRECT.L gives 2.25, so column 2. The release
  // and the highlight both read this result.
  mHoverColumn = TruncInt((x - mRECT.L) * mInvCellWidth);
  mHoverRow = TruncInt((y - mRECT.T) * mInvCellHeight);
  MarkChanged(false);
}

// Ignores its own coordinates and takes the cell stored by the last HandleMouseHover.
void IGridOverlayControl::HandleMouseUp(int32_t, int32_t, const MouseModifiers*) {
  mChosen = true;
  // The divisor is the highest cell index, held at 1 or more so that a grid of one cell or none
  // does not divide by zero.
  const int32_t d = mCellCount - 1 < 2 ? 1 : mCellCount - 1;
  // Cells are numbered along the rows: row 2, column 3 of five columns is cell 13, and with 25
  // cells the value is 13 / 24, about 0.542.
  const double v = double(mHoverRow * mColumns + mHoverColumn) / d;
  mValue = v;
  // Remembers the pick only if the cell holds an item. With 13 items in 25 cells the limit is
  // 0.52: cell 12 gives 0.5 and is kept, cell 13 gives about 0.542 and is not. mValue takes the
  // pick either way.
  if (mCellCount != 0 && v < double(mItemCount) / mCellCount) mLastValidValue = v;
  MarkChanged(true);
}

bool IGridOverlayControl::DrawSelf(IGraphicsSurface* s) {
  s->DrawBitmapFrame(&mBitmap, &mRECT, 0, 0, nullptr);
  // The outline sits 4 pixels inside the cell on each side: column 2 of 40-pixel cells spans 80 to
  // 120, and the outline 84 to 116.
  PIX_StrokeRoundRect(s->GetDrawBitmap(), float(mRECT.L + 4 + mHoverColumn * mDrawCellWidth),
                      float(mRECT.T + 4 + mHoverRow * mDrawCellHeight), float(mDrawCellWidth - 8),
                      float(mDrawCellHeight - 8), 3, ColourToPixel(kGridHighlight), 1.0f, Copy | BlendUseAlpha, true);
  return true;
}

// --- StepLengthControl ---

StepLengthControl::StepLengthControl(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx,
                                     const BitmapDescriptor* bitmap, int32_t stepIndex, ColourRef colour,
                                     const IText& style)
    : IBitmapControl(plug, x, y, paramIdx, bitmap, 0), mStepIndex(stepIndex), mGreyedText(ValueLabelGreyedTextStyle) {
  mColourRef = colour;
  mText = style;
  // Steps are indexed from 0 but labelled from 1.
  std::snprintf(mLabel, sizeof mLabel, "%d", stepIndex + 1);
}

void StepLengthControl::HandleMouseUp(int32_t, int32_t, const MouseModifiers*) {
  // Step 15 gives 0.9999 rather than 1, so turning the value back into an index by multiplying
  // with 15 needs rounding, not truncation.
  mValue = mStepIndex * 0.06666;
  MarkChanged(true);
}

bool StepLengthControl::DrawSelf(IGraphicsSurface* s) {
  DrawFilmstripFrame(s, mBitmap, mFrameIndex, mRECT, mBlend);
  mTextRECT = InsetRect(mRECT, mTextInset);
  // The call gets a pointer to a copy, so mTextRECT stays as computed whatever happens to the
  // copy.
  IRECT r = mTextRECT;
  s->DrawTextBox(mGreyed ? &mGreyedText : &mText, mLabel, &r, false);
  // Painted after the label, so the overlay affects the text as well as the frame. NumberLabel and
  // TapSelector tint first and keep the text on top.
  if (!ColourIsAllZero())
    PIX_SolidRect(s->GetDrawBitmap(), mRECT.L, mRECT.T, mRECT.W(), mRECT.H(), ColourToPixel(ColourInUse()),
                  mOverlayAlpha, BlendMode(mOverlayBlend));
  return true;
}

// --- NumberLabel ---

NumberLabel::NumberLabel(IEffectBase* plug, int32_t x, int32_t y, const BitmapDescriptor* bitmap, int32_t number,
                         const IText& style)
    : IBitmapControl(plug, x, y, bitmap), mCircleRadius(mRECT.H() / 2) {
  mText = style;
  // mLabel has room for three characters and the terminator, so numbers from -99 to 999 show
  // whole.
  std::snprintf(mLabel, sizeof mLabel, "%d", number);
}

bool NumberLabel::DrawSelf(IGraphicsSurface* s) {
  s->DrawBitmapFrame(&mBitmap, &mRECT, 0, 0, &mBlend);
  if (!ColourIsAllZero()) {
    if (mCircular)
      PIX_SolidCircle(s->GetDrawBitmap(), float((mRECT.L + mRECT.R) * 0.5), float((mRECT.T + mRECT.B) * 0.5),
                      float(mCircleRadius), ColourToPixel(ColourInUse()), 1.0f, Multiply | BlendUseAlpha, true);
    else
      DrawTintOverlay(s, mRECT, ColourInUse());
  }
  mTextRECT = InsetRect(mRECT, mTextInset);
  IRECT r = mTextRECT;
  s->DrawTextBox(&mText, mLabel, &r, false);
  return true;
}

// --- TapSelector ---

TapSelector::TapSelector(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx, const BitmapDescriptor* bitmap,
                         int32_t tapNumber, const IText& style)
    : ISwitchControl(plug, x, y, paramIdx, bitmap, 0), mTapNumber(tapNumber) {
  mText = style;
  std::snprintf(mLabel, sizeof mLabel, "%d", tapNumber);
}

void TapSelector::HandleMouseDown(int32_t, int32_t, const MouseModifiers*) {
  // Maps taps 1 to 16 onto 0 to 1; tap 4 gives 3 / 15 = 0.2.
  mValue = (mTapNumber - 1) / 15.0;
  MarkChanged(true);
}

bool TapSelector::DrawSelf(IGraphicsSurface* s) {
  DrawFilmstripFrame(s, mBitmap, mFrameIndex, mRECT, mBlend);
  if (!ColourIsAllZero()) DrawTintOverlay(s, mRECT, ColourInUse());
  mTextRECT = InsetRect(mRECT, mTextInset);
  IRECT r = mTextRECT;
  s->DrawTextBox(&mText, mLabel, &r, false);
  return true;
}

// --- tinted bitmaps ---

IBlendRoundSwitchControl::IBlendRoundSwitchControl(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx,
                                                   const BitmapDescriptor* bitmap, int32_t blendMethod)
    : ISwitchControl(plug, x, y, paramIdx, bitmap, blendMethod),
      mCircleRadius(mBitmap.height / FrameCount(mBitmap) / 2) {}

// The circle is painted on every draw, with no ColourIsAllZero test as in NumberLabel. Its radius
// is half the height of one frame: an image 80 high with two frames gives 20.
bool IBlendRoundSwitchControl::DrawSelf(IGraphicsSurface* s) {
  DrawFilmstripFrame(s, mBitmap, (mBitmap.frames - 1) * mValue + 0.5, mRECT, mBlend);
  PIX_SolidCircle(s->GetDrawBitmap(), float((mRECT.L + mRECT.R) * 0.5), float((mRECT.T + mRECT.B) * 0.5),
                  float(mCircleRadius), ColourToPixel(ColourInUse()), 1.0f, Multiply | BlendUseAlpha, true);
  return true;
}

bool IBlendBitmapControl::DrawSelf(IGraphicsSurface* s) {
  // Keeps the frame position between 0.5 and frames - 0.5 even when mValue has left the range 0 to
  // 1.
  const double v = std::clamp(mValue, 0.0, 1.0);
  DrawFilmstripFrame(s, mBitmap, (mBitmap.frames - 1) * v + 0.5, mRECT, mBlend);
  DrawTintOverlay(s, mRECT, ColourInUse());
  return true;
}

// --- HLines ---

HLines::HLines(IEffectBase* plug, IRECT rect, int32_t lineCount, float spacing, const IColor& colour)
    : IGuiControl(plug, rect), mXStart(rect.L), mXEnd(rect.R), mLineCount(lineCount), mSpacing(spacing),
      mColour(colour), mYStart(rect.T) {}

bool HLines::DrawSelf(IGraphicsSurface* s) {
  // With no spacing every line would fall on mYStart, and a count of 1 has no inner position to
  // draw.
  if (mSpacing == 0 || mLineCount <= 1) return true;
  for (int32_t i = 1; i < mLineCount; ++i) {
    // Each position is computed from i, so rounding errors do not add up. A count of 4 with
    // spacing 10 from y = 100 draws at 110, 120 and 130.
    const int32_t y = TruncInt(i * mSpacing + mYStart);
    PIX_StrokeLine(s->GetDrawBitmap(), mXStart, y, mXEnd, y, ColourToPixel(mColour), 1.0f, Copy, false);
  }
  return true;
}

// --- WaveDraw ---

WaveDraw::WaveDraw(IEffectBase* plug, IRECT rect, const double* table, int32_t lastTableIndex)
    : IGuiControl(plug, rect),
      mLastTableIndex(lastTableIndex),
      mPointCount(std::max(rect.W(), 0)),
      mWaveHeight(rect.H()),
      mXStart(rect.L),
      mTop(rect.T),
      mLevelBottom(rect.B),
      mBackRECT(rect),
      mTable(table),
      mMarkerBlend(&WaveDrawBlends[kWaveMarkerBlend]),
      mBackBlend(&WaveDrawBlends[kWaveBoxBlend]),
      mDotBlend(&WaveDrawBlends[kWaveDotsBlend]) {
  // Table entries per pixel column: 1024 entries over 256 columns give 4. RebuildWavePoints uses
  // this step without recomputing it, so a later change of table length or point count must update
  // it too.
  mTableStep = mPointCount > 0 ? double(lastTableIndex + 1) / mPointCount : 0.0;
  RebuildWavePoints();
}

void WaveDraw::RebuildWavePoints() {
  mPoints.clear();
  // Returning after the clear leaves no points, a state PointAt handles.
  if (!mTable || mLastTableIndex < 0 || mPointCount <= 0) return;
  const auto point = [this](int32_t k) {
    k = std::clamp(k, 0, mLastTableIndex);
    // Maps table values to y: 1 lands on mTop, 0 halfway down and -1 at mTop + mWaveHeight. An
    // mAmplitudeSign of -1 turns the wave upside down.
    return float(mTop + mWaveHeight * (1.0 - mAmplitudeSign * mTable[k]) * 0.5);
  };
  for (int32_t i = 0; i < mPointCount; ++i) {
    const int32_t k = TruncInt(i * mTableStep);
    mPoints.push_back(point(mReversed ? mLastTableIndex - k : k));
  }
  // Stepping stops short of the table's end: with 1024 entries and 256 columns the last read is
  // entry 1020. This pins the last column to the true end, entry 1023, or entry 0 when reversed.
  mPoints.back() = point(mReversed ? 0 : mLastTableIndex);
  mPoints.insert(mPoints.end(), mPoints.begin(), mPoints.end());
}

float WaveDraw::PointAt(double position) const {
  if (mPoints.empty()) return float(mTop);
  const int64_t last = int64_t(mPoints.size()) - 1;
  // std::clamp passes NaN through, and converting NaN or a huge double to an integer is undefined,
  // so both are dealt with before the cast. Position 3.7 reads point 3.
  const int64_t i = std::isnan(position) ? 0 : int64_t(std::clamp(position, 0.0, double(last)));
  return mPoints[size_t(i)];
}

void WaveDraw::SetGreyedOut(bool grey) {
  // Each blend pair in WaveDrawBlends holds the normal entry first and the greyed one right after
  // it.
  mMarkerBlend = &WaveDrawBlends[kWaveMarkerBlend + (grey ? 1 : 0)];
  mBackBlend = &WaveDrawBlends[kWaveBoxBlend + (grey ? 1 : 0)];
  mDotBlend = &WaveDrawBlends[kWaveDotsBlend + (grey ? 1 : 0)];
  // The weight is the centre line's alpha in DrawSelf, while the curve fades separately through
  // mLineAlpha.
  mBlend.weight = grey ? 0.0f : 1.0f;
  mLineAlpha = grey ? 0.1 : 1.0;
  MarkChanged(true);
}

bool WaveDraw::DrawSelf(IGraphicsSurface* s) {
  PIX_IBitmap* b = s->GetDrawBitmap();
  const IColor k = ColourInUse();
  const RasterPixel dim = ColourToPixel(ScaleRGB(k, 0.5));
  const RasterPixel line = PIX_MakePixel(0, k.R, k.G, k.B);
  // The line pixel carries alpha 0, so the colour's own alpha is applied here as a factor: 51
  // becomes 0.2.
  const float alphaScale = float(k.A / 255.0);
  s->PaintRoundedBox(&kWaveBackground, &mBackRECT, mBackBlend, 2);
  PIX_StrokeLine(b, mBackRECT.L, mCentreY, mBackRECT.R, mCentreY, ColourToPixel(WaveDrawLineColour), mBlend.weight,
                 BlendMode(mBlend.method), false);
  const float dotAlpha = mDotBlend ? mDotBlend->weight : 1.0f;
  const int32_t dotMode = mDotBlend ? BlendMode(mDotBlend->method) : (Copy | BlendUseAlpha);
  const float lineAlpha = float(alphaScale * mLineAlpha);
  const RasterPixel white = ColourToPixel(FrameworkColours.white);
  const float markerAlpha = mMarkerBlend ? mMarkerBlend->weight : 1.0f;
  const int32_t markerMode = mMarkerBlend ? BlendMode(mMarkerBlend->method) : (Copy | BlendUseAlpha);
  if (!mLevelMode) {
    for (int32_t i = 0; i < mPointCount; ++i) {
      // The last column joins to itself, so no segment runs past the right end of the wave.
      const int32_t j = std::min(i + 1, mPointCount - 1);
      const float yi = PointAt(mReadOffset + i), yj = PointAt(mReadOffset + j);
      PIX_SolidCircle(b, float(mXStart + i), float(TruncInt(yi)), 1.0f, dim, dotAlpha, dotMode, false);
      PIX_StrokeLineF(b, float(mXStart + i), yi, float(mXStart + j), yj, line, lineAlpha, Copy, true);
    }
    // Reads the curve with the same offset as the columns, so the marker rides on the line, and it
    // is painted last to stay on top.
    PIX_SolidCircle(b, float(mXStart + mMarkerPosition), PointAt(mMarkerPosition + mReadOffset), 1.5f, white,
                    markerAlpha, markerMode, true);
  } else {
    // Only this single number is read, with no other data depending on it, so relaxed order is
    // enough. Without a source the level is 0.
    const double level = mLevelSource ? mLevelSource->load(std::memory_order_relaxed) : 0.0;
    const double v = std::isnan(level) ? 0.0 : std::clamp(level, 0.0, 1.0);
    // Level 0.25 with height 40 and bottom 100 gives y = 90.
    const float y = float(mLevelBottom - mWaveHeight * v);
    for (int32_t i = 0; i < mPointCount; ++i)
      PIX_SolidCircle(b, float(mXStart + i), float(TruncInt(y)), 1.0f, dim, dotAlpha, dotMode, false);
    PIX_StrokeLineF(b, float(mXStart), y, float(mXStart + mPointCount), y, line, lineAlpha, Copy, true);
    PIX_SolidCircle(b, float(mXStart + mMarkerPosition), float(TruncInt(y)), 1.5f, white, markerAlpha, markerMode,
                    true);
  }
  return true;
}

// --- RectMeter ---

RectMeter::RectMeter(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom,
                     const IColor* colour)
    : IGuiControl(plug, IRECT(left, top, right, bottom)),
      mNegInnerHeight(top - bottom + 4),
      mBackRECT(left, top, right, bottom),
      mInnerRECT(left + 2, top + 2, right - 2, bottom - 2) {
  // Keeps the caller's pointer, not a copy of the colour, so the colour must outlive the meter.
  // mColourRef points into this object, so a member-wise copy would still refer to the original.
  mOwnColour = colour;
  mColourRef = &mOwnColour;
}

bool RectMeter::DrawSelf(IGraphicsSurface* s) {
  if (mBackground && *mBackground) s->PaintRoundedBox(&kMeterBackground, &mBackRECT, &mMeterBlend, mBackRadius);
  // mNegInnerHeight is minus the inner height, so a larger value moves y up. For top 10 and bottom
  // 114 it is -100 and the inner bottom is 112, so 0.25 gives 87. A greyed meter rests at the
  // bottom.
  const double y = mGreyed ? mInnerRECT.B : mInnerRECT.B + mNegInnerHeight * mValue;
  const IColor colour = ColourInUse();
  const int32_t x = mInnerRECT.L + 1;
  if (mLineMode) {
    // The line is 2 pixels high. At value 0 it fills the 2-pixel border below mInnerRECT and still
    // ends inside mBackRECT.
    PIX_SolidRect(s->GetDrawBitmap(), x, TruncInt(y), mInnerRECT.R - 1 - x, TruncInt(y + 2.0) - TruncInt(y),
                  ColourToPixel(colour), 1.0f, Copy | BlendUseAlpha);
  } else {
    // The bar brightens as it rises, from 0.3 of the colour at value 0 to 0.85 at 1.
    const IColor lit = ScaleRGB(colour, mValue * 0.55 + 0.3);
    PIX_SolidRect(s->GetDrawBitmap(), x, TruncInt(y), mInnerRECT.R - x, mInnerRECT.B - TruncInt(y),
                  ColourToPixel(lit), 1.0f, Copy | BlendUseAlpha);
  }
  return true;
}

// --- IColorPanel ---

void IColorPanel::SetColours(std::vector<ColourRef> colours) {
  mColours = std::move(colours);
  const int32_t n = int32_t(mColours.size());
  if (n == 0 || !mCells.Resize(n) || mCells.Count() != n) return;
  // Whole-pixel cells leave the remainder unused at the right: 100 pixels for 3 colours give 33
  // each and 1 over.
  const int32_t w = mRECT.W() / n;
  for (int32_t i = 0; i < n; ++i) mCells[i] = IRECT(mRECT.L + i * w, mRECT.T, mRECT.L + (i + 1) * w, mRECT.B);
}

bool IColorPanel::DrawSelf(IGraphicsSurface* s) {
  // Cells that do not match the colours (a failed grow) draw nothing.
  const int32_t n = int32_t(mColours.size());
  if (n == 0 || mCells.Count() != n) return true;
  const IRECT& first = mCells[0];
  const int32_t radius = TruncInt((mHorizontal ? first.W() : first.H()) * 0.4);
  for (int32_t i = 0; i < n; ++i) {
    const IRECT& cell = mCells[i];
    const IRECT& across = mHorizontal ? cell : first;
    const IRECT& down = mHorizontal ? first : cell;
    const int32_t cx = TruncInt(across.L + (across.R - across.L) * 0.5);
    const int32_t cy = TruncInt(down.T + (down.B - down.T) * 0.5);
    // Looked up at every draw, so a changed colour shows without another SetColours. Either level
    // of pointer may be null, which gives black.
    const IColor* c = mColours[size_t(i)] ? *mColours[size_t(i)] : nullptr;
    const IColor colour = c ? *c : FrameworkColours.black;
    PIX_SolidCircle(s->GetDrawBitmap(), float(cx), float(cy), float(radius), ColourToPixel(colour), 1.0f,
                    Copy | BlendUseAlpha, true);
  }
  return true;
}
