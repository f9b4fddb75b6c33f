/*
 * Runs windows and their view trees. Events enter at NSWindow::sendEvent, which picks a view by
 * hit testing, by the last mouse press or by the first responder; unhandled ones climb the
 * responder chain. For drawing, views collect invalid areas until a display pass draws them into
 * the window's backing pixels. Parents retain their subviews, and windows their content view and
 * child windows, while the pointers back up are plain and must be cleared when the two part. The
 * backend is told when a window opens, closes or has been displayed.
 */
#include "platform/ns_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ns_text.h"
#include "platform/ui_backend.h"

namespace {

// Points to a context on the stack of NSWindow::displayIfNeeded, so it is null outside a window's
// display pass.
NSGraphicsContext* gCurrentContext = nullptr;
int64_t gNextWindowNumber = 1;

// The list is never freed, so a window destroyed while the program exits can still take itself off
// it. It holds plain pointers, not references.
std::vector<NSWindow*>& windowList() {
  static auto* list = new std::vector<NSWindow*>;
  return *list;
}

}  // namespace

// --- NSResponder ---

void NSResponder::mouseDown(NSEvent* e) {
  // The default for this and the other event methods is to pass the event on; it is dropped where
  // the chain ends. An override that does not call the base method stops it.
  if (NSResponder* n = nextResponder()) n->mouseDown(e);
}
void NSResponder::mouseUp(NSEvent* e) {
  if (NSResponder* n = nextResponder()) n->mouseUp(e);
}
void NSResponder::mouseDragged(NSEvent* e) {
  if (NSResponder* n = nextResponder()) n->mouseDragged(e);
}
void NSResponder::rightMouseDown(NSEvent* e) {
  if (NSResponder* n = nextResponder()) n->rightMouseDown(e);
}
void NSResponder::rightMouseUp(NSEvent* e) {
  if (NSResponder* n = nextResponder()) n->rightMouseUp(e);
}
void NSResponder::rightMouseDragged(NSEvent* e) {
  if (NSResponder* n = nextResponder()) n->rightMouseDragged(e);
}
void NSResponder::mouseMoved(NSEvent* e) {
  if (NSResponder* n = nextResponder()) n->mouseMoved(e);
}
void NSResponder::scrollWheel(NSEvent* e) {
  if (NSResponder* n = nextResponder()) n->scrollWheel(e);
}
void NSResponder::keyDown(NSEvent* e) {
  if (NSResponder* n = nextResponder()) n->keyDown(e);
}

// --- NSView ---

NSView::~NSView() {
  std::vector<NSView*> subs;
  // The children are taken out first, so code that runs while they leave finds no subviews here.
  subs.swap(mSubviews);
  for (NSView* v : subs) {
    v->mSuperview = nullptr;
    v->setWindowRecursively(nullptr);
    v->release();
  }
}

NSResponder* NSView::nextResponder() const {
  // The top view of a window has no superview, so its events go on to the window.
  if (mSuperview) return mSuperview;
  return mWindow;
}

void NSView::setFrameSize(NSSize size) { mFrame.size = size; }

void NSView::addSubview(NSView* view) {
  if (!view || view == this) return;
  // Retained before it leaves its old parent, whose reference may be the last one. This same
  // reference then becomes the new parent's.
  view->retain();
  if (view->mSuperview) view->removeFromSuperview();
  view->mSuperview = this;
  mSubviews.push_back(view);
  view->setWindowRecursively(mWindow);
}

void NSView::removeFromSuperview() {
  NSView* parent = mSuperview;
  if (parent) {
    auto& subs = parent->mSubviews;
    subs.erase(std::remove(subs.begin(), subs.end(), this), subs.end());
    mSuperview = nullptr;
    setWindowRecursively(nullptr);
    // Gives up the parent's reference, which may delete this view, so no member may be touched
    // afterwards.
    release();
    return;
  }
  // A content view leaves its window.
  if (mWindow && mWindow->contentView() == this) mWindow->setContentView(nullptr);
}

void NSView::setWindowRecursively(NSWindow* window) {
  // Ends the walk at a view that is already in the right window, which also spares it a needless
  // viewDidMoveToWindow.
  if (mWindow == window) return;
  if (NSWindow* old = mWindow) {
    // The window does not retain its first responder, so a view that leaves must not stay in that
    // role.
    if (old->firstResponder() == this) old->makeFirstResponder(nullptr);
  }
  mWindow = window;
  for (NSView* v : mSubviews) v->setWindowRecursively(window);
  viewDidMoveToWindow();
}

void NSView::setNeedsDisplayInRect(NSRect rect) {
  // The invalid area is a single rectangle around all requests: (0,0,10,10) and (20,0,10,10)
  // inside the bounds become (0,0,30,10), gap included. Parts outside the bounds are cut off.
  const NSRect cut = NSIntersectionRect(rect, bounds());
  if (NSIsEmptyRect(cut)) return;
  mInvalid = NSUnionRect(mInvalid, cut);
}

void NSView::setNeedsDisplay(bool flag) { mInvalid = flag ? bounds() : NSMakeRect(0, 0, 0, 0); }

void NSView::displayIfNeeded() {
  retain();
  if (needsDisplay()) {
    const NSRect dirty = mInvalid;
    // Cleared before drawing, so an area invalidated from within drawRect is kept for the next
    // pass.
    mInvalid = NSMakeRect(0, 0, 0, 0);
    drawRect(dirty);
  }
  const std::vector<NSView*> subs = mSubviews;
  for (NSView* v : subs) v->displayIfNeeded();
  release();
}

NSPoint NSView::convertPointFromWindow(NSPoint p) const {
  // Takes off the origin of each view below the top one. For a view at (10,20) inside one at (5,5)
  // inside the top view, the window point (40,50) becomes (25,25).
  for (const NSView* v = this; v; v = v->mSuperview) {
    if (!v->mSuperview) break;  // the top view sits at the window's origin
    p.x -= v->mFrame.origin.x;
    p.y -= v->mFrame.origin.y;
  }
  return p;
}

NSPoint NSView::convertPointToWindow(NSPoint p) const {
  // Adds back the same origins that convertPointFromWindow takes off, so (25,25) in that example
  // returns to (40,50).
  for (const NSView* v = this; v; v = v->mSuperview) {
    if (!v->mSuperview) break;
    p.x += v->mFrame.origin.x;
    p.y += v->mFrame.origin.y;
  }
  return p;
}

NSView* NSView::hitTest(NSPoint p) {
  // The point is in the superview's coordinates. For the top view the frame's origin is ignored,
  // to match the conversions above.
  const NSRect f = mSuperview ? mFrame : NSMakeRect(0, 0, mFrame.size.width, mFrame.size.height);
  if (!NSPointInRect(p, f)) return nullptr;
  const NSPoint local = NSMakePoint(p.x - f.origin.x, p.y - f.origin.y);
  // Later subviews are drawn over earlier ones, so the last is asked first. A part of a subview
  // that sticks out of its parent is never hit.
  for (auto it = mSubviews.rbegin(); it != mSubviews.rend(); ++it)
    if (NSView* hit = (*it)->hitTest(local)) return hit;
  return this;
}

int64_t NSView::addToolTipRect(NSRect rect, void*) {
  mToolTips.push_back(rect);
  // The tag is the new count, so the first rectangle gets 1 and 0 is never handed out.
  return int64_t(mToolTips.size());
}

// --- NSGraphicsContext ---

NSGraphicsContext* NSGraphicsContext::currentContext() { return gCurrentContext; }

// --- NSWindow ---

NSWindow::NSWindow(NSSize contentSize, double backingScaleFactor, uint64_t styleMask)
    : mSize(contentSize),
      mScale(backingScaleFactor > 0 ? backingScaleFactor : 1.0),
      mStyle(styleMask),
      mPixelWidth(int32_t(std::lround(contentSize.width * mScale))),
      mPixelHeight(int32_t(std::lround(contentSize.height * mScale))),
      mNumber(gNextWindowNumber++),
      mBacking(size_t(std::max(mPixelWidth, 0)) * size_t(std::max(mPixelHeight, 0)), 0xFFu) {
  // The backing already exists here, sized in rounded pixels: 300.5 by 200 points at scale 2 gives
  // 601 by 400.
  windowList().push_back(this);
  PlatformCurrentBackend().WindowOpened(this);
}

NSWindow::NSWindow(NSRect contentRect, uint64_t styleMask) : NSWindow(contentRect.size, 1.0, styleMask) {
  mOrigin = contentRect.origin;
  NSView* content = new NSView(NSMakeRect(0, 0, contentRect.size.width, contentRect.size.height));
  setContentView(content);
  // The window retained the view, so the creator's reference can go.
  content->release();
}

NSWindow::~NSWindow() {
  // Going away already: closing must not give up a reference again.
  mReleasedWhenClosed = false;
  close();
  if (mParent) {
    auto& siblings = mParent->mChildren;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  for (NSWindow* child : mChildren) {
    child->mParent = nullptr;
    child->release();
  }
  auto& list = windowList();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void NSWindow::addChildWindow(NSWindow* child) {
  // A window that already has a parent is refused; it must be removed from that one first.
  if (!child || child == this || child->mParent) return;
  child->retain();
  child->mParent = this;
  mChildren.push_back(child);
}

void NSWindow::removeChildWindow(NSWindow* child) {
  auto it = std::find(mChildren.begin(), mChildren.end(), child);
  if (it == mChildren.end()) return;
  mChildren.erase(it);
  // Cleared before the release, which may delete the child: its destructor would otherwise go
  // looking for itself in this list.
  child->mParent = nullptr;
  child->release();
}

const std::vector<NSWindow*>& NSWindow::windows() { return windowList(); }

void NSWindow::setContentView(NSView* view) {
  if (view == mContentView) return;
  if (view) {
    // Leaving the old superview drops that view's reference, so the window takes its own first.
    view->retain();
    if (view->superview()) view->removeFromSuperview();
  }
  NSView* old = mContentView;
  mContentView = view;
  // The mouse target is a plain pointer into the old tree and must not outlive it.
  mMouseTarget = nullptr;
  if (old) {
    old->setWindowRecursively(nullptr);
    old->release();
  }
  if (view) {
    // A content view always takes the window's size in points, whatever frame it came with.
    view->setFrameSize(mSize);
    view->setWindowRecursively(this);
    view->setNeedsDisplay(true);
  }
}

bool NSWindow::makeFirstResponder(NSResponder* responder) {
  // Null is accepted and clears the first responder; a responder that declines leaves the current
  // one in place.
  if (responder && !responder->acceptsFirstResponder()) return false;
  mFirstResponder = responder;
  if (auto* field = dynamic_cast<NSTextField*>(responder)) PlatformCurrentBackend().TextFieldBeganEditing(field);
  return true;
}

void NSWindow::makeKeyAndOrderFront() { mVisible = true; }

void NSWindow::close() {
  // With the window hidden and its content gone, another close skips this block, so the backend
  // does not hear of it twice.
  if (mVisible || mContentView) {
    mVisible = false;
    setContentView(nullptr);
    mFirstResponder = nullptr;
    PlatformCurrentBackend().WindowClosed(this);
  }
  // Later: whoever closed it may still be using it.
  if (mReleasedWhenClosed) autorelease();
}

void NSWindow::sendEvent(NSEvent* e) {
  if (!mContentView) return;
  // A handler may close the window or replace its content, so both are held until the event is
  // done.
  retain();
  NSView* content = static_cast<NSView*>(mContentView->retain());
  switch (e->type()) {
    case NSEventTypeLeftMouseDown:
    case NSEventTypeRightMouseDown: {
      NSView* hit = content->hitTest(e->locationInWindow());
      // Remembered so that the drags and the release go to the view that took the press, even when
      // the pointer has left it.
      mMouseTarget = hit;
      if (hit && hit->acceptsFirstResponder() && mFirstResponder != hit) makeFirstResponder(hit);
      if (hit) e->type() == NSEventTypeLeftMouseDown ? hit->mouseDown(e) : hit->rightMouseDown(e);
      break;
    }
    case NSEventTypeLeftMouseUp:
    case NSEventTypeRightMouseUp:
    case NSEventTypeLeftMouseDragged:
    case NSEventTypeRightMouseDragged: {
      NSView* target = mMouseTarget ? mMouseTarget : content->hitTest(e->locationInWindow());
      // The release ends the gesture. It is cleared before the handler runs, so a target set from
      // within the handler is not lost.
      if (e->type() == NSEventTypeLeftMouseUp || e->type() == NSEventTypeRightMouseUp) mMouseTarget = nullptr;
      if (!target) break;
      if (e->type() == NSEventTypeLeftMouseUp) target->mouseUp(e);
      else if (e->type() == NSEventTypeRightMouseUp) target->rightMouseUp(e);
      else if (e->type() == NSEventTypeLeftMouseDragged) target->mouseDragged(e);
      else target->rightMouseDragged(e);
      break;
    }
    case NSEventTypeMouseMoved:
      if (mAcceptsMouseMoved) {
        // Moves go to the first responder, not to the view under the pointer.
        if (mFirstResponder) mFirstResponder->mouseMoved(e);
        else content->mouseMoved(e);
      }
      break;
    case NSEventTypeScrollWheel:
      // The wheel follows the pointer and leaves the first responder alone.
      if (NSView* hit = content->hitTest(e->locationInWindow())) hit->scrollWheel(e);
      break;
    case NSEventTypeKeyDown:
      if (mFirstResponder) mFirstResponder->keyDown(e);
      else content->keyDown(e);
      break;
    default:
      break;
  }
  content->release();
  release();
}

void NSWindow::displayIfNeeded() {
  if (!mContentView || !mContentView->needsDisplay() || mBacking.empty()) return;
  NSGraphicsContext context;
  context.mContext = {mBacking.data(), mPixelWidth, mPixelHeight, mPixelWidth, mScale, mContentView->invalidRect()};
  // The previous context is put back afterwards, so displaying one window from within another's
  // drawing does not disturb the outer one.
  NSGraphicsContext* previous = gCurrentContext;
  gCurrentContext = &context;
  mContentView->displayIfNeeded();
  gCurrentContext = previous;
  PlatformCurrentBackend().WindowDisplayed(this);
}

void NSWindow::displayWindowsNeedingDisplay() {
  const std::vector<NSWindow*> list = windowList();
  for (NSWindow* w : list) w->displayIfNeeded();
}
