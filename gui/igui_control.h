#pragma once
// The base of every editor control. A control owns a rectangle of the
// editor, optionally binds one plug-in parameter, keeps that parameter's
// value normalised (0..1), draws itself into the surface's bitmap when
// asked and reacts to the input the surface routes to it. Values travel
// from the plug-in through ReceivePluginValue (telling no one) and from the
// user through ApplyUserValue and MarkChanged(true), which send them to
// the plug-in and so to the host. The dirty and redraw-pending flags tell
// the redraw cycle which controls to draw.
#include <cstdint>

#include "framework/igraphics.h"
#include "framework/kit_string.h"
#include "gui/irect.h"
#include "shared/ichannel_blend.h"
#include "shared/itext.h"

class IEffectBase;
class IGraphicsSurface;
class IParam;
class ITextControl;

class IGuiControl : public IControl {
 public:
  // Draw and hit rectangle both `rect`; blend {blendMethod, 1.0}.
  IGuiControl(IEffectBase* plug, IRECT rect, int32_t paramIdx = -1, int32_t blendMethod = 0);
  ~IGuiControl() override = default;

  // --- virtual operations, in slot order ---
  // Base: a right press (or command-click) prompts for the value.
  virtual void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods);
  virtual void HandleMouseUp(int32_t x, int32_t y, const MouseModifiers* mods) {}
  virtual void HandleMouseDrag(int32_t x, int32_t y, int32_t dx, int32_t dy, const MouseModifiers* mods) {}
  // Base: back to the default value once it is known.
  virtual void HandleDoubleClick(int32_t x, int32_t y, const MouseModifiers* mods);
  virtual void HandleWheel(int32_t x, int32_t y, const MouseModifiers* mods, int32_t delta) {}
  // True when the key was used.
  virtual bool HandleKeyDown(int32_t x, int32_t y, int32_t key) { return false; }
  virtual void HandleMouseHover(int32_t x, int32_t y, const MouseModifiers* mods) {}
  virtual void HandleMouseLeave() {}
  virtual bool DrawSelf(IGraphicsSurface* surface) = 0;
  // The first value the plug-in pushes becomes the default.
  void ReceivePluginValue(double normalised) override;
  virtual void ApplyUserValue(double normalised);
  virtual void AcceptEnteredText(const char* text) {}
  virtual void SetHiddenState(bool hide);
  // Called before the host is told that an edit begins.
  virtual void PrepareMouseDown(int32_t x, int32_t y) {}
  virtual void SetGreyedOut(bool grey);
  virtual bool ContainsPoint(int32_t x, int32_t y);
  // Clamps, marks dirty and, with push (a user change), sends the value to
  // the plug-in and refreshes the value and name displays.
  virtual void MarkChanged(bool push);
  virtual bool MarkDrawn();
  virtual bool NeedsRedraw() { return mDirty; }
  virtual void IdleTick() {}
  void ReceiveAuxValue(int32_t auxIndex, double normalised) override;

  // Asks the user for a new value of the bound parameter (menu or text).
  void PromptForValue();
  // Where the prompt opens: the control's rectangle for a parameter with
  // display texts (a menu), else a 40 x 16 box centred on the control.
  IRECT PromptRect(const IParam& param) const;

  // Eligible for input: neither hidden nor greyed.
  bool IsEligible() const { return !mHidden && !mGreyed; }
  double GetValue() const { return mValue; }
  void SetValue(double v) { mValue = v; }

  // --- fields, in order ---
  int32_t mGreyReasons = 0;
  int32_t mHideReasons = 0;
  bool mGeneralFlag = false;
  int32_t mTextEntryLength = 7;
  IText mText;
  IEffectBase* mPlug;
  IRECT mRECT;
  IRECT mTargetRECT;
  // (the parameter index and the auxiliary bindings are the framework's)
  double mValue = 0.0;
  double mDefaultValue = -1.0;
  double mClampLo = 0.0;
  double mClampHi = 1.0;
  bool mDirty = true;
  bool mHidden = false;
  bool mGreyed = false;
  bool mRedrawPending = false;
  bool mPromptDisabled = true;
  bool mDoubleClickAsPress = false;
  bool mHoverWhenGreyed = false;
  IChannelBlend mBlend;
  ITextControl* mValueDisplay = nullptr;
  ITextControl* mNameDisplay = nullptr;
  KIT_String mTooltip;
};
