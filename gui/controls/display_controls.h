#pragma once
// Step cells, selectors and displays: the effect grid picker, numbered step
// cells, theme-tinted bitmaps, divider lines, the modulator wave, bar
// meters and the colour preview.
#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/kit_typedbuf.h"
#include "gui/controls/blend_control.h"
#include "gui/controls/framework_controls.h"

// A grid of choices over an image: hovering tracks the cell under the
// pointer, the release picks it.
class IGridOverlayControl : public ISwitchControl {
 public:
  IGridOverlayControl(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx, const BitmapDescriptor* bitmap);
  // The press only captures the mouse: the release's pick is the one change.
  void HandleMouseDown(int32_t, int32_t, const MouseModifiers*) override {}
  void HandleMouseUp(int32_t x, int32_t y, const MouseModifiers* mods) override;
  void HandleMouseHover(int32_t x, int32_t y, const MouseModifiers* mods) override;
  bool DrawSelf(IGraphicsSurface* surface) override;
  // Cell sizes (and their inverses) from the control's rectangle.
  void SetCellSize(int32_t width, int32_t height);

  int32_t mHoverColumn = 0;
  int32_t mUnused = -1;
  int32_t mColumns = 5;
  int32_t mHoverRow = 0;
  int32_t mRows = 5;
  int32_t mCellWidth = 0;
  int32_t mCellHeight = 0;
  int32_t mCellCount = 25;
  int32_t mItemCount = 0;
  // The cell size the highlight is drawn with.
  int32_t mDrawCellWidth = 0;
  int32_t mDrawCellHeight = 0;
  bool mChosen = false;
  float mInvCellWidth = 0.0f;
  float mInvCellHeight = 0.0f;
  double mLastValidValue = 0.0;
  IRECT mHighlightRECT;
};

class StepLengthControl : public IBitmapControl, public IBlendControl {
 public:
  StepLengthControl(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx, const BitmapDescriptor* bitmap,
                    int32_t stepIndex, ColourRef colour, const IText& style);
  // The value becomes the step index x 0.06666.
  void HandleMouseUp(int32_t x, int32_t y, const MouseModifiers* mods) override;
  bool DrawSelf(IGraphicsSurface* surface) override;

  // How the colour is laid over the cell: a blend method and an alpha.
  int32_t mOverlayBlend = 4;
  float mOverlayAlpha = 1.0f;
  IRECT mTextRECT;
  int32_t mStepIndex;
  int32_t mTextInset = 0;
  uint8_t mFlag = 0;
  uint8_t mFrameIndex = 0;
  char mLabel[12] = {};  // any int32_t with its sign
  IText mGreyedText;
};

class NumberLabel : public IBitmapControl, public IBlendControl {
 public:
  NumberLabel(IEffectBase* plug, int32_t x, int32_t y, const BitmapDescriptor* bitmap, int32_t number,
              const IText& style);
  bool DrawSelf(IGraphicsSurface* surface) override;

  int32_t mTextInset = 3;
  char mLabel[4] = {};
  IRECT mTextRECT;
  // The colour marks a circle (set) or tints the whole cell (clear).
  bool mCircular = true;
  int32_t mCircleRadius;
};

class TapSelector : public ISwitchControl, public IBlendControl {
 public:
  TapSelector(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx, const BitmapDescriptor* bitmap,
              int32_t tapNumber, const IText& style);
  // The value becomes (tap number - 1) / 15.
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;
  bool DrawSelf(IGraphicsSurface* surface) override;

  int32_t mTapNumber;
  int32_t mTextInset = 3;
  uint8_t mFrameIndex = 0;
  char mLabel[4] = {};
  IRECT mTextRECT;
};

class IBlendRoundSwitchControl : public ISwitchControl, public IBlendControl {
 public:
  IBlendRoundSwitchControl(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx, const BitmapDescriptor* bitmap,
                           int32_t blendMethod);
  bool DrawSelf(IGraphicsSurface* surface) override;

  int32_t mCircleRadius;
};

class IBlendBitmapControl : public IBitmapControl, public IBlendControl {
 public:
  using IBitmapControl::IBitmapControl;
  bool DrawSelf(IGraphicsSurface* surface) override;
};

class HLines : public IGuiControl {
 public:
  HLines(IEffectBase* plug, IRECT rect, int32_t lineCount, float spacing, const IColor& colour);
  // The lines between the first and the last position.
  bool DrawSelf(IGraphicsSurface* surface) override;

  int32_t mXStart;
  int32_t mXEnd;
  int32_t mLineCount;
  float mSpacing;
  IColor mColour;
  int32_t mYStart;
};

// A modulator's waveform with a moving marker, or a level line.
class WaveDraw : public IGuiControl, public IBlendControl {
 public:
  // One point per pixel column of rect; the wave spans its height.
  WaveDraw(IEffectBase* plug, IRECT rect, const double* table, int32_t lastTableIndex);
  // Recomputes the points from the table (and doubles them, so that reads
  // at read offset + i stay inside for offsets below the point count).
  void RebuildWavePoints();
  void SetGreyedOut(bool grey) override;
  bool DrawSelf(IGraphicsSurface* surface) override;
  // The point at a position, the index held inside the points.
  float PointAt(double position) const;

  int32_t mLastTableIndex;
  int32_t mPointCount;
  int32_t mWaveHeight;
  int32_t mXStart;
  int32_t mTop;
  int32_t mLevelBottom;
  int32_t mCentreY = 0;
  int32_t mAmplitudeSign = 1;
  bool mReversed = false;
  bool mLevelMode = false;
  double mTableStep = 1.0;
  double mLineAlpha = 1.0;
  double mReadOffset = 0.0;
  double mMarkerPosition = 0.0;
  const std::atomic<double>* mLevelSource = nullptr;
  IRECT mBackRECT;
  const double* mTable;
  std::vector<float> mPoints;
  const IChannelBlend* mMarkerBlend;
  const IChannelBlend* mBackBlend;
  const IChannelBlend* mDotBlend;
};

class RectMeter : public IGuiControl, public IBlendControl {
 public:
  RectMeter(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom, const IColor* colour);
  bool DrawSelf(IGraphicsSurface* surface) override;

  int32_t mNegInnerHeight;
  int32_t mBackRadius = 0;
  bool mLineMode = true;
  const bool* mBackground = nullptr;
  IRECT mBackRECT;
  IRECT mInnerRECT;
  IChannelBlend mMeterBlend{0, 1.0f};
};

class IColorPanel : public IGuiControl {
 public:
  IColorPanel(IEffectBase* plug, IRECT rect) : IGuiControl(plug, rect) {}
  // One cell per colour, dividing the rectangle's width.
  void SetColours(std::vector<ColourRef> colours);
  bool DrawSelf(IGraphicsSurface* surface) override;

  std::vector<ColourRef> mColours;
  KIT_TypedBuf<IRECT> mCells;
  // Dots in a row across the cells (set) or in a column down them (clear).
  bool mHorizontal = true;
};
