#pragma once
// The modal and desktop services of the window system: alerts, open and
// save panels, opening URLs, the general pasteboard and standard folders.
// The modal ones go through the installed backend (ui_backend.h).
#include <string>
#include <vector>

#include "platform/cf.h"
#include "platform/ns_object.h"

// --- alerts ---
enum : CFOptionFlags {
  kCFUserNotificationNoteAlertLevel = 1,
  kCFUserNotificationNoDefaultButtonFlag = 1ul << 5,
};
enum : CFOptionFlags {
  kCFUserNotificationDefaultResponse = 0,
  kCFUserNotificationAlternateResponse = 1,
  kCFUserNotificationOtherResponse = 2,
  kCFUserNotificationCancelResponse = 3,
};

extern "C" {
// Shows a modal alert and waits. A null default button title means the
// platform's own; null alternate or other titles mean no such button.
// Writes one of the responses above; returns 0.
VT_PLATFORM_API SInt32 CFUserNotificationDisplayAlert(double timeout, CFOptionFlags flags, CFURLRef iconURL,
                                                      CFURLRef soundURL, CFURLRef localizationURL,
                                                      CFStringRef alertHeader, CFStringRef alertMessage,
                                                      CFStringRef defaultButtonTitle,
                                                      CFStringRef alternateButtonTitle,
                                                      CFStringRef otherButtonTitle, CFOptionFlags* responseFlags);

VT_PLATFORM_API bool NSApplicationLoad(void);
}

// --- URLs and the workspace ---
class VT_PLATFORM_API NSURL : public NSObject {
 public:
  // Autoreleased; null for an empty text or one with characters a URL
  // cannot hold (blanks, control characters, quotes, angle brackets...).
  static NSURL* URLWithString(const char* text);
  // Autoreleased "file://" URL of an absolute or relative path (percent
  // encoded); null for an empty path.
  static NSURL* fileURLWithPath(const char* path);
  const std::string& absoluteString() const { return mText; }

 private:
  std::string mText;
};

class VT_PLATFORM_API NSWorkspace {
 public:
  static NSWorkspace* sharedWorkspace();
  bool openURL(const NSURL* url);
};

// --- pasteboard ---
VT_PLATFORM_API extern const char* const NSPasteboardTypeString;

class VT_PLATFORM_API NSPasteboard {
 public:
  static NSPasteboard* generalPasteboard();
  // False when there is no text.
  bool stringForType(const char* type, std::string* out);
  bool setString(const std::string& text, const char* type);
};

// --- panels ---
enum : int64_t { NSModalResponseCancel = 0, NSModalResponseOK = 1 };

class VT_PLATFORM_API NSSavePanel : public NSObject {
 public:
  static NSSavePanel* savePanel();  // autoreleased
  void setAllowedFileTypes(const std::vector<std::string>& types) { mTypes = types; }
  void setAllowsOtherFileTypes(bool on) { mOtherTypes = on; }
  // Runs modally in the directory (a leading "~" is expanded) with the
  // file name filled in.
  int64_t runModalForDirectory(const std::string& directory, const std::string& file);
  const std::string& filename() const { return mChosen; }

 protected:
  NSSavePanel() = default;
  int64_t run(bool save, const std::string& directory, const std::string& file);
  std::vector<std::string> mTypes;
  bool mOtherTypes = true;
  bool mChooseFiles = true;
  bool mChooseDirectories = false;
  std::string mChosen;
};

class VT_PLATFORM_API NSOpenPanel : public NSSavePanel {
 public:
  static NSOpenPanel* openPanel();  // autoreleased
  void setCanChooseFiles(bool on) { mChooseFiles = on; }
  void setCanChooseDirectories(bool on) { mChooseDirectories = on; }
  void setResolvesAliases(bool) {}
  int64_t runModalForDirectory(const std::string& directory, const std::string& file,
                               const std::vector<std::string>& types);
};

// --- folders ---
enum NSSearchPathDirectory : int32_t { NSApplicationSupportDirectory = 14, NSDesktopDirectory = 12 };
enum NSSearchPathDomainMask : int32_t { NSUserDomainMask = 1, NSLocalDomainMask = 2 };

// The home folder (HomeFolder in platform/system.h), "/" when there is none.
VT_PLATFORM_API std::string NSHomeDirectory();
VT_PLATFORM_API std::string NSExpandTildeInPath(const std::string& path);
// The Application Support folder of either domain is the one FSFindFolder
// reports; the desktop is <home>/Desktop. With expandTilde false the home
// folder is written as "~".
VT_PLATFORM_API std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                                            NSSearchPathDomainMask domains,
                                                                            bool expandTilde);

VT_PLATFORM_API extern const double NSAppKitVersionNumber;
