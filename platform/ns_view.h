#pragma once
// Views and windows. Every selector a view subclass may take over is a
// virtual operation. Views are owned by their superview (or, at the top,
// by their window): addSubview retains, removeFromSuperview releases.
// Coordinates: a view's frame is in its superview's coordinates, origin
// at the bottom left, y upward; a window's content view fills the window.
#include <cstdint>
#include <vector>

#include "platform/core_graphics.h"
#include "platform/geometry.h"
#include "platform/ns_event.h"
#include "platform/ns_object.h"

class NSWindow;

class VT_PLATFORM_API NSResponder : public NSObject {
 public:
  // The default of each event selector hands the event to the next responder.
  virtual void mouseDown(NSEvent* event);
  virtual void mouseUp(NSEvent* event);
  virtual void mouseDragged(NSEvent* event);
  virtual void rightMouseDown(NSEvent* event);
  virtual void rightMouseUp(NSEvent* event);
  virtual void rightMouseDragged(NSEvent* event);
  virtual void mouseMoved(NSEvent* event);
  virtual void scrollWheel(NSEvent* event);
  virtual void keyDown(NSEvent* event);
  virtual bool acceptsFirstResponder() { return false; }
  virtual NSResponder* nextResponder() const { return nullptr; }
};

class VT_PLATFORM_API NSView : public NSResponder {
 public:
  explicit NSView(NSRect frame) : mFrame(frame) {}

  NSRect frame() const { return mFrame; }
  NSRect bounds() const { return NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height); }
  virtual void setFrameSize(NSSize size);
  NSView* superview() const { return mSuperview; }
  NSWindow* window() const { return mWindow; }
  const std::vector<NSView*>& subviews() const { return mSubviews; }
  NSResponder* nextResponder() const override;

  // Retains the view; a view is in one superview at a time.
  void addSubview(NSView* view);
  // Detaches the view and releases it (which may delete it: call last).
  virtual void removeFromSuperview();

  virtual void drawRect(NSRect dirty) {}
  virtual bool isOpaque() { return false; }
  virtual bool acceptsFirstMouse(NSEvent* event) { return false; }
  virtual void viewDidMoveToWindow() {}

  // Marks part of the view for drawing in the next display pass (cut to
  // the view's bounds).
  void setNeedsDisplayInRect(NSRect rect);
  void setNeedsDisplay(bool flag);
  bool needsDisplay() const { return !NSIsEmptyRect(mInvalid); }
  NSRect invalidRect() const { return mInvalid; }
  // Draws what was marked (and the marked subviews) and clears the marks.
  void displayIfNeeded();

  // Between window coordinates and this view's coordinates.
  NSPoint convertPointFromWindow(NSPoint p) const;
  NSPoint convertPointToWindow(NSPoint p) const;
  // The deepest view under a point of the superview's coordinates.
  NSView* hitTest(NSPoint pointInSuperview);

  // Tooltip areas in view coordinates; the view itself answers the text.
  int64_t addToolTipRect(NSRect rect, void* userData);
  void removeAllToolTips() { mToolTips.clear(); }
  const std::vector<NSRect>& toolTipRects() const { return mToolTips; }
  virtual const char* stringForToolTip(int64_t tag, NSPoint point, void* userData) { return ""; }

 protected:
  ~NSView() override;

 private:
  friend class NSWindow;
  void setWindowRecursively(NSWindow* window);

  NSRect mFrame;
  NSRect mInvalid{{0, 0}, {0, 0}};
  NSView* mSuperview = nullptr;
  NSWindow* mWindow = nullptr;
  std::vector<NSView*> mSubviews;
  std::vector<NSRect> mToolTips;
};

// The drawing context of the display pass in progress.
class VT_PLATFORM_API NSGraphicsContext {
 public:
  // Null outside a display pass.
  static NSGraphicsContext* currentContext();
  CGContextRef graphicsPort() { return &mContext; }
  bool isFlipped() const { return false; }

 private:
  friend class NSWindow;
  CGContext mContext{};
};

enum : uint64_t { NSWindowStyleMaskBorderless = 0, NSWindowStyleMaskTitled = 1 };

class VT_PLATFORM_API NSWindow : public NSResponder {
 public:
  // contentSize in points; the backing image is contentSize x scale pixels.
  NSWindow(NSSize contentSize, double backingScaleFactor, uint64_t styleMask);
  // A window placed on the screen (scale 1) that comes with an empty
  // content view, as a window made from a content rectangle does.
  NSWindow(NSRect contentRect, uint64_t styleMask);

  NSView* contentView() const { return mContentView; }
  // Retains the new view and releases the old one.
  void setContentView(NSView* view);
  double backingScaleFactor() const { return mScale; }
  NSSize contentSize() const { return mSize; }
  int64_t windowNumber() const { return mNumber; }

  bool makeFirstResponder(NSResponder* responder);
  NSResponder* firstResponder() const { return mFirstResponder; }
  void setAcceptsMouseMovedEvents(bool on) { mAcceptsMouseMoved = on; }
  bool acceptsMouseMovedEvents() const { return mAcceptsMouseMoved; }
  void makeKeyAndOrderFront();
  bool isVisible() const { return mVisible; }
  // Hides the window and lets go of its content view; a window released
  // when closed then gives up the reference its creator held.
  void close();

  // Screen placement: origin and content size.
  NSRect frame() const { return {mOrigin, mSize}; }
  void setFrameOrigin(NSPoint origin) { mOrigin = origin; }
  uint64_t styleMask() const { return mStyle; }
  // Only titled windows take keys unless a subclass says otherwise.
  virtual bool canBecomeKeyWindow() { return (mStyle & NSWindowStyleMaskTitled) != 0; }
  void orderFront() { mVisible = true; }
  void orderOut() { mVisible = false; }
  // Draws the content view's marked area now.
  void display() { displayIfNeeded(); }

  // A child window stays above its parent; the parent retains its children
  // until they are removed.
  void addChildWindow(NSWindow* child);
  void removeChildWindow(NSWindow* child);
  const std::vector<NSWindow*>& childWindows() const { return mChildren; }
  NSWindow* parentWindow() const { return mParent; }

  void setOpaque(bool on) { mOpaque = on; }
  bool isOpaque() const { return mOpaque; }
  void setHasShadow(bool on) { mHasShadow = on; }
  bool hasShadow() const { return mHasShadow; }
  void setCanHide(bool on) { mCanHide = on; }
  bool canHide() const { return mCanHide; }
  void setReleasedWhenClosed(bool on) { mReleasedWhenClosed = on; }
  bool isReleasedWhenClosed() const { return mReleasedWhenClosed; }

  // Routes an event: presses to the view under the pointer, drags and
  // releases to the view that took the press, keys to the first responder,
  // the wheel to the view under the pointer, moves (when accepted) to the
  // first responder.
  void sendEvent(NSEvent* event);

  // Draws the content view's marked area into the backing image.
  void displayIfNeeded();
  static void displayWindowsNeedingDisplay();
  static const std::vector<NSWindow*>& windows();

  // The backing image: pixel words (A, R, G, B bytes), top row first.
  const uint32_t* backingPixels() const { return mBacking.data(); }
  int32_t backingPixelWidth() const { return mPixelWidth; }
  int32_t backingPixelHeight() const { return mPixelHeight; }

 protected:
  ~NSWindow() override;

 private:
  NSPoint mOrigin{0, 0};
  NSSize mSize;
  double mScale;
  uint64_t mStyle = NSWindowStyleMaskTitled;
  int32_t mPixelWidth;
  int32_t mPixelHeight;
  int64_t mNumber;
  std::vector<uint32_t> mBacking;
  NSView* mContentView = nullptr;
  NSResponder* mFirstResponder = nullptr;
  NSView* mMouseTarget = nullptr;
  bool mAcceptsMouseMoved = false;
  bool mVisible = false;
  std::vector<NSWindow*> mChildren;
  NSWindow* mParent = nullptr;
  bool mOpaque = false;
  bool mHasShadow = true;
  bool mCanHide = true;
  bool mReleasedWhenClosed = false;
};
