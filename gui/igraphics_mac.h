#pragma once
// The surface as the plug-in shows it in a host: an NSView subclass that
// runs the 25 Hz redraw timer, draws the dirty controls into the system
// bitmap, copies it to the screen, and turns window events into the
// surface's routing rules; plus the menus, text entry, dialogs, panels,
// folders, links, clipboard and pointer services over the platform.
#include <cstdint>

#include "framework/kit_heapbuf.h"
#include "framework/kit_string.h"
#include "gui/igraphics_surface.h"
#include "platform/core_graphics.h"

class IGraphicsCocoa_vVellumtide_au;
class NSView;
class NSWindow;

class IGraphicsMac : public IGraphicsSurface {
 public:
  IGraphicsMac(IEffectBase* plug, int32_t width, int32_t height, int32_t fps, const char* bundleID);
  ~IGraphicsMac() override;

  bool PresentFrame(const IRECT* dirty) override;
  bool MeasureTextBox(IText* style, const char* text, IRECT* rect) override;
  void FinishTextEntry() override;
  void ResizeEditor(int32_t width, int32_t height) override;
  bool HasOpenWindow() override { return mView != nullptr; }
  const char* GuiApiName() override { return "Cocoa GUI"; }
  int32_t ShowMessageDialog(const char* text, const char* caption, int32_t type) override;
  IPopupMenu* RunPopupMenu(IPopupMenu* menu, const IRECT* rect) override;
  void OpenTextEntry(IGuiControl* control, const IText* style, const IRECT* rect, const char* text,
                     IParam* param) override;
  void PluginExecutableFile(KIT_String* out) override;
  void PluginBundleFolder(KIT_String* out) override;
  void UserDesktopFolder(KIT_String* out) override;
  void ApplicationSupportFolder(KIT_String* out, bool systemDomain) override;
  void UserMusicFolder(KIT_String* out) override;
  void AskForFile(KIT_String* fileName, int32_t action, KIT_String* folder, const char* extensions) override;
  bool AskForColour() override { return false; }
  bool OpenLink(const char* link, const char* failureMessage, int32_t, int32_t) override;
  NSView* OpenEditorView(NSView* parent) override;
  // Carbon views do not exist on this platform.
  void* OpenEditorInCarbonView(void*, void*) override { return nullptr; }
  // For hosts that hand over their window (an NSWindow*): the editor's view
  // in a borderless child window centred over it. Nothing without a window.
  void OpenEditorInChildWindow(void* parentWindowRef) override;
  // Closes the view, the child window and the host window.
  void CloseChildWindow() override;
  void CloseEditorView() override;
  void* NativeWindow() override { return mView; }
  bool ReadClipboardText(KIT_String* out) override;
  void HidePointer() override;
  void ShowPointer() override;
  void RefreshTooltips() override;
  PIX_IBitmap* LoadPlatformBitmap(int32_t id, const char* name) override;

  IGraphicsCocoa_vVellumtide_au* GetView() const { return mView; }
  // The host's window while the editor is open in a child window of it.
  NSWindow* HostWindow() const { return mHostWindow; }
  const char* BundleID() const { return mBundleID.Get(); }

  // Between editor rectangles (top-left origin, exclusive edges) and view
  // rectangles (bottom-left origin), for an editor `height` pixels high.
  static NSRect ToViewRect(const IRECT& r, int32_t height);
  static IRECT FromViewRect(const NSRect& r, int32_t height);

 private:
  IGraphicsCocoa_vVellumtide_au* mView = nullptr;
  KIT_String mBundleID;
  CGColorSpaceRef mColourSpace = nullptr;
  KIT_HeapBuf mDensityBuffer;
  NSWindow* mHostWindow = nullptr;
};
