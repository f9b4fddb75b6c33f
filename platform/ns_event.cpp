#include "platform/ns_event.h"

#include "platform/ui_backend.h"

NSEvent NSEvent::otherEvent(NSEventType type, NSPoint location, uint64_t modifierFlags, double, int64_t, void*,
                            int16_t, int64_t, int64_t) {
  return NSEvent(type, location, modifierFlags, nullptr);
}

NSPoint NSEvent::mouseLocation() {
  PlatformBackend& b = PlatformCurrentBackend();
  const NSPoint p = b.CursorPosition();
  return NSMakePoint(p.x, b.MainDisplayHeight() - p.y);
}
