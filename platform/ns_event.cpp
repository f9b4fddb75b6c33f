/*
 * Resolves a window number to the pointer an event carries, and reports the cursor in bottom-left
 * coordinates.
 */
#include "platform/ns_event.h"

#include "platform/ns_view.h"
#include "platform/ui_backend.h"

NSEvent NSEvent::otherEvent(NSEventType type, NSPoint location, uint64_t modifierFlags, double, int64_t windowNumber,
                            void*, int16_t, int64_t, int64_t) {
  // Stays null when no window has the number.
  NSWindow* window = nullptr;
  for (NSWindow* w : NSWindow::windows())
    if (w->windowNumber() == windowNumber) window = w;
  return NSEvent(type, location, modifierFlags, window);
}

NSPoint NSEvent::mouseLocation() {
  PlatformBackend& b = PlatformCurrentBackend();
  const NSPoint p = b.CursorPosition();
  // On a 900-high display, 200 from the top becomes 700.
  return NSMakePoint(p.x, b.MainDisplayHeight() - p.y);
}
