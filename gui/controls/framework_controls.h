#pragma once
// The toolkit's general controls: a filled panel, a film-strip bitmap, a
// multi-state switch, an invisible switch, a row of radio buttons, the knob
// base, a static text and a link.
#include <cstdint>

#include "framework/kit_string.h"
#include "framework/kit_typedbuf.h"
#include "gui/igui_control.h"
#include "shared/bitmap_descriptor.h"
#include "shared/icolor.h"

class IPanelControl : public IGuiControl {
 public:
  IPanelControl(IEffectBase* plug, IRECT rect, const IColor& colour) : IGuiControl(plug, rect), mColour(colour) {}
  bool DrawSelf(IGraphicsSurface* surface) override;

  IColor mColour;
};

class IBitmapControl : public IGuiControl {
 public:
  // Rectangle (x, y, x + width, y + height / frames).
  IBitmapControl(IEffectBase* plug, int32_t x, int32_t y, int32_t paramIdx, const BitmapDescriptor* bitmap,
                 int32_t blendMethod);
  // Bound to no parameter, blend method 0.
  IBitmapControl(IEffectBase* plug, int32_t x, int32_t y, const BitmapDescriptor* bitmap)
      : IBitmapControl(plug, x, y, -1, bitmap, 0) {}
  // The frame the value selects.
  bool DrawSelf(IGraphicsSurface* surface) override;

  BitmapDescriptor mBitmap;
};

// Frames counted by the descriptor, never below 1 (an image that failed to
// load has size 0 and still one frame).
int32_t FrameCount(const BitmapDescriptor& bitmap);

class ISwitchControl : public IBitmapControl {
 public:
  using IBitmapControl::IBitmapControl;
  // Steps to the next state and asks for a redraw.
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;
  // Moves the value one frame on, from the last back to 0, and sends it.
  void StepToNextState();
  void HandleMouseUp(int32_t x, int32_t y, const MouseModifiers* mods) override { mRedrawPending = true; }
  // A double click is another press.
  void HandleDoubleClick(int32_t x, int32_t y, const MouseModifiers* mods) override { HandleMouseDown(x, y, mods); }
};

// The base of the parameter menu that shows a bitmap switch.
class ISwitchPopUpControl : public ISwitchControl {
 public:
  using ISwitchControl::ISwitchControl;
};

class IInvisibleSwitchControl : public IGuiControl {
 public:
  IInvisibleSwitchControl(IEffectBase* plug, IRECT rect, int32_t paramIdx) : IGuiControl(plug, rect, paramIdx, 1) {}
  // Toggles between 0 and 1.
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;
  bool DrawSelf(IGraphicsSurface*) override { return true; }
};

class IRadioButtonsControl : public IGuiControl {
 public:
  // Sixteen buttons of the image's size in one row, spread over rect.
  IRadioButtonsControl(IEffectBase* plug, IRECT rect, int32_t paramIdx, const BitmapDescriptor* bitmap);
  // Right button: prompts. Otherwise the pressed button's index / (count - 1)
  // (the old value when no button was hit), sent to the plug-in.
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;
  bool DrawSelf(IGraphicsSurface* surface) override;
  // The index of the first button containing the point, or -1.
  int32_t ButtonAt(int32_t x, int32_t y) const;

  KIT_TypedBuf<IRECT> mButtons;
  BitmapDescriptor mBitmap;
};

class IKnobControl : public IGuiControl {
 public:
  using IGuiControl::IGuiControl;
  // 0.01 per wheel step, 0.001 with shift or control held.
  void HandleWheel(int32_t x, int32_t y, const MouseModifiers* mods, int32_t delta) override;

  int32_t mDirection = 0;  // 0 vertical, anything else horizontal
  double mGearing = 1.0;
};

class ITextControl : public IGuiControl {
 public:
  ITextControl(IEffectBase* plug, IRECT rect, const IText* style, const char* text);
  bool DrawSelf(IGraphicsSurface* surface) override;

  KIT_String mStr;
};

class IURLControl : public IGuiControl {
 public:
  IURLControl(IEffectBase* plug, IRECT rect) : IGuiControl(plug, rect) {}
  // Copies the texts into the fixed fields (cut to fit).
  void SetLinks(const char* link, const char* secondLink, const char* failureMessage);
  // Opens the link, or the second link when the first did not open.
  void HandleMouseDown(int32_t x, int32_t y, const MouseModifiers* mods) override;
  bool DrawSelf(IGraphicsSurface*) override { return true; }

  char mLink[256] = {};
  char mSecondLink[256] = {};
  char mFailureMessage[1024] = {};
};
