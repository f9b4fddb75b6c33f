#pragma once
// Window-system events: mouse, keys and the scroll wheel, with their
// location in the window (origin at the bottom left) and modifier flags.
#include <cstdint>
#include <string>

#include "platform/geometry.h"
#include "platform/types.h"

class NSWindow;

enum NSEventType : int32_t {
  NSEventTypeLeftMouseDown = 1,
  NSEventTypeLeftMouseUp = 2,
  NSEventTypeRightMouseDown = 3,
  NSEventTypeRightMouseUp = 4,
  NSEventTypeMouseMoved = 5,
  NSEventTypeLeftMouseDragged = 6,
  NSEventTypeRightMouseDragged = 7,
  NSEventTypeKeyDown = 10,
  NSEventTypeKeyUp = 11,
  NSEventTypeApplicationDefined = 15,
  NSEventTypeScrollWheel = 22,
};

enum : uint64_t {
  NSEventModifierFlagShift = 1ull << 17,
  NSEventModifierFlagControl = 1ull << 18,
  NSEventModifierFlagOption = 1ull << 19,
  NSEventModifierFlagCommand = 1ull << 20,
};

// Virtual key codes of the keys that have no character of their own.
enum : uint16_t {
  kVK_Return = 36,
  kVK_Tab = 48,
  kVK_Space = 49,
  kVK_Delete = 51,
  kVK_Escape = 53,
  kVK_LeftArrow = 123,
  kVK_RightArrow = 124,
  kVK_DownArrow = 125,
  kVK_UpArrow = 126,
};

class VT_PLATFORM_API NSEvent {
 public:
  NSEvent(NSEventType type, NSPoint locationInWindow, uint64_t modifierFlags, NSWindow* window)
      : mType(type), mLocation(locationInWindow), mFlags(modifierFlags), mWindow(window) {}

  // An application-defined event, as used to pop up a context menu.
  static NSEvent otherEvent(NSEventType type, NSPoint location, uint64_t modifierFlags, double timestamp,
                            int64_t windowNumber, void* context, int16_t subtype, int64_t data1, int64_t data2);
  // The pointer's position on the screen (origin at the bottom left).
  static NSPoint mouseLocation();

  NSEventType type() const { return mType; }
  NSPoint locationInWindow() const { return mLocation; }
  uint64_t modifierFlags() const { return mFlags; }
  NSWindow* window() const { return mWindow; }
  int64_t clickCount() const { return mClickCount; }
  double deltaY() const { return mDeltaY; }
  uint16_t keyCode() const { return mKeyCode; }
  // UTF-8 text of the key without modifiers applied.
  const std::string& charactersIgnoringModifiers() const { return mCharacters; }

  NSEvent& setClickCount(int64_t n) {
    mClickCount = n;
    return *this;
  }
  NSEvent& setDeltaY(double d) {
    mDeltaY = d;
    return *this;
  }
  NSEvent& setKey(uint16_t keyCode, std::string characters) {
    mKeyCode = keyCode;
    mCharacters = std::move(characters);
    return *this;
  }

 private:
  NSEventType mType;
  NSPoint mLocation;
  uint64_t mFlags;
  NSWindow* mWindow;
  int64_t mClickCount = 1;
  double mDeltaY = 0.0;
  uint16_t mKeyCode = 0;
  std::string mCharacters;
};
