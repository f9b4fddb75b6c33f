#pragma once
// The editor's drawing surface. It owns the ordered control list (index
// order is drawing order, reversed it is hit-test order), the system bitmap
// every control draws into, and the state that ties mouse and keys to one
// control at a time (capture, hover). It routes input to the controls,
// asks the user for parameter values, and declares as virtual operations
// everything that needs the platform; IGraphicsMac implements them.
#include <cstdint>

#include "framework/igraphics.h"
#include "framework/ipopupmenu.h"
#include "framework/kit_string.h"
#include "gui/igui_control.h"
#include "gui/irect.h"
#include "shared/bitmap_descriptor.h"
#include "shared/icolor.h"

class IParam;
class PIX_IBitmap;
class PIX_SysBitmap;

// File dialog actions.
enum : int32_t { kFileSave = 1, kFileOpen = 0 };

class IGraphicsSurface : public IGraphics {
 public:
  IGraphicsSurface(IEffectBase* plug, int32_t width, int32_t height, int32_t fps);
  // Deletes the key-catching control, every control (the last first) and
  // the system bitmap.
  ~IGraphicsSurface() override;

  // --- virtual operations (the platform's part) ---
  virtual bool PresentFrame(const IRECT* dirty) = 0;
  virtual bool MeasureTextBox(IText* style, const char* text, IRECT* rect) { return DrawTextBox(style, text, rect, true); }
  // Ends an open text field without applying it.
  virtual void FinishTextEntry() = 0;
  virtual void ResizeEditor(int32_t width, int32_t height);
  virtual bool HasOpenWindow() { return NativeWindow() != nullptr; }
  virtual const char* GuiApiName() { return ""; }
  // Answers 1 (default button), 7 (alternate), 2 (other), 0 (dismissed).
  virtual int32_t ShowMessageDialog(const char* text, const char* caption, int32_t type) = 0;
  // The menu or sub-menu holding the chosen item, with its chosen index
  // set; null when nothing was chosen or no view is open.
  virtual IPopupMenu* RunPopupMenu(IPopupMenu* menu, const IRECT* rect) = 0;
  virtual void OpenTextEntry(IGuiControl* control, const IText* style, const IRECT* rect, const char* text,
                             IParam* param) = 0;
  virtual void PluginExecutableFile(KIT_String* out) = 0;
  virtual void PluginBundleFolder(KIT_String* out) = 0;
  virtual void UserDesktopFolder(KIT_String* out) = 0;
  virtual void ApplicationSupportFolder(KIT_String* out, bool systemDomain) = 0;
  virtual void UserMusicFolder(KIT_String* out) = 0;
  virtual void AskForFile(KIT_String* fileName, int32_t action, KIT_String* folder, const char* extensions) = 0;
  // There is no colour dialog.
  virtual bool AskForColour() = 0;
  // Only the link is read; true when it was opened (or is no URL at all).
  virtual bool OpenLink(const char* link, const char* failureMessage, int32_t, int32_t) = 0;
  // (OpenEditorView, OpenEditorInCarbonView and CloseEditorView are the framework's.)
  virtual void OpenEditorInChildWindow(void* parentWindow) {}
  virtual void CloseChildWindow() {}
  virtual void* NativeWindow() = 0;
  virtual bool ReadClipboardText(KIT_String* out) = 0;
  virtual void HidePointer() {}
  virtual void ShowPointer() {}
  virtual void RefreshTooltips() = 0;
  virtual PIX_IBitmap* LoadPlatformBitmap(int32_t id, const char* name) = 0;

  // Creates the system bitmap (width x height).
  void CreateDrawBitmaps() override;

  // --- controls ---
  // Takes ownership (deletes the control when the list cannot grow).
  void AttachControl(IGuiControl* control) { IGraphics::AttachControl(control); }
  int32_t NControls() const { return mControls.Count(); }
  IGuiControl* GetControl(int32_t i) const { return static_cast<IGuiControl*>(mControls.Get(i)); }
  int32_t IndexOf(const IGuiControl* control) const;

  // --- input routing ---
  // The index of the last eligible control containing the point, or -1.
  int32_t ControlIndexAt(int32_t x, int32_t y);
  void ReleaseMouseCapture();
  void DispatchMouseDown(int32_t x, int32_t y, const MouseModifiers* mods);
  void DispatchMouseUp(int32_t x, int32_t y, const MouseModifiers* mods);
  // A left press with a click count of 2 or more, in place of the press.
  void DispatchDoubleClick(int32_t x, int32_t y, const MouseModifiers* mods);
  // A move with a button down (the view ignores it while a text field is open).
  void DispatchMouseDrag(int32_t x, int32_t y, const MouseModifiers* mods);
  // A move without a button; nothing unless hover tracking is on.
  void DispatchMouseHover(int32_t x, int32_t y, const MouseModifiers* mods);
  // The platform's vertical amount, truncated toward zero.
  void DispatchWheel(int32_t x, int32_t y, const MouseModifiers* mods, double amount);
  // True when a control used the key.
  bool DispatchKeyDown(int32_t x, int32_t y, int32_t key);

  // Asks the user for a new value: a menu of the display texts for an
  // enumerated parameter (or a boolean with texts), a text field otherwise.
  void PromptForParamValue(IGuiControl* control, IParam* param, const IRECT* rect);

  // --- drawing helpers ---
  // The image by resource id from the process-wide cache, loaded on first
  // use. A missing image gives an empty descriptor (no bitmap, 0 x 0).
  BitmapDescriptor FetchBitmap(int32_t id, const char* name, int32_t frames);
  // Draws the part of the image that starts at (srcX, srcY) into dest,
  // clipped to the draw rectangle.
  bool DrawBitmapFrame(const BitmapDescriptor* image, const IRECT* dest, int32_t srcX, int32_t srcY,
                       const IChannelBlend* blend);
  void PaintRoundedBox(const IColor* colour, const IRECT* rect, const IChannelBlend* blend, int32_t radius);
  // Draws text into rect, or (measure) changes rect to the text's extent.
  bool DrawTextBox(IText* style, const char* text, IRECT* rect, bool measure);

  PIX_SysBitmap* GetDrawBitmap() const { return mDrawBitmap; }

  // --- fields (beyond the framework's list, plug-in, size and rate) ---
  IRECT mDrawRECT;
  bool mPointerHidden = false;
  int32_t mHiddenPointerX = -1;
  int32_t mHiddenPointerY = -1;
  PIX_SysBitmap* mDrawBitmap = nullptr;
  int32_t mMouseCapture = -1;
  int32_t mMouseOver = -1;
  int32_t mMouseX = 0;
  int32_t mMouseY = 0;
  bool mHandleMouseOver = false;
  // Draw strategy of the view's draw pass: every control meeting the dirty
  // area (set), or each dirty control with what meets it (clear). This
  // editor keeps it set.
  bool mStrictDrawing = true;
  bool mEnableTooltips = false;
  bool mRedrawAll = false;
  IGuiControl* mKeyCatcher = nullptr;
};

// A colour as a raster pixel word: A | R << 8 | G << 16 | B << 24 (the low
// byte of each channel).
uint32_t ColourToPixel(const IColor& c);
// A blend method as a raster mode word: 1 plain copy, 2 add, 3 dodge,
// 4 multiply (each with the source's alpha), anything else an
// alpha-composited copy.
int32_t BlendMode(int32_t method);
