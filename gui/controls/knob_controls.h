#pragma once
// The editor's continuous controls: the film-strip knob, the two-zone knob
// that forwards to an outer or an inner knob, and the step-bar editor that
// shows a row of knobs as vertical bars.
#include <atomic>
#include <cstdint>

#include "framework/ipopupmenu.h"
#include "gui/controls/blend_control.h"
#include "gui/controls/framework_controls.h"

class IKnobMultiControlNoText : public IKnobControl, public IBlendControl {
 public:
  // direction: 0 vertical, anything else horizontal.
  IKnobMultiControlNoText(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t paramIdx, const BitmapDescriptor* bitmap, double gearing, std::atomic<int32_t>* touchedParam,
                          int32_t direction, bool jumpToClick);

  // Records the touched parameter, starts the drag from the value (or from
  // the pressed position with jump to click).
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;
  void HandleMouseUp(int32_t, int32_t, const MouseModifiers*) override {}
  // The value follows the pointer by (distance / span) / gearing, ten times
  // finer with shift or command held; steps quantise it.
  void HandleMouseDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseModifiers* mods) override;
  // Back to the default value.
  void HandleDoubleClick(int32_t x, int32_t y, const MouseModifiers* mods) override;
  // The value's frame, then the tint ring unless the colour is all 0.
  bool DrawSelf(IGraphicsSurface* surface) override;

  // The film-strip position the value shows.
  double FramePosition() const;
  bool IsHorizontal() const { return mDirection != 0; }

  // The area under the knob kept for a value text (not drawn here).
  IRECT mLabelRECT;
  // The tint area and its radius, as the last drawing computed them.
  IRECT mRingRECT;
  BitmapDescriptor mBitmap;
  std::atomic<int32_t>* mTouchedParam;
  double mDragValue = 0.0;
  int32_t mRingRadius = 0;
  // The gearing as built, which a two-zone knob takes over on a press.
  double mGearingCopy;
  double mSteps = 0.0;
  double mPower = 1.0;
  bool mJumpToClick;
};

class IKnobMultiRemoteControl : public IKnobControl {
 public:
  IKnobMultiRemoteControl(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom,
                          int32_t paramIdx, IKnobMultiControlNoText* outer, IKnobMultiControlNoText* inner,
                          IGuiControl* menu);

  // The outer knob, or the inner one when the point lies within the inner
  // radius and the general-purpose flag is set (and there is an inner knob).
  IKnobMultiControlNoText* KnobAt(int32_t x, int32_t y) const;
  // Chooses the knob and takes over its parameter, settings and value, so
  // that the surface's gesture names the chosen knob's parameter.
  void PrepareMouseDown(int32_t x, int32_t y) override;
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;
  void HandleMouseUp(int32_t, int32_t, const MouseModifiers*) override {}
  void HandleMouseDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseModifiers* mods) override;
  void HandleDoubleClick(int32_t x, int32_t y, const MouseModifiers* mods) override;
  void HandleWheel(int32_t x, int32_t y, const MouseModifiers* mods, int32_t delta) override;
  bool DrawSelf(IGraphicsSurface*) override { return true; }

  IKnobMultiControlNoText* mOuter;
  IKnobMultiControlNoText* mInner;
  IKnobMultiControlNoText* mCurrent;
  IGuiControl* mMenu;
  float mInvHalfWidth;
  float mInvHalfHeight;
  float mHalfWidth;
  float mHalfHeight;
  float mInnerRadius = 0.5f;
  float mSteps = 0.0f;
  float mPower = 1.0f;
};

// A row of knobs edited as vertical bars: a press or drag sets the knob of
// the column under the pointer to the height of the pointer; a right or
// option press opens the pattern menu.
template <class TKnob>
class IInvColOverlayControl : public IGuiControl, public IBlendControl {
 public:
  IInvColOverlayControl(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t paramIdx, TKnob** knobs, std::atomic<int32_t>* touchedParam, ColourRef colour, void* owner1,
                        void* owner2);

  int32_t ColumnAt(int32_t x) const;
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;
  void HandleMouseUp(int32_t, int32_t, const MouseModifiers*) override {}
  void HandleMouseDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseModifiers* mods) override;
  void HandleWheel(int32_t x, int32_t y, const MouseModifiers* mods, int32_t delta) override;
  // The grid lines; the knobs draw themselves.
  bool DrawSelf(IGraphicsSurface* surface) override;

  TKnob** mKnobs;
  int32_t mColumnWidth;
  int32_t mCurrentColumn = 0;
  int32_t mColumns = 16;
  int32_t mLevels = 1;
  int32_t mGridLines = 1;
  int32_t mXOffset;
  int32_t mYOffset = 0;
  std::atomic<int32_t>* mTouchedParam;
  double mRowHeight;
  double mInvRowHeight;
  double mGridSpacing;
  double mInvHitHeight;
  double mInvColumnWidth;
  IPopupMenu mMenu;
  void* mOwner1;
  void* mOwner2;
};

extern template class IInvColOverlayControl<IKnobMultiControlNoText>;
