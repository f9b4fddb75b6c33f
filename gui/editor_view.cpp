/*
 * Connects the system's view to the editor's graphics object: a timer finds the controls that need
 * drawing, drawRect draws them, and mouse and key events are converted and dispatched. It also
 * runs the native popup menus and one text entry field at a time. The timer only requests a
 * display; the drawing happens when the system calls back. Closing clears the graphics pointer, so
 * event handlers test it before use. The timer, the text field and the view hold references to one
 * another, which makes the order of teardown matter.
 */
#include "gui/editor_view.h"

#include <string>

#include "framework/host_notifier.h"
#include "framework/iparam.h"
#include "gui/cocoa_formatter.h"
#include "gui/cocoa_menu.h"
#include "gui/igraphics_mac.h"

// Each event and tick the system sends the view is an entry from the host:
// it opens a HostCallScope, so the host notifications an edit makes are sent
// at its end, once every lock of ours is released.

namespace {

void timerFired(NSObject* target, NSTimer* timer) {
  if (auto* view = dynamic_cast<IGraphicsCocoa_vVellumtide_au*>(target)) view->onTimer(timer);
}

// Platform text alignments by the style's alignment (left, centre, right).
NSTextAlignment alignmentOf(int32_t a) {
  return a == 0 ? NSTextAlignmentLeft : a == 1 ? NSTextAlignmentCenter : NSTextAlignmentRight;
}

}  // namespace

// Command with the left button sets both left and right, so controls that test right see it as a
// right press. A real right-button event has left cleared.
MouseModifiers ModifiersOfEvent(const NSEvent& e, bool rightButtonEvent) {
  const uint64_t f = e.modifierFlags();
  MouseModifiers m;
  m.left = !rightButtonEvent;
  m.right = rightButtonEvent || (f & NSEventModifierFlagCommand);
  m.shift = f & NSEventModifierFlagShift;
  m.control = f & NSEventModifierFlagControl;
  m.option = f & NSEventModifierFlagOption;
  return m;
}

// Digits take 5 to 14 and letters 15 to 40, ignoring case: '7' gives 12, and both 'c' and 'C' give
// 17. The five special keys are matched by virtual key first, whatever character they carry.
int32_t KeyCodeOfEvent(uint16_t virtualKey, uint32_t c) {
  switch (virtualKey) {
    case kVK_Space: return 0;
    case kVK_UpArrow: return 1;
    case kVK_DownArrow: return 2;
    case kVK_LeftArrow: return 3;
    case kVK_RightArrow: return 4;
    default: break;
  }
  if (c >= '0' && c <= '9') return 5 + int32_t(c - '0');
  if (c >= 'A' && c <= 'Z') return 15 + int32_t(c - 'A');
  if (c >= 'a' && c <= 'z') return 15 + int32_t(c - 'a');
  return -1;
}

IGraphicsCocoa_vVellumtide_au::IGraphicsCocoa_vVellumtide_au(IGraphicsMac* graphics)
    : NSView(NSMakeRect(0, 0, graphics->mWidth, graphics->mHeight)), mGraphics(graphics) {
  mTimer = NSTimer::timerWithTimeInterval(1.0 / graphics->mFPS, this, timerFired, nullptr, true);
  // The common modes keep the ticks coming while the run loop tracks a drag or a menu; in the
  // default mode alone they would stop.
  NSRunLoop::currentRunLoop()->addTimer(mTimer, NSRunLoopCommonModes);
}

IGraphicsCocoa_vVellumtide_au::~IGraphicsCocoa_vVellumtide_au() = default;

void IGraphicsCocoa_vVellumtide_au::viewDidMoveToWindow() {
  if (NSWindow* w = window()) {
    // Key events go to the first responder, and a window does not send mouse-moved events unless
    // asked. There is no window when the view has just been taken out of one.
    w->makeFirstResponder(this);
    w->setAcceptsMouseMovedEvents(true);
  }
}

void IGraphicsCocoa_vVellumtide_au::onTimer(NSTimer* timer) {
  HostCallScope host;
  // killTimer clears mTimer, so a late tick from the old timer is dropped here.
  if (timer != mTimer || !mGraphics) return;
  IGraphicsMac* g = mGraphics;
  const int32_t n = g->NControls();
  if (g->mRedrawAll) {
    const IRECT all = n > 0 ? g->GetControl(0)->mRECT : IRECT();
    for (int32_t i = 0; i < n; ++i) g->GetControl(i)->MarkChanged(false);
    g->mRedrawAll = false;
    if (n > 0) setNeedsDisplayInRect(IGraphicsMac::ToViewRect(all, g->mHeight));
    return;
  }
  IRECT u;
  bool found = false;
  // Every control is asked every tick: the editor's per-tick work runs in
  // the NeedsRedraw of an invisible control.
  for (int32_t i = 0; i < g->NControls(); ++i) {
    // The count is read again on each pass, since the work done inside NeedsRedraw may change the
    // list.
    IGuiControl* c = g->GetControl(i);
    if (!c->NeedsRedraw()) continue;
    found = true;
    // An empty rectangle still counts as found but never stretches the union, which would
    // otherwise take in its position.
    if (u.Empty()) u = c->mRECT;
    else if (!c->mRECT.Empty()) u = u.Union(c->mRECT);
  }
  if (found) setNeedsDisplayInRect(IGraphicsMac::ToViewRect(u, g->mHeight));
}

void IGraphicsCocoa_vVellumtide_au::drawRect(NSRect rect) {
  HostCallScope host;
  IGraphicsMac* g = mGraphics;
  if (!g) return;
  const IRECT d = IGraphicsMac::FromViewRect(rect, g->mHeight);
  const int32_t n = g->NControls();
  if (n == 0) return;
  if (g->mStrictDrawing) {
    // Every visible control meeting the dirty area draws, clipped to it;
    // then every control counts as drawn.
    g->mDrawRECT = d;
    for (int32_t i = 0; i < n; ++i) {
      IGuiControl* c = g->GetControl(i);
      if (!c->mHidden && c->mRECT.Meets(d)) c->DrawSelf(g);
    }
    for (int32_t i = 0; i < n; ++i) g->GetControl(i)->MarkDrawn();
  } else if (IGuiControl* background = g->GetControl(0); background->NeedsRedraw()) {
    // A dirty background means everything is drawn again.
    g->mDrawRECT = background->mRECT;
    for (int32_t i = 0; i < n; ++i) {
      IGuiControl* c = g->GetControl(i);
      // The background is drawn even when hidden, so the rest is painted over a fresh base.
      if (i > 0 && c->mHidden) continue;
      c->DrawSelf(g);
      // Marked after drawing, because controls refresh their stored colours in DrawSelf while
      // still dirty.
      c->MarkDrawn();
    }
  } else {
    // Each dirty control draws with every visible control meeting it.
    for (int32_t j = 1; j < n; ++j) {
      IGuiControl* dirty = g->GetControl(j);
      if (!dirty->NeedsRedraw()) continue;
      g->mDrawRECT = dirty->mRECT;
      // Goes from the lowest index up, so the background is repainted first and overlapping
      // controls keep their stacking.
      for (int32_t k = 0; k < n; ++k) {
        IGuiControl* c = g->GetControl(k);
        // A hidden dirty control is not drawn, but those meeting its area are, which paints over
        // what it left behind.
        if (c->mHidden) continue;
        if (k == j || g->mDrawRECT.Meets(c->mRECT)) c->DrawSelf(g);
      }
      // The neighbours stay dirty if they were: each gets its own pass, with its own whole
      // rectangle as the clip.
      dirty->MarkDrawn();
    }
  }
  g->PresentFrame(&d);
}

// The view's y runs up from the bottom while controls count down from the top, so y is flipped: in
// a view 400 high, the point (50, 100) becomes (48, 297).
void IGraphicsCocoa_vVellumtide_au::getMouseXY(NSEvent* e, int32_t* x, int32_t* y) {
  const NSPoint p = convertPointFromWindow(e->locationInWindow());
  *x = PixelInt(p.x) - 2;
  *y = mGraphics->mHeight - 3 - PixelInt(p.y);
  // Kept for keyDown, which dispatches a key to the last known pointer position.
  mPrevX = *x;
  mPrevY = *y;
}

bool IGraphicsCocoa_vVellumtide_au::readMouse(NSEvent* e, bool rightButton, int32_t* x, int32_t* y,
                                              MouseModifiers* m) {
  // On false the outputs are not set, so callers must test the result before using them.
  if (!mGraphics) return false;
  getMouseXY(e, x, y);
  *m = ModifiersOfEvent(*e, rightButton);
  return true;
}

void IGraphicsCocoa_vVellumtide_au::mouseDown(NSEvent* e) {
  HostCallScope host;
  int32_t x, y;
  MouseModifiers m;
  if (!readMouse(e, false, &x, &y, &m)) return;
  // A third quick click also counts as a double click, so it does not start a drag from a new
  // press.
  if (e->clickCount() >= 2) mGraphics->DispatchDoubleClick(x, y, &m);
  else mGraphics->DispatchMouseDown(x, y, &m);
}

void IGraphicsCocoa_vVellumtide_au::mouseUp(NSEvent* e) {
  HostCallScope host;
  int32_t x, y;
  MouseModifiers m;
  if (readMouse(e, false, &x, &y, &m)) mGraphics->DispatchMouseUp(x, y, &m);
}

void IGraphicsCocoa_vVellumtide_au::rightMouseDown(NSEvent* e) {
  HostCallScope host;
  int32_t x, y;
  MouseModifiers m;
  if (readMouse(e, true, &x, &y, &m)) mGraphics->DispatchMouseDown(x, y, &m);
}

void IGraphicsCocoa_vVellumtide_au::rightMouseUp(NSEvent* e) {
  HostCallScope host;
  int32_t x, y;
  MouseModifiers m;
  if (readMouse(e, true, &x, &y, &m)) mGraphics->DispatchMouseUp(x, y, &m);
}

void IGraphicsCocoa_vVellumtide_au::mouseDragged(NSEvent* e) {
  HostCallScope host;
  int32_t x, y;
  MouseModifiers m;
  // A drag is held back while a text field is open, though readMouse has already recorded its
  // position.
  if (readMouse(e, false, &x, &y, &m) && !IsTextEntryOpen()) mGraphics->DispatchMouseDrag(x, y, &m);
}

void IGraphicsCocoa_vVellumtide_au::rightMouseDragged(NSEvent* e) {
  HostCallScope host;
  int32_t x, y;
  MouseModifiers m;
  if (readMouse(e, true, &x, &y, &m) && !IsTextEntryOpen()) mGraphics->DispatchMouseDrag(x, y, &m);
}

void IGraphicsCocoa_vVellumtide_au::mouseMoved(NSEvent* e) {
  HostCallScope host;
  int32_t x, y;
  MouseModifiers m;
  if (readMouse(e, false, &x, &y, &m)) mGraphics->DispatchMouseHover(x, y, &m);
}

void IGraphicsCocoa_vVellumtide_au::scrollWheel(NSEvent* e) {
  HostCallScope host;
  // Closing the field this way discards what was typed: endUserInput detaches the delegate before
  // removing it.
  if (mGraphics && IsTextEntryOpen()) endUserInput();
  int32_t x, y;
  MouseModifiers m;
  if (readMouse(e, false, &x, &y, &m)) mGraphics->DispatchWheel(x, y, &m, e->deltaY());
}

void IGraphicsCocoa_vVellumtide_au::keyDown(NSEvent* e) {
  HostCallScope host;
  if (!mGraphics) return;
  const std::string& chars = e->charactersIgnoringModifiers();
  size_t i = 0;
  // The decoder moves i past the first character, so any bytes left over mean there was more than
  // one.
  const uint32_t c = chars.empty() ? 0 : NSNextUtf8(chars, &i);
  if (chars.empty() || i != chars.size()) return;  // not exactly one character
  const int32_t key = KeyCodeOfEvent(e->keyCode(), c);
  if (key >= 0 && mGraphics->DispatchKeyDown(mPrevX, mPrevY, key)) return;
  // A key that no control used goes on to the superclass and up the responder chain, where the
  // host can still handle it.
  NSView::keyDown(e);
}

void IGraphicsCocoa_vVellumtide_au::killTimer() {
  // The timer holds a reference to this view: it may be the last one.
  NSTimer* timer = mTimer;
  // Cleared before invalidate(), because that call may destroy this object and no member may be
  // touched afterwards.
  mTimer = nullptr;
  if (timer) timer->invalidate();
}

void IGraphicsCocoa_vVellumtide_au::removeFromSuperview() {
  HostCallScope host;
  retain();  // closing lets go of the timer's reference
  endUserInput();
  if (IGraphicsMac* g = mGraphics) {
    // Cleared before the close, so a call that comes back into this view finds no graphics and
    // does not close twice.
    mGraphics = nullptr;
    g->CloseEditorView();
  }
  NSView::removeFromSuperview();
  // This may destroy the view, so nothing after it may use a member; the scope object is a local
  // and outlives it.
  release();
}

IPopupMenu* IGraphicsCocoa_vVellumtide_au::createIPopupMenu(IPopupMenu* menu, NSRect r) {
  // The receiver and the native menu are autoreleased into this pool, so they last until the
  // function returns and the choice can still be read.
  NSAutoreleasePool pool;
  auto* receiver = new IGraphicsMenuRcvr_vVellumtide_au(r);
  receiver->autorelease();
  auto* native = new IGraphicsNSMenu_vVellumtide_au(menu, receiver);
  native->autorelease();
  NSPoint p = convertPointToWindow(NSMakePoint(r.origin.x, r.origin.y - 4));
  const double scale = window() ? window()->backingScaleFactor() : 1.0;
  if (p.x >= r.origin.x * scale || p.y >= r.origin.y * scale) p = NSMakePoint(p.x / scale, p.y / scale);
  // The menu takes its position from an event, so one is made up to carry the point.
  const NSEvent event = NSEvent::otherEvent(NSEventTypeApplicationDefined, p, 0, 0.0,
                                            window() ? window()->windowNumber() : 0, nullptr, 0, 0, 0);
  // Returns once the menu has closed; the receiver then holds the chosen item, or none if it was
  // dismissed.
  NSMenu::popUpContextMenu(native, &event, receiver);
  NSMenuItem* item = receiver->MenuItem();
  if (!item || !item->menu()) return nullptr;
  NSMenu* owner = item->menu();
  auto* holder = dynamic_cast<IGraphicsNSMenu_vVellumtide_au*>(owner);
  IPopupMenu* result = holder ? holder->AssociatedIPopupMenu() : nullptr;
  // The choice may lie in a submenu. The index counts within the menu that owns the item, and that
  // menu is the one returned, so callers must compare it with their own before using the index.
  const int64_t index = owner->indexOfItem(item);
  if (!result || index < 0) return nullptr;
  result->mChosenItemIdx = int32_t(index);
  return result;
}

void IGraphicsCocoa_vVellumtide_au::createTextEntry(IGuiControl* control, IParam* param, const IText* style,
                                                    const char* text, NSRect frame) {
  // One field at a time: a second request is ignored until endUserInput clears the pointer.
  if (!control || mTextFieldView) return;
  auto* field = new NSTextField(frame);
  mTextFieldView = field;
  if (style) {
    // The font is nine tenths of the style's size, cut to a whole number: 14 gives 12.6, so 12.
    field->setFont(NSFont::fontWithName(style->fontName.data(), double(int32_t(style->size * 0.9))));
    if (style->alignment >= 0 && style->alignment <= 2) field->setAlignment(alignmentOf(style->alignment));
  }
  if (param) {
    NSCharacterSet* set = NSCharacterSet::characterSetWithCharactersInString(AcceptedEntryCharacters(param->mType));
    auto* formatter = new CocoaFormatter_vVellumtide_au;
    field->setFormatter(formatter);
    formatter->setAcceptableCharacterSet(set);
    formatter->setMaximumLength(control->mTextEntryLength);
    // The field keeps its own reference to the formatter, so the one from new is given up.
    formatter->release();
  }
  field->setLineBreakMode(NSLineBreakByTruncatingTail);
  field->setAllowsEditingTextAttributes(false);
  if (style) {
    const IColor& t = style->entryText;
    const IColor& b = style->entryBackground;
    field->setTextColor(NSColor::colorWithCalibratedRed(t.R / 255.0, t.G / 255.0, t.B / 255.0, t.A / 255.0));
    field->setBackgroundColor(NSColor::colorWithCalibratedRed(b.R / 255.0, b.G / 255.0, b.B / 255.0, b.A / 255.0));
  }
  field->setStringValue(text ? text : "");
  field->setBordered(false);
  field->setFocusRingType(NSFocusRingTypeNone);
  field->setDelegate(this);
  addSubview(field);
  // The superview now owns the field and mTextFieldView is a plain pointer, so it must be cleared
  // when the field is removed.
  field->release();
  mEdParam = param;
  mEdControl = control;
  if (NSWindow* w = window()) {
    // The field receives keystrokes only in the key window, so the window is brought forward
    // first.
    w->makeKeyAndOrderFront();
    w->makeFirstResponder(field);
  }
}

void IGraphicsCocoa_vVellumtide_au::controlTextDidEndEditing(NSTextField* field) {
  HostCallScope host;
  if (field != mTextFieldView) return;
  // Copied out before endUserInput removes the field.
  const std::string text = field->stringValue();
  if (mEdParam) {
    const double value = EnteredTextValue(*mEdParam, text.c_str());
    // The typed text is read in the parameter's own units, then converted to the control's 0..1
    // value.
    if (mEdControl) mEdControl->ApplyUserValue(mEdParam->ToNormalized(value));
  } else if (mEdControl) {
    mEdControl->AcceptEnteredText(text.c_str());
  }
  endUserInput();
  setNeedsDisplay(true);
}

// The typed text is dropped: neither the control nor its parameter is told.
void IGraphicsCocoa_vVellumtide_au::controlTextDidAbortEditing(NSTextField* field) {
  if (field != mTextFieldView) return;
  endUserInput();
  setNeedsDisplay(true);
}

void IGraphicsCocoa_vVellumtide_au::endUserInput() {
  NSTextField* field = mTextFieldView;
  if (!field) return;
  // The members and the delegate are cleared before the field goes, because removing a field that
  // is being edited can end its editing and call back; controlTextDidEndEditing then finds no
  // match and returns.
  mTextFieldView = nullptr;
  mEdControl = nullptr;
  mEdParam = nullptr;
  field->setDelegate(nullptr);
  field->removeFromSuperview();
  // Gives the keyboard back to the view, so that keys reach the controls again.
  if (NSWindow* w = window()) w->makeFirstResponder(this);
}

void IGraphicsCocoa_vVellumtide_au::registerToolTip(const IRECT* rect) {
  if (rect && mGraphics) addToolTipRect(IGraphicsMac::ToViewRect(*rect, mGraphics->mHeight), nullptr);
}

// The text is looked up when the tip is shown, from the control under the pointer rather than the
// registered rectangle, so a changed tooltip needs no new registration.
const char* IGraphicsCocoa_vVellumtide_au::stringForToolTip(int64_t, NSPoint, void*) {
  if (!mGraphics) return "";
  IGuiControl* c = mGraphics->GetControl(mGraphics->mMouseOver);
  return c ? c->mTooltip.Get() : "";
}
