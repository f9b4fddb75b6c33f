#pragma once
// The editor's view: it runs the repeating redraw timer, invalidates the
// dirty controls' area each tick, draws them into the system bitmap when
// the window system asks, presents the bitmap, and routes mouse, wheel and
// key events to the surface. It also hosts the in-place text field and the
// pop-up menus.
#include <cstdint>

#include "gui/irect.h"
#include "platform/ns_text.h"
#include "platform/run_loop.h"

class IGraphicsMac;
class IGuiControl;
class IParam;
class IPopupMenu;
struct IText;

class IGraphicsCocoa_vVellumtide_au : public NSView, public NSTextFieldDelegate {
 public:
  // Frame (0, 0, width, height); a repeating timer at the surface's frame
  // rate in the common run-loop modes of the current run loop.
  explicit IGraphicsCocoa_vVellumtide_au(IGraphicsMac* graphics);

  bool isOpaque() override { return mGraphics != nullptr; }
  bool acceptsFirstResponder() override { return true; }
  bool acceptsFirstMouse(NSEvent*) override { return true; }
  void viewDidMoveToWindow() override;
  void drawRect(NSRect rect) override;
  void onTimer(NSTimer* timer);

  // The event's editor position, also kept as the last position.
  void getMouseXY(NSEvent* event, int32_t* x, int32_t* y);
  void mouseDown(NSEvent* event) override;
  void mouseUp(NSEvent* event) override;
  void mouseDragged(NSEvent* event) override;
  void rightMouseDown(NSEvent* event) override;
  void rightMouseUp(NSEvent* event) override;
  void rightMouseDragged(NSEvent* event) override;
  void mouseMoved(NSEvent* event) override;
  void scrollWheel(NSEvent* event) override;
  void keyDown(NSEvent* event) override;

  void killTimer();
  // Ends an open text entry, detaches from the surface (closing it), then
  // leaves the superview.
  void removeFromSuperview() override;

  // Pop-up menu for the model at a view rectangle; see RunPopupMenu.
  IPopupMenu* createIPopupMenu(IPopupMenu* menu, NSRect rect);
  void createTextEntry(IGuiControl* control, IParam* param, const IText* style, const char* text, NSRect frame);
  void controlTextDidEndEditing(NSTextField* field) override;
  void controlTextDidAbortEditing(NSTextField* field) override;
  // Closes the text field without applying its text.
  void endUserInput();
  bool IsTextEntryOpen() const { return mTextFieldView != nullptr; }

  void registerToolTip(const IRECT* rect);
  const char* stringForToolTip(int64_t tag, NSPoint point, void* userData) override;

  IGraphicsMac* mGraphics;
  NSTimer* mTimer = nullptr;
  int32_t mPrevX = 0;
  int32_t mPrevY = 0;
  NSTextField* mTextFieldView = nullptr;
  IGuiControl* mEdControl = nullptr;
  IParam* mEdParam = nullptr;

 protected:
  ~IGraphicsCocoa_vVellumtide_au() override;

 private:
  // The event's position (as getMouseXY) and modifiers; false, reading
  // nothing, once the view is detached from the surface.
  bool readMouse(NSEvent* event, bool rightButton, int32_t* x, int32_t* y, MouseModifiers* m);
};

// Modifiers of an event: left-button events carry the command key as the
// right-button byte, right-button events set it always.
MouseModifiers ModifiersOfEvent(const NSEvent& event, bool rightButtonEvent);
// The key code controls get (space 0, arrows 1-4, digits 5-14, letters
// 15-40), or -1 for a key outside the table.
int32_t KeyCodeOfEvent(uint16_t virtualKey, uint32_t character);
