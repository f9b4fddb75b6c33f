#pragma once
// The one place where the window system meets the screen and the user.
// Everything modal or visible (event waiting, presenting windows, pop-up
// menus, alerts, file panels, link opening, the clipboard, the pointer)
// goes through the backend the process installs. Without one the base
// behaviour below applies: the clock is the real steady clock, menus and
// alerts are dismissed, panels cancelled and links recorded (and count as
// opened); the clipboard and the pointer are kept in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "platform/types.h"

class NSWindow;
class NSMenu;
class NSMenuItem;
class NSTextField;

// A modal alert. An empty default button title means the platform's own
// ("OK"); an empty alternate or other title means no such button.
struct PlatformAlert {
  std::string header;
  std::string message;
  std::string defaultButton;
  std::string alternateButton;
  std::string otherButton;
};

// Alert answers, as CFUserNotificationDisplayAlert reports them.
enum : int {
  kPlatformAlertDefault = 0,
  kPlatformAlertAlternate = 1,
  kPlatformAlertOther = 2,
  kPlatformAlertCancel = 3,  // dismissed in any other way
};

// A modal open or save panel. The directory is a usable path (a leading
// "~" already expanded).
struct PlatformFilePanel {
  bool save = false;
  std::string directory;
  std::string defaultName;
  std::vector<std::string> fileTypes;  // empty: any type
  bool allowsOtherFileTypes = true;
  bool canChooseFiles = true;
  bool canChooseDirectories = false;
};

class VT_PLATFORM_API PlatformBackend {
 public:
  virtual ~PlatformBackend();

  // The run loop's monotonic clock in nanoseconds.
  virtual int64_t ClockNanoseconds();
  // Waits for input until the deadline, dispatching what arrives to the
  // windows; may return early. The base has no input and sleeps.
  virtual void WaitForEvents(int64_t deadlineNs, const char* mode);

  virtual void WindowOpened(NSWindow* window) {}
  // The window's backing image changed (after a display pass).
  virtual void WindowDisplayed(NSWindow* window) {}
  virtual void WindowClosed(NSWindow* window) {}

  // Shows the menu at a point of the window and returns the chosen item
  // (an enabled item without sub-menu, possibly of a sub-menu), or null.
  virtual NSMenuItem* PopUpMenu(NSMenu* menu, NSPoint locationInWindow, NSWindow* window) { return nullptr; }
  virtual int RunAlert(const PlatformAlert& alert) { return kPlatformAlertCancel; }
  // True with the chosen path when the user confirmed.
  virtual bool RunFilePanel(const PlatformFilePanel& panel, std::string* path) { return false; }
  // Hands a URL to the desktop; true when it was taken.
  virtual bool OpenURL(const std::string& url);
  // A text field became the first responder: the user may now type.
  virtual void TextFieldBeganEditing(NSTextField* field) {}

  virtual bool ReadPasteboard(std::string* text);
  virtual void WritePasteboard(const std::string& text);

  // Pointer on the main display; positions have their origin at the top left.
  virtual bool SetCursorHidden(bool hidden);
  virtual bool MoveCursor(NSPoint position);
  virtual NSPoint CursorPosition();
  virtual double MainDisplayHeight() { return 1080.0; }

 private:
  std::string mPasteboard;
  bool mHasPasteboard = false;
  NSPoint mCursor{0, 0};
};

extern "C" {
// Installs the process's backend (null goes back to the base behaviour).
// The caller keeps ownership and uninstalls it before deleting it.
VT_PLATFORM_API void PlatformInstallBackend(PlatformBackend* backend);
}
// The installed backend, else the base one.
VT_PLATFORM_API PlatformBackend& PlatformCurrentBackend();
// The links the base behaviour recorded, oldest first.
VT_PLATFORM_API std::vector<std::string> PlatformRecordedLinks();
VT_PLATFORM_API void PlatformClearRecordedLinks();

extern "C" {
// The run loop's clock: real time, or the virtual time of a headless backend.
VT_PLATFORM_API int64_t PlatformClockNanoseconds(void);
}
