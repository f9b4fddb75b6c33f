#pragma once
// Buttons bound to methods of a target class (the editor uses them over its
// model). They write small integers into the target's editor state (value
// pairs), call the target's actions, and after every action report the
// dummy parameter to the plug-in, so that the host registers an edit and
// the plug-in's parameter handler runs once.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "framework/ieffect_base.h"
#include "framework/ipopupmenu.h"
#include "framework/kit_typedbuf.h"
#include "gui/controls/blend_control.h"
#include "gui/controls/framework_controls.h"
#include "gui/controls/text_menu_controls.h"
#include "gui/igraphics_surface.h"
#include "gui/raster_calls.h"

// The parameter that exists only to be reported after a button action.
constexpr int32_t kButtonReportParam = 1093;

struct ValuePair {
  int32_t value;
  int32_t* target;
};
using ValuePairs = std::vector<ValuePair>;

inline void WriteValuePairs(const ValuePairs& pairs) {
  for (const ValuePair& p : pairs)
    if (p.target) *p.target = p.value;
}

inline void ReportButtonAction(IEffectBase* plug) {
  if (plug) plug->ChangeParamFromEditor(kButtonReportParam, 0.0);
}

// An action: a method of the target, run on the target object; unset
// actions are skipped.
template <class T>
struct BoundAction {
  void (T::*method)() = nullptr;
  void Run(T* object) const {
    if (object && method) (object->*method)();
  }
};
template <class T>
struct BoundIntAction {
  void (T::*method)(int) = nullptr;
  bool IsSet() const { return method != nullptr; }
  void Run(T* object, int argument) const {
    if (object && method) (object->*method)(argument);
  }
};

// A multi-state bitmap switch that runs an action on press (or release).
template <class T>
class IVoidSwitchControl : public ISwitchControl, public IBlendControl {
 public:
  IVoidSwitchControl(IEffectBase* plug, int32_t left, int32_t top, const BitmapDescriptor* bitmap, int32_t argument,
                     ValuePairs pairs)
      : ISwitchControl(plug, left, top, bitmap), mPairs(std::move(pairs)), mArgument(argument) {
    mDoubleClickAsPress = true;
  }

  void HandleMouseDown(int32_t, int32_t, const MouseModifiers* mods) override {
    WriteValuePairs(mPairs);
    StepToNextState();
    const bool right = mods && mods->right;
    if (!right && !mPressOnRelease) mPressAction.Run(mObject);
    else if (mAlternateAction.IsSet() && !mAlternateOnRelease) mAlternateAction.Run(mObject, mArgument);
  }
  void HandleMouseUp(int32_t, int32_t, const MouseModifiers* mods) override {
    const bool right = mods && mods->right;
    if (!right && mPressOnRelease) mPressAction.Run(mObject);
    else if (mAlternateAction.IsSet() && mAlternateOnRelease) mAlternateAction.Run(mObject, mArgument);
    ReportButtonAction(mPlug);
  }
  bool DrawSelf(IGraphicsSurface* s) override {
    DrawFilmstripFrame(s, mBitmap, (FrameCount(mBitmap) - 1) * mValue + 0.5, mRECT, mBlend);
    if (mColourRef) DrawTintOverlay(s, mRECT, ColourInUse());
    return true;
  }

  BoundAction<T> mPressAction;
  BoundIntAction<T> mAlternateAction;
  T* mObject = nullptr;
  ValuePairs mPairs;
  bool mPressOnRelease = false;
  bool mAlternateOnRelease = false;
  int32_t mArgument;
};

// A momentary button: frame 2 while pressed and for 150 ms after; with a
// linked menu, arguments 4 and 3 step its chosen item forward and back.
template <class T>
class IVoidContactControl : public ISwitchControl, public IBlendControl {
 public:
  IVoidContactControl(IEffectBase* plug, int32_t left, int32_t top, const BitmapDescriptor* bitmap, ValuePairs pairs,
                      int32_t argument, ISimpleMenu* linkedMenu)
      : ISwitchControl(plug, left, top, bitmap), mLinkedMenu(linkedMenu), mPairs(std::move(pairs)),
        mArgument(argument) {
    mDoubleClickAsPress = true;
  }

  void HandleMouseDown(int32_t, int32_t, const MouseModifiers*) override {
    const int32_t frames = mBitmap.frames;
    if (frames > 1) mShownFrame = 2;
    mCountdown = HoldTicks();
    if (mLinkedMenu && mLinkedMenu->mMenu.NItems() > 0) {
      IPopupMenu& menu = mLinkedMenu->mMenu;
      const int32_t n = menu.NItems();
      const int32_t d = mArgument == 4 ? 1 : mArgument == 3 ? -1 : 0;
      const int32_t chosen = ((menu.mChosenItemIdx + d) % n + n) % n;
      if (!mPairs.empty()) mPairs[0].value = chosen;
      for (int32_t i = 0; i < n; ++i) {
        IPopupMenuItem* item = menu.GetItem(i);
        item->mFlags = i == chosen ? (item->mFlags | IPopupMenuItem::kChecked) : (item->mFlags & ~IPopupMenuItem::kChecked);
      }
      menu.mChosenItemIdx = chosen;
    }
    if (frames < 3) mValue = 1.0;
    WriteValuePairs(mPairs);
    mRedrawPending = true;
    mPressAction.Run(mObject);
    ReportButtonAction(mPlug);
  }
  void HandleMouseUp(int32_t, int32_t, const MouseModifiers*) override {
    if (mBitmap.frames < 3) mValue = 0.0;
    mCountdown = HoldTicks();
  }
  void HandleDoubleClick(int32_t, int32_t, const MouseModifiers*) override {
    WriteValuePairs(mPairs);
    mDoubleClickAction.Run(mObject, mArgument);
  }
  // Polled every tick: counts the pressed frame down.
  bool NeedsRedraw() override {
    if (mCountdown < 1) return mDirty;
    --mCountdown;
    const int32_t frames = FrameCount(mBitmap);
    if (mCountdown == 0 && mValue == 0) mShownFrame = 1;
    else if (mValue > 0) mShownFrame = std::min(std::max(TruncInt(mValue * (frames - 1) + 0.5) + 1, 1), frames);
    return true;
  }
  bool DrawSelf(IGraphicsSurface* s) override {
    DrawFilmstripFrame(s, mBitmap, mShownFrame - 1, mRECT, mBlend);
    if (mColourRef) DrawTintOverlay(s, mRECT, ColourInUse());
    return true;
  }

  // 150 ms in timer ticks (3 at 25 frames per second).
  int32_t HoldTicks() const {
    const IGraphics* g = mPlug ? mPlug->GetGUI() : nullptr;
    return ((g ? g->mFPS : 25) * 150) / 1000;
  }

  BoundAction<T> mPressAction;
  BoundIntAction<T> mDoubleClickAction;
  T* mObject = nullptr;
  ISimpleMenu* mLinkedMenu;
  int32_t mCountdown = 0;
  int32_t mShownFrame = 1;
  ValuePairs mPairs;
  int32_t mArgument;
};

// A row (or column) of tabs drawn from one bitmap, one tab per frame.
template <class T>
class IVoidFramesControl : public ISwitchControl {
 public:
  IVoidFramesControl(IEffectBase* plug, int32_t left, int32_t top, const BitmapDescriptor* bitmap, bool columns,
                     const BitmapDescriptor* secondBitmap, ValuePairs pairs)
      : ISwitchControl(plug, left, top, bitmap),
        mPairs(std::move(pairs)),
        mBitmapCopy(mBitmap),
        mSecondBitmap(secondBitmap ? *secondBitmap : BitmapDescriptor{}) {
    mDoubleClickAsPress = true;
    const int32_t frames = FrameCount(mBitmap);
    if (!mTabs.Resize(frames) || mTabs.Count() != frames) return;
    for (int32_t i = 0; i < frames; ++i) {
      if (!columns) {
        const int32_t h = mRECT.H() / frames;
        mTabs[i] = IRECT(mRECT.L, mRECT.T + i * h, mRECT.R, mRECT.T + (i + 1) * h);
      } else {
        const int32_t w = mRECT.W() / frames;
        mTabs[i] = IRECT(mRECT.L + i * w, mRECT.T, mRECT.L + (i + 1) * w, mRECT.B);
      }
    }
  }

  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers*) override {
    WriteValuePairs(mPairs);
    const int32_t n = mTabs.Count();
    for (int32_t i = 0; i < n; ++i) {
      if (mTabs[i].Contains(x, y)) {
        mValue = n > 1 ? double(i) / (n - 1) : 0.0;
        break;
      }
    }
    mPressAction.Run(mObject);
    ReportButtonAction(mPlug);
  }
  bool DrawSelf(IGraphicsSurface* s) override {
    DrawFilmstripFrame(s, mBitmap, (FrameCount(mBitmap) - 1) * mValue + 0.5, mRECT, mBlend);
    const int32_t tinted = std::min<int32_t>(mTintedTabs, std::min<int32_t>(mTabs.Count(), int32_t(mTabColours.size())));
    for (int32_t i = 0; i < tinted; ++i) {
      const IColor* c = mTabColours[size_t(i)] ? *mTabColours[size_t(i)] : nullptr;
      if (!c) continue;
      const IRECT& r = mTabs[i];
      PIX_SolidRect(s->GetDrawBitmap(), r.L, r.T, r.W(), r.H(), ColourToPixel(*c), mTabBlend.weight,
                    BlendMode(mTabBlend.method));
    }
    return true;
  }

  BoundAction<T> mPressAction;
  T* mObject = nullptr;
  ValuePairs mPairs;
  int32_t mTintedTabs = 0;
  BitmapDescriptor mBitmapCopy;
  BitmapDescriptor mSecondBitmap;
  KIT_TypedBuf<IRECT> mTabs;
  std::vector<ColourRef> mTabColours;
  IChannelBlend mTabBlend{4, 1.0f};
};

// An invisible button acting on release; with right-only set, only a right
// press acts.
template <class T>
class IVoidInvContactControl : public IInvisibleSwitchControl {
 public:
  IVoidInvContactControl(IEffectBase* plug, int32_t left, int32_t top, int32_t right, int32_t bottom, ValuePairs pairs,
                         bool rightOnly)
      : IInvisibleSwitchControl(plug, IRECT(left, top, right, bottom), -1), mRightOnly(rightOnly),
        mPairs(std::move(pairs)) {
    mDoubleClickAsPress = true;
  }

  void HandleMouseDown(int32_t, int32_t, const MouseModifiers* mods) override {
    mPress = mods ? *mods : MouseModifiers{};
  }
  void HandleMouseUp(int32_t, int32_t, const MouseModifiers*) override {
    WriteValuePairs(mPairs);
    if (!mRightOnly) {
      if (mPress.right) mAlternateAction.Run(mObject);
      else mPressAction.Run(mObject);
    } else if (mPress.right) {
      mPressAction.Run(mObject);
    }
    ReportButtonAction(mPlug);
  }

  BoundAction<T> mPressAction;
  BoundAction<T> mAlternateAction;
  T* mObject = nullptr;
  bool mRightOnly;
  MouseModifiers mPress;
  ValuePairs mPairs;
};

// Invisible; the redraw timer asks it every tick, which runs the target's
// per-tick action.
template <class T>
class DrawDummy : public IGuiControl {
 public:
  explicit DrawDummy(IEffectBase* plug) : IGuiControl(plug, IRECT()) {}
  bool NeedsRedraw() override {
    mTickAction.Run(mObject);
    return true;
  }
  bool DrawSelf(IGraphicsSurface*) override { return true; }

  BoundAction<T> mTickAction;
  T* mObject = nullptr;
};

// The framework switch, as its own class so that the editor can tell its
// switches apart.
class IMySwitchControl : public ISwitchControl {
 public:
  using ISwitchControl::ISwitchControl;
};

class IMyRadioControl : public IRadioButtonsControl {
 public:
  IMyRadioControl(IEffectBase* plug, IRECT rect, int32_t paramIdx, const BitmapDescriptor* bitmap,
                  std::atomic<int32_t>* touchedParam)
      : IRadioButtonsControl(plug, rect, paramIdx, bitmap), mTouchedParam(touchedParam) {}
  // Right button: prompts (in the rectangle for a parameter with display
  // texts, in a 40 x 16 box otherwise). Left: the pressed button, if any,
  // and the value is sent even when no button was hit.
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;

  std::atomic<int32_t>* mTouchedParam;
};
